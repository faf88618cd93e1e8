/*
 * Turns entities into lines of text and fills a game with sample data, so that a test can compare
 * a game before a save with the one loaded from it. BuildRichWorld sets up the current game, the
 * spawn table and the live settings, from which the fixture makes the file images. DescribeSaved
 * is then called on the old game and on the reloaded one, and the two lists must be equal. The
 * first list has to be taken before FreshGame() deletes the old game. Spawn rows and settings
 * belong to no entity, so they need checks of their own.
 */
#pragma once
// A world and players with every kind of record, and a description of every saved field of an
// entity, so that a round trip can be compared whatever the order of the groups.
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "persistence/PersistenceFixture.h"

namespace persisttest {

// Streams print floats with six significant digits by default, so values that differ only beyond
// that give the same text.
inline void PutVec(std::ostringstream& o, const ZUMVector& v) { o << '(' << v.x << ',' << v.y << ',' << v.z << ')'; }

// Writes the common fields first, then the goal and lift parts if present, then what the type
// adds. A saved field missing here goes unnoticed when it is lost, so a new one must be added. The
// creator pointer is left out, as it differs from game to game. No label and an empty label both
// print as ''. The int() casts keep byte-sized values from printing as characters.
inline std::string Describe(const Server_Entity& e) {
    std::ostringstream o;
    o << "type " << int(e.GetTypeCode()) << " pos ";
    PutVec(o, e.m_vPosition);
    o << " size ";
    PutVec(o, e.m_vSize);
    o << " rot " << e.GetYaw() << ',' << e.GetPitch() << ',' << e.GetRoll() << " tsize ";
    PutVec(o, e.m_vTextureSize);
    o << " tex " << e.m_usTexture << " draw " << int(e.GetDrawMode()) << " label '"
      << (e.HasLabel() ? *e.GetLabel() : std::string()) << "' eea";
    for (uint8_t code = 1; code <= 6; ++code) o << ' ' << e.GetEEA(code);
    o << " bits " << e.HasCustomGoalReward() << e.IsRoamingCubeGoal() << e.IsDefenderBuildingAllowed()
      << e.IsTagPad() << e.IsNoFlyingSurface() << e.IsFlyingSurface() << e.IsJailSurface() << e.IsReleaseSurface()
      << e.IsPlayerBuilt() << e.HasMovingBit();
    // An entity without this part prints nothing, so a goal part that is lost or added in a load
    // changes the text even if its fields are empty.
    if (const GoalPadStuff* g = e.m_pGoalPad) {
        o << " goal '" << g->m_strMessage << "' ";
        PutVec(o, g->m_vWarpPoint);
        o << ' ' << g->m_iCoins << ' ' << g->m_iRovuzadValue;
    }
    if (const LiftStuff* l = e.m_pLift) {
        o << " lift " << int(l->m_ucDirection) << ' ' << l->m_fSpeed << ' ' << int(l->m_ucSpline)
          << int(l->m_ucFinalized);
        // A spline lift is described by its progress and its control points in order, another lift
        // by its two end points. The fields of the other form are not compared.
        if (l->m_ucSpline) {
            o << ' ' << l->m_fProgress;
            for (const ZUMVector* p : l->m_controlPoints) PutVec(o, *p);
        } else {
            PutVec(o, l->m_vPointA);
            PutVec(o, l->m_vPointB);
        }
    }
    // The casts trust the type code, so an entity must be an object of the class its code stands
    // for.
    switch (e.GetTypeCode()) {
    case kType_LumabelCube:
        o << " home ";
        PutVec(o, static_cast<const Server_LumabelCube&>(e).m_vHome);
        break;
    case kType_SerafindeCube:
        o << " hover " << static_cast<const Server_SerafindeCube&>(e).m_fHoverHeight << " home ";
        PutVec(o, static_cast<const Server_SerafindeCube&>(e).m_vHome);
        break;
    case kType_PalaceCube:
        o << " hp " << static_cast<const Server_PalaceCube&>(e).m_uiHitPoints;
        break;
    case kType_KestroCube:
        o << " stored " << e.m_uiStoredCoins;
        break;
    case kType_NormalPad:
        if (e.IsPlayerBuilt()) o << " stored " << e.m_uiStoredCoins;
        break;
    case kType_Player: {
        const auto& p = static_cast<const Server_Player&>(e);
        o << " name " << p.m_strName << " cred " << p.m_strPassword << " hp " << p.m_uiHitPoints << " modal "
          << int(p.m_bModalTextShowing) << int(p.m_bNoWarpOnEnter) << " '" << p.m_strModalText << "' coins "
          << p.m_iPocketCoins << " property " << p.m_iPropertyValue << " warp ";
        PutVec(o, p.m_vWarpTarget);
        PutVec(o, p.m_vStartPoint);
        o << " admin " << p.m_sAdminLevel << int(p.m_bMayChangeCoins) << " offline " << p.m_uiOfflineTime
          << " team '" << p.m_strTeam << "' slots";
        // Prints unused slots too, so a powerup that comes back in another slot changes the text.
        for (const PowerupSlot& s : p.m_aPowerups) o << ' ' << s.m_strName << '/' << s.m_fTime << '/' << s.m_uiId;
        o << " ignore";
        for (const std::string* n : p.m_ignoreList) o << ' ' << *n;
        break;
    }
    default:
        break;
    }
    return o.str();
}

// Every entity of group 0 that the save files keep, described and sorted.
inline std::vector<std::string> DescribeSaved(Game& game) {
    std::vector<std::string> out;
    const ZUMFastArray_Entity& all = game.Group(kGroup_All);
    for (uint32_t i = 0; i < all.Count(); ++i) {
        const auto* e = all.EntityAs<Server_Entity>(i);
        // A kind other than 0 excludes the pad, as with the kind 3 pad in BuildRichWorld. A goal
        // pad of kind 0 stays in the list.
        if (e->m_pGoalPad != nullptr && e->m_pGoalPad->m_usKind != 0) continue;  // powerups
        out.push_back(Describe(*e));
    }
    // Equal lines are kept, so a lost or doubled entity shows even when another one looks the
    // same.
    std::sort(out.begin(), out.end());
    return out;
}

class RichWorldTest : public PersistenceTest {
protected:
    // Call it once on an empty game, since it appends to the spawn table and the groups. Numbers
    // within a record mostly differ, such as the six EEA values, so fields that are swapped in a
    // load change the description.
    void BuildRichWorld() {
        Server_Entity* pad = B().Pad({100, 50, -200}, {400, 100, 400}, [](Server_Entity* e) {
            e->SetCustomGoalReward(true);
            e->SetRoamingCubeGoal(true);
            e->SetDefenderBuildingAllowed(false);
            e->SetTagPad(true);
            e->SetNoFlyingSurface(true);
            e->SetFlyingSurface(true);
            e->SetJailSurface(true);
            e->SetReleaseSurface(true);
        });
        pad->SetYaw(0.5f);
        pad->SetPitch(0.25f);
        pad->SetRoll(-0.125f);
        pad->m_usTexture = 15;
        pad->m_pGoalPad = new GoalPadStuff();
        pad->m_pGoalPad->m_strMessage = "Well done";
        pad->m_pGoalPad->m_vWarpPoint = {1, 2, 3};
        pad->m_pGoalPad->m_iCoins = 50;
        pad->m_pGoalPad->m_iRovuzadValue = -7;
        pad->SetEEA(kEEA_BouncyAmount, 30);
        pad->SetEEA(kEEA_TagPadStartingLockTime, 3600);
        pad->SetEEA(kEEA_TagPadLockTimeLeft, 100);
        pad->SetEEA(kEEA_TagPadCoinsPerSecond, 25);
        pad->SetEEA(kEEA_InverseAlpha, 55);
        pad->SetEEA(kEEA_RoamingCubeGoalReward, 77);
        pad->SetLabel("Gate");

        B().Lift({0, 300, 0}, {50, 10, 50}, {0, 300, 0}, {0, 900, 0}, 2.5f)->m_pLift->m_ucDirection = 1;
        // Starts as an ordinary lift with empty end points; setting m_ucSpline is what makes
        // Describe read the control points.
        Server_Entity* spline = B().Lift({500, 300, 0}, {50, 10, 50}, {}, {}, 1.5f);
        spline->m_pLift->m_ucSpline = 1;
        spline->m_pLift->m_ucFinalized = 1;
        spline->m_pLift->m_fProgress = 0.75f;
        spline->m_pLift->m_controlPoints.Append(new ZUMVector{1, 2, 3});
        spline->m_pLift->m_controlPoints.Append(new ZUMVector{4, 5, 6});
        B().Pad({0, 0, 900}, {10, 10, 10})->m_usTexture = 5;
        B().Place<Server_LumabelCube>(kType_LumabelCube, {10, 100, 10}, {64, 64, 64})->m_vHome = {10, 100, 10};
        auto* sera = B().Place<Server_SerafindeCube>(kType_SerafindeCube, {20, 100, 20}, {64, 64, 64});
        sera->m_fHoverHeight = 33.0f;
        // The home height is 130, not 100 + 33, so a loader that worked it out from position and
        // hover height would be noticed.
        sera->m_vHome = {20, 130, 20};
        B().Place(kType_GrumboldCube, {30, 100, 30}, {64, 64, 64})->m_usTexture = 123;
        Server_Entity* powerup = B().Pad({0, 40, 0}, {20, 20, 20});
        powerup->m_pGoalPad = new GoalPadStuff();
        powerup->m_pGoalPad->m_usKind = 3;

        // Row i of the table is m_positions[i] with m_kinds[i], so both lists must grow together.
        m_positions.Append(new ZUMVector{500, 100, 500});
        m_kinds.push_back(5);
        m_positions.Append(new ZUMVector{-5, 8, 7});
        m_kinds.push_back(64);

        Server_Player* ann = PlacePlayer("Ann", {400, 200, -200});
        ann->SetPitch(0.5f);
        ann->m_sAdminLevel = 50;
        ann->m_bMayChangeCoins = 1;
        ann->m_strTeam = "Reds";
        ann->m_ignoreList.Append(new std::string("BOB"));
        ann->m_ignoreList.Append(new std::string("CAROL"));
        ann->m_aPowerups[0] = {"Jump High Effect", 12.5f, kPowerup_JumpHigh};
        // Slots 0 and 9 are filled with a gap between them, so the slot number has to survive and
        // not just the order.
        ann->m_aPowerups[9] = {"Rovuzad", 4.0f, kPowerup_Rovuzad};
        // Set by hand: nothing below sets a creator, so this total does not follow from the things
        // labelled Ann.
        ann->m_iPropertyValue = 600000;
        // The coin field of the player record is unsigned, so a negative amount travels in a keyed
        // record of its own, in compact mode as well.
        ann->m_iPocketCoins = -500;
        ann->m_uiOfflineTime = 1000;
        ann->m_bModalTextShowing = 1;
        ann->m_bNoWarpOnEnter = 1;
        ann->m_strModalText = "Read me";
        ann->m_vWarpTarget = {7, 8, 9};
        Server_Player* bob = PlacePlayer("Bob", {0, 10, 0});
        // One below the 2000000000 at which loading cuts coins, so it must come back unchanged.
        bob->m_iPocketCoins = 1999999999;

        // Two cubes with the same label in a row let the compact form write the second label as a
        // repeat of the last one.
        for (float x : {0.0f, 100.0f}) {
            Server_Entity* kestro = B().Place(kType_KestroCube, {x, 20, 50}, {40, 40, 40});
            kestro->SetLabel("Ann");
            kestro->m_uiStoredCoins = 1234;
            kestro->SetMovingBit(false);
        }
        auto* palace = B().Place<Server_PalaceCube>(kType_PalaceCube, {0, 20, 300}, {100, 100, 100});
        palace->SetLabel("Ann");
        palace->SetEEA(kEEA_BouncyAmount, 9);
        palace->m_uiHitPoints = 4321;
        // Being player-built moves this pad from the world file to the players file, and it brings
        // stored coins and a lift along.
        Server_Entity* built = B().Pad({0, 5, 700}, {30, 30, 30}, [](Server_Entity* e) { e->SetPlayerBuilt(true); });
        built->SetLabel("Bob");
        built->SetEEA(kEEA_BouncyAmount, 11);
        built->m_uiStoredCoins = 999;
        built->m_pLift = new LiftStuff();
        built->m_pLift->m_vPointB = {0, 50, 700};
        built->m_pLift->m_fSpeed = 1.0f;

        // The values lie inside the ranges that loading enforces, such as 12 for a send buffer
        // limit of 6 to 126, so they come back unchanged. The fractions are powers of two, which a
        // float holds exactly.
        const std::pair<std::string_view, double> settings[] = {
            {"m_uiRoamingTickSkip", 3},          {"m_bIRSBuildingOn", 1},
            {"g_uiUdpSendBufferLimit", 12},      {"m_uiByteBudget", 90000},
            {"g_uiGrumboldTexture", 77},         {"g_uiRewardHittingGrumbold", 55},
            {"g_fKestroShrinkPerHit", 0.5},      {"g_fStoneBlockShrinkPerHit", 0.25},
            {"g_fBuildingBlockShrinkPerHit", 0.125}, {"g_iKestroCoinsStolenPerHit", 4},
            {"g_iPropertyMovingGroups", 3},      {"g_iMaxPropertyMovePerTick", 9},
            {"g_bImprovedCTSResponse", 0},
        };
        // The result of FindSetting is used unchecked, so each name must exist in the settings
        // table.
        for (const auto& [name, value] : settings) SetSetting(*FindSetting(name), G(), value);
    }

    std::vector<uint8_t> RichWorldImage(bool compact) { return WorldImage(compact); }
};

} // namespace persisttest
