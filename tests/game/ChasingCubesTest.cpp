// The chasing cubes: without a target a cube hops where it stands; with one it runs at it and
// shoots at it every fifth tick.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "game/MoverFixture.h"

namespace {

using testsupport::MoverTest;

class ChasingCubesTest : public MoverTest {
protected:
    Server_GrumboldCube* Chaser(ZUMVector pos) {
        return m_build.Place<Server_GrumboldCube>(kType_GrumboldCube, pos, {37, 37, 37});
    }
    void Tick() {
        m_game.Tick_GrumboldCubes();
        m_game.ProcessUpdatesAndRemoves();
    }
    Server_FireBlock* Shot(uint32_t i) { return m_game.m_groups[kGroup_FireBlocks].EntityAs<Server_FireBlock>(i); }
};

// Its size is always 100. On the ground it starts each hop at 8 and climbs 7.6, 7.2, ... to
// 50.01 + 0.4 (1 + ... + 19) = 126.01, then falls back; it never shoots.
TEST_F(ChasingCubesTest, WithoutATargetItHopsInPlace) {
    Server_GrumboldCube* cube = Chaser({0, 50.01f, 0});
    Tick();
    EXPECT_EQ(cube->m_vSize, (ZUMVector{100, 100, 100}));
    EXPECT_EQ(cube->m_vPosition.y, 50.01f);
    EXPECT_EQ(cube->m_vVelocity.y, 8.0f);
    float peak = 0.0f;
    int ticksToPeak = 0;
    for (int t = 1; t <= 40; ++t) {
        Tick();
        if (cube->m_vPosition.y > peak) {
            peak = cube->m_vPosition.y;
            ticksToPeak = t;
        }
    }
    EXPECT_NEAR(peak, 126.01f, 1e-3);
    EXPECT_EQ(ticksToPeak, 19);
    EXPECT_EQ(cube->m_vPosition.x, 0.0f);
    EXPECT_EQ(cube->m_vPosition.z, 0.0f);
    EXPECT_EQ(Count(kGroup_FireBlocks), 0u);
    EXPECT_EQ(cube->m_usShootCountdown, 0u);
    EXPECT_EQ(cube->m_pRotation, nullptr);
}

// 160 away: 16 units closer on the first tick, and a shot at once from the new place whose
// speed divides by the old distance: (160 - 16) x 32 / 160 = 28.8.
TEST_F(ChasingCubesTest, ItRunsAtItsTargetAndShoots) {
    Server_GrumboldCube* cube = Chaser({0, 50.01f, 0});
    Server_Player* target = Player({160, 50.01f, 0});
    cube->m_pTarget = target;
    Tick();
    EXPECT_EQ(cube->m_vPosition.x, 16.0f);
    EXPECT_FLOAT_EQ(cube->GetYaw(), std::numbers::pi_v<float> / 2);
    ASSERT_EQ(Count(kGroup_FireBlocks), 1u);
    Server_FireBlock* shot = Shot(0);
    EXPECT_EQ(shot->m_vPosition, (ZUMVector{16, 50.01f, 0}));
    EXPECT_FLOAT_EQ(shot->m_vVelocity.x, 28.8f);
    EXPECT_EQ(shot->m_vVelocity.y, 0.0f);
    EXPECT_EQ(shot->m_vSize, (ZUMVector{32, 32, 32}));
    EXPECT_EQ(shot->m_vTextureSize, (ZUMVector{32, 32, 32}));
    EXPECT_EQ(shot->m_usTexture, 3u);
    EXPECT_EQ(shot->GetDrawMode(), 1u);
    EXPECT_TRUE(shot->IsRotationIgnored());
    EXPECT_EQ(shot->m_pOwner, cube);
    EXPECT_EQ(shot->m_usStrength, 2000u);
    EXPECT_EQ(shot->m_usLife, 15u);
    EXPECT_TRUE(shot->m_bKnockback && shot->m_bCubeShot);
    EXPECT_FALSE(shot->m_bDefenderShot || shot->m_bOfflineShot || shot->m_bCola || shot->m_bDestroyer);
    EXPECT_EQ(m_informer.CountUpdated(shot), 1u);
    EXPECT_EQ(cube->m_usShootCountdown, 5u);
}

// Then every fifth tick: shots on ticks 1, 6 and 11 (a far target, so it is not reached).
TEST_F(ChasingCubesTest, ItShootsEveryFifthTick) {
    Server_GrumboldCube* cube = Chaser({0, 50.01f, 0});
    cube->m_pTarget = Player({0, 50.01f, 90000});
    std::vector<int> shotTicks;
    for (int t = 1; t <= 12; ++t) {
        const uint32_t before = Count(kGroup_FireBlocks);
        Tick();
        if (Count(kGroup_FireBlocks) != before) shotTicks.push_back(t);
    }
    EXPECT_EQ(shotTicks, (std::vector<int>{1, 6, 11}));
    EXPECT_EQ(cube->m_vPosition.z, 16.0f * 12);
    EXPECT_TRUE(testsupport::WorldInvariantsHold(m_game));
}

}  // namespace
