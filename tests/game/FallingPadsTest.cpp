// Moving pads fall a few per game tick, spread over the phases, and come to rest on what is
// below them; what rests on a pad that moves falls after it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "game/MoverFixture.h"

namespace {

using testsupport::MoverTest;

class FallingPadsTest : public MoverTest {
protected:
    Server_Entity* MovingPad(ZUMVector pos, ZUMVector size = {100, 100, 100}) {
        return m_build.Pad(pos, size, [](Server_Entity* e) { e->SetMovingBit(true); });
    }
    Server_Entity* BuiltBlock(ZUMVector pos) {
        return m_build.Pad(pos, {100, 100, 100}, [](Server_Entity* e) { e->SetPlayerBuilt(true); });
    }
};

// Fall from 200: y = 200 - 0.4 n(n+1)/2 after n moves; the 27th stops on the floor at half the
// height + 0.01, and two quiet moves later the pad rests and leaves the moving group.
TEST_F(FallingPadsTest, FallsToTheFloorAndRestsAfterTwoQuietMoves) {
    g_iPropertyMovingGroups = 1;
    Server_Entity* pad = MovingPad({0, 200, 0});
    for (int move = 1; move <= 26; ++move) m_game.Game_Tick();
    EXPECT_NEAR(pad->m_vPosition.y, 59.6f, 1e-3);
    EXPECT_EQ(m_informer.CountUpdated(pad), 26u);

    m_game.Game_Tick();
    EXPECT_NEAR(pad->m_vPosition.y, 50.01f, 1e-4);
    EXPECT_TRUE(InGroup(pad, kGroup_MovingPads));

    m_game.Game_Tick();  // quiet: the floor step leaves nothing to move by
    EXPECT_EQ(pad->m_ucRestCounter, 1u);
    EXPECT_TRUE(InGroup(pad, kGroup_MovingPads));
    m_game.Game_Tick();
    EXPECT_FALSE(pad->HasMovingBit());
    EXPECT_FALSE(InGroup(pad, kGroup_MovingPads));
    EXPECT_TRUE(InGroup(pad, kGroup_NormalPads));
    EXPECT_EQ(m_informer.CountUpdated(pad), 27u);  // the quiet moves tell the clients nothing
    EXPECT_TRUE(testsupport::WorldInvariantsHold(m_game));
}

// With the default eight phases a lone pad (the first of its group) moves on ticks 1, 9, 17...,
// so its 29th move, the one that rests it, comes on tick 225.
TEST_F(FallingPadsTest, ALonePadMovesOnOneTickInEight) {
    Server_Entity* pad = MovingPad({0, 200, 0});
    m_game.Game_Tick();
    EXPECT_LT(pad->m_vPosition.y, 200.0f);
    const float afterFirst = pad->m_vPosition.y;
    for (int t = 2; t <= 8; ++t) m_game.Game_Tick();
    EXPECT_EQ(pad->m_vPosition.y, afterFirst);
    for (int t = 9; t <= 224; ++t) m_game.Game_Tick();
    EXPECT_TRUE(InGroup(pad, kGroup_MovingPads));
    m_game.Game_Tick();
    EXPECT_FALSE(InGroup(pad, kGroup_MovingPads));
}

// How many of ten moving pads move in one tick, and which. Settings outside their range (as a
// damaged world file may hold) act as the nearest value inside it.
TEST_F(FallingPadsTest, MovesPerTickFollowGroupsAndCap) {
    struct Case {
        const char* name;
        int32_t groups, maxMoves;
        std::vector<int> moved;  // indices into the group
    };
    const Case cases[] = {
        {"one phase: the first five", 1, 5, {0, 1, 2, 3, 4}},
        {"no moves at all", 1, 0, {}},
        {"a negative cap is 0", 1, -7, {}},
        {"zero phases act as one", 0, 5, {0, 1, 2, 3, 4}},
        {"negative phases act as one", -3, 3, {0, 1, 2}},
        {"two phases: every second from the first", 2, 5, {0, 2, 4, 6, 8}},
        {"eight phases: the first and ninth", 8, 5, {0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::ScopedWorldPools pools;
        testsupport::RecordingInformer informer;
        Game game;
        game.SetClientInformer(&informer);
        testsupport::WorldBuilder build(game);
        for (int i = 0; i < 10; ++i)
            build.Pad({i * 500.0f, 1000, 0}, {100, 100, 100}, [](Server_Entity* e) { e->SetMovingBit(true); });
        g_iPropertyMovingGroups = c.groups;
        g_iMaxPropertyMovePerTick = c.maxMoves;
        game.Tick_Moving_NPs();
        std::vector<int> moved;
        const ZUMFastArray_Entity& group = game.m_groups[kGroup_MovingPads];
        for (uint32_t i = 0; i < group.Count(); ++i)
            if (informer.CountUpdated(group.GetEntity(i)) != 0) moved.push_back(static_cast<int>(i));
        EXPECT_EQ(moved, c.moved);
        game.ProcessUpdatesAndRemoves();
    }
}

// A stack of player-built blocks on a pad that goes: each block wakes the one resting on it as
// it starts to move, and all come to rest one on another on the floor.
TEST_F(FallingPadsTest, AStackFallsTogetherWhenItsSupportGoes) {
    g_iPropertyMovingGroups = 1;
    Server_Entity* support = m_build.Pad({0, 50, 0}, {100, 100, 100});
    std::vector<Server_Entity*> stack = {BuiltBlock({0, 150, 0}), BuiltBlock({0, 250, 0}), BuiltBlock({0, 350, 0})};
    ASSERT_EQ(Count(kGroup_MovingPads), 0u);
    m_game.QueueForRemoval(support);
    m_game.ProcessUpdatesAndRemoves();
    EXPECT_EQ(Count(kGroup_MovingPads), 1u);  // only the bottom block rested on it

    ASSERT_TRUE(testsupport::RunTicks(m_game, 200));
    EXPECT_EQ(Count(kGroup_MovingPads), 0u);
    for (size_t i = 0; i < stack.size(); ++i) {
        EXPECT_NEAR(stack[i]->m_vPosition.y, 50.01f + 100.0f * static_cast<float>(i), 0.1f) << "block " << i;
        EXPECT_FALSE(stack[i]->HasMovingBit());
    }
}

}  // namespace
