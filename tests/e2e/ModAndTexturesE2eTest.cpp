// The running server with the operator's extras in its working folder: a mod library it loads by
// its path, and a server texture that a client announcing separate channels gets sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "e2e/E2eHarness.h"
#include "e2e/E2eUdpClient.h"

namespace {

using namespace std::chrono_literals;
using e2e::Bytes;

// Runs the server on a folder that each test fills beforehand and checks what it makes of the
// files there. One test copies in a mod library and looks for its load messages in the console
// output and the chat logs. The other plays a client that logs in, answers a texture announcement
// and rebuilds the file from the messages that follow, which must match the bytes written to the
// folder.
constexpr uint16_t kPort = e2e::kTestPort;
constexpr uint8_t kCtsReady = 6, kCtsQueryExtensionResponse = 13, kCtsServerFileInfo = 30;
constexpr uint8_t kTextureAnnounce = 0x72, kTextureStart = 0x73, kTextureChunk = 0x74, kTextureReady = 0x75;

// The name as a short text at p[1], then what follows it.
std::string NameAt(const Bytes& b, size_t at) { return std::string(b.begin() + at + 1, b.begin() + at + 1 + b[at]); }

// Each test puts its files in the folder first and then starts the server.
class ExtrasInTheWorkingFolder : public e2e::RunningServerTest {
protected:
    // The empty body keeps the base SetUp from running, so files written before Start() are in
    // place when the server comes up.
    void SetUp() override {}
    void Start() { StartServer(); }
    std::string ChatLog() const {
        std::string all;
        for (const std::string& name : m_folder.ListFiles("chat_logs")) all += m_folder.ReadFile("chat_logs/" + name).value_or("");
        return all;
    }
};

TEST_F(ExtrasInTheWorkingFolder, TheModLibraryIsLoadedFromItAndItsPathLogged) {
    const std::string library = m_folder.PathOf("ZumServer_Mod.dll");
    std::filesystem::copy_file(TW_TEST_MOD, library);
    Start();
    EXPECT_NE(m_server.Output().find("Successfully loaded ZumServer_Mod.dll...\n"), std::string::npos)
        << m_server.Transcript();
    const std::string log = ChatLog();
    EXPECT_NE(log.find("ZumServer_Mod.dll: Successfully loaded ZumServer_Mod.dll..."), std::string::npos) << log;
    // canonical gives the absolute path with symbolic links resolved and throws if the file is
    // missing, so it has to follow the copy.
    EXPECT_NE(log.find("ZumServer_Mod.dll: Loaded from " + std::filesystem::canonical(library).string()),
              std::string::npos) << log;
}

TEST_F(ExtrasInTheWorkingFolder, AClientOnSeparateChannelsGetsATextureItHasNoCopyOf) {
    std::string content;
    // 13 is odd, so the 200 bytes all differ and a lost, repeated or swapped chunk shows in the
    // final comparison. The byte at i = 59 is zero (768 mod 256), which the transfer must carry
    // too.
    for (int i = 0; i < 200; ++i) content.push_back(static_cast<char>(i * 13 + 1));
    m_folder.WriteFile("ServerTextures/21_marble.png", content);
    m_folder.WriteFile("ServerTextures/wall.png", content);
    Start();
    EXPECT_EQ(m_server.Output().find("Successfully loaded ZumServer_Mod.dll"), std::string::npos);

    e2e::UdpTestClient client(kPort);
    // The extension answer goes ahead of the login in one payload, so the channel support is
    // stated before the login is read.
    Bytes login = {kCtsQueryExtensionResponse};
    e2e::PutText(login, "QAX_MULTI_UDP_CHANNEL");
    e2e::PutU8(login, 1);
    const Bytes rest = e2e::LoginMessage(e2e::kCtsNewLogin, "Painter", "painter pass");
    login.insert(login.end(), rest.begin(), rest.end());
    ASSERT_TRUE(client.SendDataUntilAcknowledged(login, 10s));
    ASSERT_TRUE(client.WaitForPayloadStartingWith(e2e::kStcWelcome, 10s)) << m_server.Transcript();
    ASSERT_TRUE(client.SendDataUntilAcknowledged({kCtsReady}, 10s));

    const auto announce = client.WaitForPayloadStartingWith(kTextureAnnounce, 20s);
    ASSERT_TRUE(announce) << m_server.Transcript();
    EXPECT_EQ(NameAt(*announce, 1), "21_marble.png");
    Bytes info = {kCtsServerFileInfo};
    info.insert(info.end(), announce->begin() + 1, announce->end());  // the name as announced
    e2e::PutU32(info, 0);
    e2e::PutU32(info, 0);
    ASSERT_TRUE(client.SendDataUntilAcknowledged(info, 10s));

    std::string received;
    std::optional<uint16_t> number;
    bool started = false;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!number && std::chrono::steady_clock::now() < deadline) {
        const auto payload = client.NextPayload(1s);
        if (!payload || payload->empty()) continue;
        const Bytes& p = *payload;
        // Ready is met only behind a start or chunk in the same payload, as one that begins with
        // it is skipped here.
        if (p[0] != kTextureStart && p[0] != kTextureChunk) continue;
        for (size_t at = 0; at < p.size();) {
            const uint8_t code = p[at];
            ASSERT_EQ(NameAt(p, at + 1), "21_marble.png");
            // Steps over code, length byte and name: 2 + 13 = 15 bytes for 21_marble.png.
            at += 2 + p[at + 1];
            if (code == kTextureStart) {
                EXPECT_FALSE(started);
                started = true;
            } else if (code == kTextureChunk) {
                const uint8_t n = p[at];
                EXPECT_LE(n, 64) << "chunks on their own channel stay small";
                received.append(p.begin() + at + 1, p.begin() + at + 1 + n);
                at += 1 + n;
            } else {
                ASSERT_EQ(code, kTextureReady);
                // Low byte first: 21 then 0 gives 21, the number that begins the file's name.
                number = static_cast<uint16_t>(p[at] | p[at + 1] << 8);
                at += 2;
            }
        }
    }
    ASSERT_TRUE(number) << m_server.Transcript();
    EXPECT_TRUE(started);
    EXPECT_EQ(*number, 21);
    EXPECT_EQ(received, content);
    client.SendDisconnect();
}

}  // namespace
