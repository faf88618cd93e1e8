// The roaming cubes' steps: hops, gravity, waiting out the tick-skip, riders, drunkenness, the
// border and ceiling, the second kind's hover, and their defeats.
#include <gtest/gtest.h>

#include <vector>

#include "game/MoverFixture.h"
#include "game/ModHooks.h"
#include "platform/Clock.h"

namespace {

using testsupport::MoverTest;

constexpr float kHeadingStep = 0.09817477f;

class RoamingCubesTest : public MoverTest {
protected:
    ~RoamingCubesTest() override { QAX_ORIGINAL_CallWhenPlayerDefeatsLumabelCube = nullptr; }

    Server_LumabelCube* Lumabel(ZUMVector pos, ZUMVector home = {0, 0, 0}) {
        auto* cube = m_build.Place<Server_LumabelCube>(kType_LumabelCube, pos, {500, 500, 500});
        cube->m_vHome = home;
        return cube;
    }
    Server_SerafindeCube* Serafinde(ZUMVector pos, float hover) {
        auto* cube = m_build.Place<Server_SerafindeCube>(kType_SerafindeCube, pos, {1000, 1000, 1000});
        cube->m_fHoverHeight = hover;
        cube->m_vHome = {-7000, 1000, 7000};
        return cube;
    }
    // The ticks, of the first `ticks`, on which the cube moved (a moving cube always changes).
    std::vector<int> MoveTicks(Server_Entity* cube, int ticks) {
        std::vector<int> moves;
        for (int t = 1; t <= ticks; ++t) {
            const size_t before = m_informer.CountUpdated(cube);
            Pass();
            if (m_informer.CountUpdated(cube) != before) moves.push_back(t);
        }
        return moves;
    }
};

// Every draw is 0: heading 0, the shove along +z. The factory's skip counter makes the cube
// wait one tick; from then on it hops each tick and friction keeps 0.6 of its sideways speed.
TEST_F(RoamingCubesTest, AStandingCubeHopsAlongItsHeading) {
    Server_LumabelCube* cube = Lumabel({0, 250.01f, 0});
    Pass();
    EXPECT_EQ(cube->m_vPosition, (ZUMVector{0, 250.01f, 0}));
    EXPECT_EQ(cube->m_vVelocity, (ZUMVector{0, -0.4f, 5}));  // gathered while it waits

    Pass();  // in the air: no shove, only the fall, which the floor stops
    EXPECT_EQ(cube->m_vPosition, (ZUMVector{0, 250.01f, 5}));
    EXPECT_EQ(cube->m_vVelocity, (ZUMVector{0, 0, 3}));
    EXPECT_TRUE(cube->IsOnGround());

    Pass();
    EXPECT_EQ(cube->m_vPosition.z, 13.0f);
    EXPECT_FLOAT_EQ(cube->m_vVelocity.z, 4.8f);
}

// The kept heading is drawn from the counter: at 37 the heading is 37 steps of pi/32.
TEST_F(RoamingCubesTest, TheHeadingIsOneOfSixtyFour) {
    m_clock.Set(37);
    Server_LumabelCube* cube = Lumabel({0, 250.01f, 0});
    Pass();
    EXPECT_EQ(m_game.m_LMCKeptRotation.yaw, 37 * kHeadingStep);
    EXPECT_NEAR(cube->m_vVelocity.x, 5.0f * std::sin(37 * kHeadingStep), 1e-5);
    EXPECT_NEAR(cube->m_vVelocity.z, 5.0f * std::cos(37 * kHeadingStep), 1e-5);
}

// A tick-skip s makes a cube move on one of its ticks in s + 1; riders and drunkenness make it
// move every tick. A tick-skip from a damaged file is taken as the largest one allowed.
TEST_F(RoamingCubesTest, TheTickSkipSpacesTheMoves) {
    struct Case {
        const char* name;
        uint32_t tickSkip;
        bool ridden, drunk;
        std::vector<int> moves;
    };
    const Case cases[] = {
        {"no skip", 0, false, false, {2, 3, 4, 5, 6, 7, 8, 9}},
        {"every third", 2, false, false, {2, 5, 8}},
        {"ridden", 2, true, false, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"drunk", 2, false, true, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
        {"huge skip: once in 65", 65536, false, false, {2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_game.m_uiRoamingTickSkip = c.tickSkip;
        Server_LumabelCube* cube = Lumabel({0, 250.01f, 0});
        if (c.ridden) RiderOn(cube);
        cube->m_bDrunk = c.drunk;
        EXPECT_EQ(MoveTicks(cube, 9), c.moves);
        if (c.tickSkip > 64) {
            EXPECT_EQ(cube->m_sSkipCounter, 65 - 7);
        }
        m_game.QueueForRemoval(cube);
        m_game.ProcessUpdatesAndRemoves();
    }
}

// At the border a driven cube is turned back in and an undriven one jumps home; a move faster
// than 1000 on any axis is undone.
TEST_F(RoamingCubesTest, BorderAndRunawaySpeed) {
    Server_LumabelCube* undriven = Lumabel({99900, 250.01f, 0}, {10, 250.01f, 20});
    undriven->m_sSkipCounter = 1;
    Server_LumabelCube* driven = Lumabel({-99900, 250.01f, 30000});
    driven->m_sSkipCounter = 1;
    RiderOn(driven)->m_bDriving = 1;
    Server_LumabelCube* runaway = Lumabel({0, 5000, -30000});
    runaway->m_vVelocity = {0, -2000, 0};
    runaway->m_sSkipCounter = 1;
    Pass();
    EXPECT_EQ(undriven->m_vPosition, (ZUMVector{10, 250.01f, 20}));
    EXPECT_EQ(undriven->m_vVelocity, (ZUMVector{0, 0, 0}));
    EXPECT_EQ(driven->m_vVelocity.x, 20.0f);
    EXPECT_NEAR(runaway->m_vPosition.y, 5000.0f, 1e-3);
    EXPECT_EQ(runaway->m_vVelocity, (ZUMVector{0, 0, 0}));
}

// A drunk cube wobbles by (b - 6, 0, a - 6) of two draws a then b, turned by the heading last
// drawn by any cube of its kind, and leaps when a third draw comes up 50. Each reading of the
// counter moves it on by a step, so the draws differ.
TEST_F(RoamingCubesTest, ADrunkCubeWobblesAndLeaps) {
    struct Case {
        const char* name;
        int64_t start, step;
        bool standingCubeFirst;  // draws the heading the wobble turns by: 32 steps, a half turn
        ZUMVector velocity;
    };
    const Case cases[] = {
        {"a to z, b to x", 2, 8, false, {4, -3.4f, -4}},
        {"the third draw at 50 leaps", 34, 8, false, {-6, 11.6f, 0}},
        {"turned by another cube's heading", 32, 12, true, {6, -3.4f, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_game.m_LMCKeptRotation.SetYaw(0.0f);
        Server_LumabelCube* standing = Lumabel({-20000, 250.01f, 0});
        standing->m_sSkipCounter = 10;
        Server_LumabelCube* drunk = Lumabel({0, 2000, 0});
        drunk->m_vVelocity = {0, -3, 0};  // in the air: it draws no heading of its own
        drunk->m_bDrunk = 1;
        m_clock.Set(c.start);
        platform::SetFakeCounterStepPerRead(c.step);
        if (c.standingCubeFirst) {
            standing->SetTickDue(true);
            m_game.Tick_One_LMC(standing);
        }
        drunk->SetTickDue(true);
        m_game.Tick_One_LMC(drunk);
        platform::SetFakeCounterStepPerRead(0);
        EXPECT_NEAR(drunk->m_vVelocity.x, c.velocity.x, 1e-4);
        EXPECT_NEAR(drunk->m_vVelocity.y, c.velocity.y, 1e-4);
        EXPECT_NEAR(drunk->m_vVelocity.z, c.velocity.z, 1e-4);
        m_game.QueueForRemoval(standing);
        m_game.QueueForRemoval(drunk);
        m_game.ProcessUpdatesAndRemoves();
    }
}

// Each driving rider adds its own fall to the cube; the cube then moves with no pusher and no
// friction of its own.
TEST_F(RoamingCubesTest, DrivingRidersSteerTheCube) {
    Server_LumabelCube* cube = Lumabel({0, 2000, 0});
    cube->m_vVelocity = {0, -3, 0};  // in the air: no hop
    cube->m_pLastPusher = Player({5000, 8, 0});
    for (int i = 0; i < 2; ++i) {
        Server_Player* rider = RiderOn(cube);
        rider->m_bDriving = 1;
        rider->m_fThrottle = 1.0f;
    }
    Pass();
    EXPECT_EQ(cube->m_pLastPusher, nullptr);
    EXPECT_FLOAT_EQ(cube->m_vVelocity.y, -3.8f);
    EXPECT_GT(cube->m_vVelocity.z, 0.0f);  // both drives along heading 0, undamped
}

// The second kind climbs or sinks by 5 per move to its hover height and stays there; its speed
// along its heading builds every tick, also while it waits; its heading changes on the 10th tick
// and then every second one.
TEST_F(RoamingCubesTest, ASecondKindCubeHoldsItsHoverHeight) {
    m_clock.Set(5);  // headings are drawn as 5 steps
    Server_SerafindeCube* cube = Serafinde({0, 1000, 0}, 1100);
    Pass();
    EXPECT_EQ(cube->m_vPosition, (ZUMVector{0, 1000, 0}));
    EXPECT_FLOAT_EQ(cube->m_vVelocity.z, 5.0f);
    std::vector<float> headings;
    for (int t = 2; t <= 30; ++t) {
        Pass();
        headings.push_back(cube->m_fHeading);
        if (t == 21) {
            EXPECT_EQ(cube->m_vPosition.y, 1100.0f);  // 20 moves of 5
        }
    }
    EXPECT_EQ(cube->m_vPosition.y, 1100.0f);
    EXPECT_EQ(headings[7], 0.0f);                // tick 9
    EXPECT_EQ(headings[8], 5 * kHeadingStep);    // tick 10
    EXPECT_EQ(cube->m_cHeadingCounter, 2 - (30 - 10) % 2);

    Server_SerafindeCube* high = Serafinde({20000, 30000, 0}, 50000);
    Pass();
    Pass();
    EXPECT_EQ(high->m_vPosition.y, 10000.0f);
}

// Bumps shrink a second-kind cube by 100 and let its hover sink after it; the 8th bump from the
// full size sends it home restored, and the player who last pushed the bumping cube is told.
TEST_F(RoamingCubesTest, ASecondKindCubeIsDefeatedOnItsEighthBump) {
    Server_SerafindeCube* cube = Serafinde({0, 1000, 0}, 0);
    Server_LumabelCube* bumper = Lumabel({0, 250.01f, 2000});
    Server_Player* pusher = Player({5000, 8, 0});
    bumper->m_pLastPusher = pusher;
    std::vector<float> hovers;
    for (int bump = 1; bump <= 8; ++bump) {
        m_game.m_pVC_Mover = bumper;
        m_game.m_pVC_Hit = cube;
        m_game.Tick_LMC_HandleConflict_SFC();
        hovers.push_back(cube->m_fHoverHeight);
        if (bump == 5) {
            EXPECT_EQ(cube->m_vSize, (ZUMVector{500, 500, 500}));
        }
    }
    EXPECT_EQ(hovers, (std::vector<float>{450, 450, 450, 350, 350, 250, 250, 1100}));
    EXPECT_EQ(cube->m_vSize, (ZUMVector{1000, 1000, 1000}));
    EXPECT_EQ(cube->m_vPosition, cube->m_vHome);
    EXPECT_EQ(m_informer.CountUpdated(pusher), 1u);
    EXPECT_EQ(m_informer.CountUpdated(cube), 8u);
    m_game.ProcessUpdatesAndRemoves();
    EXPECT_TRUE(testsupport::WorldInvariantsHold(m_game));  // filed again where it went

    // A chasing cube has no pusher to reward.
    auto* chaser = m_build.Place(kType_GrumboldCube, {0, 50.01f, 4000}, {100, 100, 100});
    cube->m_vSize = {300, 300, 300};
    m_game.m_pVC_Mover = chaser;
    m_game.m_pVC_Hit = cube;
    m_game.Tick_LMC_HandleConflict_SFC();
    EXPECT_EQ(cube->m_vSize, (ZUMVector{1000, 1000, 1000}));
    EXPECT_EQ(m_informer.CountUpdated(pusher), 1u);
    m_game.ProcessUpdatesAndRemoves();
}

Server_Player* g_defeater = nullptr;
Server_LumabelCube* g_defeated = nullptr;

// A first-kind cube shot down falls back from 8000 above its home, small and sober; the mod
// library's hook, when there is one, is called for a player's shot.
TEST_F(RoamingCubesTest, AShotDownCubeGoesHome) {
    Server_LumabelCube* cube = Lumabel({300, 250.01f, 400}, {10, 250.01f, 20});
    cube->m_vSize = {40, 40, 40};
    cube->m_bDrunk = 1;
    Server_Player* shooter = Player({0, 8, 0});
    QAX_ORIGINAL_CallWhenPlayerDefeatsLumabelCube = [](Server_Player* p, Server_LumabelCube* c) {
        g_defeater = p;
        g_defeated = c;
    };
    m_game.DefeatLumabelCube(cube, shooter);
    EXPECT_EQ(cube->m_vPosition, (ZUMVector{10, 8000, 20}));
    EXPECT_EQ(cube->m_vSize, (ZUMVector{500, 500, 500}));
    EXPECT_FALSE(cube->m_bDrunk);
    EXPECT_EQ(cube->m_sHitCooldown, 150);
    EXPECT_EQ(g_defeater, shooter);
    EXPECT_EQ(g_defeated, cube);
    EXPECT_EQ(m_informer.CountUpdated(cube), 1u);
    m_game.ProcessUpdatesAndRemoves();

    g_defeater = nullptr;
    auto* chaser = m_build.Place(kType_GrumboldCube, {0, 50.01f, 4000}, {100, 100, 100});
    m_game.DefeatLumabelCube(cube, chaser);  // a cube's shot: home, but nobody to reward
    EXPECT_EQ(g_defeater, nullptr);
    EXPECT_EQ(m_informer.CountUpdated(cube), 1u);
    m_game.ProcessUpdatesAndRemoves();
    EXPECT_TRUE(testsupport::WorldInvariantsHold(m_game));
}

}  // namespace
