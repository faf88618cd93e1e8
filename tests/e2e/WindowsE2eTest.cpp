// A new client on the running server: it is shown the message of the day and the special menu
// button, opens the special menu with a click and closes it with another.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "e2e/E2eHarness.h"
#include "e2e/E2eUdpClient.h"

namespace {

using namespace std::chrono_literals;
using e2e::Bytes;

constexpr uint16_t kPort = e2e::kTestPort;
constexpr uint8_t kCtsReady = 6, kCtsWindowClick = 22;
constexpr uint8_t kStcCreateWindow = 0x65;

bool Holds(const Bytes& bytes, const Bytes& part) {
    return std::search(bytes.begin(), bytes.end(), part.begin(), part.end()) != bytes.end();
}
Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

class WindowsOnline : public e2e::RunningServerTest {
protected:
    void SetUp() override {
        m_folder.WriteFile("server_motd.txt", "Welcome aboard!\r\nBe kind.");
        m_folder.WriteFile("when_updated.txt", "Updated today");
        StartServer();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m_client.SendDataUntilAcknowledged(e2e::LoginMessage(e2e::kCtsNewLogin, "Viewer", "viewer pass"), 10s));
        ASSERT_TRUE(m_client.WaitForPayloadStartingWith(e2e::kStcWelcome, 10s)) << m_server.Transcript();
        ASSERT_TRUE(m_client.SendDataUntilAcknowledged({kCtsReady}, 10s));
    }
    void TearDown() override {
        m_client.SendDisconnect();
        RunningServerTest::TearDown();
    }

    // Reads payloads until one satisfies found; nothing when the deadline passes first.
    std::optional<Bytes> WaitFor(const std::function<bool(const Bytes&)>& found) {
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (std::chrono::steady_clock::now() < end) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            std::optional<Bytes> payload = m_client.NextPayload(left);
            if (!payload) break;
            if (found(*payload)) return payload;
        }
        return std::nullopt;
    }
    bool Click(uint8_t window) { return m_client.SendDataUntilAcknowledged({kCtsWindowClick, window}, 10s); }

    e2e::UdpTestClient m_client{kPort};
};

TEST_F(WindowsOnline, ANewClientSeesTheMessageAndOpensAndClosesTheSpecialMenu) {
    // The message of the day: the text window 29 with the file's bytes as they are.
    const std::string motd = "Welcome aboard!\r\nBe kind.";
    bool sawButton = false;
    bool sawMotd = false;
    ASSERT_TRUE(WaitFor([&](const Bytes& p) {
        sawMotd = sawMotd || (p.size() > 2 && p[0] == kStcCreateWindow && p[1] == 29 && Holds(p, Text(motd)));
        sawButton = sawButton || (Holds(p, Bytes{kStcCreateWindow, 0}) && Holds(p, Text("Special Menu")) &&
                                  Holds(p, Text("Updated today")));
        return sawMotd && sawButton;
    })) << "message seen: " << sawMotd << ", button seen: " << sawButton << "\n" << m_server.Transcript();

    // A click on the button opens the menu: the button turns red and the items follow, the
    // Rovuzad item last.
    ASSERT_TRUE(Click(0));
    ASSERT_TRUE(WaitFor([](const Bytes& p) { return p == Bytes{0x67, 0x00, 0x00, 0x00, 0xFF, 0x00}; }))
        << m_server.Transcript();
    const Bytes menuItems = {6, 8, 9, 10, 30, 3, 5, 31, 35, 39};
    int items = 0;
    ASSERT_TRUE(WaitFor([&](const Bytes& p) {
        const bool item = p.size() > 2 && p[0] == kStcCreateWindow &&
                          std::find(menuItems.begin(), menuItems.end(), p[1]) != menuItems.end();
        if (item) ++items;
        return item && p[1] == 39;
    }));
    EXPECT_EQ(items, 9) << "a player of no admin level has nine items";

    // A second click closes it, in one packet.
    ASSERT_TRUE(Click(0));
    const Bytes closing = {0x67, 0x00, 0x00, 0x00, 0x00, 0x00, 0x66, 0x03, 0x66, 0x04, 0x66, 0x05, 0x66, 0x06,
                           0x66, 0x08, 0x66, 0x09, 0x66, 0x0A, 0x66, 0x1E, 0x66, 0x1F, 0x66, 0x23, 0x66, 0x27};
    EXPECT_TRUE(WaitFor([&](const Bytes& p) { return p == closing; })) << m_server.Transcript();
}

}  // namespace
