// The master administrator changes a player's password through the running server: the old
// password stops working, the new one (as typed in capitals) logs in, and the new password is in
// no file, log or console line.
#include <gtest/gtest.h>

#include <csignal>
#include <optional>
#include <string>
#include <thread>

#include "e2e/E2eHarness.h"
#include "e2e/E2eUdpClient.h"

namespace {

using namespace std::chrono_literals;
using e2e::Bytes;
using e2e::UdpTestClient;

constexpr uint16_t kPort = e2e::kTestPort;
constexpr uint8_t kStcWrongPassword = 0x05;
constexpr uint8_t kStcAlreadyOn = 0x07;
using e2e::kStcWelcome;

bool Holds(const std::string& bytes, const std::string& text) { return bytes.find(text) != std::string::npos; }

// The first answer to an existing-player login from a fresh peer; a player still logged out by
// the server is waited for.
std::optional<uint8_t> LoginAnswer(const std::string& name, const std::string& password) {
    for (int attempt = 0; attempt < 40; ++attempt) {
        UdpTestClient client(kPort);
        if (!client.SendDataUntilAcknowledged(e2e::LoginMessage(e2e::kCtsExistingLogin, name, password), 10s))
            return std::nullopt;
        std::optional<Bytes> answer = client.NextPayload(10s);
        if (!answer || answer->empty()) return std::nullopt;
        const uint8_t code = (*answer)[0];
        client.SendDisconnect();
        if (code != kStcAlreadyOn) return code;
        std::this_thread::sleep_for(250ms);
    }
    return std::nullopt;
}

class PasswordChange : public e2e::RunningServerTest {
protected:
    void SetUp() override {
        m_folder.WriteFile("qax_admin.ini", "boss\n");
        StartServer();
    }

    // The next chat line from "ZuM Server" at the client.
    std::optional<std::string> ServerSays(UdpTestClient& client) {
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (std::chrono::steady_clock::now() < end) {
            auto payload = client.NextPayload(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
            if (!payload) break;
            if (auto line = e2e::ChatLineFrom(*payload, "ZuM Server")) return line;
        }
        return std::nullopt;
    }

    // Every file the server wrote in its folder, its backups and its chat logs, read whole.
    std::string EveryFile() {
        std::string all;
        for (const std::string folder : {"", "backups", "chat_logs"})
            for (const std::string& name : m_folder.ListFiles(folder))
                all += m_folder.ReadFile(folder.empty() ? name : folder + "/" + name).value_or("");
        return all;
    }
};

TEST_F(PasswordChange, TheOldPasswordFailsTheNewOneLogsInAndNothingHoldsIt) {
    {
        UdpTestClient bob(kPort);
        ASSERT_TRUE(bob.SendDataUntilAcknowledged(e2e::LoginMessage(e2e::kCtsNewLogin, "Bob", "oldpass1"), 10s));
        ASSERT_TRUE(bob.WaitForPayloadStartingWith(kStcWelcome, 10s)) << m_server.Transcript();
        bob.SendDisconnect();
    }
    UdpTestClient boss(kPort);
    ASSERT_TRUE(boss.SendDataUntilAcknowledged(e2e::LoginMessage(e2e::kCtsNewLogin, "BOSS", "boss pass"), 10s));
    ASSERT_TRUE(boss.WaitForPayloadStartingWith(kStcWelcome, 10s)) << m_server.Transcript();
    ASSERT_TRUE(boss.SendData(e2e::ChatMessage("/cpp bob newpass9")));
    EXPECT_EQ(ServerSays(boss), "Password for bob has been set.") << m_server.Transcript();

    EXPECT_EQ(LoginAnswer("Bob", "oldpass1"), kStcWrongPassword);
    EXPECT_EQ(LoginAnswer("Bob", "newpass9"), kStcWrongPassword);  // kept upper-cased
    EXPECT_EQ(LoginAnswer("Bob", "NEWPASS9"), kStcWelcome);

    boss.SendDisconnect();
    m_server.SendSignal(SIGTERM);  // the final save writes both files
    EXPECT_EQ(m_server.WaitForExit(), 0) << m_server.Transcript();
    const std::string files = EveryFile();
    EXPECT_TRUE(Holds(files, "Bob"));  // the players file and the chat log were read
    EXPECT_TRUE(Holds(files, "/cpp bob"));
    for (const char* secret : {"newpass9", "NEWPASS9"}) {
        EXPECT_FALSE(Holds(files, secret)) << secret;
        EXPECT_FALSE(Holds(m_server.Output(), secret)) << secret;
    }
}

}  // namespace
