// The running server seen from raw UDP peers on 127.0.0.1: the datagram protocol and login.
#include <gtest/gtest.h>

#include <string>

#include "e2e/E2eHarness.h"
#include "e2e/E2eUdpClient.h"

namespace {

using namespace std::chrono_literals;
using e2e::Bytes;
using e2e::UdpTestClient;

constexpr uint16_t kPort = e2e::kTestPort;

// The login replies, as the client reads them.
constexpr uint8_t kStcWrongPassword = 0x05;
using e2e::kStcWelcome;

class NetworkedServer : public e2e::RunningServerTest {};

TEST_F(NetworkedServer, DataIsAcknowledgedKeepAlivesFlowAndDisconnectEndsThePeer) {
    UdpTestClient peer(kPort);
    ASSERT_TRUE(peer.SendRaw({5, 1, e2e::kCtsClientVersion, e2e::kClientVersion}));
    bool acked = false;
    while (!acked) {
        auto datagram = peer.NextDatagram(5s);
        ASSERT_TRUE(datagram) << "no acknowledgement";
        acked = *datagram == Bytes{6, 1};
    }
    // Keep-alives come about once a second while the peer lives.
    const uint32_t before = peer.KeepAlivesSeen();
    while (peer.KeepAlivesSeen() < before + 2) ASSERT_TRUE(peer.NextDatagram(5s)) << "no keep-alive";

    // After the disconnect code the server forgets the peer: nothing more reaches it.
    peer.SendDisconnect();
    while (peer.NextDatagram(300ms)) {
    }
    EXPECT_FALSE(peer.NextDatagram(2500ms)) << "the peer still gets datagrams after disconnecting";
}

TEST_F(NetworkedServer, NewPlayerLogsInLeavesAndLogsInAgainWithTheSamePassword) {
    {
        UdpTestClient first(kPort);
        first.SendData(e2e::LoginMessage(e2e::kCtsNewLogin, "Wanderer", "correct horse"));
        ASSERT_TRUE(first.WaitForPayloadStartingWith(kStcWelcome, 10s)) << m_server.Transcript();
        first.SendDisconnect();
    }
    {
        UdpTestClient wrong(kPort);
        // Until the server has seen the first client's disconnect it may answer "already on".
        bool refused = false;
        for (int attempt = 0; attempt < 10 && !refused; ++attempt) {
            wrong.SendData(e2e::LoginMessage(e2e::kCtsExistingLogin, "Wanderer", "battery staple"));
            auto reply = wrong.NextPayload(5s);
            ASSERT_TRUE(reply) << m_server.Transcript();
            while (!reply->empty() && (*reply)[0] != kStcWrongPassword && (*reply)[0] != 0x07) {
                reply = wrong.NextPayload(5s);
                ASSERT_TRUE(reply) << m_server.Transcript();
            }
            refused = (*reply)[0] == kStcWrongPassword;
        }
        EXPECT_TRUE(refused) << m_server.Transcript();
        wrong.SendDisconnect();
    }
    UdpTestClient again(kPort);
    // The first client's player goes offline once the server has seen its disconnect; until
    // then it may answer "already on", so try a few times.
    bool welcomed = false;
    for (int attempt = 0; attempt < 10 && !welcomed; ++attempt) {
        again.SendData(e2e::LoginMessage(e2e::kCtsExistingLogin, "Wanderer", "correct horse"));
        auto reply = again.NextPayload(5s);
        ASSERT_TRUE(reply) << m_server.Transcript();
        while (!reply->empty() && (*reply)[0] != kStcWelcome && (*reply)[0] != 0x07) {
            reply = again.NextPayload(5s);
            ASSERT_TRUE(reply) << m_server.Transcript();
        }
        welcomed = (*reply)[0] == kStcWelcome;
    }
    EXPECT_TRUE(welcomed) << m_server.Transcript();
    again.SendDisconnect();

    const std::string output = m_server.Output();
    EXPECT_EQ(output.find("correct horse"), std::string::npos) << "a password reached the console";
    for (const std::string& name : m_folder.ListFiles("chat_logs")) {
        const auto log = m_folder.ReadFile("chat_logs/" + name).value_or("");
        EXPECT_NE(log.find("(NEW PLAYER ALERT) Wanderer has logged in."), std::string::npos) << log;
        EXPECT_NE(log.find("Wanderer has logged in."), std::string::npos);
        EXPECT_EQ(log.find("correct horse"), std::string::npos) << "a password reached the log";
    }
}

} // namespace
