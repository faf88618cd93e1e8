// A powerup pad of the world, spawned from the saved spawn table: a client walks its player into
// it and sees its own powerup slot filled, while the pad stays where it is, for it and for
// another client (powerup pads stay until their spawn table row goes).
#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <numbers>
#include <string>

#include "e2e/E2eHarness.h"
#include "e2e/E2eStreamView.h"
#include "e2e/E2eUdpClient.h"

namespace {

using namespace std::chrono_literals;
using e2e::Bytes;
using e2e::StreamClient;
using e2e::Vec3;

constexpr uint16_t kPort = e2e::kTestPort;
constexpr uint8_t kCtsReady = 6;
constexpr uint8_t kSaveFileVersion = 11;
constexpr uint8_t kPowerupRowRecord = 7;   // vec3 position; u32 powerup kind
constexpr uint32_t kJumpHigh = 1;
// On the ground, on the walk east from where new players appear (in the air, at x 400, landing
// near x 800).
const Vec3 kPowerupAt{1200.0f, 8.0f, -200.0f};

Bytes WorldFileWithOnePowerup() {
    Bytes b{kSaveFileVersion, kPowerupRowRecord};
    e2e::PutF32(b, kPowerupAt.x);
    e2e::PutF32(b, kPowerupAt.y);
    e2e::PutF32(b, kPowerupAt.z);
    e2e::PutU32(b, kJumpHigh);
    return b;
}

// Walking towards +x at full throttle.
Bytes WalkEast() { return e2e::KeysWithMove(std::numbers::pi_v<float> / 2, 255); }

bool IsAtThePowerupSpot(const e2e::MirrorView* m) {
    return m->positioned && m->position.x == kPowerupAt.x && m->position.y == kPowerupAt.y &&
           m->position.z == kPowerupAt.z;
}

bool SeesThePowerup(const StreamClient& c) {
    for (const e2e::MirrorView* m : c.view.Powerups())
        if (IsAtThePowerupSpot(m)) return true;
    return false;
}

class PowerupOnServer : public e2e::RunningServerTest {
protected:
    void SetUp() override {
        const Bytes world = WorldFileWithOnePowerup();
        m_folder.WriteFile("QAX1_Data.qax", std::string(world.begin(), world.end()));
        StartServer();
    }
    void TearDown() override {
        for (StreamClient& c : m_clients) c.client.SendDisconnect();
        RunningServerTest::TearDown();
    }

    StreamClient& Join(const std::string& name, const Bytes& alsoSend = {}) {
        StreamClient& c = m_clients.emplace_back(kPort, name);
        EXPECT_TRUE(c.LogIn(name + " pass")) << m_server.Transcript();
        Bytes ready{kCtsReady};
        ready.insert(ready.end(), alsoSend.begin(), alsoSend.end());
        EXPECT_TRUE(c.client.SendDataUntilAcknowledged(ready, 10s));
        return c;
    }

    std::list<StreamClient> m_clients;
};

TEST_F(PowerupOnServer, AWalkerTakesThePowerupIntoItsSlotAndThePadStaysForEveryone) {
    StreamClient& watcher = Join("Watcher");
    if (HasFailure()) return;
    ASSERT_TRUE(watcher.view.PumpUntil([&] { return SeesThePowerup(watcher); }, 20s))
        << "the watcher never saw the powerup pad\n" << m_server.Transcript();

    StreamClient& walker = Join("Walker", WalkEast());
    if (HasFailure()) return;
    ASSERT_TRUE(walker.view.PumpUntil([&] { return walker.view.OwnPowerup(0).name == "Jump High Effect"; }, 20s))
        << "the walker's slot 0 shows \"" << walker.view.OwnPowerup(0).name << "\" with the walker at "
        << walker.view.Where("Walker") << "\n" << m_server.Transcript();
    EXPECT_GT(walker.view.OwnPowerup(0).time, 9.9f);
    EXPECT_LE(walker.view.OwnPowerup(0).time, 10.0f);
    EXPECT_TRUE(walker.view.PumpUntil(
        [&] {
            return walker.view.OwnTimedText() ==
                   "You have obtained a powerup that lets you jump higher for the next 10 time units.";
        },
        5s))
        << "the walker's timed text is \"" << walker.view.OwnTimedText() << "\"";
    // It reached the pad, and the pad is still there.
    EXPECT_GE(walker.view.Player("Walker")->position.x, kPowerupAt.x - 8.0f - 8.0f - 1.0f);
    EXPECT_TRUE(SeesThePowerup(walker));

    // The watcher goes on seeing the pad at its spot after the walker has taken the powerup.
    const uint32_t ticks = watcher.view.TickEnds();
    ASSERT_TRUE(watcher.view.PumpUntil([&] { return watcher.view.TickEnds() >= ticks + 30; }, 20s));
    EXPECT_TRUE(SeesThePowerup(watcher));
    EXPECT_EQ(watcher.view.Powerups().size(), 1u);
}

}  // namespace
