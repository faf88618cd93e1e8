// A world full of lifts, falling pads and cubes driven as the server drives it, with the world's
// invariants checked after every game tick and the movers' own bounds at the end.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/MoverFixture.h"

namespace {

using testsupport::MoverTest;

// Adds nothing to the movers' fixture but a suite name of its own. The fixture's destructor puts
// back the two global move settings that the test changes, so they do not leak into other tests.
class MoversRunTest : public MoverTest {};

TEST_F(MoversRunTest, AWorldOfMoversKeepsItsInvariants) {
    m_clock.Set(12345);
    g_iPropertyMovingGroups = 2;
    g_iMaxPropertyMovePerTick = 20;  // varied headings: GetRandom follows the counter, which moves below
    std::vector<Server_Entity*> straight, splines;
    for (int i = 0; i < 40; ++i) {
        const float x = -20000.0f + 1000.0f * i;
        straight.push_back(m_build.Lift({x, 100, 0}, {200, 20, 200}, {x, 100, 0}, {x, 100 + 50.0f * i, 3000}, 7.0f + i));
        // Odd lifts get direction 1 and even ones 0, so both directions are run.
        straight.back()->m_pLift->m_ucDirection = static_cast<uint8_t>(i % 2);
    }
    for (int i = 0; i < 10; ++i) {
        const float z = 8000.0f + 1500.0f * i;
        Server_Entity* lift = m_build.Lift({0, 300, z}, {200, 20, 200}, {}, {}, 20.0f + i);
        // Seven points along x, with heights cycling through 300, 340 and 380. The highest is the
        // upper limit of the spline check after the run.
        for (int p = 0; p < 7; ++p) lift->m_pLift->m_controlPoints.Append(new ZUMVector{300.0f * p, 300.0f + 40.0f * (p % 3), z});
        lift->m_pLift->m_ucSpline = 1;
        lift->m_pLift->m_ucFinalized = 1;
        splines.push_back(lift);
    }
    for (int i = 0; i < 20; ++i) {
        // Half the cube's height plus 0.01, so it starts just above the floor.
        auto* cube = m_build.Place<Server_LumabelCube>(kType_LumabelCube, {-30000.0f + 1500.0f * i, 250.01f, -8000}, {500, 500, 500});
        cube->m_vHome = cube->m_vPosition;
        cube->m_bDrunk = i % 5 == 0;
    }
    for (int i = 0; i < 8; ++i) {
        auto* cube = m_build.Place<Server_SerafindeCube>(kType_SerafindeCube, {-30000.0f + 4000.0f * i, 1000, -20000}, {1000, 1000, 1000});
        cube->m_vHome = cube->m_vPosition;
        // Starts 100 units below its hover height and must have climbed to exactly 1100 by the end
        // of the run.
        cube->m_fHoverHeight = 1100;
    }
    Server_Player* target = Player({5000, 8, -40000});
    for (int i = 0; i < 5; ++i) {
        auto* chaser = m_build.Place<Server_GrumboldCube>(kType_GrumboldCube, {-3000.0f * i, 50.01f, -45000}, {100, 100, 100});
        // Cubes 0, 2 and 4 chase the player; the other two have no target.
        if (i % 2 == 0) chaser->m_pTarget = target;
    }
    // Six columns of five pads. Columns are 150 apart for pads 100 wide, so they do not touch;
    // layers are 101 apart for pads 100 high, a gap of 1, so upper pads come down on lower ones.
    for (int i = 0; i < 30; ++i)  // falling pads, some landing on others
        m_build.Pad({40000.0f + 150.0f * (i % 6), 200.0f + 101.0f * (i / 6), 40000}, {100, 100, 100},
                    [](Server_Entity* e) { e->SetMovingBit(true); });

    for (int t = 0; t < 150; ++t) {
        // One tick per call, so a broken invariant stops the test at once and the message names
        // the tick.
        ASSERT_TRUE(testsupport::RunTicks(m_game, 1, 2)) << "tick " << t;
        // Moves the counter on by a fixed step, so random draws vary between ticks yet repeat from
        // run to run.
        m_clock.Advance(7919);
    }

    for (size_t i = 0; i < straight.size(); ++i) {  // on the segment from A to B
        const LiftStuff& l = *straight[i]->m_pLift;
        // Position must agree with the lift's own progress: lift 2 at progress 0.5 belongs at y =
        // 150, z = 1500. With progress held between 0 and 1 below, that keeps it between its end
        // points.
        const ZUMVector expected = l.m_vPointA + (l.m_vPointB - l.m_vPointA) * l.m_fProgress;
        EXPECT_EQ(straight[i]->m_vPosition, expected) << "lift " << i;
        EXPECT_GE(l.m_fProgress, 0.0f);
        EXPECT_LE(l.m_fProgress, 1.0f);
    }
    for (Server_Entity* lift : splines) EXPECT_NEAR(lift->m_vPosition.y, 300.0f, 80.0f);
    for (uint32_t i = 0; i < Count(kGroup_LumabelCubes); ++i) {
        const Entity* cube = m_game.m_groups[kGroup_LumabelCubes].GetEntity(i);
        EXPECT_LE(std::fabs(cube->m_vPosition.x), 100000.0f);
        // Half the cube's height: it may rest on the floor but not sink into it.
        EXPECT_GE(cube->m_vPosition.y, 250.0f);
        EXPECT_LE(cube->m_vPosition.y, 20000.0f);
    }
    for (uint32_t i = 0; i < Count(kGroup_SerafindeCubes); ++i)
        EXPECT_EQ(m_game.m_groups[kGroup_SerafindeCubes].GetEntity(i)->m_vPosition.y, 1100.0f);
    EXPECT_EQ(Count(kGroup_MovingPads), 0u);  // all fell and came to rest
    // The setup places no fire blocks, so those counted here appeared during the run.
    EXPECT_GT(Count(kGroup_FireBlocks), 0u);
}

}  // namespace
