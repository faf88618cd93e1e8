// Two raw clients on the running server shoot each other: each stands its player in front of the
// other's aim with a client-side move, the other holds the fire key, and the one hit reads its
// hit points fall in its own update stream (the only one told a player's hit points); the shooter
// sees the one it hit thrown back.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "e2e/E2eHarness.h"
#include "e2e/E2eStreamView.h"
#include "e2e/E2eUdpClient.h"

namespace {

using namespace std::chrono_literals;
using e2e::Bytes;
using e2e::ClientSideMove;
using e2e::Near;
using e2e::StreamClient;
using e2e::Vec3;

constexpr uint16_t kPort = e2e::kTestPort;
constexpr uint8_t kCtsKeys = 1, kCtsReady = 6;
constexpr uint16_t kFireKey = 0x0080;
constexpr uint32_t kNewPlayerHitPoints = 5000;
constexpr float kFacingMinusZ = 3.1415927f;
// A shot flies 15.9 along the aim before its first hit test: a player one step ahead is hit.
const Vec3 kShooterSpot{400.0f, 8.01f, -200.0f};
const Vec3 kTargetSpot{400.0f, 8.01f, -184.0f};

Bytes Keys(uint16_t word) {
    Bytes b{kCtsKeys};
    e2e::PutU16(b, word);
    return b;
}

class TwoPlayersShooting : public e2e::RunningServerTest {
protected:
    void SetUp() override {
        RunningServerTest::SetUp();
        if (HasFatalFailure()) return;
        for (StreamClient* c : {&m_ranger, &m_scout}) {
            ASSERT_TRUE(c->LogIn(c->name + " pass")) << m_server.Transcript();
            ASSERT_TRUE(c->client.SendDataUntilAcknowledged({kCtsReady}, 10s));
        }
    }
    void TearDown() override {
        m_ranger.client.SendDisconnect();
        m_scout.client.SendDisconnect();
        RunningServerTest::TearDown();
    }

    // Waits until c moves its own player (with a movement sequence other than `not`), then puts
    // it at `at` facing `yaw`; true once `viewer` sees it there.
    bool Stand(StreamClient& c, Vec3 at, float yaw, StreamClient& viewer, int notSequence = -1) {
        if (!c.view.PumpUntil([&] {
                auto m = c.view.ClientMovement();
                return m && m->first && int(m->second) != notSequence;
            }, 20s))
            return false;
        m_sequence[&c] = c.view.ClientMovement()->second;
        if (!c.client.SendDataUntilAcknowledged(ClientSideMove(c.view.ClientMovement()->second, at, yaw), 10s)) return false;
        return viewer.view.PumpUntil([&] {
            const e2e::MirrorView* p = viewer.view.Player(c.name);
            return p != nullptr && p->positioned && Near(p->position, at, 0.5f);
        }, 20s);
    }

    // The shooter holds fire until the target's own stream shows it lost hit points.
    bool HitsUntilTargetSees(StreamClient& shooter, StreamClient& target) {
        if (!shooter.client.SendDataUntilAcknowledged(Keys(kFireKey), 10s)) return false;
        const bool seen = target.view.PumpUntil([&] {
            auto hp = target.view.OwnHitPoints();
            return hp && *hp < kNewPlayerHitPoints;
        }, 20s);
        return shooter.client.SendDataUntilAcknowledged(Keys(0), 10s) && seen;
    }

    StreamClient m_ranger{kPort, "Ranger"};
    StreamClient m_scout{kPort, "Scout"};
    std::map<StreamClient*, uint8_t> m_sequence;
};

TEST_F(TwoPlayersShooting, EachSeesItsHitPointsFallWhenTheOtherHitsIt) {
    ASSERT_TRUE(Stand(m_scout, kShooterSpot, 0.0f, m_ranger)) << m_server.Transcript();
    ASSERT_TRUE(Stand(m_ranger, kTargetSpot, 0.0f, m_scout)) << "the scout sees the ranger at " << m_scout.view.Where("Ranger");
    for (StreamClient* c : {&m_ranger, &m_scout})
        ASSERT_TRUE(c->view.PumpUntil([&] { return c->view.OwnHitPoints() == kNewPlayerHitPoints; }, 20s)) << c->name;

    ASSERT_TRUE(HitsUntilTargetSees(m_scout, m_ranger)) << "the ranger's hit points: " << m_ranger.view.OwnHitPoints().value_or(0);
    // The shooter sees its target thrown out of the spot it stood on.
    ASSERT_TRUE(m_scout.view.PumpUntil([&] { return !Near(m_scout.view.Player("Ranger")->position, kTargetSpot, 5.0f); }, 20s))
        << "the scout sees the ranger at " << m_scout.view.Where("Ranger");
    EXPECT_EQ(m_scout.view.OwnHitPoints(), kNewPlayerHitPoints);

    // Once the ranger moves itself again it comes back, turned toward the scout, and shoots back.
    ASSERT_TRUE(Stand(m_ranger, kTargetSpot, kFacingMinusZ, m_scout, m_sequence[&m_ranger]))
        << "the scout sees the ranger at " << m_scout.view.Where("Ranger");
    ASSERT_TRUE(HitsUntilTargetSees(m_ranger, m_scout)) << "the scout's hit points: " << m_scout.view.OwnHitPoints().value_or(0);
}

}  // namespace
