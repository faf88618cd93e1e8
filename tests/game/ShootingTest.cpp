// Shooting: the block an online player's shot makes (normal, giant fire, turned, with destroyer
// and cola), when the fire key shoots (cooldown, modal text, tri-fire), and the offline players'
// automatic shots with their scan cadence and switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "game/Game.h"
#include "game/Server_Player.h"
#include "support/RecordingInformer.h"
#include "support/TickDriver.h"
#include "support/WorldBuilder.h"

namespace {

using testsupport::RecordingInformer;

constexpr float kStanding = 8.01f;
constexpr int64_t kCounter = 15;  // GetRandom(4) = 3, GetRandom(64) = 15, GetRandom(50) = 15 (no cola jolt)

class ShootingTest : public ::testing::Test {
protected:
    ShootingTest() { m_game.SetClientInformer(&m_informer); }

    Server_Player* Player(ZUMVector at, bool online, const std::function<void(Server_Player&)>& setup = {}) {
        return m_build.Place<Server_Player>(kType_Player, at, {16, 16, 16}, [&](Server_Entity* e) {
            auto* p = static_cast<Server_Player*>(e);
            p->m_strName = "P";
            p->m_bOnline = online;
            p->m_bMoving = online;
            p->m_uiHitPoints = 5000;
            if (setup) setup(*p);
        });
    }
    std::vector<Server_FireBlock*> Blocks(const Server_Entity* owner = nullptr) {
        std::vector<Server_FireBlock*> out;
        ZUMFastArray_Entity& group = m_game.Group(kGroup_FireBlocks);
        for (uint32_t i = 0; i < group.Count(); ++i) {
            auto* fb = group.EntityAs<Server_FireBlock>(i);
            if (owner == nullptr || fb->m_pOwner == owner) out.push_back(fb);
        }
        return out;
    }
    ::testing::AssertionResult Tick(uint32_t n = 1) { return testsupport::RunTicks(m_game, n); }

    testsupport::ScopedFakeCounter m_clock{kCounter};
    testsupport::ScopedWorldPools m_pools;
    RecordingInformer m_informer;
    Game m_game;
    testsupport::WorldBuilder m_build{m_game};
};

TEST_F(ShootingTest, TheShotAsMade) {
    struct Case {
        const char* name;
        std::function<void(Server_Player&)> setup;
        int16_t cooldown;
        ZUMVector size, velocity;
        uint16_t life;
        bool rotated;
    };
    const Case cases[] = {
        {"normal: half the player's size, its velocity plus the muzzle speed along z",
         [](Server_Player&) {}, 2, {8, 8, 8}, {1, 0, 2 + 15.9f}, 15, false},
        {"giant fire: ten times the size, half the velocity, longer life and cooldown",
         [](Server_Player& p) { p.m_bGiantFire = 1; }, 4, {80, 80, 80}, {0.5f, 0, 1 + 15.9f}, 25, false},
        {"turned a quarter: the muzzle speed goes along x and the block keeps the turn",
         [](Server_Player& p) { p.SetYaw(1.5707964f); }, 2, {8, 8, 8}, {1 + 15.9f, 0, 2 - 6.9e-7f}, 15, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server_Player* p = Player({100, 500, 0}, true, [&](Server_Player& q) {
            q.m_vVelocity = {1, 0, 2};
            c.setup(q);
        });
        m_informer.Clear();
        m_game.Tick_Player_ShootFireBlock(p);
        ASSERT_EQ(Blocks(p).size(), 1u);
        const Server_FireBlock* fb = Blocks(p)[0];
        EXPECT_EQ(p->m_sActionCooldown, c.cooldown);
        EXPECT_EQ(fb->m_vPosition, p->m_vPosition);
        EXPECT_EQ(fb->m_vSize, c.size);
        EXPECT_NEAR(fb->m_vVelocity.x, c.velocity.x, 1e-5f);
        EXPECT_EQ(fb->m_vVelocity.y, c.velocity.y);
        EXPECT_NEAR(fb->m_vVelocity.z, c.velocity.z, 1e-5f);
        EXPECT_EQ(fb->m_usLife, c.life);
        EXPECT_EQ(fb->m_usStrength, 20);
        EXPECT_EQ(fb->m_pShooter, p);
        EXPECT_TRUE(fb->m_bKnockback);
        EXPECT_FALSE(fb->m_bOfflineShot || fb->m_bDefenderShot || fb->m_bCola || fb->m_bDestroyer);
        EXPECT_EQ(fb->m_pRotation != nullptr, c.rotated);
        EXPECT_EQ(fb->m_usTexture, 3);
        EXPECT_EQ(fb->GetDrawMode(), 1);
        EXPECT_TRUE(fb->IsRotationIgnored());
        EXPECT_EQ(m_informer.CountUpdated(fb), 1u);
        m_game.QueueForRemoval(const_cast<Server_FireBlock*>(fb));
        m_game.ProcessUpdatesAndRemoves();
        p->m_bOnline = 0;  // out of the next case's way
    }
}

TEST_F(ShootingTest, DestroyerAndColaGoWithTheShot) {
    Server_Player* p = Player({100, 500, 0}, true, [](Server_Player& q) { q.m_bDestroyer = q.m_bCola = 1; });
    m_game.Tick_Player_ShootFireBlock(p);
    ASSERT_EQ(Blocks(p).size(), 1u);
    EXPECT_TRUE(Blocks(p)[0]->m_bDestroyer && Blocks(p)[0]->m_bCola);
}

// Holding the fire key shoots whenever the cooldown is over: every second tick, every fourth with
// giant fire (the cooldown counts down in the player's move); never while a window is open.
TEST_F(ShootingTest, FireKeyShootsWhenCooledDown) {
    struct Case {
        const char* name;
        std::function<void(Server_Player&)> setup;
        size_t shotsIn6Ticks;
    };
    const Case cases[] = {
        {"fire held", [](Server_Player&) {}, 3},
        {"giant fire held", [](Server_Player& p) { p.TryAddPowerup(kPowerup_GiantFireBlocks, "Giant", 10.0f); }, 2},
        {"tri-fire: three a shot", [](Server_Player& p) { p.TryAddPowerup(kPowerup_TriFire, "Tri", 10.0f); }, 9},
        {"cooling down", [](Server_Player& p) { p.m_sActionCooldown = 3; }, 2},
        {"modal text showing", [](Server_Player& p) { p.m_bModalTextShowing = 1; p.m_strModalText = "x"; }, 0},
        {"fire not held", [](Server_Player& p) { p.m_bFireKey = 0; }, 0},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 8000.0f;
        Server_Player* p = Player({x, kStanding, 0}, true, [&](Server_Player& q) {
            q.m_bFireKey = 1;
            c.setup(q);
        });
        ASSERT_TRUE(Tick(6));
        EXPECT_EQ(Blocks(p).size(), c.shotsIn6Ticks);
        p->m_bOnline = 0;
        p->m_bFireKey = 0;
    }
}

// Tri-fire's three blocks leave at the aim and 22.5 degrees to either side.
TEST_F(ShootingTest, TriFireShootsAtThreeYaws) {
    Server_Player* p = Player({0, kStanding, 0}, true, [](Server_Player& q) {
        q.TryAddPowerup(kPowerup_TriFire, "Tri", 10.0f);
        q.m_bFireKey = 1;
        q.SetYaw(0.5f);
    });
    ASSERT_TRUE(Tick());
    std::vector<float> yaws;
    for (const Server_FireBlock* fb : Blocks(p)) yaws.push_back(fb->GetYaw());
    std::sort(yaws.begin(), yaws.end());
    ASSERT_EQ(yaws.size(), 3u);
    EXPECT_FLOAT_EQ(yaws[0], 0.5f - 0.3926991f);
    EXPECT_EQ(yaws[1], 0.5f);
    EXPECT_FLOAT_EQ(yaws[2], 0.5f + 0.3926991f);
}

// The scan counter of an offline player: a scan, then four ticks without, then the next scan.
TEST_F(ShootingTest, OfflineScanRunsEveryFourTicks) {
    Server_Player* p = Player({0, kStanding, 0}, false);
    ASSERT_TRUE(Tick());  // files it as resting
    p->m_uiOfflineScanCounter = 0;
    std::vector<uint32_t> counters;
    for (int t = 0; t < 9; ++t) {
        m_game.Tick_NonMovingPlayers_OfflineShootFireBlock();
        counters.push_back(p->m_uiOfflineScanCounter);
    }
    EXPECT_EQ(counters, (std::vector<uint32_t>{1, 2, 3, 4, 1, 2, 3, 4, 1}));
    // A counter beyond the period (a loaded stagger value) still comes back.
    p->m_uiOfflineScanCounter = 5;
    m_game.Tick_NonMovingPlayers_OfflineShootFireBlock();
    EXPECT_EQ(p->m_uiOfflineScanCounter, 1u);
}

// Two offline enemies side by side shoot at each other: offline shots in a random direction,
// standing still, owned by the player and drawn by no client as its own.
TEST_F(ShootingTest, OfflinePlayersShootAtOfflineEnemiesNear) {
    Server_Player* a = Player({0, kStanding, 0}, false);
    Player({100, kStanding, 0}, false);
    ASSERT_TRUE(Tick());
    const std::vector<Server_FireBlock*> shots = Blocks(a);
    ASSERT_EQ(shots.size(), 1u);
    const Server_FireBlock* fb = shots[0];
    EXPECT_TRUE(fb->m_bOfflineShot && fb->m_bKnockback);
    EXPECT_EQ(fb->m_pShooter, nullptr);
    EXPECT_EQ(fb->m_usLife, 20 - 1);  // one tick of flight already
    EXPECT_EQ(a->m_sActionCooldown, 2);
    // Yaw 0 + 3 quarter turns + 15 fine steps - a quarter turn.
    const float yaw = 0.0f + 3.0f * 1.5707964f + 15.0f * 0.049087387f - 1.5707964f;
    EXPECT_EQ(fb->GetYaw(), yaw);
}

// The switch stops the shots of offline players at rest; a moving offline player still shoots.
TEST_F(ShootingTest, OfflineScanSwitchSparesOnlyMovingPlayers) {
    m_game.m_bOfflinePlayerScanOn = 0;
    Server_Player* resting = Player({0, kStanding, 0}, false);
    Player({100, kStanding, 0}, false);
    ASSERT_TRUE(Tick(10));
    EXPECT_TRUE(Blocks().empty());

    Server_Player* mover = Player({50, kStanding, 0}, false, [](Server_Player& q) { q.m_bMoving = 1; });
    ASSERT_TRUE(Tick());
    EXPECT_TRUE(Blocks(resting).empty());
    EXPECT_EQ(Blocks(mover).size(), 1u);
}

}  // namespace

// Shots from the fire key, through flight and hit: which targets each kind of shot reaches and
// what each loses. The shooter stands at the origin aiming along +z; every player has penetrating
// fire, so a block goes on through what it hits. Targets: one straight ahead, one on either side
// at the tri-fire's 22.5 degrees, and one 40 aside, near, that only a giant block is wide enough for.
TEST_F(ShootingTest, ShotsReachTheirTargets) {
    const ZUMVector ahead{0, kStanding, 80}, left{30.6f, kStanding, 73.9f}, right{-30.6f, kStanding, 73.9f};
    const ZUMVector aside{40, kStanding, 30};
    struct Case {
        const char* name;
        std::function<void(Server_Player&)> setup;
        std::vector<ZUMVector> targets;
        std::vector<uint32_t> hitPointsLost;  // per target
    };
    const Case cases[] = {
        {"a normal shot hits only what is in its line", [](Server_Player&) {}, {ahead, left, right, aside}, {20, 0, 0, 0}},
        {"tri-fire hits ahead and on both sides",
         [](Server_Player& p) { p.TryAddPowerup(kPowerup_TriFire, "Tri", 10.0f); }, {ahead, left, right, aside}, {20, 20, 20, 0}},
        {"a giant block reaches 40 aside and goes on to what is ahead",
         [](Server_Player& p) { p.TryAddPowerup(kPowerup_GiantFireBlocks, "Giant", 10.0f); }, {ahead, aside}, {20, 20}},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 8000.0f;
        Server_Player* shooter = Player({x, kStanding, 0}, true, [&](Server_Player& q) { c.setup(q); });
        std::vector<Server_Player*> targets;
        for (const ZUMVector& at : c.targets) targets.push_back(Player({x + at.x, at.y, at.z}, true));
        ASSERT_TRUE(Tick());  // the effects of the powerups are on from the first tick
        shooter->m_bFireKey = 1;
        ASSERT_TRUE(Tick());
        shooter->m_bFireKey = 0;
        ASSERT_TRUE(Tick(25));  // as long as a giant block lives
        EXPECT_TRUE(Blocks(shooter).empty());
        for (size_t i = 0; i < targets.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(5000 - targets[i]->m_uiHitPoints, c.hitPointsLost[i]);
        }
        for (Server_Player* p : targets) p->m_bOnline = 0;
        shooter->m_bOnline = 0;
    }
}
