// A chat line from one raw client to another through the running server, and into the chat log.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <optional>
#include <string>

#include "e2e/E2eHarness.h"
#include "e2e/E2eUdpClient.h"

namespace {

using namespace std::chrono_literals;
using e2e::Bytes;
using e2e::ChatLineFrom;
using e2e::UdpTestClient;

constexpr uint16_t kPort = e2e::kTestPort;
using e2e::kStcWelcome;

Bytes NewLogin(const std::string& name, const std::string& password) {
    return e2e::LoginMessage(e2e::kCtsNewLogin, name, password);
}

bool Holds(const Bytes& bytes, const std::string& text) {
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

class ChatBetweenTwoClients : public e2e::RunningServerTest {
protected:
    void SetUp() override {
        RunningServerTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m_talker.SendDataUntilAcknowledged(NewLogin("Talker", "talker pass"), 10s));
        ASSERT_TRUE(m_talker.WaitForPayloadStartingWith(kStcWelcome, 10s)) << m_server.Transcript();
        ASSERT_TRUE(m_listener.SendDataUntilAcknowledged(NewLogin("Listener", "listener pass"), 10s));
        ASSERT_TRUE(m_listener.WaitForPayloadStartingWith(kStcWelcome, 10s)) << m_server.Transcript();
    }

    // The next chat line from label at the listener; every payload on the way is kept in m_heard.
    std::optional<std::string> ListenerHears(const std::string& label) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            auto payload = m_listener.NextPayload(left);
            if (!payload) break;
            m_heard.push_back(*payload);
            if (auto line = ChatLineFrom(*payload, label)) return line;
        }
        return std::nullopt;
    }

    // Ends both clients and the server; the chat log is complete afterwards.
    std::string StopAndReadLog() {
        m_talker.SendDisconnect();
        m_listener.SendDisconnect();
        m_server.SendSignal(SIGTERM);
        EXPECT_EQ(m_server.WaitForExit(), 0) << m_server.Transcript();
        const std::string log = e2e::ChatLog(m_folder);
        EXPECT_FALSE(log.empty()) << "one chat log file";
        return log;
    }

    UdpTestClient m_talker{kPort};
    UdpTestClient m_listener{kPort};
    std::vector<Bytes> m_heard;
};

// A number written with %d: digits without a leading zero. Moves at past it.
bool PlainNumber(const std::string& s, size_t& at) {
    const size_t start = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    return at > start && (at - start == 1 || s[start] != '0');
}

// True when the log holds the line "[month/day/year hour:minute:second] nameAndText" CR LF.
bool LogHasLine(const std::string& log, const std::string& nameAndText) {
    for (size_t start = 0; start < log.size();) {
        const size_t end = log.find("\r\n", start);
        if (end == std::string::npos) return false;
        const std::string line = log.substr(start, end - start);
        size_t at = 0;
        bool ok = !line.empty() && line[at++] == '[';
        for (const char after : {'/', '/', ' ', ':', ':', ']'}) ok = ok && PlainNumber(line, at) && line[at++] == after;
        if (ok && line.compare(at, std::string::npos, " " + nameAndText) == 0) return true;
        start = end + 2;
    }
    return false;
}

TEST_F(ChatBetweenTwoClients, ALineReachesTheOtherClientUnderTheUpperCaseNameAndTheLog) {
    m_talker.SendData(e2e::ChatMessage("hello over there"));
    EXPECT_EQ(ListenerHears("TALKER"), "hello over there") << m_server.Transcript();

    const std::string log = StopAndReadLog();
    EXPECT_TRUE(LogHasLine(log, "Talker (1): hello over there")) << log;
}

TEST_F(ChatBetweenTwoClients, APasswordLineGoesNoFurtherThanItsFirstTwoWords) {
    m_talker.SendData(e2e::ChatMessage("/cpp Listener sneakypass77"));
    m_talker.SendData(e2e::ChatMessage("after the password line"));
    // Lines are routed in the order they came, so the second one tells that the first was handled.
    EXPECT_EQ(ListenerHears("TALKER"), "after the password line") << m_server.Transcript();
    for (const Bytes& payload : m_heard) EXPECT_FALSE(Holds(payload, "sneakypass77"));

    const std::string log = StopAndReadLog();
    EXPECT_EQ(log.find("sneakypass77"), std::string::npos) << log;
    EXPECT_TRUE(LogHasLine(log, "Talker (1): /cpp Listener")) << log;
    EXPECT_TRUE(LogHasLine(log, "Talker (1): after the password line")) << log;
    EXPECT_EQ(m_server.Output().find("sneakypass77"), std::string::npos);
}

// A forged source address must not aim the server's chat at someone else: a peer that sent one
// byte and never logged in hears nothing of the room's lines, and in all no more than a small
// multiple of what it sent.
TEST_F(ChatBetweenTwoClients, APeerThatNeverLoggedInHearsNoChat) {
    platform::UdpSocket stranger;
    ASSERT_TRUE(stranger.Open(0, 0x7F000001));
    const uint8_t keepAlive = 3;
    ASSERT_TRUE(stranger.SendTo(platform::SocketAddress{0x7F000001, kPort}, &keepAlive, 1));
    for (int i = 0; i < 5; ++i) m_talker.SendData(e2e::ChatMessage("line " + std::to_string(i)));
    EXPECT_EQ(ListenerHears("TALKER"), "line 0") << m_server.Transcript();
    for (int i = 1; i < 5; ++i) EXPECT_EQ(ListenerHears("TALKER"), "line " + std::to_string(i));

    size_t bytesHeard = 0;
    const auto end = std::chrono::steady_clock::now() + 1500ms;
    while (std::chrono::steady_clock::now() < end) {
        if (!stranger.WaitReadable(100)) continue;
        uint8_t buffer[2048];
        size_t size = 0;
        platform::SocketAddress from;
        while (stranger.ReceiveFrom(buffer, sizeof buffer, size, from) == platform::ReceiveResult::Datagram) {
            bytesHeard += size;
            EXPECT_EQ(size, 1u) << "only keep-alives, no data";
        }
    }
    EXPECT_LE(bytesHeard, 4u);
}

} // namespace
