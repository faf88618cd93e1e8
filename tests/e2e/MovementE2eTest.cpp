// A player moved by the running server's physics, seen in its own client's update stream and in
// another client's. For its first normal packets after login the server moves a new player
// itself (gravity, the world floor, walking from the keys with movement); only then is the client
// told to move it.
#include <gtest/gtest.h>

#include <algorithm>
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
using e2e::KeysWithMove;
using e2e::StreamClient;
using e2e::Vec3;

constexpr uint16_t kPort = e2e::kTestPort;
constexpr uint8_t kCtsReady = 6;
const Vec3 kStart{400.0f, 200.0f, -200.0f};  // where a new player appears, in the air
constexpr float kGroundY = 8.01f;            // half the player's height plus the lift off the floor
constexpr float kGroundBand = 0.15f;         // the stream leaves out moves under 0.1
constexpr uint8_t kFullThrottle = 255;

bool OnGround(const Vec3& p) { return std::fabs(p.y - kGroundY) <= kGroundBand; }

class PlayersOnServer : public e2e::RunningServerTest {
protected:
    void TearDown() override {
        for (StreamClient& c : m_clients) c.client.SendDisconnect();
        RunningServerTest::TearDown();
    }

    // A client, logged in as a new player, that has sent ready with extra messages in the same packet.
    StreamClient& Join(const std::string& name, const Bytes& alsoSend = {}) {
        StreamClient& c = m_clients.emplace_back(kPort, name);
        Joined(c, alsoSend);
        return c;
    }
    void Joined(StreamClient& c, const Bytes& alsoSend) {
        ASSERT_TRUE(c.LogIn(c.name + " pass")) << m_server.Transcript();
        Bytes ready{kCtsReady};
        ready.insert(ready.end(), alsoSend.begin(), alsoSend.end());
        ASSERT_TRUE(c.client.SendDataUntilAcknowledged(ready, 10s));
    }

    // Reads viewer's stream until it shows the named player and pred holds of its position.
    template <typename Pred>
    bool SeesPlayer(StreamClient& viewer, const std::string& name, Pred pred) {
        return viewer.view.PumpUntil([&] {
            const e2e::MirrorView* p = viewer.view.Player(name);
            return p != nullptr && p->positioned && pred(p->position);
        }, 20s);
    }

    std::list<StreamClient> m_clients;
};

TEST_F(PlayersOnServer, KeysWithMovementWalkTheOwnPlayerAlongItsHeadingAndTheOtherClientSeesIt) {
    StreamClient& watcher = Join("Watcher");
    if (HasFatalFailure()) return;
    // In the packet with ready, so the walking starts while the server still moves the player.
    StreamClient& walker = Join("Walker", KeysWithMove(std::numbers::pi_v<float> / 2, kFullThrottle));
    if (HasFatalFailure()) return;

    const float goal = kStart.x + 300.0f;
    ASSERT_TRUE(SeesPlayer(walker, "Walker", [&](const Vec3& p) { return p.x >= goal; }))
        << "the walker's own stream has it at " << walker.view.Where("Walker") << "\n" << m_server.Transcript();
    const auto& own = walker.view.Player("Walker")->path;
    for (size_t i = 0; i < own.size(); ++i) {
        EXPECT_NEAR(own[i].z, kStart.z, 0.5f) << "position " << i << " left the heading";
        if (i > 0) {
            EXPECT_GE(own[i].x, own[i - 1].x) << "position " << i << " walked back";
        }
    }

    ASSERT_TRUE(SeesPlayer(watcher, "Walker", [&](const Vec3& p) { return p.x >= goal; }))
        << "the watcher has the walker at " << watcher.view.Where("Walker");
    EXPECT_NEAR(watcher.view.Player("Walker")->position.z, kStart.z, 0.5f);
}

TEST_F(PlayersOnServer, WithoutKeysAPlayerFallsToTheGroundAndStaysThere) {
    StreamClient& idler = Join("Idler");
    if (HasFatalFailure()) return;

    // The server moves the player until it tells the client to; all that time it is under gravity.
    ASSERT_TRUE(idler.view.PumpUntil([&] { auto m = idler.view.ClientMovement(); return m && m->first; }, 20s))
        << "the idler's client was never told to move it; ticks seen " << idler.view.TickEnds() << ", at "
        << idler.view.Where("Idler") << "\n" << m_server.Transcript();
    const e2e::MirrorView* own = idler.view.Player("Idler");
    ASSERT_NE(own, nullptr);
    ASSERT_FALSE(own->path.empty());
    const auto landed = std::find_if(own->path.begin(), own->path.end(), OnGround);
    ASSERT_NE(landed, own->path.end()) << "the idler never reached the ground: " << idler.view.Where("Idler");
    for (auto at = own->path.begin(); at != own->path.end(); ++at) {
        EXPECT_NEAR(at->x, kStart.x, 0.5f);
        EXPECT_NEAR(at->z, kStart.z, 0.5f);
        if (at != own->path.begin()) {
            EXPECT_LE(at->y, (at - 1)->y) << "the idler rose while falling";
        }
        if (at >= landed) {
            EXPECT_TRUE(OnGround(*at)) << "the idler left the ground: y " << at->y;
        }
    }

    // Another client sees it on the ground, and still there some ticks later.
    StreamClient& watcher = Join("Watcher");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(SeesPlayer(watcher, "Idler", OnGround)) << "the watcher has the idler at " << watcher.view.Where("Idler");
    const size_t seenBefore = watcher.view.Player("Idler")->path.size();
    const uint32_t ticks = watcher.view.TickEnds();
    ASSERT_TRUE(watcher.view.PumpUntil([&] { return watcher.view.TickEnds() >= ticks + 60; }, 20s));
    const auto& seen = watcher.view.Player("Idler")->path;
    for (size_t i = seenBefore - 1; i < seen.size(); ++i) {
        EXPECT_TRUE(OnGround(seen[i])) << "the watcher saw the idler at y " << seen[i].y;
        EXPECT_NEAR(seen[i].x, kStart.x, 0.5f);
        EXPECT_NEAR(seen[i].z, kStart.z, 0.5f);
    }
}

}  // namespace
