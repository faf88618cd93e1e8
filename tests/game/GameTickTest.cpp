// The game tick: its steps in order, the switches, the mod callback, and the two entity queues
// with their end-of-tick drain in three phases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/Game.h"
#include "game/ModHooks.h"
#include "game/Server_Player.h"
#include "support/RecordingInformer.h"
#include "support/TickDriver.h"
#include "support/WorldBuilder.h"

namespace {

using testsupport::RecordingInformer;

class GameTickTest : public ::testing::Test {
protected:
    GameTickTest() { m_game.SetClientInformer(&m_informer); }
    ~GameTickTest() override { QAX_ORIGINAL_CallAtEveryTick = nullptr; }

    Server_Entity* Pad(ZUMVector pos, ZUMVector size, bool playerBuilt = false) {
        return m_build.Pad(pos, size, [&](Server_Entity* e) { e->SetPlayerBuilt(playerBuilt); });
    }
    Server_Player* Player(ZUMVector pos) { return m_build.Place<Server_Player>(kType_Player, pos, {16, 16, 16}); }
    std::vector<Server_Entity*> UpdateList() const {
        std::vector<Server_Entity*> out;
        for (auto* l = m_game.m_updateList.Head(); l != nullptr; l = l->m_pNext) out.push_back(l->m_value);
        return out;
    }
    bool Alive(const Server_Entity* e) const {
        const ZUMFastArray_Entity& all = m_game.m_groups[kGroup_All];
        for (uint32_t i = 0; i < all.Count(); ++i)
            if (all.GetEntity(i) == e) return true;
        return false;
    }
    bool InGroup(const Server_Entity* e, WorldGroupId id) const {
        for (int g : testsupport::LinkedGroups(m_game, e))
            if (g == id) return true;
        return false;
    }

    testsupport::ScopedFakeCounter m_clock;
    testsupport::ScopedWorldPools m_pools;
    RecordingInformer m_informer;
    Game m_game;
    testsupport::WorldBuilder m_build{m_game};
};

TEST_F(GameTickTest, StepsRunInTheTickOrder) {
    const std::vector<std::string> expected = {
        "tick counter",        "Tick_Players", "Tick_Signal_LMCs_SFCs_Lifts", "Tick_GrumboldCubes",
        "Tick_FBs",            "Tick_Moving_NPs", "Tick_Moving_Kestros",      "Tick_Kestros",
        "QAX_ORIGINAL_CallAtEveryTick", "ProcessUpdatesAndRemoves",
    };
    uint32_t count = 0;
    const Game::TickStep* steps = Game::TickSteps(count);
    std::vector<std::string> names;
    for (uint32_t i = 0; i < count; ++i) names.push_back(steps[i].name);
    EXPECT_EQ(names, expected);
}

// The mod callback runs once per tick after the rules' steps and before the drain: it sees this
// tick's counter, the marks of this tick and the removals still queued.
Game* g_seenGame = nullptr;
const Server_Entity* g_seenDoomed = nullptr;
std::vector<std::string> g_seen;

TEST_F(GameTickTest, ModCallbackRunsOnceBeforeTheDrain) {
    Server_Entity* doomed = Pad({0, 50, 0}, {100, 100, 100});
    Server_Entity* lift = m_build.Lift({500, 50, 0}, {100, 20, 100}, {500, 50, 0}, {500, 500, 0}, 25.0f);
    g_seenGame = &m_game;
    g_seenDoomed = doomed;
    g_seen.clear();
    QAX_ORIGINAL_CallAtEveryTick = [] {
        const bool queued = !g_seenGame->m_removalList.IsEmpty() && g_seenDoomed->IsRemovalQueued();
        g_seen.push_back("tick " + std::to_string(g_seenGame->m_uiTickCounter) + (queued ? " queued" : " drained"));
    };
    m_game.QueueForRemoval(doomed);
    m_game.Game_Tick();
    EXPECT_TRUE(lift->IsTickDue());
    m_game.Game_Tick();
    EXPECT_EQ(g_seen, (std::vector<std::string>{"tick 1 queued", "tick 2 drained"}));
    EXPECT_FALSE(Alive(doomed));

    QAX_ORIGINAL_CallAtEveryTick = nullptr;  // no library: the step is skipped
    ASSERT_TRUE(testsupport::RunTicks(m_game, 3));
    EXPECT_EQ(g_seen.size(), 2u);
    EXPECT_EQ(m_game.m_uiTickCounter, 5u);
}

// The switches decide which roaming cubes and lifts get their move of the tick.
TEST_F(GameTickTest, SwitchesGateTheTickDueMarks) {
    Server_Entity* lmc = m_build.Place(kType_LumabelCube, {0, 250, 0}, {500, 500, 500});
    Server_Entity* sfc = m_build.Place(kType_SerafindeCube, {3000, 500, 0}, {1000, 1000, 1000});
    Server_Entity* lift = m_build.Lift({-3000, 50, 0}, {100, 20, 100}, {-3000, 50, 0}, {-3000, 500, 0}, 25.0f);
    Server_Entity* movingLift = m_build.Lift({-6000, 50, 0}, {100, 20, 100}, {-6000, 50, 0}, {-6000, 500, 0}, 25.0f);
    movingLift->SetMovingBit(true);  // a moving lift is a moving pad: no lift tick for it
    m_game.UpdateGroupsAndZonesEntityIsIn(movingLift);
    struct Case {
        bool roaming, lifts;
    };
    for (const Case c : {Case{true, true}, Case{false, true}, Case{true, false}, Case{false, false}}) {
        for (Server_Entity* e : {lmc, sfc, lift, movingLift}) e->SetTickDue(false);
        m_game.m_bRoamingCubesOn = c.roaming;
        m_game.m_bLiftsOn = c.lifts;
        m_game.Game_Tick();
        EXPECT_EQ(lmc->IsTickDue(), c.roaming);
        EXPECT_EQ(sfc->IsTickDue(), c.roaming);
        EXPECT_EQ(lift->IsTickDue(), c.lifts);
        EXPECT_FALSE(movingLift->IsTickDue());
    }
}

// ---- the queues

TEST_F(GameTickTest, UpdateIsQueuedOnceNewestFirst) {
    Server_Entity* a = Pad({0, 50, 0}, {10, 10, 10});
    Server_Entity* b = Pad({100, 50, 0}, {10, 10, 10});
    Server_Entity* c = Pad({200, 50, 0}, {10, 10, 10});
    for (Server_Entity* e : {a, b, a, c, b}) m_game.QueueForUpdate(e);
    EXPECT_EQ(UpdateList(), (std::vector<Server_Entity*>{c, b, a}));
    EXPECT_TRUE(a->IsUpdateQueued());
    EXPECT_TRUE(m_informer.Calls().empty());  // queueing an update informs nobody

    // What changed is filed at the drain: a moved, re-flagged pad lands in its new groups and zones.
    a->m_vPosition = {40000, 3000, -20000};
    a->SetMovingBit(true);
    m_game.ProcessUpdatesAndRemoves();
    EXPECT_TRUE(InGroup(a, kGroup_MovingPads));
    EXPECT_TRUE(testsupport::WorldInvariantsHold(m_game));
}

TEST_F(GameTickTest, RemovalCancelsAQueuedUpdateAndDestroysOnce) {
    Server_Entity* pad = Pad({0, 50, 0}, {10, 10, 10});
    Server_Entity* other = Pad({500, 50, 0}, {10, 10, 10});
    m_game.QueueForUpdate(pad);
    m_game.QueueForRemoval(pad);
    m_game.QueueForRemoval(pad);  // told twice, destroyed once
    m_game.QueueForUpdate(pad);   // refused: it is on its way out
    EXPECT_TRUE(pad->IsRemovalQueued());
    EXPECT_FALSE(pad->IsUpdateQueued());
    EXPECT_EQ(UpdateList(), (std::vector<Server_Entity*>{pad}));  // the stale node stays until the drain
    EXPECT_EQ(m_informer.CountRemoved(pad), 2u);
    EXPECT_TRUE(Alive(pad));  // still whole and filed until the end of the tick
    EXPECT_TRUE(InGroup(pad, kGroup_NormalPads));

    m_game.QueueForRemoval(other);
    m_game.ProcessUpdatesAndRemoves();
    EXPECT_FALSE(Alive(pad));
    EXPECT_FALSE(Alive(other));
    EXPECT_EQ(m_game.m_groups[kGroup_All].Count(), 0u);
    EXPECT_TRUE(testsupport::WorldInvariantsHold(m_game));
    EXPECT_EQ(m_game.m_grid.m_pMapStack, nullptr);
}

// Removing a support wakes what stood or rested on it, and the drain's last phase regroups it
// at once: players become moving, resting built things get the moving bit.
TEST_F(GameTickTest, RemovedSupportsWakeWhatRestedOnThemInTheSameDrain) {
    struct Case {
        uint8_t type;
        bool wakes;
    };
    const Case cases[] = {{kType_NormalPad, true}, {kType_KestroCube, true}, {kType_PalaceCube, true},
                          {kType_FireBlock, false}, {kType_LumabelCube, false}, {kType_GrumboldCube, false}};
    float x = -60000.0f;
    for (const Case& c : cases) {
        x += 10000.0f;
        Server_Entity* support = m_build.Place(c.type, {x, 50, 0}, {100, 100, 100}, [](Server_Entity* e) {
            e->SetMovingBit(false);  // a defender cube at rest
        });
        Server_Player* above = Player({x + 1500, 108, 0});  // no lateral test: beside it still counts
        Server_Player* below = Player({x, 20, 300});
        Server_Entity* onTop = Pad({x, 105, 0}, {10, 10, 10}, true);      // bottom exactly on the top
        Server_Entity* higher = Pad({x, 300, 0}, {10, 10, 10}, true);     // woken later, by the chain
        Server_Entity* notBuilt = Pad({x + 20, 105, 0}, {10, 10, 10});    // world pads never fall
        m_game.QueueForRemoval(support);
        m_game.ProcessUpdatesAndRemoves();
        EXPECT_FALSE(Alive(support));
        EXPECT_EQ(above->m_bMoving, c.wakes) << "type " << int(c.type);
        EXPECT_EQ(InGroup(above, kGroup_ActivePlayers), c.wakes) << "type " << int(c.type);
        EXPECT_FALSE(below->m_bMoving);
        EXPECT_EQ(onTop->HasMovingBit(), c.wakes) << "type " << int(c.type);
        EXPECT_EQ(InGroup(onTop, kGroup_MovingPads), c.wakes) << "type " << int(c.type);
        EXPECT_FALSE(higher->HasMovingBit());
        EXPECT_FALSE(notBuilt->HasMovingBit());
        EXPECT_TRUE(testsupport::WorldInvariantsHold(m_game)) << "type " << int(c.type);
    }
}

TEST_F(GameTickTest, RemovalClearsEditorSelectionsExceptOfFireBlocks) {
    Server_Player* admin = Player({0, 8, 0});
    Server_Player* other = Player({100, 8, 0});
    Server_Entity* pad = Pad({0, 50, 500}, {10, 10, 10});
    Server_Entity* shot = m_build.Place(kType_FireBlock, {0, 50, 900}, {32, 32, 32});
    admin->m_pEditorSelection = shot;
    other->m_pEditorSelection = pad;
    m_game.QueueForRemoval(shot);
    m_game.ProcessUpdatesAndRemoves();
    EXPECT_EQ(admin->m_pEditorSelection, shot);  // left alone (never dereferenced)
    admin->m_pEditorSelection = pad;
    m_game.QueueForRemoval(pad);
    m_game.ProcessUpdatesAndRemoves();
    EXPECT_EQ(admin->m_pEditorSelection, nullptr);
    EXPECT_EQ(other->m_pEditorSelection, nullptr);
}

TEST_F(GameTickTest, RemovingAShooterClearsOnlyItsFireBlocks) {
    Server_Entity* cube = m_build.Place(kType_GrumboldCube, {0, 50, 0}, {100, 100, 100});
    Server_Entity* player = Player({500, 8, 0});
    auto* fromCube = m_build.Place<Server_FireBlock>(kType_FireBlock, {0, 50, 200}, {32, 32, 32});
    auto* fromPlayer = m_build.Place<Server_FireBlock>(kType_FireBlock, {0, 50, 400}, {32, 32, 32});
    fromCube->m_pOwner = cube;
    fromPlayer->m_pOwner = player;
    m_game.RemoveOwnerFromAllFireBlocks(cube);
    EXPECT_EQ(fromCube->m_pOwner, nullptr);
    EXPECT_EQ(fromPlayer->m_pOwner, player);
}

TEST_F(GameTickTest, NextTextureTableWrapsToOne) {
    for (uint32_t n = 0; n < 76; ++n) ASSERT_EQ(m_game.m_auiNextTexture[n], n + 1);
    EXPECT_EQ(m_game.m_auiNextTexture[76], 1u);
}

// A mixed world runs tick after tick with every invariant holding; the informer can be taken away.
TEST_F(GameTickTest, MixedWorldKeepsItsInvariantsTickAfterTick) {
    for (int i = 0; i < 40; ++i) {
        const float x = -20000.0f + 997.0f * i;
        Pad({x, 50, 0}, {200, 100, 200}, i % 3 == 0);
        m_build.Place(kType_KestroCube, {x, 200, 3000}, {40, 40, 40});
        m_build.Place(kType_PalaceCube, {x, 300, 6000}, {100, 100, 100});
        if (i % 4 == 0) m_build.Place(kType_LumabelCube, {x, 250, -4000}, {500, 500, 500});
        if (i % 8 == 0) m_build.Place(kType_SerafindeCube, {x, 500, -8000}, {1000, 1000, 1000});
        if (i % 10 == 0) m_build.Place(kType_GrumboldCube, {x, 50, -12000}, {100, 100, 100});
        if (i % 5 == 0) Player({x, 108, 0});
    }
    ASSERT_TRUE(testsupport::RunTicks(m_game, 30, 2));
    m_game.SetClientInformer(nullptr);  // back to the silent one
    Server_Entity* pad = m_game.m_groups[kGroup_NormalPads].EntityAs<Server_Entity>(0);
    m_game.QueueForRemoval(pad);
    ASSERT_TRUE(testsupport::RunTicks(m_game, 1));
    EXPECT_EQ(m_game.m_uiTickCounter, 31u);
    EXPECT_EQ(m_informer.CountRemoved(pad), 0u);
}

// A game that goes with entities still queued releases its nodes and the world destroys them.
TEST(GameLifetimeTest, QueuedEntitiesGoWithTheGame) {
    testsupport::ScopedWorldPools pools;
    auto game = std::make_unique<Game>();
    testsupport::WorldBuilder build(*game);
    Server_Entity* a = build.Pad({0, 50, 0}, {10, 10, 10});
    Server_Entity* b = build.Pad({0, 50, 100}, {10, 10, 10});
    game->QueueForUpdate(a);
    game->QueueForRemoval(b);
    game.reset();  // ASan and the pools' own check catch a leak or a double delete
}

}  // namespace
