// The player tick: the player's own physics (walking, jumping, flying, gravity, damping, the
// floor), the actions served from its keys and requests, regeneration, away-from-keyboard, and
// the move through the collision with the rest rule, checked tick by tick in small worlds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ChatLog.h"
#include "game/Game.h"
#include "game/PlayerActions.h"
#include "game/Server_Player.h"
#include "support/RecordingInformer.h"
#include "support/TickDriver.h"
#include "support/WorldBuilder.h"
#include "support/WorldCheck.h"

namespace {

using testsupport::RecordingInformer;

constexpr float kHalf = 8.0f;           // a player's half height
constexpr float kStanding = 8.01f;      // where the floor clamp leaves a player

// ---- the physics of one player, without a world

struct PhysicsCase {
    const char* name;
    std::function<void(Server_Player&)> setup;  // after the tick's effects, before the physics
    std::function<void(const Server_Player&)> check;
};

// An online player standing on the floor, with this tick's effects applied (hyper play and
// flying allowed, as every online player has them).
void StandingOnline(Server_Player& p) {
    p.m_bOnline = 1;
    p.m_vPosition = {0.0f, kStanding, 0.0f};
    p.m_bOnFloor = 1;
    p.ApplyTempEffects();
}

TEST(PlayerPhysicsTest, OneTickOfTheOwnPhysics) {
    const PhysicsCase cases[] = {
        {"walking: (0 + 7.5 x 1.5) x 0.75 along the heading; the floor takes the fall",
         [](Server_Player& p) { p.m_fThrottle = 1.0f; },
         [](const Server_Player& p) {
             EXPECT_EQ(p.m_vVelocity, (ZUMVector{0.0f, 0.0f, 8.4375f}));
             EXPECT_EQ(p.m_fVerticalSpeed, kHalf - kStanding);
             EXPECT_TRUE(p.m_bOnFloor);
         }},
        {"walking half throttle at heading 90 degrees goes along x",
         [](Server_Player& p) {
             p.m_fThrottle = 0.5f;
             p.m_fHeading = 1.5707964f;
         },
         [](const Server_Player& p) {
             EXPECT_EQ(p.m_vVelocity.x, 5.625f * 0.75f);
             EXPECT_LT(std::fabs(p.m_vVelocity.z), 1e-6f);
         }},
        {"waiting for ENTER freezes walking",
         [](Server_Player& p) {
             p.m_fThrottle = 1.0f;
             p.m_bWaitingForEnter = 1;
         },
         [](const Server_Player& p) { EXPECT_EQ(p.m_vVelocity, (ZUMVector{0, 0, 0})); }},
        {"jump: 8 x 2.25, then this tick's gravity",
         [](Server_Player& p) { p.m_bJumpKey = 1; },
         [](const Server_Player& p) {
             EXPECT_EQ(p.m_fVerticalSpeed, 18.0f - 1.8f);
             EXPECT_FALSE(p.m_bOnFloor);
         }},
        {"jump with one Jump High slot: (8 + 5) x 2.25",
         [](Server_Player& p) {
             p.m_fJumpBoost = 5.0f;
             p.m_bJumpKey = 1;
         },
         [](const Server_Player& p) { EXPECT_EQ(p.m_fVerticalSpeed, 29.25f - 1.8f); }},
        {"no jump off a damage pad; the mark goes",
         [](Server_Player& p) {
             p.m_bJumpKey = 1;
             p.m_bOnDamagePad = 1;
         },
         [](const Server_Player& p) {
             EXPECT_EQ(p.m_fVerticalSpeed, kHalf - kStanding);
             EXPECT_FALSE(p.m_bOnDamagePad);
         }},
        {"no jump in mid-air",
         [](Server_Player& p) {
             p.m_vPosition.y = 500.0f;
             p.m_bOnFloor = 0;
             p.m_bJumpKey = 1;
         },
         [](const Server_Player& p) { EXPECT_EQ(p.m_fVerticalSpeed, -1.8f); }},
        {"jump from a pad (on ground), which the physics then clears",
         [](Server_Player& p) {
             p.m_vPosition.y = 500.0f;
             p.m_bOnFloor = 0;
             p.SetOnGround(true);
             p.m_bJumpKey = 1;
         },
         [](const Server_Player& p) {
             EXPECT_EQ(p.m_fVerticalSpeed, 18.0f - 1.8f);
             EXPECT_FALSE(p.IsOnGround());
         }},
        {"fly key: a fall stops, +2.6 below 8, flying set, then gravity",
         [](Server_Player& p) {
             p.m_vPosition.y = 500.0f;
             p.m_fVerticalSpeed = -3.0f;
             p.m_bFlyKey = 1;
         },
         [](const Server_Player& p) {
             EXPECT_EQ(p.m_fVerticalSpeed, 2.6f - 1.8f);
             EXPECT_TRUE(p.m_bFlying);
         }},
        {"fly key at 8 or more: no lift",
         [](Server_Player& p) {
             p.m_vPosition.y = 500.0f;
             p.m_fVerticalSpeed = 8.0f;
             p.m_bFlyKey = 1;
         },
         [](const Server_Player& p) { EXPECT_EQ(p.m_fVerticalSpeed, 8.0f - 1.8f); }},
        {"flying walks at 24 x 1.5 and jumps from 24",
         [](Server_Player& p) {
             p.m_bFlying = 1;
             p.m_fThrottle = 1.0f;
             p.m_bJumpKey = 1;
         },
         [](const Server_Player& p) {
             EXPECT_EQ(p.m_vVelocity.z, 36.0f * 0.75f);
             EXPECT_EQ(p.m_fVerticalSpeed, 24.0f * 2.25f - 1.8f);
         }},
        {"No Flying Allowed: the fly key does nothing",
         [](Server_Player& p) {
             p.m_bFlyingAllowed = 0;
             p.m_vPosition.y = 500.0f;
             p.m_bFlyKey = 1;
         },
         [](const Server_Player& p) {
             EXPECT_EQ(p.m_fVerticalSpeed, -1.8f);
             EXPECT_FALSE(p.m_bFlying);
         }},
        {"moon gravity while falling",
         [](Server_Player& p) {
             p.m_bMoonGravity = 1;
             p.m_vPosition.y = 500.0f;
             p.m_fVerticalSpeed = -1.0f;
         },
         [](const Server_Player& p) { EXPECT_EQ(p.m_fVerticalSpeed, -1.0f - 0.02f); }},
        {"moon gravity with MINUS: normal gravity",
         [](Server_Player& p) {
             p.m_bMoonGravity = 1;
             p.m_bMinusKey = 1;
             p.m_vPosition.y = 500.0f;
             p.m_fVerticalSpeed = -1.0f;
         },
         [](const Server_Player& p) { EXPECT_EQ(p.m_fVerticalSpeed, -1.0f - 1.8f); }},
        {"moon gravity does not slow a rising player",
         [](Server_Player& p) {
             p.m_bMoonGravity = 1;
             p.m_vPosition.y = 500.0f;
             p.m_fVerticalSpeed = 5.0f;
         },
         [](const Server_Player& p) { EXPECT_EQ(p.m_fVerticalSpeed, 5.0f - 1.8f); }},
        {"a crawl below 0.01 per tick stops",
         [](Server_Player& p) { p.m_vVelocity = {0.005f, 0.0f, 0.008f}; },
         [](const Server_Player& p) { EXPECT_EQ(p.m_vVelocity, (ZUMVector{0, 0, 0})); }},
        {"keep momentum skips the damping once",
         [](Server_Player& p) {
             p.m_vVelocity = {10.0f, 0.0f, 0.0f};
             p.m_bKeepMomentum = 1;
         },
         [](const Server_Player& p) {
             EXPECT_EQ(p.m_vVelocity.x, 10.0f);
             EXPECT_FALSE(p.m_bKeepMomentum);
         }},
        {"the floor ends a fall exactly at half the height and stops flying",
         [](Server_Player& p) {
             p.m_vPosition.y = 20.0f;
             p.m_fVerticalSpeed = -30.0f;
             p.m_bFlying = 1;
             p.m_bOnFloor = 0;
         },
         [](const Server_Player& p) {
             EXPECT_EQ(p.m_fVerticalSpeed, kHalf - 20.0f);
             EXPECT_TRUE(p.m_bOnFloor);
             EXPECT_FALSE(p.m_bFlying);
         }},
        {"a vertical speed below 0.01 stops without touching the floor flag",
         [](Server_Player& p) {
             p.m_vPosition.y = 500.0f;
             p.m_fVerticalSpeed = 1.795f;
         },
         [](const Server_Player& p) {
             EXPECT_EQ(p.m_fVerticalSpeed, 0.0f);
             EXPECT_TRUE(p.m_bOnFloor);
         }},
    };
    for (const PhysicsCase& c : cases) {
        SCOPED_TRACE(c.name);
        Server_Player p;
        StandingOnline(p);
        c.setup(p);
        p.DetermineNewVelocity();
        c.check(p);
    }
}

// An offline player never online this run has no hyper play: it falls at 1.2, does not walk and
// loses its arrow keys.
TEST(PlayerPhysicsTest, OfflinePlayerOnlyFallsAndStops) {
    Server_Player p;
    p.m_vPosition = {0.0f, 500.0f, 0.0f};
    p.m_fThrottle = 1.0f;
    p.m_bJumpKey = 1;
    p.m_bOnFloor = 1;
    p.m_bUpKey = p.m_bDownKey = p.m_bLeftKey = p.m_bRightKey = 1;
    p.m_vVelocity = {4.0f, 0.0f, 0.0f};
    p.DetermineNewVelocity();
    EXPECT_EQ(p.m_fVerticalSpeed, -1.2f);
    EXPECT_EQ(p.m_vVelocity, (ZUMVector{3.0f, 0.0f, 0.0f}));
    EXPECT_FALSE(p.m_bUpKey || p.m_bDownKey || p.m_bLeftKey || p.m_bRightKey);
}

TEST(PlayerPhysicsTest, DrivingARoamingCube) {
    testsupport::ScopedWorldPools pools;
    World world;
    testsupport::WorldBuilder build(world);
    auto* cube = build.Place(kType_LumabelCube, {0, 250, 0}, {500, 500, 500});
    struct Case {
        const char* name;
        bool plus, jump, cubeOnGround;
        ZUMVector cubeVelocity;
    };
    const Case cases[] = {
        {"drive and hop", false, false, true, {0.0f, 4.0f, 1.5f}},
        {"drive and jump", false, true, true, {0.0f, 36.0f, 1.5f}},
        {"in the air: no hop", false, true, false, {0.0f, 0.0f, 1.5f}},
        {"PLUS: no drive", true, true, true, {0.0f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server_Player rider;
        StandingOnline(rider);
        rider.m_vPosition = {0, 508.01f, 0};
        rider.m_bOnFloor = 0;
        rider.m_bDriving = 1;
        rider.m_pStoodOn = cube;
        rider.m_fThrottle = 1.0f;
        rider.m_bPlusKey = c.plus;
        rider.m_bJumpKey = c.jump;
        cube->m_vVelocity = {0, 0, 0};
        cube->SetOnGround(c.cubeOnGround);
        rider.DetermineDrivenLumabelVelocity(cube);
        EXPECT_EQ(cube->m_vVelocity, c.cubeVelocity);
        EXPECT_FALSE(cube->IsOnGround() && !c.plus);
        // While driving the rider adds no walking velocity of its own and does not jump.
        rider.DetermineNewVelocity();
        if (!c.plus) {
            EXPECT_EQ(rider.m_vVelocity, (ZUMVector{0, 0, 0}));
            EXPECT_EQ(rider.m_fVerticalSpeed, -1.8f);
        }
        rider.m_pStoodOn = nullptr;
    }
}

// ---- the tick in a small world

class PlayerTickTest : public ::testing::Test {
protected:
    PlayerTickTest() { m_game.SetClientInformer(&m_informer); }
    ~PlayerTickTest() override { SetChatLogSink({}); }

    Server_Player* Player(ZUMVector pos, bool online, const std::function<void(Server_Player&)>& setup = {}) {
        return m_build.Place<Server_Player>(kType_Player, pos, {16, 16, 16}, [&](Server_Entity* e) {
            auto* p = static_cast<Server_Player*>(e);
            p->m_strName = "Tester";
            p->m_bOnline = online;
            p->m_bMoving = 1;
            if (setup) setup(*p);
        });
    }
    bool InGroup(const Server_Entity* e, WorldGroupId id) const {
        const std::vector<int> groups = testsupport::LinkedGroups(m_game, e);
        return std::find(groups.begin(), groups.end(), id) != groups.end();
    }
    ::testing::AssertionResult Tick(uint32_t n = 1) { return testsupport::RunTicks(m_game, n); }

    testsupport::ScopedFakeCounter m_clock{15};  // GetRandom(50) = 15: no cola jolt
    testsupport::ScopedWorldPools m_pools;
    RecordingInformer m_informer;
    Game m_game;
    testsupport::WorldBuilder m_build{m_game};
};

// A fall ends resting just above the pad: every sweep stops 0.01 of its move short of the top,
// so the gap shrinks to 0.01 of each later, shorter move until the next move would be below the
// vertical-speed cut-off. From 300 onto a top at 100 that leaves the player at these heights,
// where it stays.
TEST_F(PlayerTickTest, FallOntoAPadRestsJustAboveItsTop) {
    struct Case {
        bool online;  // online players fall at 1.8 per tick, offline ones never online at 1.2
        float rest;
    };
    for (const Case c : {Case{false, 108.013222f}, Case{true, 108.020248f}}) {
        SCOPED_TRACE(c.online ? "online" : "offline");
        const float x = c.online ? 5000.0f : -5000.0f;
        m_build.Pad({x, 50, 0}, {200, 100, 200});  // top at 100
        Server_Player* p = Player({x, 300, 0}, c.online);
        ASSERT_TRUE(Tick(60));
        const float rest = p->m_vPosition.y;
        EXPECT_EQ(rest, c.rest);
        EXPECT_GT(rest, 100.0f + kHalf);
        EXPECT_EQ(p->m_fVerticalSpeed, 0.0f);
        ASSERT_TRUE(Tick(30));
        EXPECT_EQ(p->m_vPosition.y, rest);
        EXPECT_EQ(p->m_vPosition.x, x);
        // Offline it settles into the resting group; online it stays in the moving one.
        EXPECT_EQ(InGroup(p, kGroup_RestingOfflinePlayers), !c.online);
        EXPECT_EQ(InGroup(p, kGroup_ActivePlayers), c.online);
    }
}

// The peak of a jump from the floor: 18 - 1.8 per tick, each tick's speed added in f32.
TEST_F(PlayerTickTest, JumpPeaksWhereTheArcSays) {
    struct Case {
        const char* name;
        uint32_t jumpHighSlots;
        float impulse;
    };
    const Case cases[] = {{"plain", 0, 18.0f}, {"one Jump High", 1, 29.25f}, {"two Jump High", 2, 40.5f}};
    float x = -20000.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 4000.0f;
        Server_Player* p = Player({x, kStanding, 0}, true, [&](Server_Player& q) {
            for (uint32_t i = 0; i < c.jumpHighSlots; ++i)
                q.TryAddPowerup(kPowerup_JumpHigh, "Jump High Effect", 10.0f);
        });
        ASSERT_TRUE(Tick(3));  // settle on the floor
        ASSERT_EQ(p->m_vPosition.y, kStanding);

        // The arc by hand, in f32: speed after gravity, added to y while not negligible.
        float expectedPeak = kStanding;
        for (float v = c.impulse - 1.8f; v > 0.0f; v -= 1.8f) {
            if (std::fabs(v) < 0.01f) break;
            expectedPeak += v;
        }

        p->m_bJumpKey = 1;
        ASSERT_TRUE(Tick());
        EXPECT_EQ(p->m_fVerticalSpeed, c.impulse - 1.8f);
        p->m_bJumpKey = 0;
        float peak = p->m_vPosition.y;
        uint32_t ticks = 1;
        while (p->m_vPosition.y > kStanding && ticks < 200) {
            ASSERT_TRUE(Tick());
            peak = std::max(peak, p->m_vPosition.y);
            ++ticks;
        }
        EXPECT_EQ(peak, expectedPeak);
        // Back on the floor: the last fall may end up to 0.01 above half the height, short of the
        // clamp, and the floor rule then holds it there.
        ASSERT_TRUE(Tick(3));
        EXPECT_GT(p->m_vPosition.y, kHalf);
        EXPECT_LE(p->m_vPosition.y, kStanding);
        EXPECT_EQ(p->m_fVerticalSpeed, 0.0f);
        EXPECT_TRUE(p->m_bOnFloor);
    }
}

// Walking into a wall stops just short of it and stays there while the player keeps walking.
TEST_F(PlayerTickTest, WalkingIntoAWallStopsShortOfIt) {
    m_build.Pad({0, 100, 200}, {400, 200, 20});  // its near face at z = 190
    Server_Player* p = Player({0, kStanding, 0}, true, [](Server_Player& q) { q.m_fThrottle = 1.0f; });
    const float stop = 190.0f - kHalf;
    float last = p->m_vPosition.z;
    for (int t = 0; t < 60; ++t) {
        ASSERT_TRUE(Tick());
        ASSERT_LT(p->m_vPosition.z, stop) << "tick " << t;
        ASSERT_GE(p->m_vPosition.z, last) << "tick " << t;
        last = p->m_vPosition.z;
    }
    EXPECT_GT(p->m_vPosition.z, stop - 0.5f);
    EXPECT_EQ(p->m_vPosition.y, kStanding);
    EXPECT_EQ(p->m_vPosition.x, 0.0f);
}

// Flying: the fly key climbs, letting it go keeps flying speed until the floor.
TEST_F(PlayerTickTest, FlyingClimbsAndKeepsFlyingSpeedUntilTheFloor) {
    Server_Player* p = Player({0, kStanding, 0}, true, [](Server_Player& q) { q.m_bFlyKey = 1; });
    ASSERT_TRUE(Tick());
    EXPECT_TRUE(p->m_bFlying);
    EXPECT_EQ(p->m_fVerticalSpeed, 2.6f - 1.8f);
    float climb = p->m_fVerticalSpeed;
    for (int t = 0; t < 30; ++t) {
        ASSERT_TRUE(Tick());
        EXPECT_LE(p->m_fVerticalSpeed, 8.0f + 2.6f - 1.8f);
        climb = p->m_fVerticalSpeed;
    }
    EXPECT_GT(climb, 6.0f);
    const float height = p->m_vPosition.y;
    EXPECT_GT(height, 100.0f);

    p->m_bFlyKey = 0;
    p->m_fThrottle = 1.0f;
    ASSERT_TRUE(Tick());
    EXPECT_TRUE(p->m_bFlying);
    EXPECT_EQ(p->m_vVelocity.z, 36.0f * 0.75f);  // flying speed without the key
    int ticks = 0;
    while (p->m_bFlying && ticks++ < 200) ASSERT_TRUE(Tick());
    EXPECT_EQ(p->m_vPosition.y, kStanding);  // the floor ended it
}

TEST_F(PlayerTickTest, RegenerationByTheTick) {
    struct Case {
        const char* name;
        bool cookie, iceCream;
        uint32_t start;
        std::vector<uint32_t> after;  // hit points after each tick
    };
    const Case cases[] = {
        {"cookie up to 9999", true, false, 9997, {9998, 9999, 9999}},
        {"cookie above 9999 gains nothing", true, false, 12000, {12000}},
        {"ice cream by 5, capped at 20000", false, true, 19988, {19993, 19998, 20000, 20000}},
        {"both: the cookie only", true, true, 9998, {9999, 9999}},
        {"neither", false, false, 100, {100}},
    };
    float x = -30000.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 3000.0f;
        Server_Player* p = Player({x, kStanding, 0}, true, [&](Server_Player& q) {
            q.m_uiHitPoints = c.start;
            if (c.cookie) q.TryAddPowerup(kPowerup_SpiritOfCookie, "Spirit of Cookie", 10.0f);
            if (c.iceCream) q.TryAddPowerup(kPowerup_SpiritOfIceCream, "Spirit of Ice Cream", 10.0f);
        });
        for (uint32_t hp : c.after) {
            ASSERT_TRUE(Tick());
            EXPECT_EQ(p->m_uiHitPoints, hp);
        }
    }
}

TEST_F(PlayerTickTest, AwayFromKeyboardTogglesOnEachRequest) {
    std::vector<std::string> lines;
    SetChatLogSink([&](const std::string& line) { lines.push_back(line); });
    Server_Player* p = Player({0, kStanding, 0}, true);
    p->m_strName = "Mirabel";
    struct Step {
        bool request;
        bool away;
        const char* logged;  // the line's end, or null for no line
    };
    const Step steps[] = {
        {true, true, "LOG: Mirabel is AFK."},
        {false, true, nullptr},
        {false, true, nullptr},
        {true, false, "LOG: Mirabel is back at the keyboard."},
        {false, false, nullptr},
        {true, true, "LOG: Mirabel is AFK."},
    };
    for (const Step& s : steps) {
        lines.clear();
        m_informer.Clear();
        p->m_bAFKRequest = s.request;
        ASSERT_TRUE(Tick());
        EXPECT_EQ(bool(p->m_bAwayFromKeyboard), s.away);
        EXPECT_FALSE(p->m_bAFKRequest);
        if (s.logged == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            const std::string end = s.logged;
            EXPECT_EQ(lines[0].substr(lines[0].size() - std::min(lines[0].size(), end.size())), end);
        }
        // The toggle informs once; the move informs once more, as every tick.
        EXPECT_EQ(m_informer.CountUpdated(p), s.request ? 2u : 1u);
    }
}

// Every online player is informed and queued once per tick, standing still or not; an offline
// player is informed until it rests and then not at all.
TEST_F(PlayerTickTest, InformedEveryTickWhileOnlineAndUntilRestWhenOffline) {
    Server_Player* online = Player({0, kStanding, 0}, true);
    Server_Player* offline = Player({4000, kStanding, 0}, false);
    std::vector<size_t> onlineInforms, offlineInforms;
    for (int t = 0; t < 8; ++t) {
        m_informer.Clear();
        ASSERT_TRUE(Tick());
        onlineInforms.push_back(m_informer.CountUpdated(online));
        offlineInforms.push_back(m_informer.CountUpdated(offline));
    }
    EXPECT_EQ(onlineInforms, (std::vector<size_t>(8, 1)));
    // The floor clamp marks the offline player changed every tick it stands there; once it has
    // been still for more than 4 ticks it leaves the moving group and is not touched again.
    EXPECT_EQ(offlineInforms, (std::vector<size_t>{1, 1, 1, 1, 1, 0, 0, 0}));
    EXPECT_TRUE(InGroup(offline, kGroup_RestingOfflinePlayers));
    EXPECT_TRUE(InGroup(online, kGroup_ActivePlayers));
}

// One latch of a build key, or one request, makes one series of six attempts: 5, 4, 3, 2, 1, 0.
// A long action cooldown keeps every attempt a silent refusal, which leaves the series running.
TEST_F(PlayerTickTest, BuildSeriesCountDownFromOneLatch) {
    struct Case {
        const char* name;
        std::function<void(Server_Player&)> latch;
        std::function<uint8_t(const Server_Player&)> counter;
        std::function<bool(const Server_Player&)> pending;  // key or request still set
    };
    const Case cases[] = {
        {"BuildingBlock key", [](Server_Player& p) { p.m_bBuildingBlockKey = 1; },
         [](const Server_Player& p) { return uint8_t(p.m_buildRetries.buildingBlock); },
         [](const Server_Player& p) { return p.m_bBuildingBlockKey || p.m_bBuildingBlockRequest; }},
        {"defender cube request", [](Server_Player& p) { p.m_bKestroRequest = 1; },
         [](const Server_Player& p) { return uint8_t(p.m_buildRetries.kestro); },
         [](const Server_Player& p) { return p.m_bKestroKey || p.m_bKestroRequest; }},
        {"stone block key", [](Server_Player& p) { p.m_bStoneBlockKey = 1; },
         [](const Server_Player& p) { return uint8_t(p.m_buildRetries.stoneBlock); },
         [](const Server_Player& p) { return p.m_bStoneBlockKey || p.m_bStoneBlockRequest; }},
        {"flat stone block request", [](Server_Player& p) { p.m_bFlatStoneBlockRequest = 1; },
         [](const Server_Player& p) { return uint8_t(p.m_buildRetries.flatStoneBlock); },
         [](const Server_Player& p) { return p.m_bFlatStoneBlockKey || p.m_bFlatStoneBlockRequest; }},
        {"IRS key with IRS building on", [](Server_Player& p) { p.m_bIRSKey = 1; },
         [](const Server_Player& p) { return uint8_t(p.m_buildRetries.irs); },
         [](const Server_Player& p) { return bool(p.m_bIRSKey); }},
    };
    m_game.m_bIRSBuildingOn = 1;
    float x = -20000.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 4000.0f;
        Server_Player* p = Player({x, kStanding, 0}, true, [](Server_Player& q) { q.m_sActionCooldown = 100; });
        c.latch(*p);
        std::vector<int> counts;
        for (int t = 0; t < 8; ++t) {
            ASSERT_TRUE(Tick());
            counts.push_back(c.counter(*p));
            EXPECT_FALSE(c.pending(*p));
        }
        EXPECT_EQ(counts, (std::vector<int>{5, 4, 3, 2, 1, 0, 0, 0}));
    }
}

TEST_F(PlayerTickTest, RequestsFromTheMenuMarkTheirBuildsAsBought) {
    Server_Player* p = Player({0, kStanding, 0}, true, [](Server_Player& q) {
        q.m_bBuildingBlockRequest = 1;
        q.m_bKestroKey = 1;  // a key, not a purchase
    });
    ASSERT_TRUE(Tick());
    EXPECT_TRUE(p->m_bBuildingBlockFromWindow);
    EXPECT_FALSE(p->m_bKestroFromWindow);
}

TEST_F(PlayerTickTest, IRSKeyStaysLatchedWhileIRSBuildingIsOff) {
    Server_Player* p = Player({0, kStanding, 0}, true, [](Server_Player& q) {
        q.m_bIRSKey = 1;
        q.m_sActionCooldown = 100;  // attempts are refused silently, so the series keeps its count
    });
    ASSERT_TRUE(Tick(3));
    EXPECT_TRUE(p->m_bIRSKey);
    EXPECT_EQ(p->m_buildRetries.irs, 0);
    m_game.m_bIRSBuildingOn = 1;
    ASSERT_TRUE(Tick());
    EXPECT_FALSE(p->m_bIRSKey);
    EXPECT_EQ(p->m_buildRetries.irs, 5);
    // An administrator in the editor uses the key as its step key: no attempt then.
    p->m_bIRSKey = 1;
    p->m_buildRetries.irs = 0;
    p->m_sAdminLevel = 1;
    p->m_bEditorOn = 1;
    ASSERT_TRUE(Tick());
    EXPECT_EQ(p->m_buildRetries.irs, 0);
}

TEST_F(PlayerTickTest, RequestsAreTakenInOneTick) {
    Server_Player* p = Player({0, 500, 0}, true, [](Server_Player& q) {
        q.m_vStartPoint = {300.0f, kStanding, 300.0f};
        q.m_bResetRequest = 1;
        q.m_bLocateEnemyRequest = q.m_bLocateTopEnemyRequest = q.m_bLocateOwnRequest = 1;
        q.m_bLocateMillionaireRequest = 1;
    });
    ASSERT_TRUE(Tick());
    EXPECT_FALSE(p->m_bResetRequest);
    EXPECT_FALSE(p->m_bLocateEnemyRequest || p->m_bLocateTopEnemyRequest || p->m_bLocateOwnRequest ||
                 p->m_bLocateMillionaireRequest);
    // Reset to the start point, then this tick's move from there.
    EXPECT_EQ(p->m_vPosition.x, 300.0f);
    EXPECT_EQ(p->m_vPosition.z, 300.0f);
    EXPECT_LE(p->m_vPosition.y, kStanding);
}

// Nobody reads an offline player's windows: a moving offline player closes them at once.
TEST_F(PlayerTickTest, MovingOfflinePlayerClosesItsWindowAtOnce) {
    Server_Player* p = Player({0, 200, 0}, false, [](Server_Player& q) {
        q.m_bModalTextShowing = 1;
        q.m_bWaitingForEnter = 1;
        q.m_vWarpTarget = {1000.0f, 500.0f, 0.0f};
    });
    ASSERT_TRUE(Tick());
    EXPECT_FALSE(p->m_bModalTextShowing || p->m_bWaitingForEnter);
    EXPECT_EQ(p->m_vPosition.x, 1000.0f);  // warped, then falling from there
}

// Tri-fire turns the aim to both sides for its extra shots and leaves it exactly as it was.
TEST_F(PlayerTickTest, TriFireLeavesTheAimAsItWas) {
    for (float yaw : {0.0f, 0.3f, -2.9f, 1.0e-3f}) {
        SCOPED_TRACE(yaw);
        Server_Player* p = Player({0, kStanding, 0}, true, [&](Server_Player& q) {
            q.TryAddPowerup(kPowerup_TriFire, "Tri-Fire", 10.0f);
            q.m_bFireKey = 1;
            if (yaw != 0.0f) q.SetYaw(yaw);
        });
        ASSERT_TRUE(Tick(5));
        EXPECT_EQ(p->GetYaw(), yaw);
        EXPECT_EQ(p->m_pRotation != nullptr, yaw != 0.0f);
        p->m_bOnline = 0;  // out of the next case's way
        p->m_bFireKey = 0;
    }
}

// The admin mode key toggles the editor; while it is on the player neither falls nor walks.
TEST_F(PlayerTickTest, EditorStopsThePhysics) {
    Server_Player* p = Player({0, 500, 0}, true, [](Server_Player& q) {
        q.m_sAdminLevel = 1;
        q.m_bAdminModeKey = 1;
        q.m_fThrottle = 1.0f;
        q.m_vVelocity = {3.0f, 0.0f, 0.0f};
    });
    ASSERT_TRUE(Tick(10));
    EXPECT_TRUE(p->m_bEditorOn);
    EXPECT_FALSE(p->m_bAdminModeKey);
    EXPECT_EQ(p->m_vPosition, (ZUMVector{0, 500, 0}));
    EXPECT_EQ(p->m_vVelocity, (ZUMVector{0, 0, 0}));
    p->m_bAdminModeKey = 1;
    ASSERT_TRUE(Tick());
    EXPECT_FALSE(p->m_bEditorOn);
    EXPECT_LT(p->m_vPosition.y, 500.0f);
    // An ordinary player's admin mode key does nothing.
    Server_Player* q = Player({4000, kStanding, 0}, true, [](Server_Player& r) { r.m_bAdminModeKey = 1; });
    ASSERT_TRUE(Tick());
    EXPECT_FALSE(q->m_bEditorOn);
}

// Cola jolts a player in 10 of 50 ticks: x and z by -20..19, y by 0..39 (the frozen counter
// gives every draw the same value).
TEST_F(PlayerTickTest, ColaJoltsByTheRandomDraws) {
    struct Case {
        int64_t counter;
        bool jolted;
        ZUMVector velocity;  // after this tick's damping
    };
    const Case cases[] = {
        {5, true, {-15.0f * 0.75f, 5.0f * 0.75f, -15.0f * 0.75f}},
        {9, true, {-11.0f * 0.75f, 9.0f * 0.75f, -11.0f * 0.75f}},
        {10, false, {0, 0, 0}},
        {15, false, {0, 0, 0}},
        {59, true, {-1.0f * 0.75f, 19.0f * 0.75f, -1.0f * 0.75f}},  // 59 % 50 = 9, 59 % 40 = 19
    };
    float x = -20000.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.counter);
        x += 4000.0f;
        Server_Player* p = Player({x, 5000, 0}, true, [](Server_Player& q) {
            q.TryAddPowerup(kPowerup_ColaOfZirovu, "Cola of Zirovu", 10.0f);
        });
        m_clock.Set(c.counter);
        ASSERT_TRUE(Tick());
        EXPECT_EQ(p->m_vVelocity, c.velocity);
        EXPECT_EQ(p->m_ucMovementHold, c.jolted ? 3 : 0);
        p->m_bOnline = 0;
    }
}

// Under client-side movement the client's reports are taken, each unless its ignore flag is set.
TEST_F(PlayerTickTest, ClientSideMovementTakesTheClientsReports) {
    Server_Player* p = Player({0, 300, 0}, true, [](Server_Player& q) {
        q.m_bClientSideMovement = 1;
        q.m_vClientPosition = {100.0f, 200.0f, 300.0f};
        q.m_vClientVelocity = {1.0f, 2.0f, 3.0f};
        q.m_fClientYaw = 0.5f;
        q.m_bIgnoreClientPosition = q.m_bIgnoreClientVelocity = q.m_bIgnoreClientYaw = 0;
    });
    ASSERT_TRUE(Tick());
    EXPECT_EQ(p->m_vPosition, (ZUMVector{100.0f, 200.0f + 0.1f, 300.0f}));
    EXPECT_EQ(p->m_vVelocity, (ZUMVector{1.0f, 0.0f, 3.0f}));
    EXPECT_EQ(p->m_fVerticalSpeed, 2.0f);
    EXPECT_EQ(p->GetYaw(), 0.5f);

    p->m_bIgnoreClientPosition = 1;
    p->m_vClientPosition = {0, 0, 0};
    p->m_fClientYaw = 0.0f;
    ASSERT_TRUE(Tick());
    EXPECT_NE(p->m_vPosition.x, 0.0f);  // the server's own position is kept
    EXPECT_EQ(p->m_pRotation, nullptr);  // yaw 0 drops the record
}

// The outer boundaries hold a player that walks off the playable square.
TEST_F(PlayerTickTest, OuterBoundariesHoldAWalker) {
    Server_Player* p = Player({99990.0f, kStanding, 0}, true, [](Server_Player& q) {
        q.m_fThrottle = 1.0f;
        q.m_fHeading = 1.5707964f;  // +x
    });
    ASSERT_TRUE(Tick(5));
    EXPECT_EQ(p->m_vPosition.x, 100000.0f);
}

// ---- what the tick asks of the rules that act for a player

// Records every call the player tick makes into those rules, in order; the rules themselves do
// not run, so each test sees only what the tick decided.
class RecordingActions final : public PlayerActions {
public:
    struct Call {
        std::string name;
        const Server_Player* player;
        float yaw;         // the player's yaw at the call
        std::string args;  // the stone block's sizes, cost and flatness
    };

    void Tick_Player_Admin(Server_Player* p) override { Record("admin", p); }
    void Tick_Player_ShootFireBlock(Server_Player* p) override { Record("shoot", p); }
    void Tick_Player_OfflineShootFireBlock(Server_Player* p) override { Record("offline shoot", p); }
    void Tick_NonMovingPlayers_OfflineShootFireBlock() override { Record("offline scan", nullptr); }
    void Tick_Player_BuildBlock(Server_Player* p) override { Record("building block", p); }
    void Tick_Player_BuildKestro(Server_Player* p) override { Record("defender cube", p); }
    void Tick_Player_BuildStoneBlock(Server_Player* p, uint32_t x, uint32_t y, uint32_t z, uint32_t cost,
                                     bool flat) override {
        Record("stone block", p, std::to_string(x) + "x" + std::to_string(y) + "x" + std::to_string(z) + " " +
                                     std::to_string(cost) + (flat ? " flat" : " solid"));
    }
    void Tick_Player_BuildIRS(Server_Player* p) override { Record("IRS", p); }
    void Tick_Player_LocateNearestEnemyBuildingBlock(Server_Player* p) override { Record("nearest enemy", p); }
    void Tick_Player_LocateNumberOneEnemyBuildingBlock(Server_Player* p) override { Record("top enemy", p); }
    void Tick_Player_LocateNearestOwnBuildingBlock(Server_Player* p) override { Record("nearest own", p); }
    void Tick_Player_LocateNearestMillionairePlayer(Server_Player* p) override { Record("millionaire", p); }
    void SetKestroNearList(Server_Player* p) override { Record("near list", p); }

    // The names of the calls for this player, near-list calls left out (every changed player
    // makes one).
    std::vector<std::string> Names(const Server_Player* p) const {
        std::vector<std::string> names;
        for (const Call& c : m_calls)
            if (c.player == p && c.name != "near list") names.push_back(c.name);
        return names;
    }
    std::vector<Call> Named(const std::string& name) const {
        std::vector<Call> calls;
        for (const Call& c : m_calls)
            if (c.name == name) calls.push_back(c);
        return calls;
    }
    void Clear() { m_calls.clear(); }

private:
    void Record(const char* name, const Server_Player* p, std::string args = {}) {
        m_calls.push_back({name, p, p != nullptr ? p->GetYaw() : 0.0f, std::move(args)});
    }
    std::vector<Call> m_calls;
};

class PlayerActionsTest : public PlayerTickTest {
protected:
    PlayerActionsTest() {
        m_game.SetPlayerActions(&m_actions);
        m_game.m_bOfflinePlayerScanOn = 0;  // its call comes every tick; the tests that want it say so
    }
    ~PlayerActionsTest() override { m_game.SetPlayerActions(nullptr); }

    RecordingActions m_actions;
};

TEST_F(PlayerActionsTest, ShootingNeedsTheFireKeyNoCooldownAndNoModalText) {
    struct Case {
        const char* name;
        bool fire;
        int16_t cooldown;
        bool modal;
        size_t shots;
    };
    const Case cases[] = {
        {"fire key, cooldown 0, no window", true, 0, false, 1},
        {"no fire key", false, 0, false, 0},
        {"cooldown 1 left: it runs out only after this tick's shot was decided", true, 1, false, 0},
        {"a modal window up", true, 0, true, 0},
    };
    float x = -20000.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 4000.0f;
        m_actions.Clear();
        Server_Player* p = Player({x, kStanding, 0}, true, [&](Server_Player& q) {
            q.m_bFireKey = c.fire;
            q.m_sActionCooldown = c.cooldown;
            q.m_bModalTextShowing = c.modal;
        });
        ASSERT_TRUE(Tick());
        EXPECT_EQ(m_actions.Named("shoot").size(), c.shots);
        for (const RecordingActions::Call& call : m_actions.Named("shoot")) EXPECT_EQ(call.player, p);
        p->m_bOnline = 0;
        p->m_bFireKey = 0;
    }
}

// Tri-fire: the aim, 22.5 degrees to one side, then 45 degrees on to the other.
TEST_F(PlayerActionsTest, TriFireShootsAtThreeYaws) {
    struct Case {
        float aim;
        bool triFire;
        std::vector<float> yaws;
    };
    const Case cases[] = {
        {0.0f, false, {0.0f}},
        {0.0f, true, {0.0f, 0.0f - 0.3926991f, 0.0f - 0.3926991f + 0.7853982f}},
        {1.0f, true, {1.0f, 1.0f - 0.3926991f, 1.0f - 0.3926991f + 0.7853982f}},
    };
    float x = -20000.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.aim) + (c.triFire ? " with tri-fire" : ""));
        x += 4000.0f;
        m_actions.Clear();
        Server_Player* p = Player({x, kStanding, 0}, true, [&](Server_Player& q) {
            if (c.triFire) q.TryAddPowerup(kPowerup_TriFire, "Tri-Fire", 10.0f);
            q.m_bFireKey = 1;
            if (c.aim != 0.0f) q.SetYaw(c.aim);
        });
        ASSERT_TRUE(Tick());
        std::vector<float> yaws;
        for (const RecordingActions::Call& call : m_actions.Named("shoot")) yaws.push_back(call.yaw);
        EXPECT_EQ(yaws, c.yaws);
        p->m_bOnline = 0;
        p->m_bFireKey = 0;
    }
}

// The cooldown counts down once a tick for every moving player, online or not; an offline one
// is offered its own shot every tick it moves.
TEST_F(PlayerActionsTest, CooldownCountsDownOnceATick) {
    Server_Player* online = Player({0, 500, 0}, true, [](Server_Player& q) {
        q.m_sActionCooldown = 3;
        q.m_bFireKey = 1;
    });
    Server_Player* offline = Player({4000, 500, 0}, false, [](Server_Player& q) { q.m_sActionCooldown = 2; });
    std::vector<int> onlineCooldowns, offlineCooldowns;
    std::vector<size_t> shots, offlineShots;
    for (int t = 0; t < 5; ++t) {
        m_actions.Clear();
        ASSERT_TRUE(Tick());
        onlineCooldowns.push_back(online->m_sActionCooldown);
        offlineCooldowns.push_back(offline->m_sActionCooldown);
        shots.push_back(m_actions.Named("shoot").size());
        offlineShots.push_back(m_actions.Named("offline shoot").size());
    }
    EXPECT_EQ(onlineCooldowns, (std::vector<int>{2, 1, 0, 0, 0}));
    EXPECT_EQ(offlineCooldowns, (std::vector<int>{1, 0, 0, 0, 0}));
    EXPECT_EQ(shots, (std::vector<size_t>{0, 0, 0, 1, 1}));
    EXPECT_EQ(offlineShots, (std::vector<size_t>(5, 1)));
    for (const RecordingActions::Call& call : m_actions.Named("offline shoot")) EXPECT_EQ(call.player, offline);
}

TEST_F(PlayerActionsTest, OfflineScanRunsOnceATickWhileSwitchedOn) {
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "on" : "off");
        m_actions.Clear();
        m_game.m_bOfflinePlayerScanOn = on;
        ASSERT_TRUE(Tick(3));
        EXPECT_EQ(m_actions.Named("offline scan").size(), on ? 3u : 0u);
    }
}

TEST_F(PlayerActionsTest, LocateServicesRunInTheirOrder) {
    struct Case {
        const char* name;
        std::function<void(Server_Player&)> request;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"all four",
         [](Server_Player& q) {
             q.m_bLocateMillionaireRequest = q.m_bLocateOwnRequest = 1;
             q.m_bLocateTopEnemyRequest = q.m_bLocateEnemyRequest = 1;
         },
         {"nearest enemy", "top enemy", "nearest own", "millionaire"}},
        {"own and millionaire", [](Server_Player& q) { q.m_bLocateMillionaireRequest = q.m_bLocateOwnRequest = 1; },
         {"nearest own", "millionaire"}},
        {"top enemy", [](Server_Player& q) { q.m_bLocateTopEnemyRequest = 1; }, {"top enemy"}},
    };
    float x = -20000.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 4000.0f;
        m_actions.Clear();
        Server_Player* p = Player({x, kStanding, 0}, true, c.request);
        ASSERT_TRUE(Tick(2));  // each request is served once
        EXPECT_EQ(m_actions.Names(p), c.calls);
        p->m_bOnline = 0;
    }
}

// Each build key gives six attempts with its builder's arguments, one a tick.
TEST_F(PlayerActionsTest, BuildKeysCallTheirBuilders) {
    struct Case {
        const char* name;
        std::function<void(Server_Player&)> latch;
        std::string call, args;
    };
    const Case cases[] = {
        {"BuildingBlock", [](Server_Player& q) { q.m_bBuildingBlockKey = 1; }, "building block", ""},
        {"defender cube", [](Server_Player& q) { q.m_bKestroRequest = 1; }, "defender cube", ""},
        {"stone block", [](Server_Player& q) { q.m_bStoneBlockKey = 1; }, "stone block", "300x300x300 5000 solid"},
        {"flat stone block", [](Server_Player& q) { q.m_bFlatStoneBlockRequest = 1; }, "stone block",
         "300x30x300 5000 flat"},
        {"IRS", [](Server_Player& q) { q.m_bIRSKey = 1; }, "IRS", ""},
    };
    m_game.m_bIRSBuildingOn = 1;
    float x = -20000.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 4000.0f;
        m_actions.Clear();
        Server_Player* p = Player({x, kStanding, 0}, true, c.latch);
        ASSERT_TRUE(Tick(8));
        EXPECT_EQ(m_actions.Names(p), std::vector<std::string>(6, c.call));
        for (const RecordingActions::Call& call : m_actions.Named(c.call)) {
            EXPECT_EQ(call.player, p);
            EXPECT_EQ(call.args, c.args);
        }
        p->m_bOnline = 0;
    }
}

// The editor step runs for an administrator with the editor on, and for nobody else.
TEST_F(PlayerActionsTest, EditorStepOnlyForAnAdministratorInTheEditor) {
    struct Case {
        int16_t level;
        bool editor;
        size_t steps;
    };
    float x = -20000.0f;
    for (const Case c : {Case{1, true, 1}, Case{1, false, 0}, Case{0, true, 0}}) {
        SCOPED_TRACE(std::to_string(c.level) + (c.editor ? " editor on" : " editor off"));
        x += 4000.0f;
        m_actions.Clear();
        Server_Player* p = Player({x, kStanding, 0}, true, [&](Server_Player& q) {
            q.m_sAdminLevel = c.level;
            q.m_bEditorOn = c.editor;
        });
        ASSERT_TRUE(Tick());
        const std::vector<std::string> names = m_actions.Names(p);
        EXPECT_EQ(std::count(names.begin(), names.end(), "admin"), static_cast<long>(c.steps));
        p->m_bOnline = 0;
    }
}

}  // namespace
