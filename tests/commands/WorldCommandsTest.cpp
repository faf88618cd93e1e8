/*
 * Types world-building commands as an admin and checks both the reply and the effect on the
 * selected entity, the entity groups and the powerup table. A test usually puts a new pad in
 * Alice's editor selection, moves Alice where her position serves as input, and then passes lines
 * to Say. An empty Lines means that the command said nothing, which happens on quiet success as
 * well as on quiet refusal, so the state checks beside it tell the two apart. Some tests go on to
 * run editor or game ticks, to show that the commands, the editor and the server's lists agree.
 */
#include <gtest/gtest.h>

#include <string>

#include "commands/CommandFixture.h"
#include "commands/WorldCommands.h"
#include "server/Server.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

using commandtest::CommandFixture;
using commandtest::Lines;

class WorldCommandsTest : public CommandFixture {
protected:
    // Level 5 with coin changing rights is the starting point; tests of refusals call
    // MakeAliceAdmin again to lower the level or take the rights away.
    WorldCommandsTest() { MakeAliceAdmin(5, true); }

    // The returned pad is also the one the next command works on, until the selection is changed.
    Server_Entity* SelectNewPad(ZUMVector position = {100, 100, 100}, ZUMVector size = {100, 100, 100}) {
        Server_Entity* pad = AddPad(position, size);
        m_alice->m_pEditorSelection = pad;
        return pad;
    }
    uint32_t Count(WorldGroupId id) const { return m_server->Group(id).Count(); }
};

TEST_F(WorldCommandsTest, SizeAndPositionCommandsRefuseWhatNoBoxMayBe) {
    EXPECT_EQ(Say("/ss 100 100 0"), Lines{"ZuM Server: Sorry, negative or zero sizes aren't allowed."});  // before the selection
    Server_Entity* pad = SelectNewPad();
    // A word that is no number gets the same refusal as a zero, and the pad keeps its size.
    EXPECT_EQ(Say("/ss 10 abc 5"), Lines{"ZuM Server: Sorry, negative or zero sizes aren't allowed."});
    EXPECT_EQ(Say("/setsize 300 20 40"), Lines{});
    EXPECT_EQ(pad->m_vSize, (ZUMVector{300, 20, 40}));
    // Sizes that are too large are cut to the limit rather than refused, each axis by itself: x
    // and y drop to the largest size while z stays 40.
    EXPECT_EQ(Say("/ss 2000000000 2000000000 40"), Lines{});
    EXPECT_EQ(pad->m_vSize, (ZUMVector{kLargestEntitySize.x, kLargestEntitySize.y, 40}))
        << "no larger than a saved world loads back";

    // A bare lift record is enough to make the pad count as moving, which brings in a stricter
    // size limit. It is deleted by hand and the pointer cleared, so that the rest of the test
    // deals with a still pad and no dangling pointer.
    pad->m_pLift = new LiftStuff();
    EXPECT_EQ(Say("/ss 6000 10 10"), Lines{"ZuM Server: Sorry, you cannot make a moving object this big."});
    delete pad->m_pLift;
    pad->m_pLift = nullptr;

    // The pad's bottom is at 100 - 100 / 2 = 50 and stays there while the top moves. A top of 500
    // gives a height of 500 - 50 = 450 and a centre of 50 + 450 / 2 = 275.
    pad->m_vPosition = {0, 100, 0};
    pad->m_vSize = {100, 100, 100};
    EXPECT_EQ(Say("/spt 500"), Lines{});
    EXPECT_EQ(pad->m_vSize.y, 450.0f);
    EXPECT_EQ(pad->m_vPosition.y, 275.0f);
    EXPECT_EQ(Say("/spt 50"), Lines{"ZuM Server: Sorry, negative or zero sizes aren't allowed."});  // the bottom itself
    EXPECT_EQ(pad->m_vSize.y, 450.0f);

    EXPECT_EQ(Say("/sp 5 6 -7"), Lines{});
    EXPECT_EQ(pad->m_vPosition, (ZUMVector{5, 6, -7}));
    // Positions are cut to the world's limits too, and the vertical limit is tighter: 10000
    // against 100000 sideways.
    Say("/sp 500000 20000 -500000");
    EXPECT_EQ(pad->m_vPosition, (ZUMVector{100000, 10000, -100000}));
}

TEST_F(WorldCommandsTest, AnglesAreSetInUnitsOfAFullTurnOver256) {
    Server_Entity* pad = SelectNewPad();
    // A full turn is 256 units, so 64 is a quarter turn: 64 * 0.024543693 is about 1.5708 radians.
    // The comparison is exact, so the product must be formed in float as it is here.
    Say("/s_yaw 64");
    ASSERT_NE(pad->m_pRotation, nullptr);
    EXPECT_EQ(pad->GetYaw(), 64.0f * 0.024543693f);
    Say("/s_pitch -3");
    EXPECT_EQ(pad->GetPitch(), -3.0f * 0.024543693f);
    Say("/set_pitch 0");
    Say("/set_yaw 0");
    EXPECT_EQ(pad->m_pRotation, nullptr);  // every angle 0 again: the record goes
    Say("/s_roll 128");
    EXPECT_TRUE(pad->IsRotated());
}

TEST_F(WorldCommandsTest, LookAndSurfaceCommands) {
    struct Row {
        std::string line;
        Lines heard;
    };
    Server_Entity* pad = SelectNewPad();
    // The rows run in order on the same pad, and later ones build on earlier ones: /gt reads back
    // the 7 set two rows above the /ba line, and /fde and /jre each follow their opposite. The
    // checks after the loop see only the final state.
    const Row rows[] = {
        {"/alpha 256", {"ZuM Server: Alpha Blend Factor must be between 0-255"}},
        {"/alpha -1", {"ZuM Server: Alpha Blend Factor must be between 0-255"}},
        {"/alpha 55", {"ZuM Server: Alpha blend factor is now set."}},
        {"/st 70000", {}},
        {"/st 7", {}},
        {"/gt", {"ZuM Server: 7"}},
        {"/ba 40", {}},
        {"/dkh", {"ZuM Server: Kestro building DISALLOWED on selected entity."}},
        {"/fre", {"ZuM Server: Those who land on this entity will be allowed to fly again."}},
        {"/fde", {"ZuM Server: Those who land on this entity will get NO FLYING ALLOWED."}},
        {"/je", {"ZuM Server: Those who land on this entity will get JAILED."}},
        {"/jre", {"ZuM Server: Those who land on this entity will be released."}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(Say(r.line), r.heard);
    }
    // Alpha is stored inverted: 55 is kept as 255 - 55 = 200.
    EXPECT_EQ(pad->GetEEA(kEEA_InverseAlpha), 200u);
    EXPECT_EQ(pad->m_usTexture, 7);
    EXPECT_EQ(pad->GetEEA(kEEA_BouncyAmount), 40u);
    EXPECT_FALSE(pad->IsDefenderBuildingAllowed());
    EXPECT_TRUE(pad->IsNoFlyingSurface());
    EXPECT_FALSE(pad->IsFlyingSurface());  // turning one on turned its opposite off
    EXPECT_TRUE(pad->IsReleaseSurface());
    EXPECT_FALSE(pad->IsJailSurface());
    // Fully opaque is stored as 0, the same as having no value at all. The attribute record may
    // therefore be gone, and the check accepts either a null record or a zero.
    Say("/alpha 255");
    EXPECT_EQ(pad->m_pAttributes == nullptr ? 0u : pad->GetEEA(kEEA_InverseAlpha), 0u);
    Say("/fdd");
    Say("/jrd");
    EXPECT_FALSE(pad->IsNoFlyingSurface());
    EXPECT_FALSE(pad->IsReleaseSurface());

    // With nothing selected these commands must stay silent, even those that otherwise always
    // answer.
    m_alice->m_pEditorSelection = nullptr;
    for (const char* line : {"/gt", "/je", "/alpha 4", "/cap", "/ctr"}) EXPECT_EQ(Say(line), Lines{}) << line;
}

TEST_F(WorldCommandsTest, CopiesAndRoomsAreNewPadsInsideTheBlock) {
    Server_Entity* block = SelectNewPad({0, 250, 0}, {1000, 500, 800});
    block->m_usTexture = 9;
    block->SetLabel("kept");
    // The block itself is part of this count. The copy makes it one more, and the six pads of the
    // room bring it to seven more.
    const uint32_t before = Count(kGroup_NormalPads);
    EXPECT_EQ(Say("/cap"), Lines{"ZuM Server: OK"});
    ASSERT_EQ(Count(kGroup_NormalPads), before + 1);
    EXPECT_EQ(Say("/ctr"), Lines{"ZuM Server: OK"});
    ASSERT_EQ(Count(kGroup_NormalPads), before + 7);

    int walls = 0;
    const ZUMFastArray_Entity& pads = m_server->Group(kGroup_NormalPads);
    for (uint32_t i = 0; i < pads.Count(); ++i) {
        const Server_Entity* pad = pads.EntityAs<Server_Entity>(i);
        if (pad == block) continue;
        EXPECT_EQ(pad->m_usTexture, 9);
        EXPECT_FALSE(pad->HasLabel());
        EXPECT_EQ(pad->m_vTextureSize, (ZUMVector{128, 128, 128}));
        // Walls are told from the other two room pads by their height: 500 - 130 = 370, centred at
        // 195, so they reach from 10 to 380 inside a block that spans 0 to 500. The pair that is
        // 120 thick in z is 1000 - 2 * 120 = 760 long, which leaves space for the other pair at
        // its ends.
        if (pad->m_vSize.y == 370.0f) {
            ++walls;
            EXPECT_EQ(pad->m_vPosition.y, 195.0f);
            if (pad->m_vSize.z == 120.0f) {
                EXPECT_EQ(pad->m_vSize.x, 760.0f);
            }
        }
    }
    EXPECT_EQ(walls, 4);

    // The walls lose 130 of the block's height, so a block of 130 would leave them with none. The
    // refusal must come before the first pad is added, which the unchanged count shows.
    block->m_vSize = {1000, 130, 800};
    EXPECT_EQ(Say("/ctr"), Lines{"ZuM Server: Sorry, negative or zero sizes aren't allowed."});
    EXPECT_EQ(Count(kGroup_NormalPads), before + 7);
}

TEST_F(WorldCommandsTest, TagPadsNeedCoinRightsAWorldNormalPadAndJoinTheTagPadGroup) {
    // The pad selected here is a valid one, so the missing coin rights are the only ground for
    // refusal.
    MakeAliceAdmin(5, false);
    SelectNewPad();
    EXPECT_EQ(Say("/et"), Lines{"ZuM Server: You can't use this command because you don't have coin changing permissions."});
    MakeAliceAdmin(5, true);
    // Bob is a player, so he serves as a selected entity that isn't a normal pad.
    m_alice->m_pEditorSelection = m_bob;
    EXPECT_EQ(Say("/et"), Lines{"ZuM Server: Selected entity is NOT a NormalPad."});
    Server_Entity* pad = SelectNewPad();
    EXPECT_EQ(Say("/enable_tagpad"), Lines{"ZuM Server: NormalPad is now a TAGPAD (No Kestro building allowed on it."});
    EXPECT_TRUE(pad->IsTagPad());
    EXPECT_EQ(*pad->GetLabel(), "T: Free");
    EXPECT_EQ(pad->GetEEA(kEEA_TagPadCoinsPerSecond), 10u);
    EXPECT_EQ(Count(kGroup_WorldTagPads), 1u);

    EXPECT_EQ(Say("/ta -1"), Lines{"ZuM Server: Can't set TagPads to negative amounts."});
    EXPECT_EQ(Say("/ta 25"), Lines{"ZuM Server: TagPad now gives 25 coins per second."});
    EXPECT_EQ(Say("/tlt 3"), Lines{"ZuM Server: TagPad Starting Lock Time set to 3 minutes."});
    // The time is typed in minutes and stored in seconds: 3 * 60 = 180.
    EXPECT_EQ(pad->GetEEA(kEEA_TagPadStartingLockTime), 180u);
    EXPECT_EQ(Say("/tlt -4"), Lines{"ZuM Server: TagPad Starting Lock Time set to 0 minutes."});
    Say("/tlt 2000000000");  // minutes past what the attribute holds in seconds
    // 2000000000 minutes would be 120000000000 seconds, more than 32 bits can hold, so the value
    // stops at the largest signed one instead of wrapping.
    EXPECT_EQ(pad->GetEEA(kEEA_TagPadStartingLockTime), static_cast<uint32_t>(INT32_MAX));

    // The list goes to the client's scroller and not to the answer lines, so Say hears nothing. It
    // holds one heading and then a line for the single tag pad, numbered from 0.
    EXPECT_EQ(Say("/itp"), Lines{});
    ASSERT_EQ(m_aliceClient->m_scrollerLines.Count(), 2u);
    EXPECT_EQ(*m_aliceClient->m_scrollerLines[0], "1 Tagpads found");
    EXPECT_EQ(*m_aliceClient->m_scrollerLines[1], "0. Tagpad at 100 100 100");

    EXPECT_EQ(Say("/dt"), Lines{"ZuM Server: NormalPad is NO LONGER a tagpad (but Kestro building still disallowed on it."});
    EXPECT_FALSE(pad->IsTagPad());
    EXPECT_FALSE(pad->HasLabel());
    EXPECT_EQ(Count(kGroup_WorldTagPads), 0u);
}

TEST_F(WorldCommandsTest, GoalPadCommandsHonourLevelThreeAndCoinRights) {
    Server_Entity* pad = SelectNewPad();
    m_alice->m_vPosition = {1, 2, 3};
    // Coin rights don't make up for a level below 3: the command is ignored without a word and no
    // goal pad appears.
    MakeAliceAdmin(2, true);
    EXPECT_EQ(Say("/ga 5"), Lines{});
    EXPECT_EQ(pad->m_pGoalPad, nullptr);

    // At level 3 the lack of coin rights doesn't stop the goal pad from being made; it only forces
    // the coins to 0 in place of the 5 asked for. /gps, by contrast, does nothing it tells Alice
    // about.
    MakeAliceAdmin(3, false);
    EXPECT_EQ(Say("/ga 5"), Lines{"ZuM Server: GoalPad activated.  Due to your lack of coin changing permissions, the "
                                  "coins in the GoalPad have been set to 0."});
    ASSERT_NE(pad->m_pGoalPad, nullptr);
    EXPECT_EQ(pad->m_pGoalPad->m_iCoins, 0);
    EXPECT_EQ(Say("/gps 10"), Lines{});

    MakeAliceAdmin(3, true);
    // The number ends at the first space and everything after it is the message, with its own
    // spaces and comma. The warp point is taken from where Alice stands at that moment.
    EXPECT_EQ(Say("/gp 500 Well done, you!"), Lines{"ZuM Server: GoalPad activated with 500 coins."});
    EXPECT_EQ(pad->m_pGoalPad->m_iCoins, 500);
    EXPECT_EQ(pad->m_pGoalPad->m_strMessage, "Well done, you!");
    EXPECT_EQ(pad->m_pGoalPad->m_vWarpPoint, (ZUMVector{1, 2, 3}));
    // Given no text, the command clears the message.
    EXPECT_EQ(Say("/gms"), Lines{});
    EXPECT_EQ(pad->m_pGoalPad->m_strMessage, "");
    // The sign picks the wording: a negative amount is announced as a cost, a positive one as a
    // reward.
    EXPECT_EQ(Say("/gps -20"), Lines{"ZuM Server: Rovuzad cost set to -20"});
    EXPECT_EQ(Say("/gps 20"), Lines{"ZuM Server: Rovuzad reward set to 20"});
    Say("/lla 77");
    EXPECT_TRUE(pad->IsRoamingCubeGoal());
    EXPECT_EQ(pad->GetEEA(kEEA_RoamingCubeGoalReward), 77u);
    // A reward of 0 also takes away the pad's role as a goal, so no separate command is needed to
    // switch it off.
    Say("/lla 0");
    EXPECT_FALSE(pad->IsRoamingCubeGoal());
}

TEST_F(WorldCommandsTest, LiftsAndSplineLifts) {
    Server_Entity* pad = SelectNewPad({10, 20, 30});
    // Alice stands away from the pad, so an end point taken from her can't be mistaken for one
    // taken from the pad.
    m_alice->m_vPosition = {7, 8, 9};
    EXPECT_EQ(Say("/asp"), Lines{"ZuM Server: This entity is not a lift."});
    EXPECT_EQ(Say("/el"), Lines{"ZuM Server: Selected entity is a lift (speed and end point reset)."});
    ASSERT_NE(pad->m_pLift, nullptr);
    // The new lift's end point is 20 above the pad, so its two ends differ from the start.
    EXPECT_EQ(pad->m_pLift->m_vPointB, (ZUMVector{10, 40, 30}));
    EXPECT_EQ(Say("/asp"), Lines{"ZuM Server: This entity is not a spline lift."});
    // A speed of 0 is accepted but raised to 1, so the lift can't be left standing still by this
    // command.
    EXPECT_EQ(Say("/sls 0"), Lines{"ZuM Server: Lift speed of selected entity changed."});
    EXPECT_EQ(pad->m_pLift->m_fSpeed, 1.0f);
    // The limit itself is allowed: 2501 is refused with two lines and 2500 goes through.
    EXPECT_EQ(Say("/sls 2501"), (Lines{"ZuM Server: Sorry, this speed is too fast.",
                                       "ZuM Server: Maximum speed on this server is 2500."}));
    EXPECT_EQ(Say("/sls 2500"), Lines{"ZuM Server: Lift speed of selected entity changed."});
    EXPECT_EQ(pad->m_pLift->m_fSpeed, 2500.0f);
    EXPECT_EQ(Say("/sleh"), Lines{"ZuM Server: End lift point of selected entity changed."});
    EXPECT_EQ(pad->m_pLift->m_vPointB, (ZUMVector{7, 8, 9}));

    EXPECT_EQ(Say("/msl"), Lines{"ZuM Server: The selected entity is now a spline lift. Next, please add three or more "
                                 "control points using the /asp command."});
    // A finished spline needs 3n + 1 points, which means 4, 7, 10 and so on. The longer reply
    // appears just when the count has reached such a number.
    const std::string hint = "ZuM Server: Control point added. Type /fsl to finalize the lift, or add three more points with /asp.";
    const std::string plain = "ZuM Server: Control point added.";
    EXPECT_EQ(Say("/fsl"), Lines{"ZuM Server: This lift has only 0 control points. The number of control points must be "
                                 "one more than a multiple of three."});
    EXPECT_EQ(Say("/asp"), Lines{plain});
    EXPECT_EQ(Say("/fsl"), Lines{"ZuM Server: This lift has only 1 control point. The number of control points must be "
                                 "one more than a multiple of three."});
    EXPECT_EQ(Say("/asp"), Lines{plain});
    EXPECT_EQ(Say("/asp"), Lines{plain});
    EXPECT_EQ(Say("/fsl"), Lines{"ZuM Server: This lift has only 3 control points. The number of control points must be "
                                 "one more than a multiple of three."});
    EXPECT_EQ(Say("/asp"), Lines{hint});
    // Points 5 and 6 get the plain reply; the seventh completes the next group of three and gets
    // the hint again.
    for (int i = 5; i <= 7; ++i) EXPECT_EQ(Say("/asp"), Lines{i == 7 ? hint : plain});
    EXPECT_EQ(Say("/fsl"), Lines{"ZuM Server: Lift finalized."});
    EXPECT_EQ(Say("/asp"), Lines{"ZuM Server: This spline lift has already been finalized. Type /dl first to delete its "
                                 "lift information."});

    m_alice->m_vPosition = {0, 0, 0};
    // Lifts are picked by an index from 0. This world has one lift, so 0 takes Alice to it and 1
    // is not found.
    EXPECT_EQ(Say("/wtl 0"), Lines{});
    EXPECT_EQ(m_alice->m_vPosition, pad->m_vPosition);
    EXPECT_EQ(Say("/wtl 1"), Lines{"ZuM Server: LIFT NOT FOUND"});
    EXPECT_EQ(Say("/dl"), Lines{"ZuM Server: Selected entity is no longer a lift."});
    EXPECT_EQ(pad->m_pLift, nullptr);

    // Once /dl has removed the lift record the pad may be given a size that no moving object may
    // have. Both commands then refuse it; their messages differ only in the spaces between the
    // sentences, and the strings are compared exactly.
    pad->m_vSize = {6000, 10, 10};
    EXPECT_EQ(Say("/el"), Lines{"ZuM Server: You cannot make this a lift because it is too big.  Making this a lift would "
                                "slow down the server."});
    EXPECT_EQ(Say("/msl"), Lines{"ZuM Server: You cannot make this a lift because it is too big. Making this a lift would "
                                 "slow down the server."});
}

TEST_F(WorldCommandsTest, ThePowerupTableListsRemovesAndGrows) {
    // A table row is spread over two lists that share an index, so both must grow together. The
    // kind is x + 4, which makes rows recognisable: x = 1, 2, 3 have kinds 5, 6, 7.
    for (float x : {1.0f, 2.0f, 3.0f}) {
        m_server->m_powerupSpawnPositions.Append(new ZUMVector{x, 0.5f, -1});
        m_server->m_powerupSpawnKinds.push_back(static_cast<uint32_t>(x) + 4);
    }
    EXPECT_EQ(Say("/dptc"), Lines{"ZuM Server: 3"});
    EXPECT_EQ(Say("/dpte 2"), Lines{"ZuM Server: 3.00 0.50 -1.00 (Type: 7)"});
    // With three rows the last index is 2; 3 and -1 both fall outside and give no answer.
    EXPECT_EQ(Say("/dpte 3"), Lines{});
    EXPECT_EQ(Say("/dpte -1"), Lines{});
    EXPECT_EQ(Say("/rpte 0"), Lines{"ZuM Server: OK"});
    // Rows above a removed one move down, so the old row 1 (x = 2, kind 6) now answers to index 0.
    EXPECT_EQ(Say("/dpte 0"), Lines{"ZuM Server: 2.00 0.50 -1.00 (Type: 6)"});
    EXPECT_EQ(Say("/rpte 5"), Lines{});
    m_alice->m_vPosition = {40, 50, 60};
    // Both commands add a row where Alice stands, so rows 2 and 3 share a position and differ only
    // in kind, 5 and 19. The removal at the end of the test relies on this.
    EXPECT_EQ(Say("/pwh"), Lines{});
    EXPECT_EQ(Say("/pr_bos"), Lines{});
    EXPECT_EQ(Say("/dptc"), Lines{"ZuM Server: 4"});
    EXPECT_EQ(Say("/dpte 3"), Lines{"ZuM Server: 40.00 50.00 60.00 (Type: 19)"});
    EXPECT_EQ(Say("/ip"), Lines{});
    ASSERT_EQ(m_aliceClient->m_scrollerLines.Count(), 4u);
    EXPECT_EQ(*m_aliceClient->m_scrollerLines[2], "#2. 5 type powerup at 40.000000 50.000000 60.000000");

    // Rows are matched by position, so an entity that was never added to the world will do. Two
    // rows match, but only the first goes: the count drops from 4 to 3 and the kind 19 row moves
    // down to index 2.
    Server_Entity probe;
    probe.m_vPosition = {40, 50, 60};
    m_server->RemovePowerupFromTable(&probe);
    EXPECT_EQ(Say("/dptc"), Lines{"ZuM Server: 3"});
    EXPECT_EQ(Say("/dpte 2"), Lines{"ZuM Server: 40.00 50.00 60.00 (Type: 19)"});
}

// The editor reaches the server's table: a powerup pad moved in the editor respawns where it
// was put, and one deleted in the editor does not come back.
TEST_F(WorldCommandsTest, TheEditorMovesAndRemovesAPowerupPadsTableRow) {
    for (float x : {1.0f, 2.0f}) {
        m_server->m_powerupSpawnPositions.Append(new ZUMVector{x, 20.0f, -1});
        m_server->m_powerupSpawnKinds.push_back(5);
    }
    // Turns the rows into real pads, which the editor can then select.
    m_server->MakeAllPowerupsSpawn();
    ZUMFastArray_Entity& pads = m_server->Group(kGroup_NormalPads);
    Server_Entity* second = nullptr;
    // The two pads differ only in x, so x = 2 finds the one that belongs to row 1.
    for (uint32_t i = 0; i < pads.Count(); ++i)
        if (pads.EntityAs<Server_Entity>(i)->m_vPosition.x == 2.0f) second = pads.EntityAs<Server_Entity>(i);
    ASSERT_NE(second, nullptr);
    m_alice->m_pEditorSelection = second;
    m_alice->m_ucEditorMode = 1;
    m_alice->m_fEditorStep = 4;
    // One tick with the right key held moves the pad by one step along x, 2 + 4 = 6. The key is
    // released afterwards so that the delete tick below doesn't also see it held.
    m_alice->m_bRightKey = 1;
    m_server->Tick_Player_Admin(m_alice);
    m_alice->m_bRightKey = 0;
    EXPECT_EQ(Say("/dpte 1"), Lines{"ZuM Server: 6.00 20.00 -1.00 (Type: 5)"});
    EXPECT_EQ(Say("/dpte 0"), Lines{"ZuM Server: 1.00 20.00 -1.00 (Type: 5)"});

    // Deleting the pad must take out its own row, found by the position it was moved to; the
    // untouched row 0 stays.
    m_alice->m_bDeleteKey = 1;
    m_server->Tick_Player_Admin(m_alice);
    EXPECT_EQ(Say("/dptc"), Lines{"ZuM Server: 1"});
    EXPECT_EQ(Say("/dpte 0"), Lines{"ZuM Server: 1.00 20.00 -1.00 (Type: 5)"});
}

TEST_F(WorldCommandsTest, NewCubesStandAboveTheTruncatedPositionAndWarpsFindThem) {
    // Fractions are dropped towards zero, giving 10, -20 and 30. The negative height shows that
    // this isn't rounding down, which would give -21. The cubes then stand 250, 500 and 50 above
    // -20, at 230, 480 and 30.
    m_alice->m_vPosition = {10.7f, -20.7f, 30.2f};
    EXPECT_EQ(Say("/alrh"), Lines{"ZuM Server: OK"});
    EXPECT_EQ(Say("/asrh"), Lines{"ZuM Server: OK"});
    EXPECT_EQ(Say("/agrh"), Lines{"ZuM Server: OK"});
    auto* lumabel = m_server->Group(kGroup_LumabelCubes).EntityAs<Server_LumabelCube>(0);
    auto* serafinde = m_server->Group(kGroup_SerafindeCubes).EntityAs<Server_SerafindeCube>(0);
    auto* grumbold = m_server->Group(kGroup_GrumboldCubes).EntityAs<Server_GrumboldCube>(0);
    EXPECT_EQ(lumabel->m_vPosition, (ZUMVector{10, 230, 30}));
    EXPECT_EQ(lumabel->m_vHome, lumabel->m_vPosition);
    EXPECT_EQ(serafinde->m_vPosition, (ZUMVector{10, 480, 30}));
    EXPECT_EQ(serafinde->m_fHoverHeight, 1100.0f);
    EXPECT_EQ(grumbold->m_vPosition, (ZUMVector{10, 30, 30}));
    EXPECT_EQ(grumbold->m_vSize, (ZUMVector{100, 100, 100}));

    // Moves the cube and changes its state first, so that the effect of /kapp can be seen. The
    // expected x and z of 10 and 30 fit both the cube's home and Alice's truncated position, so
    // this check doesn't tell which of them is used.
    lumabel->m_vPosition = {0, 0, 0};
    lumabel->m_bDrunk = 1;
    EXPECT_EQ(Say("/kapp"), Lines{});
    EXPECT_EQ(lumabel->m_vPosition, (ZUMVector{10, 8000, 30}));
    EXPECT_EQ(lumabel->m_sHitCooldown, 150);
    EXPECT_EQ(lumabel->m_bDrunk, 0);

    m_alice->m_bOnline = 1;
    EXPECT_EQ(Say("/wtg 0"), Lines{});
    EXPECT_EQ(m_alice->m_vPosition, grumbold->m_vPosition);
    // Warping to a cube also selects it, and the /gt below reads the texture through that
    // selection.
    EXPECT_EQ(m_alice->m_pEditorSelection, grumbold);
    EXPECT_EQ(m_alice->m_ucMovementHold, 3);
    EXPECT_EQ(Say("/gt"), Lines{"ZuM Server: " + std::to_string(grumbold->m_usTexture)});
    EXPECT_EQ(Say("/wts 1"), Lines{"ZuM Server: NOT FOUND"});
    EXPECT_EQ(Say("/wtlu -1"), Lines{"ZuM Server: NOT FOUND"});
}

// Destroyed at once between ticks: nothing may keep pointing at them (run under ASan).
TEST_F(WorldCommandsTest, MassDestructionLeavesNoReferenceBehind) {
    m_alice->m_vPosition = {0, 0, 0};
    // Two cubes are made so that one can wait on the update list and the other on the removal list
    // when /dag destroys them both.
    Say("/agrh");
    Say("/agrh");
    Server_Entity* grumbold = m_server->Group(kGroup_GrumboldCubes).EntityAs<Server_Entity>(0);
    // The shot outlives its owner, so destroying the cube must clear m_pOwner rather than leave it
    // pointing at freed memory.
    auto* shot = new Server_FireBlock();
    shot->m_pOwner = grumbold;
    m_server->AddEntityToZonesAndGroups(shot);
    m_alice->m_pEditorSelection = grumbold;
    Say("/ss 50 50 50");                // on the update list since
    m_server->QueueForUpdate(grumbold);
    m_server->QueueForRemoval(m_server->Group(kGroup_GrumboldCubes).EntityAs<Server_Entity>(1));

    // A second kind of cube, also waiting for an update, checks that /dapc cleans up as thoroughly
    // as /dag.
    auto* palace = new Server_PalaceCube();
    palace->m_vSize = {10, 10, 10};
    m_server->AddEntityToZonesAndGroups(palace);
    m_server->QueueForUpdate(palace);

    EXPECT_EQ(Say("/dag"), Lines{});
    EXPECT_EQ(Say("/dapc"), Lines{});
    EXPECT_EQ(Count(kGroup_GrumboldCubes), 0u);
    EXPECT_EQ(Count(kGroup_PalaceCubes), 0u);
    EXPECT_EQ(shot->m_pOwner, nullptr);
    EXPECT_EQ(m_alice->m_pEditorSelection, nullptr);
    m_server->Game_Tick();  // drains both lists: a stale node would be a use after free
}

}  // namespace
