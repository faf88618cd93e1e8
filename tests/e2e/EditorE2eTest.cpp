// The administrators' in-world editor through a real client: the administrator turns the editor
// on, drops a pad, selects it with fire, switches to moving it and holds the right arrow; its own
// client sees the editor signals and a second client sees the pad move along x.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "e2e/E2eHarness.h"
#include "e2e/E2eStreamView.h"
#include "e2e/E2eUdpClient.h"

namespace {

using namespace std::chrono_literals;
using e2e::Bytes;
using e2e::StreamClient;

constexpr uint16_t kPort = 1989;
constexpr uint8_t kCtsReady = 6;
constexpr uint8_t kCtsKeys = 1;
constexpr uint8_t kPadType = 4;
// Key word bits.
constexpr uint16_t kRightKey = 1u << 3;
constexpr uint16_t kAdminModeKey = 1u << 6;
constexpr uint16_t kFireKey = 1u << 7;
constexpr uint16_t kBuildingBlockKey = 1u << 8;  // the editor's next mode
constexpr uint16_t kNewPadKey = 1u << 10;
constexpr float kMovedAtLeast = 10.0f;           // units along x the viewer must see

Bytes Keys(uint16_t word) {
    Bytes b{kCtsKeys};
    e2e::PutU16(b, word);
    return b;
}

class EditorOnServer : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder.WriteFile("auto_server.txt");
        m_folder.WriteFile("test_server_1989.txt");
        m_folder.WriteFile("qax_admin.ini", "editor\r\n");
        ASSERT_TRUE(m_server.Start(m_folder.Path()));
        ASSERT_TRUE(m_server.WaitForLine("THE SERVER IS NOW RUNNING!")) << m_server.Transcript();
        for (StreamClient* c : {&m_admin, &m_viewer}) {
            ASSERT_TRUE(c->LogIn(c->name + " pass")) << m_server.Transcript();
            ASSERT_TRUE(c->client.SendDataUntilAcknowledged({kCtsReady}, 10s));
        }
    }
    void TearDown() override {
        m_admin.client.SendDisconnect();
        m_viewer.client.SendDisconnect();
        m_server.SendSignal(SIGTERM);
        EXPECT_EQ(m_server.WaitForExit(), 0) << m_server.Transcript();
    }

    // Reads both streams (neither client falls behind) until done holds of them.
    bool Until(const std::function<bool()>& done, std::chrono::milliseconds deadline = 20s) {
        const auto end = std::chrono::steady_clock::now() + deadline;
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            m_admin.view.PumpUntil(done, 50ms);
            m_viewer.view.PumpUntil(done, 50ms);
        }
        return true;
    }
    bool Press(uint16_t word) { return m_admin.client.SendDataUntilAcknowledged(Keys(word), 10s); }

    e2e::TempFolder m_folder;
    e2e::ServerProcess m_server;
    StreamClient m_admin{kPort, "EDITOR"};
    StreamClient m_viewer{kPort, "Viewer"};
};

TEST_F(EditorOnServer, AnAdministratorMovesAPadAndAnotherClientSeesItMove) {
    const auto& admin = m_admin.view.Admin();

    ASSERT_TRUE(Press(kAdminModeKey));
    ASSERT_TRUE(Until([&] { return admin.editorOn == true; })) << m_server.Transcript();

    ASSERT_TRUE(Press(kNewPadKey));
    ASSERT_TRUE(Until([&] { return m_admin.view.FirstOfType(kPadType) != nullptr; })) << m_server.Transcript();

    ASSERT_TRUE(Press(kFireKey));  // the new pad lies where the administrator is
    ASSERT_TRUE(Until([&] {
        return admin.selection.has_value() && *admin.selection != 0 && m_admin.view.Mirror(*admin.selection) != nullptr &&
               (m_admin.view.Mirror(*admin.selection)->type & 0x0F) == kPadType;
    })) << m_server.Transcript();

    ASSERT_TRUE(Press(kBuildingBlockKey));
    ASSERT_TRUE(Until([&] { return admin.mode == 1; })) << m_server.Transcript();

    ASSERT_TRUE(Until([&] {
        const e2e::MirrorView* pad = m_viewer.view.FirstOfType(kPadType);
        return pad != nullptr && pad->positioned;
    })) << m_server.Transcript();
    const float startX = m_viewer.view.FirstOfType(kPadType)->position.x;

    ASSERT_TRUE(Press(kRightKey));  // held: one step a tick
    const bool moved = Until([&] {
        const e2e::MirrorView* pad = m_viewer.view.FirstOfType(kPadType);
        return pad != nullptr && pad->position.x >= startX + kMovedAtLeast;
    });
    EXPECT_TRUE(moved) << "the viewer saw the pad at x " << m_viewer.view.FirstOfType(kPadType)->position.x
                       << ", from " << startX << "\n" << m_server.Transcript();
    ASSERT_TRUE(Press(0));
}

}  // namespace
