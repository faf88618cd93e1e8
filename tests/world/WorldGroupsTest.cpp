// The world's entity groups: the filing rule as a table of cases, the invariant checker over
// mixed worlds, regrouping only at the next filing, and destruction of a whole world.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "support/WorldBuilder.h"
#include "support/WorldCheck.h"
#include "TestPlayerKind.h"
#include "world/World.h"

namespace {

using testsupport::ExpectedGroups;
using testsupport::GroupsMatchFilingRule;
using testsupport::LinkedGroups;
using testsupport::ScopedTestPlayerKind;
using testsupport::ScopedWorldPools;
using testsupport::TestPlayer;
using testsupport::WorldBuilder;

// Places entities in a small world, reads back which groups each one is linked in, and compares
// that with literal group numbers and with the checker's own rule. The groups are worked out when
// an entity is filed, so each test sets the state first, files, and then reads. The fixture's
// members depend on their order: pools and player hooks are set up before the world and outlive
// it, and the builder binds to the world made just before it. Placeholder nulls put in a cube's
// near list must be taken out before that cube is destroyed.
class WorldGroupsTest : public ::testing::Test {
protected:
    std::set<int> GroupsOf(const Server_Entity* e) {
        // The set drops duplicates, so a double link in one group does not show here; callers that
        // care compare the link count as well.
        const std::vector<int> linked = LinkedGroups(*m_world, e);
        return {linked.begin(), linked.end()};
    }

    ScopedWorldPools m_pools;  // outlives the world
    ScopedTestPlayerKind m_playerKind;
    std::unique_ptr<World> m_world = std::make_unique<World>();
    WorldBuilder m_build{*m_world};
};

using EntitySetup = std::function<void(Server_Entity*)>;

// The cast holds only for entities made by the player hook, so this setup belongs to kType_Player
// cases alone.
void Online(Server_Entity* e) { static_cast<TestPlayer*>(e)->m_bOnline = true; }
void MovingPlayer(Server_Entity* e) { static_cast<TestPlayer*>(e)->m_bMoving = true; }
void MovingBit(Server_Entity* e) { e->SetMovingBit(true); }
void NoMovingBit(Server_Entity* e) { e->SetMovingBit(false); }
// Overwrites the pointer without looking at it, so it is meant for a fresh entity; a second call
// on the same one would lose the first LiftStuff.
void Lift(Server_Entity* e) { e->m_pLift = new LiftStuff(); }
void Built(Server_Entity* e) { e->SetPlayerBuilt(true); }
void TagPad(Server_Entity* e) { e->SetTagPad(true); }
EntitySetup All(std::vector<EntitySetup> steps) {
    // Captures the steps by value because the returned function outlives the parameter. They run
    // in list order on the same entity.
    return [steps](Server_Entity* e) {
        for (const EntitySetup& s : steps) s(e);
    };
}

TEST_F(WorldGroupsTest, FilingRuleByKindAndState) {
    struct Case {
        const char* what;
        uint8_t code;
        EntitySetup setup;
        std::set<int> groups;
    };
    // Groups are written as plain numbers so that the table does not lean on the code it tests.
    // Two players show the difference between the flags: m_bMoving moves an offline player from 13
    // to 14, while the entity's own moving bit leaves it in 13.
    const Case cases[] = {
        {"plain pad", kType_NormalPad, {}, {0, 4}},
        {"moving pad", kType_NormalPad, MovingBit, {0, 4, 6}},
        {"lift at rest", kType_NormalPad, Lift, {0, 4, 10}},
        {"moving lift: moving wins", kType_NormalPad, All({Lift, MovingBit}), {0, 4, 6}},
        {"built pad", kType_NormalPad, Built, {0, 4, 5}},
        {"world tag pad", kType_NormalPad, TagPad, {0, 4, 15}},
        {"built tag pad: built wins", kType_NormalPad, All({Built, TagPad}), {0, 4, 5}},
        {"moving built lift", kType_NormalPad, All({Built, Lift, MovingBit}), {0, 4, 5, 6}},
        {"lift that is a world tag pad", kType_NormalPad, All({Lift, TagPad}), {0, 4, 10, 15}},
        {"fire block", kType_FireBlock, {}, {0, 1}},
        {"first roaming cube", kType_LumabelCube, {}, {0, 2}},
        {"second roaming cube", kType_SerafindeCube, {}, {0, 3}},
        {"defender cube as made (moving)", kType_KestroCube, {}, {0, 7, 16}},
        {"defender cube at rest", kType_KestroCube, NoMovingBit, {0, 7}},
        {"attacking defender cube",
         kType_KestroCube,
         [](Server_Entity* e) {
             // The cube is made with the moving bit set, which would add group 16. Clearing it
             // leaves 17 as the sole effect of the near list, where one null entry is enough to
             // count as attacking.
             e->SetMovingBit(false);
             static_cast<Server_KestroCube*>(e)->m_nearPlayers.Add(nullptr);
         },
         {0, 7, 17}},
        {"palace cube", kType_PalaceCube, {}, {0, 8}},
        {"palace cube with a moving bit", kType_PalaceCube, MovingBit, {0, 8}},
        {"chasing cube", kType_GrumboldCube, {}, {0, 9}},
        {"offline resting player", kType_Player, {}, {0, 11, 13}},
        {"offline moving player", kType_Player, MovingPlayer, {0, 11, 14}},
        {"online player at rest", kType_Player, Online, {0, 11, 12, 14}},
        {"online moving player", kType_Player, All({Online, MovingPlayer}), {0, 11, 12, 14}},
        {"player with the entity moving bit only", kType_Player, MovingBit, {0, 11, 13}},
    };
    for (const Case& c : cases) {
        Server_Entity* e = m_build.Place(c.code, {0, 100, 0}, {10, 10, 10}, c.setup);
        ASSERT_NE(e, nullptr) << c.what;
        EXPECT_EQ(GroupsOf(e), c.groups) << c.what;
        // Checks the checker's rule against the table too, so a mistake shared by the world and
        // the checker cannot pass unseen.
        EXPECT_EQ(ExpectedGroups(e), c.groups) << c.what << " (checker's rule)";
        // Catches an entity linked twice in one group, which the set comparison above would hide.
        EXPECT_EQ(e->m_groupLinks.Count(), c.groups.size()) << c.what;
    }
    EXPECT_TRUE(GroupsMatchFilingRule(*m_world));
    // The near list held a placeholder; empty it before the cube is destroyed.
    for (uint32_t i = 0; i < m_world->Group(kGroup_AttackingKestros).Count(); ++i) {
        // Emptying the near list does not refile the cube, so the group keeps its members and the
        // index stays valid during the loop.
        auto* k = m_world->Group(kGroup_AttackingKestros).EntityAs<Server_KestroCube>(i);
        while (!k->m_nearPlayers.IsEmpty()) k->m_nearPlayers.Remove(k->m_nearPlayers.Head());
    }
}

TEST_F(WorldGroupsTest, AnEntityWithoutAKindIsInGroupZeroOnly) {
    Server_Entity* e = m_build.Pad({0, 0, 0}, {10, 10, 10});
    // The pad was already filed in groups 0 and 4, so the refiling has to take the old link to 4
    // away as well as add nothing new.
    e->SetTypeCode(2);
    m_world->UpdateGroupsAndZonesEntityIsIn(e);
    EXPECT_EQ(GroupsOf(e), (std::set<int>{0}));
    EXPECT_TRUE(GroupsMatchFilingRule(*m_world));
}

TEST_F(WorldGroupsTest, FactoryFilesWhatItMakesAndNothingForOtherCodes) {
    for (uint8_t code : {0, 2, 3, 5, 7, 13, 15, 16, 255}) {
        // The cast to int makes a failure print a number; a uint8_t would be streamed as a
        // character.
        EXPECT_EQ(m_world->ProperAddByType(code), nullptr) << int(code);
    }
    // Must run before the factory calls below, while a refused code is the one thing that could
    // have left a link behind.
    for (int g = 0; g < kGroupCount; ++g) EXPECT_EQ(m_world->m_groups[g].Count(), 0u) << g;

    Server_Entity* pad = m_world->ProperAddByType(kType_NormalPad);
    Server_Entity* kestro = m_world->ProperAddByType(kType_KestroCube);
    Server_Entity* player = m_world->ProperAddByType(kType_Player);
    ASSERT_TRUE(pad && kestro && player);
    EXPECT_EQ(GroupsOf(pad), (std::set<int>{0, 4}));
    EXPECT_EQ(GroupsOf(kestro), (std::set<int>{0, 7, 16}));
    EXPECT_EQ(GroupsOf(player), (std::set<int>{0, 11, 13}));
    EXPECT_TRUE(GroupsMatchFilingRule(*m_world));
}

TEST_F(WorldGroupsTest, StateChangesTakeEffectOnlyAtTheNextFiling) {
    auto* kestro = m_build.Place<Server_KestroCube>(kType_KestroCube, {0, 0, 0}, {20, 20, 20}, [](Server_Entity* e) {
        static_cast<Server_KestroCube*>(e)->m_nearPlayers.Add(nullptr);
    });
    auto* player = m_build.Place<TestPlayer>(kType_Player, {50, 0, 0}, {16, 16, 16}, Online);
    Server_Entity* pad = m_build.Pad({100, 0, 0}, {10, 10, 10}, MovingBit);
    // The cube is in both 16 and 17 because it was made moving and its setup added a near entry.
    ASSERT_EQ(GroupsOf(kestro), (std::set<int>{0, 7, 16, 17}));

    // Also removes the null placeholder, so nothing is left to clean up at the end of the test.
    kestro->m_nearPlayers.Remove(kestro->m_nearPlayers.Head());
    kestro->SetMovingBit(false);
    player->m_bOnline = false;
    pad->SetMovingBit(false);
    pad->SetPlayerBuilt(true);
    EXPECT_EQ(GroupsOf(kestro), (std::set<int>{0, 7, 16, 17}));  // still attacking until regrouped
    EXPECT_EQ(GroupsOf(player), (std::set<int>{0, 11, 12, 14}));
    EXPECT_EQ(GroupsOf(pad), (std::set<int>{0, 4, 6}));

    m_world->UpdateZonesEntityIsIn(kestro);  // zones only: the groups stay
    EXPECT_EQ(GroupsOf(kestro), (std::set<int>{0, 7, 16, 17}));

    // The casts give the braced list one element type; the three variables are pointers to
    // different classes.
    for (Server_Entity* e : {static_cast<Server_Entity*>(kestro), static_cast<Server_Entity*>(player), pad})
        m_world->UpdateGroupsAndZonesEntityIsIn(e);
    EXPECT_EQ(GroupsOf(kestro), (std::set<int>{0, 7}));
    EXPECT_EQ(GroupsOf(player), (std::set<int>{0, 11, 13}));
    EXPECT_EQ(GroupsOf(pad), (std::set<int>{0, 4, 5}));
    EXPECT_TRUE(GroupsMatchFilingRule(*m_world));
}

// A mixed world: every kind in many states, some regrouped after random changes, some destroyed.
TEST_F(WorldGroupsTest, MixedWorldKeepsTheInvariantThroughRegroupsAndRemovals) {
    // Code 4 stands three times among ten entries, so about three in ten entities are pads, the
    // kind with the most state-dependent groups in the table above.
    const uint8_t codes[] = {1, 4, 4, 4, 6, 8, 9, 10, 11, 12};
    std::vector<Server_Entity*> entities;
    uint32_t seed = 12345;
    // A fixed-seed generator, so each run builds the same world. The comma expression first
    // advances the seed, wrapping at 32 bits, then yields 15 of its upper bits, 0 to 32767. The
    // first call gives 21468, and 21468 % 10 picks codes[8], which is 11.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    auto scramble = [&](Server_Entity* e) {
        // One draw supplies every flag, a bit each, so the states combine freely. A lift is added
        // but not taken away or replaced, as the null test keeps the one already there.
        const uint32_t r = next();
        e->SetMovingBit(r & 1);
        e->SetPlayerBuilt(r & 2);
        e->SetTagPad(r & 4);
        if ((r & 8) && e->m_pLift == nullptr) e->m_pLift = new LiftStuff();
        if (auto* p = dynamic_cast<TestPlayer*>(e)) {
            p->m_bOnline = r & 16;
            p->m_bMoving = r & 32;
        }
    };
    for (int i = 0; i < 300; ++i) {
        const uint8_t code = codes[next() % std::size(codes)];
        const float x = static_cast<float>(next() % 4000) - 2000.0f;
        entities.push_back(m_build.Place(code, {x, 50, -x}, {10, 10, 10}, scramble));
    }
    ASSERT_TRUE(GroupsMatchFilingRule(*m_world));

    for (int round = 0; round < 5; ++round) {
        for (Server_Entity* e : entities) {
            if (next() % 3 != 0) continue;
            scramble(e);
            // Has to follow each scramble: the checker compares links with the present state, so
            // an entity changed but not refiled would fail it.
            m_world->UpdateGroupsAndZonesEntityIsIn(e);
        }
        for (int k = 0; k < 20 && !entities.empty(); ++k) {
            const size_t victim = next() % entities.size();
            // Destroy comes before erase because the pointer is read from the vector slot. Twenty
            // removals in each of five rounds leave 200 of the 300 entities.
            m_world->ProperDestroy(entities[victim]);
            entities.erase(entities.begin() + static_cast<long>(victim));
        }
        ASSERT_TRUE(GroupsMatchFilingRule(*m_world)) << "round " << round;
        EXPECT_EQ(m_world->Group(kGroup_All).Count(), entities.size());
    }
}

TEST_F(WorldGroupsTest, DestroyingTheWorldDestroysEveryEntityAndReturnsPooledSlots) {
    // The pools are global, so the test compares with the counts at the start rather than with
    // zero.
    const uint32_t livePads = g_ZumHeap_ServerEntity->Live();
    const uint32_t liveKestros = g_ZumHeap_ServerKestroCube->Live();
    const uint32_t livePalaces = g_ZumHeap_ServerPalaceCube->Live();
    const uint32_t liveRecords = g_ZumHeap_ZFAE_Info->Live();

    const uint8_t codes[] = {1, 4, 6, 8, 9, 10, 11, 12};
    for (int i = 0; i < 1000; ++i) {
        // The eight codes take turns, giving 125 entities of each kind. Since 5, 7 and 3 share no
        // factor with 8, lifts, labels and extra attributes fall on every kind.
        Server_Entity* e = m_build.Place(codes[i % std::size(codes)], {float(i), 0, 0}, {10, 10, 10},
                                         i % 5 == 0 ? EntitySetup(Lift) : EntitySetup());
        if (i % 7 == 0) e->SetLabel("shared");
        if (i % 3 == 0) e->SetEEA(kEEA_BouncyAmount, 50);
    }
    // Shows that the counters do move, so the equalities after the reset cannot pass just because
    // nothing was counted.
    EXPECT_GT(g_ZumHeap_ServerKestroCube->Live(), liveKestros);
    // Destroys the world while the pools are still alive. The builder's reference dangles from
    // here on, so nothing may be placed after this line.
    m_world.reset();
    EXPECT_EQ(g_ZumHeap_ServerEntity->Live(), livePads);
    EXPECT_EQ(g_ZumHeap_ServerKestroCube->Live(), liveKestros);
    EXPECT_EQ(g_ZumHeap_ServerPalaceCube->Live(), livePalaces);
    EXPECT_EQ(g_ZumHeap_ZFAE_Info->Live(), liveRecords);
}

}  // namespace
