// Two raw clients on the running server, each reading the other's player out of its own update
// stream as a client would.
#include <gtest/gtest.h>

#include <string>

#include "e2e/E2eHarness.h"
#include "e2e/E2eStreamView.h"
#include "e2e/E2eUdpClient.h"

namespace {

using namespace std::chrono_literals;
using e2e::StreamClient;
using e2e::Vec3;

constexpr uint16_t kPort = e2e::kTestPort;
constexpr uint8_t kCtsReady = 6;
constexpr uint8_t kPlayerType = 1;
const Vec3 kStart{400.0f, 200.0f, -200.0f};  // where a new player appears

class TwoPlayersOnline : public e2e::RunningServerTest {
protected:
    void SetUp() override {
        RunningServerTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(m_ranger.LogIn("ranger pass")) << m_server.Transcript();
        ASSERT_TRUE(m_scout.LogIn("scout pass")) << m_server.Transcript();
        ASSERT_TRUE(m_ranger.client.SendDataUntilAcknowledged({kCtsReady}, 10s));
        ASSERT_TRUE(m_scout.client.SendDataUntilAcknowledged({kCtsReady}, 10s));
    }
    void TearDown() override {
        m_ranger.client.SendDisconnect();
        m_scout.client.SendDisconnect();
        RunningServerTest::TearDown();
    }

    // Reads c's stream until it shows the named player with a position.
    bool Sees(StreamClient& c, const std::string& name) {
        return c.view.PumpUntil([&] { const auto* p = c.view.Player(name); return p != nullptr && p->positioned; }, 20s);
    }

    StreamClient m_ranger{kPort, "Ranger"};
    StreamClient m_scout{kPort, "Scout"};
};

TEST_F(TwoPlayersOnline, EachSeesTheOtherAppearAndFollowsItsClientSideMove) {
    for (auto [viewer, other] : {std::pair{&m_ranger, &m_scout}, std::pair{&m_scout, &m_ranger}}) {
        ASSERT_TRUE(Sees(*viewer, other->name)) << viewer->name << " never saw " << other->name << "\n"
                                                << m_server.Transcript();
        ASSERT_TRUE(Sees(*viewer, viewer->name)) << viewer->name << " never saw itself";
        const e2e::MirrorView& seen = *viewer->view.Player(other->name);
        EXPECT_EQ(seen.type, kPlayerType);
        // Both appear at the start point and may have fallen some way since.
        EXPECT_NEAR(seen.position.x, kStart.x, 0.5f);
        EXPECT_NEAR(seen.position.z, kStart.z, 0.5f);
        EXPECT_LE(seen.position.y, kStart.y + 0.5f);
    }

    // Once the ranger's client is told to move its player itself, its reports move the player.
    ASSERT_TRUE(m_ranger.view.PumpUntil([&] { auto m = m_ranger.view.ClientMovement(); return m && m->first; }, 20s))
        << m_server.Transcript();
    const size_t ownPositionsBefore = m_ranger.view.Player("Ranger")->path.size();
    const Vec3 target{700.0f, 8.01f, 50.0f};
    ASSERT_TRUE(
        m_ranger.client.SendDataUntilAcknowledged(e2e::ClientSideMove(m_ranger.view.ClientMovement()->second, target), 10s));

    ASSERT_TRUE(m_scout.view.PumpUntil([&] {
        const e2e::MirrorView* ranger = m_scout.view.Player("Ranger");
        return ranger != nullptr && e2e::Near(ranger->position, target, 0.5f);
    }, 20s)) << "the scout sees the ranger at " << m_scout.view.Where("Ranger");

    // The client that moves its player is not told its own position back.
    const uint32_t ticks = m_ranger.view.TickEnds();
    ASSERT_TRUE(m_ranger.view.PumpUntil([&] { return m_ranger.view.TickEnds() >= ticks + 30; }, 20s));
    EXPECT_EQ(m_ranger.view.Player("Ranger")->path.size(), ownPositionsBefore);
}

}  // namespace
