// Building: what each builder makes and charges, the gates in their order with their texts, the
// silent refusals that keep a retry series going, the in-the-way test, and the palace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/Game.h"
#include "game/Server_Player.h"
#include "support/RecordingInformer.h"
#include "support/WorldBuilder.h"
#include "support/WorldInvariants.h"

namespace {

using testsupport::RecordingInformer;

constexpr float kStanding = 8.01f;  // a player on the world floor
const ZUMVector kFarOut{5000.0f, kStanding, 5000.0f};  // beyond every builder's least distance

class BuildingTest : public ::testing::Test {
protected:
    BuildingTest() { m_game.SetClientInformer(&m_informer); }

    // An online player resting on the floor, with coins.
    Server_Player* Builder(ZUMVector at, int64_t coins, const std::function<void(Server_Player&)>& setup = {}) {
        return m_build.Place<Server_Player>(kType_Player, at, {16, 16, 16}, [&](Server_Entity* e) {
            auto* p = static_cast<Server_Player*>(e);
            p->m_strName = "Mason";
            p->m_bOnline = 1;
            p->m_bMoving = 1;
            p->m_bOnFloor = 1;
            p->m_iPocketCoins = coins;
            if (setup) setup(*p);
        });
    }

    // Everything the player made, in group order.
    std::vector<Server_Entity*> BuiltBy(const Server_Player* p) {
        std::vector<Server_Entity*> out;
        ZUMFastArray_Entity& all = m_game.Group(kGroup_All);
        for (uint32_t i = 0; i < all.Count(); ++i) {
            Server_Entity* e = all.EntityAs<Server_Entity>(i);
            if (e->m_pCreator == p) out.push_back(e);
        }
        return out;
    }

    testsupport::ScopedWorldPools m_pools;
    RecordingInformer m_informer;
    Game m_game;
    testsupport::WorldBuilder m_build{m_game};
};

using BuildCall = std::function<void(Game&, Server_Player*)>;
const BuildCall kBuildBlock = [](Game& g, Server_Player* p) { g.Tick_Player_BuildBlock(p); };
const BuildCall kBuildKestro = [](Game& g, Server_Player* p) { g.Tick_Player_BuildKestro(p); };
const BuildCall kBuildIRS = [](Game& g, Server_Player* p) { g.Tick_Player_BuildIRS(p); };
const BuildCall kBuildStone = [](Game& g, Server_Player* p) { g.Tick_Player_BuildStoneBlock(p, 300, 300, 300, 5000, false); };
const BuildCall kBuildFlatStone = [](Game& g, Server_Player* p) { g.Tick_Player_BuildStoneBlock(p, 300, 30, 300, 5000, true); };

// ---- purchases

TEST_F(BuildingTest, EachBuilderMakesItsThingChargesAndLiftsTheBuilder) {
    struct Case {
        const char* name;
        BuildCall build;
        int64_t cost, property;
        uint8_t type, drawMode;
        uint16_t texture;
        float textureSize;
        ZUMVector size;
        float centreAbove, lift;
        uint32_t storedCoins, bounce;
        bool moving;
        WorldGroupId group;
        const char* successStart;  // null: no success text
    };
    const Case cases[] = {
        {"BuildingBlock", kBuildBlock, 300000, 600000, kType_NormalPad, 2, 42, 128, {100, 100, 100}, 43, 200,
         300000, 0, false, kGroup_PlayerBuiltPads, "You've built a BuildingBlock with 300,000 coins."},
        {"defender cube", kBuildKestro, 25000, 0, kType_KestroCube, 1, 44, 64, {300, 300, 300}, 143, 450, 25000,
         0, true, kGroup_KestroCubes, "You have just built an KestroCube for 25,000 coins."},
        {"IRS cube", kBuildIRS, 300000, 0, kType_KestroCube, 1, 73, 64, {300, 300, 300}, 143, 450, 300000, 0,
         true, kGroup_KestroCubes, "You have just built an IRSCube for 300,000 coins."},
        {"stone block", kBuildStone, 5000, 0, kType_NormalPad, 2, 39, 128, {300, 300, 300}, 143, 450, 5000, 0,
         false, kGroup_PlayerBuiltPads, nullptr},
        {"flat stone block", kBuildFlatStone, 5000, 0, kType_NormalPad, 2, 40, 128, {300, 30, 300}, 8, 180, 5000,
         50, false, kGroup_PlayerBuiltPads, nullptr},
    };
    float x = -20000.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 5000.0f;
        const ZUMVector at{x, kStanding, 5000.0f};
        Server_Player* p = Builder(at, 1000000, [](Server_Player& q) { q.m_bClientSideMovement = 1; });
        m_informer.Clear();
        c.build(m_game, p);

        const std::vector<Server_Entity*> built = BuiltBy(p);
        ASSERT_EQ(built.size(), 1u);
        const Server_Entity* e = built[0];
        EXPECT_EQ(e->GetTypeCode(), c.type);
        EXPECT_EQ(e->GetDrawMode(), c.drawMode);
        EXPECT_TRUE(e->IsRotationIgnored());
        EXPECT_FALSE(e->IsRotated());
        EXPECT_EQ(e->m_usTexture, c.texture);
        EXPECT_EQ(e->m_vTextureSize, (ZUMVector{c.textureSize, c.textureSize, c.textureSize}));
        EXPECT_EQ(e->m_vSize, c.size);
        EXPECT_EQ(e->m_vPosition, (ZUMVector{x, kStanding + c.centreAbove, 5000.0f}));
        EXPECT_EQ(e->m_uiStoredCoins, c.storedCoins);
        EXPECT_EQ(e->GetEEA(kEEA_BouncyAmount), c.bounce);
        EXPECT_EQ(e->HasMovingBit(), c.moving);
        EXPECT_EQ(e->IsPlayerBuilt(), c.type == kType_NormalPad);
        EXPECT_FALSE(e->IsTagPad() || e->IsPowerup() || e->IsRemoveAfterGoalUse() || e->IsRoamingCubeGoal() ||
                     e->HasCustomGoalReward());
        EXPECT_EQ(e->m_pTagPadOwner, nullptr);
        ASSERT_TRUE(e->HasLabel());
        EXPECT_EQ(*e->GetLabel(), "Mason");
        const std::vector<int> groups = testsupport::LinkedGroups(m_game, e);
        EXPECT_NE(std::find(groups.begin(), groups.end(), c.group), groups.end());
        EXPECT_EQ(m_informer.CountUpdated(e), 1u);

        EXPECT_EQ(p->m_iPocketCoins, 1000000 - c.cost);
        EXPECT_EQ(p->m_iPropertyValue, c.property);
        EXPECT_EQ(p->m_vPosition.y, kStanding + c.lift);
        EXPECT_EQ(p->m_sActionCooldown, 10);
        EXPECT_EQ(p->m_ucMovementHold, 3);
        EXPECT_FALSE(p->m_bClientSideMovement);
        EXPECT_GE(m_informer.CountUpdated(p), 1u);
        EXPECT_EQ(m_informer.Calls().back().subject, p) << "the attempt ends by informing the clients of the player";
        if (c.successStart != nullptr) {
            EXPECT_EQ(p->m_strTimedText.rfind(c.successStart, 0), 0u) << p->m_strTimedText;
            EXPECT_EQ(p->m_fMessageTimer, 1.0f);
        }
    }
}

// ---- refusals

TEST_F(BuildingTest, RefusalsAnswerInGateOrderAndChangeNothing) {
    struct Case {
        const char* name;
        BuildCall build;
        ZUMVector at;
        int64_t coins, property;
        std::function<void(Game&, testsupport::WorldBuilder&)> world;
        std::function<void(Server_Player&)> setup;
        std::string text;
        uint32_t retriesLeft = 12;  // of 15: the answer clears the builder's own counter (both stone ones)
    };
    const auto noWorld = [](Game&, testsupport::WorldBuilder&) {};
    const auto noSetup = [](Server_Player&) {};
    const Case cases[] = {
        {"surface forbids building", kBuildBlock, kFarOut, 1000000, 0, noWorld,
         [](Server_Player& p) { p.m_bBuildingAllowed = 0; },
         "You are on a surface where the building of BuildingBlocks is disallowed.\n\nSorry."},
        {"surface before coins", kBuildStone, kFarOut, 0, 0, noWorld,
         [](Server_Player& p) { p.m_bBuildingAllowed = 0; },
         "You are on a surface where you cannot build this item.\n\nSorry.", 9},
        {"y of 7000 is too high", kBuildKestro, {5000, 7000, 5000}, 1000000, 0, noWorld, noSetup,
         "You cannot build an KestroCube because you are too high in the sky."},
        {"too high before too poor", kBuildIRS, {5000, 7000, 5000}, 0, 0, noWorld, noSetup,
         "You cannot build an IRSCube because you are too high in the sky."},
        {"299,999 coins", kBuildBlock, kFarOut, 299999, 0, noWorld, noSetup,
         "You do not have enough coins to build a BuildingBlock.  A BuildingBlock costs 300,000 coins."},
        {"IRS cube, too poor", kBuildIRS, kFarOut, 299999, 0, noWorld, noSetup,
         "You do not have enough coins to build a IRSCube.  An IRSCube costs 300,000 coins."},
        {"net worth exactly 100,000,000", kBuildFlatStone, kFarOut, 1000000, 99000000, noWorld, noSetup,
         "You cannot build anything because your net worth is at least 100000000 coins.", 9},
        {"net worth before distance", kBuildKestro, {0, kStanding, 0}, 100000000, 0, noWorld, noSetup,
         "You cannot build anything because your net worth is at least 100000000 coins."},
        {"both coordinates near the start", kBuildBlock, {999, kStanding, 999}, 1000000, 0, noWorld, noSetup,
         "You cannot build a BuildingBlock here because you are too close to the spot where players spawn after "
         "creating their character or dieing.  Please find another place to build a BuildingBlock."},
        {"a defender cube needs 3000", kBuildKestro, {2999, kStanding, -2999}, 1000000, 0, noWorld, noSetup,
         "You cannot build an KestroCube here because you are too close to the spot where players spawn after "
         "creating their character or dieing.  Please find another place to build an KestroCube."},
        {"a pad sharing a face", kBuildBlock, kFarOut, 1000000, 0,
         [](Game&, testsupport::WorldBuilder& b) { b.Pad({5100, 50, 5000}, {100, 100, 100}); }, noSetup,
         "You cannot build a BuildingBlock here because something is in the way.\n\nPlease move to another place "
         "and try again."},
        {"a palace cube in the way of a stone block", kBuildStone, kFarOut, 1000000, 0,
         [](Game&, testsupport::WorldBuilder& b) { b.Place(kType_PalaceCube, {5200, 300, 5000}, {200, 200, 200}); },
         noSetup, "You cannot build here because something is in the way.\n\nMove to another spot and try again.", 9},
        {"a chasing cube in the way of a defender cube", kBuildKestro, kFarOut, 1000000, 0,
         [](Game&, testsupport::WorldBuilder& b) { b.Place(kType_GrumboldCube, {5000, 280, 5000}, {40, 40, 40}); },
         noSetup,
         "You cannot build an KestroCube here because something is in the way.  Please move to another place and "
         "try again."},
        {"a defender cube in the way of an IRS cube", kBuildIRS, kFarOut, 1000000, 0,
         [](Game&, testsupport::WorldBuilder& b) {
             b.Place(kType_KestroCube, {4700, 151.01f, 4700}, {300, 300, 300});
         },
         noSetup, "You cannot build an IRSCube here because something is in the way.  Move to another spot and try again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game;  // each case in a world of its own
        testsupport::WorldBuilder build(game);
        RecordingInformer informer;
        game.SetClientInformer(&informer);
        c.world(game, build);
        auto* p = build.Place<Server_Player>(kType_Player, c.at, {16, 16, 16}, [&](Server_Entity* e) {
            auto* q = static_cast<Server_Player*>(e);
            q->m_bOnline = q->m_bOnFloor = 1;
            q->m_iPocketCoins = c.coins;
            q->m_iPropertyValue = c.property;
            q->m_buildRetries.buildingBlock = q->m_buildRetries.kestro = q->m_buildRetries.irs = 3;
            q->m_buildRetries.stoneBlock = q->m_buildRetries.flatStoneBlock = 3;
            c.setup(*q);
        });
        const uint32_t entities = game.Group(kGroup_All).Count();
        c.build(game, p);

        EXPECT_EQ(p->m_strTimedText, c.text);
        EXPECT_EQ(p->m_fMessageTimer, 0.25f);
        EXPECT_EQ(p->m_iPocketCoins, c.coins);
        EXPECT_EQ(p->m_iPropertyValue, c.property);
        EXPECT_EQ(p->m_vPosition, c.at);
        EXPECT_EQ(game.Group(kGroup_All).Count(), entities);
        EXPECT_EQ(informer.Calls().back().subject, p);
        // An answer, unlike a silent refusal, ends the series.
        EXPECT_EQ(p->m_buildRetries.buildingBlock + p->m_buildRetries.kestro + p->m_buildRetries.irs +
                      p->m_buildRetries.stoneBlock + p->m_buildRetries.flatStoneBlock,
                  c.retriesLeft);
    }
}

TEST_F(BuildingTest, OneCoordinateFarEnoughIsEnoughAndJustBelowTheSkyLimitBuilds) {
    Server_Player* west = Builder({999, kStanding, 5000}, 1000000);
    m_game.Tick_Player_BuildBlock(west);
    EXPECT_EQ(BuiltBy(west).size(), 1u);

    Server_Player* high = Builder({-9000, 6999.99f, 9000}, 1000000, [](Server_Player& q) {
        q.m_bOnFloor = 0;
        q.SetOnGround(true);
    });
    m_game.Tick_Player_BuildStoneBlock(high, 300, 300, 300, 5000, false);
    EXPECT_EQ(BuiltBy(high).size(), 1u);
}

// Players, roaming cubes and fire blocks never stand in the way.
TEST_F(BuildingTest, MoversInsideTheBoxDoNotBlock) {
    Builder({5000, 60, 5000}, 0);
    m_build.Place(kType_LumabelCube, {5000, 50, 5010}, {40, 40, 40});
    m_build.Place(kType_SerafindeCube, {4990, 50, 5000}, {40, 40, 40});
    m_build.Place(kType_FireBlock, {5000, 40, 4990}, {10, 10, 10});
    Server_Player* p = Builder(kFarOut, 1000000);
    m_game.Tick_Player_BuildBlock(p);
    EXPECT_EQ(BuiltBy(p).size(), 1u);
}

// ---- silent refusals and the window step

TEST_F(BuildingTest, SilentRefusalsOnlyHoldMovementAndKeepTheSeries) {
    struct Case {
        const char* name;
        BuildCall build;
        std::function<void(Server_Player&)> setup;
    };
    const Case cases[] = {
        {"action cooldown", kBuildBlock, [](Server_Player& p) { p.m_sActionCooldown = 1; }},
        {"in the air", kBuildKestro, [](Server_Player& p) { p.m_bOnFloor = 0; }},
        {"modal text, BuildingBlock by key", kBuildBlock, [](Server_Player& p) { p.m_bModalTextShowing = 1; }},
        {"modal text, defender cube by key", kBuildKestro, [](Server_Player& p) { p.m_bModalTextShowing = 1; }},
        {"modal text, first IRS attempt", kBuildIRS, [](Server_Player& p) { p.m_bModalTextShowing = 1; }},
        {"modal text, stone block even when bought", kBuildStone,
         [](Server_Player& p) {
             p.m_bModalTextShowing = 1;
             p.m_bBuildingBlockFromWindow = p.m_bKestroFromWindow = p.m_bIRSAttemptStarted = 1;
         }},
    };
    float x = -20000.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        x += 4000.0f;
        Server_Player* p = Builder({x, kStanding, 5000}, 1000000, [&](Server_Player& q) {
            q.m_buildRetries.buildingBlock = q.m_buildRetries.kestro = q.m_buildRetries.irs = 4;
            q.m_buildRetries.stoneBlock = 4;
            q.m_strTimedText = "before";
            c.setup(q);
        });
        m_informer.Clear();
        c.build(m_game, p);
        EXPECT_EQ(p->m_ucMovementHold, 3);
        EXPECT_EQ(p->m_strTimedText, "before");
        EXPECT_EQ(p->m_iPocketCoins, 1000000);
        EXPECT_TRUE(BuiltBy(p).empty());
        EXPECT_EQ(p->m_buildRetries.buildingBlock + p->m_buildRetries.kestro + p->m_buildRetries.irs +
                      p->m_buildRetries.stoneBlock,
                  16);
    }
}

TEST_F(BuildingTest, MovementHoldSaturatesInsteadOfWrapping) {
    Server_Player* p = Builder(kFarOut, 0, [](Server_Player& q) {
        q.m_ucMovementHold = 254;
        q.m_sActionCooldown = 5;
    });
    m_game.Tick_Player_BuildBlock(p);
    EXPECT_EQ(p->m_ucMovementHold, 255);
    m_game.Tick_Player_BuildPalace(p);
    EXPECT_EQ(p->m_ucMovementHold, 255);
}

// Bought in the special menu while a text shows, the block is built; the IRS cube's first attempt
// marks the series so that its retries pass the text too.
TEST_F(BuildingTest, PurchasesFromTheMenuPassAShowingText) {
    Server_Player* p = Builder(kFarOut, 1000000, [](Server_Player& q) {
        q.m_bModalTextShowing = 1;
        q.m_bBuildingBlockFromWindow = 1;
    });
    m_game.Tick_Player_BuildBlock(p);
    EXPECT_EQ(BuiltBy(p).size(), 1u);
    EXPECT_FALSE(p->m_bBuildingBlockFromWindow);
    EXPECT_FALSE(p->m_bModalTextShowing) << "the builder closes the text";

    Server_Player* irs = Builder({-5000, kStanding, 5000}, 1000000, [](Server_Player& q) { q.m_bOnFloor = 0; });
    m_game.Tick_Player_BuildIRS(irs);  // silent: in the air
    EXPECT_FALSE(irs->m_bIRSAttemptStarted);
    irs->m_bOnFloor = 1;
    irs->m_bBuildingAllowed = 1;
    irs->m_iPocketCoins = 0;
    m_game.Tick_Player_BuildIRS(irs);  // too poor, after the mark is set
    EXPECT_TRUE(irs->m_bIRSAttemptStarted);
    irs->m_bModalTextShowing = 1;
    irs->m_iPocketCoins = 1000000;
    m_game.Tick_Player_BuildIRS(irs);
    EXPECT_EQ(BuiltBy(irs).size(), 1u);
}

// A waiting window (a goal pad's, say) closes before the gates, and its warp moves the builder
// out of the start area, where the block is then built.
TEST_F(BuildingTest, AWaitingWindowClosesAndWarpsBeforeTheGates) {
    Server_Player* p = Builder({10, kStanding, 10}, 1000000, [](Server_Player& q) {
        q.m_bWaitingForEnter = q.m_bModalTextShowing = q.m_bKestroFromWindow = 1;
        q.m_vWarpTarget = {8000, kStanding, -8000};
    });
    m_game.Tick_Player_BuildKestro(p);
    const std::vector<Server_Entity*> built = BuiltBy(p);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0]->m_vPosition, (ZUMVector{8000, kStanding + 143, -8000}));
    EXPECT_FALSE(p->m_bWaitingForEnter);
    EXPECT_EQ(p->m_ucMovementHold, 10) << "ENTER's hold replaces the builder's";
}

// Stone blocks have no success text; they only hide a refusal that is still showing.
TEST_F(BuildingTest, AStoneBlockHidesAnEarlierRefusalAndClearsBothStoneSeries) {
    Server_Player* p = Builder(kFarOut, 1000000, [](Server_Player& q) {
        q.ShowTimedText("You cannot build here because something is in the way.", 0.25f);
        q.m_buildRetries.stoneBlock = q.m_buildRetries.flatStoneBlock = 2;
    });
    m_game.Tick_Player_BuildStoneBlock(p, 300, 30, 300, 5000, true);
    EXPECT_EQ(p->m_fMessageTimer, 0.0f);
    EXPECT_EQ(p->m_buildRetries.stoneBlock, 0);
    EXPECT_EQ(p->m_buildRetries.flatStoneBlock, 0);

    Server_Player* q = Builder({-5000, kStanding, 5000}, 1000000, [](Server_Player& r) { r.ShowTimedText("Hello", 0.5f); });
    m_game.Tick_Player_BuildStoneBlock(q, 300, 300, 300, 5000, false);
    EXPECT_EQ(q->m_fMessageTimer, 0.5f);
    EXPECT_EQ(q->m_strTimedText, "Hello");
}

// ---- the palace

TEST_F(BuildingTest, APalaceIs921CubesAroundTheBuilder) {
    Server_Player* p = Builder({40000, kStanding, 40000}, 31000000, [](Server_Player& q) { q.m_strName = "Queen"; });
    m_informer.Clear();
    m_game.Tick_Player_BuildPalace(p);

    const ZUMFastArray_Entity& cubes = m_game.Group(kGroup_PalaceCubes);
    ASSERT_EQ(cubes.Count(), 921u);
    EXPECT_EQ(p->m_uiPalaceCount, 921u);
    EXPECT_EQ(p->m_iPocketCoins, 1000000);
    EXPECT_EQ(p->m_vPosition.y, 3008.0f);
    EXPECT_EQ(p->m_strTimedText, "You have successfully built your Palace!  Have fun!");
    EXPECT_EQ(p->m_fMessageTimer, 0.25f);

    uint32_t byTexture[65] = {};
    uint32_t doorway = 0;
    for (uint32_t i = 0; i < cubes.Count(); ++i) {
        const auto* c = cubes.EntityAs<Server_PalaceCube>(i);
        ASSERT_LE(c->m_usTexture, 64);
        ++byTexture[c->m_usTexture];
        EXPECT_EQ(c->m_pCreator, p);
        EXPECT_EQ(*c->GetLabel(), "Queen");
        EXPECT_EQ(c->m_uiHitPoints, 1000000u);
        EXPECT_EQ(c->GetDrawMode(), 1);
        EXPECT_EQ(m_informer.CountUpdated(c), 1u);
        if (c->m_usTexture == 64) continue;
        EXPECT_EQ(c->m_vSize, (ZUMVector{600, 600, 600}));
        // The doorway (x 39400..40600 at the south wall) is open at 900 and 1500.
        if (c->m_vPosition.x >= 39400 && c->m_vPosition.x < 40600 && c->m_vPosition.z < 37000)
            doorway += c->m_vPosition.y == 900 || c->m_vPosition.y == 1500;
    }
    EXPECT_EQ(byTexture[60], 100u);  // floor
    EXPECT_EQ(byTexture[61], 100u);  // roof
    EXPECT_EQ(byTexture[62], 224u + 224u + 140u + 56u + 56u + 16u);
    EXPECT_EQ(byTexture[63], 4u);    // door sill
    EXPECT_EQ(byTexture[64], 1u);    // the bouncy pad
    EXPECT_EQ(doorway, 0u);

    // Table order: the first cube is the floor's corner, the last the bouncy pad.
    EXPECT_EQ(cubes.EntityAs<Server_Entity>(0)->m_vPosition, (ZUMVector{37000, 300, 37000}));
    const auto* pad = cubes.EntityAs<Server_Entity>(920);
    EXPECT_EQ(pad->m_vPosition, (ZUMVector{39700, 5, 35200}));
    EXPECT_EQ(pad->m_vSize, (ZUMVector{1200, 10, 1200}));
    EXPECT_EQ(pad->GetEEA(kEEA_BouncyAmount), 150u);

    ASSERT_FALSE(m_informer.Calls().empty());
    const RecordingInformer::Call& chat = m_informer.Calls().back();
    EXPECT_EQ(chat.kind, RecordingInformer::Kind::ChatToAll);
    EXPECT_EQ(chat.sender, "Info");
    EXPECT_EQ(chat.text, "Queen has created a Palace!");
    m_game.ProcessUpdatesAndRemoves();
    EXPECT_TRUE(testsupport::WorldInvariantsHold(m_game));

    // Destroyed cubes do not lower the count: a second palace is refused.
    p->m_iPocketCoins = 40000000;
    p->m_vPosition = {-40000, kStanding, 40000};
    m_game.Tick_Player_BuildPalace(p);
    EXPECT_EQ(p->m_strTimedText, "CANNOT BUILD PALACE: You already have a Palace.");
}

// Whole-number corners: each row starts at t(px + from), so a builder at a fraction of a unit
// still gets 921 cubes, at whole coordinates.
TEST_F(BuildingTest, APalaceAtAFractionalSpotUsesTruncatedCoordinates) {
    Server_Player* p = Builder({-40000.5f, kStanding, 45000.75f}, 30000000);
    m_game.Tick_Player_BuildPalace(p);
    const ZUMFastArray_Entity& cubes = m_game.Group(kGroup_PalaceCubes);
    ASSERT_EQ(cubes.Count(), 921u);
    EXPECT_EQ(p->m_iPocketCoins, 0);
    EXPECT_EQ(cubes.EntityAs<Server_Entity>(0)->m_vPosition, (ZUMVector{-43000, 300, 42000}));
    EXPECT_EQ(cubes.EntityAs<Server_Entity>(920)->m_vPosition, (ZUMVector{-40300, 5, 40200}));
}

TEST_F(BuildingTest, PalaceRefusalsInTheirOrder) {
    struct Case {
        const char* name;
        ZUMVector at;
        int64_t coins;
        uint32_t palaceCount;
        bool obstacle;  // a pad 4900 east of the builder, inside the test box
        std::string text;
    };
    const Case cases[] = {
        {"29,999,999 coins", {40000, 8, 40000}, 29999999, 0, false,
         "CANNOT BUILD PALACE: You need 30,000,000 coins to build a Palace."},
        {"a palace already", {40000, 500, 40000}, 30000000, 1, false, "CANNOT BUILD PALACE: You already have a Palace."},
        {"above the lowest ground", {40000, 16.5f, 40000}, 30000000, 0, false,
         "CANNOT BUILD PALACE: You need to be on the LOWEST ground in order to build a Palace."},
        {"within 30 kilounits", {29999, 8, -29999}, 30000000, 0, false,
         "CANNOT BUILD PALACE: You are less than 30 kilounits away from the start point.  Move farther out and then "
         "try to build the Palace again."},
        {"beyond 80 kilounits", {40000, 8, 80001}, 30000000, 0, false,
         "CANNOT BUILD PALACE: You are more than 80 kilounits away from the start point.  Move such that your first "
         "and third location numbers are less than 80 and more than -80, and then try to build the Palace again."},
        {"something in the way", {40000, 16, 40000}, 30000000, 0, true,
         "CANNOT BUILD PALACE: There is an object getting in the way of Palace construction.  Move to a place where "
         "there are no nearby objects and then try to build the Palace again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game;
        testsupport::WorldBuilder build(game);
        RecordingInformer informer;
        game.SetClientInformer(&informer);
        if (c.obstacle) build.Pad({c.at.x + 4900, 100, c.at.z}, {100, 100, 100});
        // Players and roaming cubes inside the box never matter.
        build.Place(kType_LumabelCube, {c.at.x + 1000, 100, c.at.z}, {40, 40, 40});
        auto* other = build.Place<Server_Player>(kType_Player, {c.at.x - 1000, kStanding, c.at.z}, {16, 16, 16});
        auto* p = build.Place<Server_Player>(kType_Player, c.at, {16, 16, 16}, [&](Server_Entity* e) {
            auto* q = static_cast<Server_Player*>(e);
            q->m_iPocketCoins = c.coins;
            q->m_uiPalaceCount = c.palaceCount;
        });
        game.Tick_Player_BuildPalace(p);
        EXPECT_EQ(p->m_strTimedText, c.text);
        EXPECT_EQ(p->m_fMessageTimer, 0.25f);
        EXPECT_EQ(p->m_iPocketCoins, c.coins);
        EXPECT_EQ(game.Group(kGroup_PalaceCubes).Count(), 0u);
        EXPECT_EQ(informer.Calls().back().subject, p);
        // Only the in-the-way refusal comes after the builder is put on the ground.
        EXPECT_EQ(p->m_vPosition.y, c.obstacle ? 8.0f : c.at.y);
        (void)other;
    }
}

TEST_F(BuildingTest, APalaceIsBuiltWithPlayersAndRoamingCubesInsideItsBox) {
    m_build.Place(kType_LumabelCube, {41000, 100, 40000}, {40, 40, 40});
    Builder({39000, kStanding, 40000}, 0);
    Server_Player* p = Builder({40000, kStanding, 40000}, 30000000);
    m_game.Tick_Player_BuildPalace(p);
    EXPECT_EQ(m_game.Group(kGroup_PalaceCubes).Count(), 921u);
}

}  // namespace
