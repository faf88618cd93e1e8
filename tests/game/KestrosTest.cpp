// Defender cubes: who enters their near lists, the range of a scan and the aim, when they shoot
// (the staggered scan, the reload) and what they fire, the IRSCube's drive, the moving cubes'
// spawn-area lift and near lists after a move, the owners linked by label after loading, and the
// mirror of the near lists while players walk among cubes that come and go.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "game/Game.h"
#include "game/MoverSettings.h"
#include "game/Server_Player.h"
#include "support/RecordingInformer.h"
#include "support/TickDriver.h"
#include "support/WorldBuilder.h"

namespace {

using testsupport::RecordingInformer;

// One fixed counter value makes the stagger and the random picks repeat from run to run, so the
// tests can name exact ticks such as 10, 65 and 120.
constexpr int64_t kCounter = 2;           // GetRandom(4) = 2, so each cube's stagger step is 4; GetRandom(3) = 2
constexpr float kFar = 11000.0f;          // far from the spawn area, where cubes are lifted
constexpr float kCubeY = 32.01f;          // a 64-unit cube resting on the floor
constexpr float kPlayerY = 8.01f;         // a 16-unit player standing on the floor

// Counts nodes instead of stopping at the first match, because the tests compare how often a pair
// is listed on both sides. An empty list or an absent player gives 0.
size_t CountOf(const LinkedList<Server_Player*>& list, const Server_Player* p) {
    size_t n = 0;
    for (auto* l = list.Head(); l != nullptr; l = l->m_pNext) n += l->m_value == p;
    return n;
}
size_t CountOf(const LinkedList<Server_KestroCube*>& list, const Server_KestroCube* k) {
    size_t n = 0;
    for (auto* l = list.Head(); l != nullptr; l = l->m_pNext) n += l->m_value == k;
    return n;
}
// Reads the group as it stands. Group changes are queued, so a test drains them with
// ProcessUpdatesAndRemoves before asking.
bool InGroup(Game& game, WorldGroupId group, const Server_Entity* e) {
    ZUMFastArray_Entity& g = game.Group(group);
    for (uint32_t i = 0; i < g.Count(); ++i)
        if (g.EntityAs<Server_Entity>(i) == e) return true;
    return false;
}

// Every pair is listed as often on each side, and each player's kept entries are exactly its
// entries in the cubes' lists.
::testing::AssertionResult NearListsMirror(Game& game) {
    ZUMFastArray_Entity& players = game.Group(kGroup_Players);
    ZUMFastArray_Entity& cubes = game.Group(kGroup_KestroCubes);
    for (uint32_t i = 0; i < players.Count(); ++i) {
        auto* p = players.EntityAs<Server_Player>(i);
        size_t listed = 0;
        for (auto* l = p->m_nearKestros.Head(); l != nullptr; l = l->m_pNext) ++listed;
        // The sizes are compared before the nodes are looked at: one kept entry must exist for
        // each node in the player's own list, repeated cubes included.
        if (listed != p->m_nearKestroEntries.size())
            return ::testing::AssertionFailure() << p->m_strName << " keeps " << p->m_nearKestroEntries.size()
                                                 << " entries for " << listed << " listed cubes";
        // An entry points at a node in a cube's list, and that node's value has to be this player.
        // An entry left behind by a removal, or stored with the wrong player, shows up here.
        for (const NearKestroEntry& e : p->m_nearKestroEntries)
            if (e.node->m_value != p) return ::testing::AssertionFailure() << p->m_strName << " keeps a foreign node";
        for (uint32_t j = 0; j < cubes.Count(); ++j) {
            auto* k = cubes.EntityAs<Server_KestroCube>(j);
            // Zero on both sides passes, so pairs that are far apart need no special case. Two
            // against one fails even though both sides know each other.
            if (CountOf(k->m_nearPlayers, p) != CountOf(p->m_nearKestros, k))
                return ::testing::AssertionFailure() << p->m_strName << " and a cube list each other unequally";
        }
    }
    return ::testing::AssertionSuccess();
}

// Tests place players and cubes, build the near lists with Rebuild, then step the defenders alone
// with KestroTick. Tests about whole game ticks use RunTicks instead, where players and lifted or
// driven cubes take part too.
class KestrosTest : public ::testing::Test {
protected:
    KestrosTest() { m_game.SetClientInformer(&m_informer); }
    ~KestrosTest() override {
        // These are globals that outlive the fixture, and some tests set the group count to 1.
        // Resetting them in the destructor also covers a test that leaves early through a failed
        // ASSERT.
        g_iPropertyMovingGroups = kDefaultPropertyMovingGroups;
        g_iMaxPropertyMovePerTick = kDefaultMaxPropertyMovePerTick;
    }

    Server_Player* Player(const std::string& name, ZUMVector at, bool online = true, const std::string& team = "") {
        return m_build.Place<Server_Player>(kType_Player, at, {16, 16, 16}, [&](Server_Entity* e) {
            auto* p = static_cast<Server_Player*>(e);
            p->m_strName = name;
            p->m_strTeam = team;
            p->m_bOnline = online;
            p->m_bMoving = online;
            p->m_uiHitPoints = 5000;
        });
    }
    // A resting cube (not moving unless asked).
    Server_KestroCube* Cube(ZUMVector at, Server_Player* builder = nullptr, uint16_t texture = 44, bool moving = false) {
        // The texture chooses the behaviour: 73 gives the cube that drives towards its enemy,
        // while the default 44 stays where it is and shoots. A null builder makes every online
        // player an enemy.
        return m_build.Place<Server_KestroCube>(kType_KestroCube, at, {64, 64, 64}, [&](Server_Entity* e) {
            e->SetMovingBit(moving);
            e->m_pCreator = builder;
            e->m_usTexture = texture;
        });
    }
    // The near lists rebuilt for every player, then the queues drained (the groups follow).
    void Rebuild() {
        ZUMFastArray_Entity& players = m_game.Group(kGroup_Players);
        // Offline players are passed in as well, because this same call is what takes them off the
        // cubes' lists.
        for (uint32_t i = 0; i < players.Count(); ++i) m_game.SetKestroNearList(players.EntityAs<Server_Player>(i));
        m_game.ProcessUpdatesAndRemoves();
    }
    // One defender step and the drain; the fire blocks made stay where they are made.
    void KestroTick() {
        m_game.Tick_Kestros();
        m_game.ProcessUpdatesAndRemoves();
    }
    // Reads the fire block group, so a block shows up after the drain in KestroTick. The pointers
    // are borrowed from the game, and front() on the result needs at least one shot.
    std::vector<Server_FireBlock*> Shots() {
        std::vector<Server_FireBlock*> out;
        ZUMFastArray_Entity& g = m_game.Group(kGroup_FireBlocks);
        for (uint32_t i = 0; i < g.Count(); ++i) out.push_back(g.EntityAs<Server_FireBlock>(i));
        return out;
    }

    // Members are built from top to bottom and destroyed in reverse. The fake clock, the pools and
    // the informer therefore exist before the Game and outlive it, and the builder comes last
    // because it refers to the Game.
    testsupport::ScopedFakeCounter m_clock{kCounter};
    testsupport::ScopedWorldPools m_pools;
    RecordingInformer m_informer;
    Game m_game;
    testsupport::WorldBuilder m_build{m_game};
};

TEST_F(KestrosTest, NearListsHoldTheEnemiesOfTheBuilder) {
    struct Case {
        const char* name;
        bool hasBuilder;
        bool builderOnline;
        std::string builderTeam, playerTeam;
        bool playerIsBuilder;
        bool playerOnline;
        // Listing goes by zones and not by the firing range of 600: 6000 units is too far to be
        // listed, while a later test has a player at 1500 who is listed but not shot at.
        float dx;  // from the cube, on x
        bool listed;
    };
    const Case cases[] = {
        {"a stranger next to the cube", true, true, "", "", false, true, 100, true},
        {"the builder offline: its cube still guards", true, false, "", "", false, true, 100, true},
        {"a cube without a builder lists everyone", false, false, "", "", false, true, 100, true},
        {"a player of another team", true, true, "Red", "Blue", false, true, 100, true},
        {"the builder itself", true, true, "", "", true, true, 100, false},
        {"the builder's teammate", true, true, "Red", "Red", false, true, 100, false},
        {"an offline stranger", true, true, "", "", false, false, 100, false},
        {"a stranger zones away", true, true, "", "", false, true, 6000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own pools and Game, which stand in for the fixture's, so a player or
        // cube of an earlier case cannot affect the lists or the group.
        testsupport::ScopedWorldPools pools;
        Game game;
        testsupport::WorldBuilder build(game);
        auto place = [&](const std::string& name, ZUMVector at, bool online, const std::string& team) {
            return build.Place<Server_Player>(kType_Player, at, {16, 16, 16}, [&](Server_Entity* e) {
                auto* p = static_cast<Server_Player*>(e);
                p->m_strName = name;
                p->m_strTeam = team;
                p->m_bOnline = online;
            });
        };
        Server_Player* builder =
            c.hasBuilder ? place("Builder", {kFar, kPlayerY, 3000}, c.builderOnline, c.builderTeam) : nullptr;
        auto* cube = build.Place<Server_KestroCube>(kType_KestroCube, {kFar, kCubeY, 0}, {64, 64, 64},
                                                    [&](Server_Entity* e) {
                                                        e->SetMovingBit(false);
                                                        e->m_pCreator = builder;
                                                    });
        // Near lists are built for this player alone. A separate builder 3000 units away is never
        // passed to SetKestroNearList, so the cube's group membership depends on the one player
        // under test.
        Server_Player* p = c.playerIsBuilder ? builder : place("Other", {kFar + c.dx, kPlayerY, 0}, c.playerOnline, c.playerTeam);
        // Writing the position directly leaves the zones as they were, so the zone update on the
        // next line has to come before the list is built from them.
        if (c.playerIsBuilder) p->m_vPosition = {kFar + c.dx, kPlayerY, 0};
        game.UpdateGroupsAndZonesEntityIsIn(p);

        game.SetKestroNearList(p);
        game.ProcessUpdatesAndRemoves();

        EXPECT_EQ(CountOf(cube->m_nearPlayers, p) > 0, c.listed);
        // Holds for the unlisted cases too, as 0 equals 0.
        EXPECT_EQ(CountOf(p->m_nearKestros, cube), CountOf(cube->m_nearPlayers, p));
        EXPECT_EQ(InGroup(game, kGroup_AttackingKestros, cube), c.listed);
    }
}

TEST_F(KestrosTest, AnOfflinePlayerLeavesTheListsAndIsNotAddedAgain) {
    Server_KestroCube* cube = Cube({kFar, kCubeY, 0});
    Server_Player* p = Player("Ann", {kFar + 100, kPlayerY, 0});
    Rebuild();
    ASSERT_GT(CountOf(cube->m_nearPlayers, p), 0u);
    ASSERT_TRUE(InGroup(m_game, kGroup_AttackingKestros, cube));

    p->m_bOnline = 0;
    // The first round removes the player from filled lists; the second starts from empty ones and
    // shows that a rebuild does not put an offline player back.
    for (int i = 0; i < 2; ++i) {
        Rebuild();
        EXPECT_EQ(CountOf(cube->m_nearPlayers, p), 0u);
        EXPECT_TRUE(p->m_nearKestros.IsEmpty());
        EXPECT_FALSE(InGroup(m_game, kGroup_AttackingKestros, cube));
    }
}

// A player whose client goes leaves the cubes' lists by the ticks that follow, whether it stands
// on the floor or on a pad.
TEST_F(KestrosTest, APlayerThatGoesOfflineIsNoLongerListedOnceTheTicksRun) {
    struct Case {
        const char* name;
        bool onPad;
    };
    const Case cases[] = {{"on the floor", false}, {"on a pad", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server_KestroCube* cube = Cube({kFar, kCubeY, 0});
        Server_Entity* pad = c.onPad ? m_build.Pad({kFar + 200, 50, 0}, {200, 100, 200}) : nullptr;
        // The pad is 100 high with its centre at 50, so its top is at 100. Half the player's 16
        // units plus a gap of 0.01 puts the centre at 108.01.
        Server_Player* p = Player("Ann", {kFar + 200, c.onPad ? 108.01f : kPlayerY, 0});
        // No Rebuild here: the lists have to be filled, and later emptied, by the ordinary ticks.
        ASSERT_TRUE(testsupport::RunTicks(m_game, 10));
        ASSERT_GT(CountOf(cube->m_nearPlayers, p), 0u);

        p->SetOffline();
        m_game.UpdateGroupsAndZonesEntityIsIn(p);
        ASSERT_TRUE(testsupport::RunTicks(m_game, 10));
        EXPECT_EQ(CountOf(cube->m_nearPlayers, p), 0u);
        EXPECT_TRUE(p->m_nearKestros.IsEmpty());
        // The cases share one Game and the same coordinates, so what this case placed must go
        // before the next one starts.
        m_game.DestroyAtOnce(p);
        m_game.DestroyAtOnce(cube);
        if (pad != nullptr) m_game.DestroyAtOnce(pad);
    }
}

TEST_F(KestrosTest, AScanFindsPartnersWithinSixHundredAndAimsAtTheLastListed) {
    struct Case {
        const char* name;
        float distance;
        bool enemyNear;
    };
    // The limit is inclusive and measured in a straight line: 424 on both axes is about 599.6,
    // just inside 600.
    const Case cases[] = {{"exactly 600", 600.0f, true}, {"601", 601.0f, false}, {"on the diagonal, 424 each way", 424.0f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server_KestroCube* cube = Cube({kFar, 3000, 0});
        const bool diagonal = c.distance == 424.0f;
        Server_Player* p = Player("Ann", {kFar + c.distance, 3000, (diagonal ? c.distance : 0)});
        Rebuild();
        ASSERT_GT(CountOf(cube->m_nearPlayers, p), 0u);  // the zones list it; the scan measures
        // The 7 is a marker. A scan that finds the player sets the counter to 1, and one that
        // finds nobody leaves it, so the two outcomes can be told apart.
        p->m_uiOfflineScanCounter = 7;
        cube->DecideIfEnemyIsAround();
        EXPECT_EQ(cube->m_bEnemyNear, c.enemyNear);
        EXPECT_EQ(p->m_uiOfflineScanCounter, c.enemyNear ? 1u : 7u);
        if (c.enemyNear) {
            // The aim is an offset from the cube, not a world position: a player at 11600 seen
            // from 11000 gives 600. These whole numbers fit a float exactly, so equality is fine.
            EXPECT_EQ(cube->m_vAim.x, c.distance);
            EXPECT_EQ(cube->m_vAim.z, diagonal ? c.distance : 0.0f);
        }
        m_game.DestroyAtOnce(p);
        m_game.DestroyAtOnce(cube);
    }

    // Two in range: the list holds the later rebuilt first, and the last one listed is aimed at.
    Server_KestroCube* cube = Cube({kFar, kCubeY, 0});
    Server_Player* first = Player("First", {kFar + 100, kPlayerY, 0});
    Server_Player* second = Player("Second", {kFar, kPlayerY, 200});
    // The order of these two calls decides the result. Second ends up at the head and First at the
    // tail, so the aim is (100, 0) from First rather than (0, 200) from Second. Swapping the calls
    // swaps the target.
    m_game.SetKestroNearList(first);
    m_game.SetKestroNearList(second);
    cube->DecideIfEnemyIsAround();
    EXPECT_EQ(cube->m_vAim.x, 100.0f);
    EXPECT_EQ(cube->m_vAim.z, 0.0f);
    m_game.ProcessUpdatesAndRemoves();
}

// The scan counter starts at 1 and grows by 4 a tick (the stagger with GetRandom(4) = 2) until
// it passes 40: the first scan comes on tick 10; then the reload of 55 ticks paces the shots, the
// enemy bit of the last scan standing.
TEST_F(KestrosTest, AStillEnemyIsShotOnTheTenthTickAndThenEveryFiftyFiveTicks) {
    // The builder is offline, yet its cube keeps shooting and the blocks still carry it as owner.
    Server_Player* builder = Player("Builder", {kFar, kPlayerY, 5000}, false);
    Server_KestroCube* cube = Cube({kFar, kCubeY, 0}, builder);
    // The enemy is at the cube's own height, so the offset is (300, 0, 400) with length 500 and
    // the direction is (0.6, 0, 0.8). The velocity checks below rest on these numbers.
    Server_Player* enemy = Player("Enemy", {kFar + 300, kCubeY, 400});
    Rebuild();

    std::vector<int> shotTicks;
    size_t shots = 0;
    // The counter stands at 37 after nine ticks and 41 after ten, which gives the first shot.
    // Adding 55 twice gives 65 and 120, and the next would come at 175, beyond this loop.
    for (int tick = 1; tick <= 130; ++tick) {
        KestroTick();
        // A shot is noticed by a change in the number of blocks. This works because KestroTick
        // runs the defender step without the blocks' own, so earlier blocks stay in the group
        // despite their life of 50.
        if (Shots().size() != shots) {
            shots = Shots().size();
            shotTicks.push_back(tick);
        }
    }
    EXPECT_EQ(shotTicks, (std::vector<int>{10, 65, 120}));

    // The block as fired: aimed at the enemy at 12.72 a tick, drifted by -1 on x and z.
    Server_FireBlock* fb = Shots().front();
    EXPECT_EQ(fb->m_pOwner, builder);
    EXPECT_EQ(fb->m_pShooter, nullptr);
    EXPECT_EQ(fb->m_vPosition.x, cube->m_vPosition.x);
    EXPECT_EQ(fb->m_vPosition.y, cube->m_vPosition.y);
    EXPECT_EQ(fb->m_vSize.x, 64.0f);
    EXPECT_EQ(fb->m_vSize.z, 64.0f);
    EXPECT_EQ(fb->m_vTextureSize.y, 32.0f);
    EXPECT_EQ(fb->m_usTexture, 3);
    EXPECT_EQ(fb->GetDrawMode(), 1);
    EXPECT_TRUE(fb->IsRotationIgnored());
    EXPECT_EQ(fb->m_usStrength, 1000);
    EXPECT_EQ(fb->m_usLife, 50);
    EXPECT_TRUE(fb->m_bKnockback);
    EXPECT_TRUE(fb->m_bDefenderShot);
    EXPECT_FALSE(fb->m_bCubeShot || fb->m_bOfflineShot || fb->m_bCola || fb->m_bDestroyer);
    // 0.6 times 12.72 is 7.632, less the drift 6.632; on z it is 10.176 less 1, or 9.176. The y
    // part stays at 0, as the drift leaves it alone.
    EXPECT_NEAR(fb->m_vVelocity.x, 0.6f * 12.72f - 1.0f, 1e-5);
    EXPECT_NEAR(fb->m_vVelocity.y, 0.0f, 1e-6);
    EXPECT_NEAR(fb->m_vVelocity.z, 0.8f * 12.72f - 1.0f, 1e-5);
    // The clients are told of the block once, and the ticks after the shot add no further update
    // for it.
    EXPECT_EQ(m_informer.CountUpdated(fb), 1u);
    EXPECT_EQ(enemy->m_uiOfflineScanCounter, 1u);
}

TEST_F(KestrosTest, AnEnemyAtTheVeryCentreOfAStillCubeGetsAStillBlock) {
    Server_KestroCube* cube = Cube({kFar, kCubeY, 0});
    // Copying the cube's position makes the offset exactly zero, a length no direction can be made
    // from.
    Player("Enemy", cube->m_vPosition);
    Rebuild();
    for (int tick = 1; tick <= 10; ++tick) KestroTick();
    ASSERT_EQ(Shots().size(), 1u);
    // The velocity is zero on all axes, so the usual drift of -1 is left out as well. The exact
    // comparisons also fail on a NaN, which dividing by the zero length would give.
    const ZUMVector v = Shots().front()->m_vVelocity;
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.0f);
    EXPECT_EQ(v.z, 0.0f);
    EXPECT_EQ(Shots().front()->m_pOwner, nullptr);
}

TEST_F(KestrosTest, NoShotWithoutAnEnemyInRangeAndACubeLeftAloneLeavesTheGroup) {
    // The builder stands well inside 600 units, so a cube that ignored ownership would fire at it
    // and fail the test.
    Server_Player* builder = Player("Builder", {kFar + 100, kPlayerY, 0});
    Server_KestroCube* cube = Cube({kFar, kCubeY, 0}, builder);
    Server_Player* farAway = Player("Far", {kFar + 1500, kPlayerY, 0});  // in the zones, out of range
    Rebuild();
    ASSERT_GT(CountOf(cube->m_nearPlayers, farAway), 0u);
    // Sixty ticks leave room for a first scan on tick 10 or on tick 39, so the silence is not just
    // a scan that has yet to happen.
    for (int tick = 1; tick <= 60; ++tick) KestroTick();
    EXPECT_TRUE(Shots().empty());

    farAway->m_bOnline = 0;
    Rebuild();
    EXPECT_FALSE(InGroup(m_game, kGroup_AttackingKestros, cube));
}

TEST_F(KestrosTest, AnIRSCubeDrivesTowardsTheEnemyByTwoPercentOfTheAimPerTick) {
    Server_KestroCube* irs = Cube({kFar, kCubeY, 0}, nullptr, 73);
    // The two pairs are 3000 apart on z, which keeps each enemy out of range of the other pair's
    // cube.
    Server_KestroCube* plain = Cube({kFar, kCubeY, 3000});
    Player("Enemy", {kFar + 300, kCubeY, 0});
    Player("Enemy2", {kFar + 300, kCubeY, 3000});
    Rebuild();
    int tick = 0;
    // The bound of 40 ends the loop if no scan finds the enemy; the ASSERT after it then fails
    // instead of the test hanging.
    while (!irs->m_bEnemyNear && tick < 40) {  // the first scan: tick 10 or 39, by its place in the group
        EXPECT_FALSE(irs->HasMovingBit());
        KestroTick();
        ++tick;
    }
    ASSERT_TRUE(tick == 10 || tick == 39) << tick;
    EXPECT_TRUE(irs->HasMovingBit());
    EXPECT_TRUE(InGroup(m_game, kGroup_MovingKestros, irs));
    // The aim is 300 on x and two percent of it is 6. The aim of the last scan stays in use, so
    // the next tick adds another 6 without a new scan. The cube does not travel, since KestroTick
    // leaves out the moving step.
    EXPECT_NEAR(irs->m_vVelocity.x, 6.0f, 1e-5);
    KestroTick();
    EXPECT_NEAR(irs->m_vVelocity.x, 12.0f, 1e-5);
    EXPECT_EQ(irs->m_vVelocity.z, 0.0f);
    // Goes on until the plain cube has had its scan whichever stagger it got. It then has an enemy
    // too, and still must not move.
    for (; tick < 40; ++tick) KestroTick();
    EXPECT_TRUE(plain->m_bEnemyNear);
    EXPECT_FALSE(plain->HasMovingBit());
    EXPECT_EQ(plain->m_vVelocity.x, 0.0f);
}

TEST_F(KestrosTest, AMovingCubeInTheSpawnAreaIsLiftedOutOfIt) {
    // With a single group, one call of Tick_Moving_Kestros reaches the cube; the fixture's
    // destructor restores the default.
    g_iPropertyMovingGroups = 1;
    struct Case {
        const char* name;
        ZUMVector at;
        ZUMVector position, velocity;  // after the first move
    };
    // The net effect of the lift is (5, 4000, 5) on the position and 2 on each axis of the
    // velocity. The falling cube also has -0.4 from gravity: 500 - 0.4 + 4000 is 4499.6, and 2 -
    // 0.4 is 1.6. The resting cube gets no gravity, so it ends at 4032.01 with 2.
    const Case cases[] = {
        {"falling at (100, 500, 100)", {100, 500, 100}, {105, 4499.6f, 105}, {2, 1.6f, 2}},
        {"resting quietly on the floor: the lift alone is a change", {100, kCubeY, -100}, {105, 4032.01f, -95}, {2, 2, 2}},
        {"outside the area it only falls", {3000, 500, 0}, {3000, 499.6f, 0}, {0, -0.4f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server_KestroCube* cube = Cube(c.at, nullptr, 44, true);
        // Forgets what was recorded while the cube was placed, so the count below covers the move
        // alone.
        m_informer.Clear();
        m_game.Tick_Moving_Kestros();
        EXPECT_NEAR(cube->m_vPosition.x, c.position.x, 1e-3);
        EXPECT_NEAR(cube->m_vPosition.y, c.position.y, 1e-3);
        EXPECT_NEAR(cube->m_vPosition.z, c.position.z, 1e-3);
        EXPECT_NEAR(cube->m_vVelocity.x, c.velocity.x, 1e-5);
        EXPECT_NEAR(cube->m_vVelocity.y, c.velocity.y, 1e-5);
        EXPECT_NEAR(cube->m_vVelocity.z, c.velocity.z, 1e-5);
        EXPECT_EQ(m_informer.CountUpdated(cube), 1u);
        // A moved or lifted cube must not count as resting, even the one that lay still on the
        // floor before the lift.
        EXPECT_EQ(cube->m_ucRestCounter, 0);
        m_game.ProcessUpdatesAndRemoves();
        m_game.DestroyAtOnce(cube);
    }
}

TEST_F(KestrosTest, AMovedCubeListsThePlayersAroundItsNewPlace) {
    g_iPropertyMovingGroups = 1;
    Server_KestroCube* cube = Cube({kFar - 2000, 700, 0}, nullptr, 44, true);
    // There is no Rebuild in this test, so the lists can only be filled from the cube's side, by
    // its move.
    Server_Player* near = Player("Near", {kFar + 500, kPlayerY, 0});
    Server_Player* offline = Player("Offline", {kFar + 500, kPlayerY, 100}, false);
    // One step of 2000 takes the cube from 9000 to 11000 on x, which leaves the near player 500
    // units away.
    cube->m_vVelocity.x = 2000.0f;  // one move carries it into the near player's zones
    m_game.Tick_Moving_Kestros();
    m_game.ProcessUpdatesAndRemoves();
    EXPECT_GT(CountOf(cube->m_nearPlayers, near), 0u);
    EXPECT_EQ(CountOf(near->m_nearKestros, cube), CountOf(cube->m_nearPlayers, near));
    EXPECT_EQ(CountOf(cube->m_nearPlayers, offline), 0u);
    EXPECT_TRUE(InGroup(m_game, kGroup_AttackingKestros, cube));
}

TEST_F(KestrosTest, NearListsStayMirroredWhilePlayersWalkAndCubesComeAndGo) {
    std::vector<Server_Player*> walkers;
    for (int i = 0; i < 12; ++i) {
        // Walkers 0, 3, 6 and 9 are Red. Walker 0 builds the even cubes, so those must leave out
        // the whole Red team, while the odd cubes have no builder and list everyone online.
        Server_Player* p = Player("W" + std::to_string(i), {kFar + 150.0f * i, kPlayerY, -900.0f + 150.0f * i},
                                  true, i % 3 == 0 ? "Red" : "");
        p->m_fThrottle = 1.0f;
        p->m_fHeading = 0.5f * i;
        walkers.push_back(p);
    }
    std::vector<Server_KestroCube*> cubes;
    for (int i = 0; i < 10; ++i) {
        cubes.push_back(Cube({kFar - 1000.0f + 500.0f * i, kCubeY, 1000.0f - 600.0f * (i % 4)},
                             i % 2 == 0 ? walkers[0] : nullptr, i == 3 ? 73 : 44));
    }
    for (int tick = 1; tick <= 150; ++tick) {
        for (Server_Player* p : walkers) p->m_fHeading += 0.05f;
        // Removal is tried both ways, queued here and at once on tick 80, and both must unlink the
        // cube from the players. Their pointers in the vector are stale afterwards, so the code
        // below leaves out cubes 1 and 2.
        if (tick == 40) m_game.QueueForRemoval(cubes[1]);
        if (tick == 60) walkers[5]->m_bOnline = 0;
        if (tick == 80) m_game.DestroyAtOnce(cubes[2]);
        ASSERT_TRUE(testsupport::RunTicks(m_game, 1));
        // Checked after every tick, so a failure names the first tick on which the two sides
        // differ.
        ASSERT_TRUE(NearListsMirror(m_game)) << "tick " << tick;
    }
    EXPECT_TRUE(walkers[5]->m_nearKestros.IsEmpty());
    // Empty lists would mirror each other too; this count makes sure that the surviving cubes
    // really listed someone.
    size_t listed = 0;
    for (Server_KestroCube* k : {cubes[0], cubes[4], cubes[6]})
        for (Server_Player* p : walkers) listed += CountOf(k->m_nearPlayers, p);
    EXPECT_GT(listed, 0u);
}

TEST_F(KestrosTest, OwnersAreLinkedByLabelAfterLoading) {
    Server_Player* bob = Player("Bob", {kFar, kPlayerY, 0}, false);
    // The first byte, 0xC3, is 195, which a signed char holds as -61, so using it as an index
    // without a conversion to unsigned would reach before the start of a table.
    Server_Player* emile = Player("\xC3\x89mile", {kFar, kPlayerY, 200}, false);
    Player("Carl", {kFar, kPlayerY, 400}, false);
    bob->m_iPropertyValue = 5;       // the saved values are counted afresh
    bob->m_uiPalaceCount = 3;
    emile->m_uiPalaceCount = 9;
    // The setup runs last and can therefore override what was set before it. It is tested first
    // because calling an empty std::function throws.
    auto labelled = [&](uint8_t code, ZUMVector at, const std::string& label, const std::function<void(Server_Entity*)>& setup = {}) {
        return m_build.Place(code, at, {64, 64, 64}, [&](Server_Entity* e) {
            e->SetMovingBit(false);
            e->SetLabel(label);
            if (setup) setup(e);
        });
    };
    auto built = [](uint16_t texture) {
        // The texture is captured by value, as the inner lambda runs after built has returned and
        // its parameter is gone.
        return [texture](Server_Entity* e) {
            e->SetPlayerBuilt(true);
            e->m_usTexture = texture;
        };
    };
    Server_Entity* cubeA = labelled(kType_KestroCube, {kFar, 500, 0}, "Bob");
    Server_Entity* cubeB = labelled(kType_KestroCube, {kFar, 500, 1000}, "Bob");
    Server_Entity* cubeE = labelled(kType_KestroCube, {kFar, 500, 2000}, "\xC3\x89mile");
    Server_Entity* lowerCase = labelled(kType_KestroCube, {kFar, 500, 3000}, "bob");
    Server_Entity* unknown = labelled(kType_KestroCube, {kFar, 500, 4000}, "Nobody");
    std::vector<Server_Entity*> palace;
    for (int i = 0; i < 20; ++i) palace.push_back(labelled(kType_PalaceCube, {kFar + 100.0f * i, 5000, 0}, "\xC3\x89mile"));
    std::vector<Server_Entity*> blocks;
    for (int i = 0; i < 3; ++i) blocks.push_back(labelled(kType_NormalPad, {kFar - 3000, 100, 100.0f * i}, "Bob", built(42)));
    Server_Entity* stone = labelled(kType_NormalPad, {kFar - 3000, 100, 900}, "Bob", built(43));
    // A tag pad names its owner after the prefix "T: " and is linked through m_pTagPadOwner, not
    // m_pCreator. The second pad has the bare name and must stay without an owner.
    Server_Entity* tag = labelled(kType_NormalPad, {kFar - 6000, 100, 0}, "T: Bob", [](Server_Entity* e) { e->SetTagPad(true); });
    Server_Entity* bareTag = labelled(kType_NormalPad, {kFar - 6000, 100, 500}, "Bob", [](Server_Entity* e) { e->SetTagPad(true); });

    m_game.MatchKestrosWithPlayers();

    EXPECT_EQ(cubeA->m_pCreator, bob);
    EXPECT_EQ(cubeB->m_pCreator, bob);
    EXPECT_EQ(cubeE->m_pCreator, emile);  // a first byte above 127 indexes the cache like any other
    // Names match by exact case, so "bob" does not find Bob, and a label without a player leaves
    // the creator null.
    EXPECT_EQ(lowerCase->m_pCreator, nullptr);
    EXPECT_EQ(unknown->m_pCreator, nullptr);
    for (Server_Entity* e : palace) EXPECT_EQ(e->m_pCreator, emile);
    // Counted from zero: adding to the saved 9 would give 29. Bob's saved 3 likewise drops to 0,
    // as he has no palace cubes.
    EXPECT_EQ(emile->m_uiPalaceCount, 20u);
    EXPECT_EQ(bob->m_uiPalaceCount, 0u);
    for (Server_Entity* e : blocks) EXPECT_EQ(e->m_pCreator, bob);
    EXPECT_EQ(stone->m_pCreator, bob);
    // The saved 5 is replaced, otherwise the sum would be 1800005. Palace cubes raise their own
    // count but no property value, so the other player stays at 0.
    EXPECT_EQ(bob->m_iPropertyValue, 1800000);
    EXPECT_EQ(emile->m_iPropertyValue, 0);
    EXPECT_EQ(tag->m_pTagPadOwner, bob);
    EXPECT_EQ(bareTag->m_pTagPadOwner, nullptr);
}

}  // namespace
