// The player entity: its defaults, key mapping, coin caps, powerup slots and per-tick effects,
// death, position reset, ENTER, the offline enemy scan, disconnect and destruction.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/Server_Player.h"
#include "support/WorldBuilder.h"
#include "world/World.h"

namespace {

using Flag = bool (*)(const Server_Player&);

// Works with two sorts of player: m_player, built directly and unknown to m_world, and players
// placed through m_build, which the world files and which ProperDestroy can remove. GoogleTest
// builds a new fixture for each TEST_F, so a test may change these members freely without
// affecting the next one.
class PlayerTest : public ::testing::Test {
protected:
    // Runs once per test, so the registration has to bear being repeated within one process. It
    // also runs after the members below are constructed, so no member initializer may depend on
    // it.
    PlayerTest() { RegisterPlayerKind(); }

    // A filed player at the position, offline and at rest unless set otherwise.
    Server_Player* Player(ZUMVector pos, const std::string& team = "", bool online = false) {
        // The callback receives the base type. The static_cast is unchecked and relies on
        // kType_Player producing a Server_Player.
        return m_build.Place<Server_Player>(kType_Player, pos, {16, 16, 16}, [&](Server_Entity* e) {
            auto* p = static_cast<Server_Player*>(e);
            p->m_strTeam = team;
            p->m_bOnline = online;
        });
    }

    // The order of these members matters. They are destroyed in reverse, so the pools outlast the
    // world and its entities, and m_build, which is bound to m_world, must come after it.
    testsupport::ScopedWorldPools m_pools;
    World m_world;
    testsupport::WorldBuilder m_build{m_world};
    Server_Player m_player;  // not filed: for the operations that do not look at the world
};

// ---- construction

TEST_F(PlayerTest, ConstructionGivesTheKindsDefaults) {
    const Server_Player& p = m_player;
    EXPECT_EQ(p.GetTypeCode(), kType_Player);
    EXPECT_EQ(p.GetDrawMode(), 3);
    EXPECT_TRUE(p.IsRotationIgnored());
    EXPECT_EQ(p.m_usTexture, 1);
    EXPECT_EQ(p.m_vSize, (ZUMVector{16, 16, 16}));
    EXPECT_EQ(p.m_vTextureSize, (ZUMVector{32, 32, 32}));
    EXPECT_EQ(p.m_vPosition, (ZUMVector{0, 0, 0}));
    EXPECT_EQ(p.m_uiHitPoints, 98765u);
    EXPECT_EQ(p.m_ucChatRoom, 1);
    EXPECT_EQ(p.m_fEditorStep, 1.0f);
    EXPECT_EQ(p.m_iPocketCoins, 0);
    EXPECT_EQ(p.m_iPropertyValue, 0);
    EXPECT_EQ(p.m_sAdminLevel, 0);
    EXPECT_EQ(p.m_ucMovementHold, 0);
    // One check covers all five retry counters: as long as none is negative, the sum is 0 exactly
    // when each of them is 0.
    EXPECT_EQ(p.m_buildRetries.buildingBlock + p.m_buildRetries.kestro + p.m_buildRetries.irs +
                  p.m_buildRetries.stoneBlock + p.m_buildRetries.flatStoneBlock,
              0);
    EXPECT_TRUE(p.m_strName.empty() && p.m_strPassword.empty() && p.m_strTeam.empty());
    EXPECT_EQ(p.m_pStoodOn, nullptr);
    EXPECT_EQ(p.m_pEditorSelection, nullptr);
    EXPECT_TRUE(p.m_nearKestros.IsEmpty());
    EXPECT_TRUE(p.m_ignoreList.IsEmpty());
    for (const PowerupSlot& slot : p.m_aPowerups) {
        EXPECT_EQ(slot.m_fTime, 0.0f);
        EXPECT_EQ(slot.m_uiId, 0u);
        EXPECT_TRUE(slot.IsFree());
    }
    // The only flags set after construction.
    EXPECT_TRUE(p.m_bIgnoreClientPosition && p.m_bIgnoreClientVelocity && p.m_bIgnoreClientYaw);
    EXPECT_TRUE(p.m_bSacredRewardEligible);
    EXPECT_TRUE(p.m_bBuildingAllowed);
    EXPECT_FALSE(p.m_bOnline || p.m_bMoving || p.m_bHyperPlay || p.m_bFlyingAllowed || p.m_bOwnPropertyProtected);
    EXPECT_TRUE(p.IsDefenderBuildingAllowed());  // the entity part's own default
}

TEST_F(PlayerTest, TheFactoryMakesPlayersOnTheGeneralHeap) {
    Server_Entity* made = m_world.ProperAddByType(kType_Player);
    // The dynamic_cast proves the concrete class and not just the type code. It gives null for any
    // other class, and the ASSERT then stops the test before the pointer is used.
    auto* player = dynamic_cast<Server_Player*>(made);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->m_uiHitPoints, 98765u);
    // A new player is neither online nor moving, which is why it is filed in the resting offline
    // group without any field being set first.
    EXPECT_EQ(m_world.Group(kGroup_RestingOfflinePlayers).Count(), 1u);
    m_world.ProperDestroy(made);  // a pooled delete of a heap object would fail here
}

// ---- keys

struct KeyCase {
    const char* name;
    int bit;
    // True when the flag outlasts a later message that lacks the bit; false when the flag simply
    // follows the bit in each message. A latched key is released by AllKeysFalse, not by sending
    // 0.
    bool latched;
    Flag flag;
};

// The position comes from the bit column, not from the row, since bits 12 and 15 have no row. The
// lambdas spell out their bool result because a captureless lambda converts to Flag only when its
// return type matches exactly.
const KeyCase kKeyWordCases[] = {
    {"up", 0, false, [](const Server_Player& p) -> bool { return p.m_bUpKey; }},
    {"down", 1, false, [](const Server_Player& p) -> bool { return p.m_bDownKey; }},
    {"left", 2, false, [](const Server_Player& p) -> bool { return p.m_bLeftKey; }},
    {"right", 3, false, [](const Server_Player& p) -> bool { return p.m_bRightKey; }},
    {"jump", 4, false, [](const Server_Player& p) -> bool { return p.m_bJumpKey; }},
    {"enter", 5, false, [](const Server_Player& p) -> bool { return p.m_bEnterKey; }},
    {"admin mode", 6, false, [](const Server_Player& p) -> bool { return p.m_bAdminModeKey; }},
    {"fire", 7, false, [](const Server_Player& p) -> bool { return p.m_bFireKey; }},
    {"building block", 8, true, [](const Server_Player& p) -> bool { return p.m_bBuildingBlockKey; }},
    {"irs", 9, true, [](const Server_Player& p) -> bool { return p.m_bIRSKey; }},
    {"new pad", 10, false, [](const Server_Player& p) -> bool { return p.m_bNewPadKey; }},
    {"flat stone block", 11, true, [](const Server_Player& p) -> bool { return p.m_bFlatStoneBlockKey; }},
    {"plus", 13, false, [](const Server_Player& p) -> bool { return p.m_bPlusKey; }},
    {"minus", 14, false, [](const Server_Player& p) -> bool { return p.m_bMinusKey; }},
};

// The last row reads the same flag as bit 11 of the key word, so that key can arrive by either
// message. Code that counts flags over both tables must allow for this.
const KeyCase kExtraKeyCases[] = {
    {"new pad 2", 0, false, [](const Server_Player& p) -> bool { return p.m_bNewPadKey2; }},
    {"delete", 1, false, [](const Server_Player& p) -> bool { return p.m_bDeleteKey; }},
    {"defender cube", 2, true, [](const Server_Player& p) -> bool { return p.m_bKestroKey; }},
    {"stone block", 3, true, [](const Server_Player& p) -> bool { return p.m_bStoneBlockKey; }},
    {"flat stone block", 4, true, [](const Server_Player& p) -> bool { return p.m_bFlatStoneBlockKey; }},
};

// Every key flag of both tables once (the flat stone block key is in both), so that a message
// can be checked to touch only its own key.
std::vector<Flag> AllKeyFlags() {
    // Yields 18 flags: 14 from the key word and 5 extra ones, less the shared one.
    std::vector<Flag> flags;
    for (const KeyCase& c : kKeyWordCases) flags.push_back(c.flag);
    for (const KeyCase& c : kExtraKeyCases) {
        // Wrapped in std::string so that the text is compared and not the addresses of two
        // literals. Without the skip, a pressed flat stone block key would count as 2 and the
        // "only its own key" checks would fail.
        if (std::string(c.name) != "flat stone block") flags.push_back(c.flag);
    }
    return flags;
}

int CountKeysDown(const Server_Player& p) {
    int n = 0;
    // Each flag adds 0 or 1, so a result of 1 together with a true flag of the tested key means
    // that no other key was touched.
    for (Flag f : AllKeyFlags()) n += f(p);
    return n;
}

TEST_F(PlayerTest, EachKeyWordBitSetsOnlyItsFlagAndOnlyCopiedKeysFollowTheNextWord) {
    for (const KeyCase& c : kKeyWordCases) {
        // A new player for each row, because latched keys from an earlier row would still be down
        // and spoil the count.
        Server_Player p;
        p.ApplyKeyWord(static_cast<uint16_t>(1u << c.bit));
        EXPECT_TRUE(c.flag(p)) << c.name;
        EXPECT_EQ(CountKeysDown(p), 1) << c.name;
        // An empty word separates the two kinds of key. For bit 4 (jump) the flag drops again; for
        // bit 8 (building block) it stays set.
        p.ApplyKeyWord(0);
        EXPECT_EQ(c.flag(p), c.latched) << c.name;
    }
    Server_Player p;
    p.ApplyKeyWord(0x9000);  // bits 12 and 15 carry no key
    EXPECT_EQ(CountKeysDown(p), 0);
    EXPECT_FALSE(p.m_bResetRequest);
}

TEST_F(PlayerTest, EachExtraKeyBitSetsOnlyItsFlagAndOnlyCopiedKeysFollowTheNextByte) {
    for (const KeyCase& c : kExtraKeyCases) {
        Server_Player p;
        p.ApplyExtraKeys(static_cast<uint8_t>(1u << c.bit));
        EXPECT_TRUE(c.flag(p)) << c.name;
        EXPECT_EQ(CountKeysDown(p), 1) << c.name;
        p.ApplyExtraKeys(0);
        EXPECT_EQ(c.flag(p), c.latched) << c.name;
    }
    Server_Player p;
    // 0xE0 is bits 5, 6 and 7, the three above the last extra key, so nothing may be pressed.
    p.ApplyExtraKeys(0xE0);
    EXPECT_EQ(CountKeysDown(p), 0);
}

TEST_F(PlayerTest, AllKeysFalseClearsKeysRequestsAndThrottleButNoState) {
    Server_Player& p = m_player;
    // All bits of both messages are set, so every key flag starts down, the latched ones included.
    // Those are the ones a following zero message would leave set.
    p.ApplyKeyWord(0xFFFF);
    p.ApplyExtraKeys(0xFF);
    p.m_bBuildingBlockRequest = p.m_bKestroRequest = p.m_bStoneBlockRequest = p.m_bFlatStoneBlockRequest = 1;
    p.m_bLocateEnemyRequest = p.m_bLocateTopEnemyRequest = p.m_bLocateMillionaireRequest = p.m_bAFKRequest = 1;
    p.m_bLocateOwnRequest = p.m_bResetRequest = 1;
    p.m_fThrottle = 0.5f;
    // Set beforehand to mark the boundary of the reset: these three must survive it, while
    // everything set above them must be gone.
    p.m_bFlyKey = p.m_bOnline = p.m_bModalTextShowing = 1;

    p.AllKeysFalse();

    EXPECT_EQ(CountKeysDown(p), 0);
    EXPECT_FALSE(p.m_bBuildingBlockRequest || p.m_bKestroRequest || p.m_bStoneBlockRequest ||
                 p.m_bFlatStoneBlockRequest || p.m_bLocateEnemyRequest || p.m_bLocateTopEnemyRequest ||
                 p.m_bLocateMillionaireRequest || p.m_bAFKRequest || p.m_bLocateOwnRequest || p.m_bResetRequest);
    EXPECT_EQ(p.m_fThrottle, 0.0f);
    EXPECT_TRUE(p.m_bFlyKey && p.m_bOnline && p.m_bModalTextShowing);  // an option and states
}

// ---- teams and coins

TEST_F(PlayerTest, TeamsMatchOnlyWhenBothAreNamedAndEqualByteForByte) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"", "", false}, {"Red", "", false}, {"", "Red", false}, {"Red", "red", false},
        {"Red", "Red", true}, {"Red", "Red ", false},
    };
    // Each pair is checked in both directions, so the answer may not depend on which player is
    // asked. Two players without a team are not teammates, which lets them count as enemies in the
    // offline scan further down.
    for (const Case& c : cases) {
        Server_Player a, b;
        a.m_strTeam = c.a;
        b.m_strTeam = c.b;
        EXPECT_EQ(a.IsOnSameTeam(&b), c.same) << "'" << c.a << "' '" << c.b << "'";
        EXPECT_EQ(b.IsOnSameTeam(&a), c.same) << "'" << c.b << "' '" << c.a << "'";
    }
}

// The pocket is first capped at the limit, then cut by whatever net worth still exceeds it, but
// not below 0. With 3,000,000,000 in the pocket and 1,000,000,000 in property, the cap leaves
// 2,000,000,000, net worth is 3,000,000,000, and the excess of 1,000,000,000 comes off, leaving
// 1,000,000,000. Property itself is not changed.
TEST_F(PlayerTest, KeepCoinsAtLimitCapsPocketAndNetWorthFromPocketOnly) {
    constexpr int64_t kMax = 2000000000;
    struct Case {
        int64_t pocket, property, expectedPocket;
    } cases[] = {
        {0, 0, 0},
        {kMax, 0, kMax},
        {kMax + 1, 0, kMax},
        {2500000000, 0, kMax},
        {1500000000, 600000000, 1400000000},     // net worth cut
        {1400000000, 600000000, 1400000000},     // exactly at the limit
        {3000000000, 1000000000, 1000000000},    // both rules
        {1500000000, 2100000000, 0},             // property alone is over: pocket cut to 0
        {0, kMax, 0},
        {-500, 1000, -500},                      // a debt stays a debt
        {-500, 2100000000, -500},                // ... and is never raised by a cut
        {-3000000000, 0, -3000000000},
        {1000, -5000, 1000},
        {kMax, INT64_MIN, kMax},                 // no overflow in the net worth
        {INT64_MAX, INT64_MAX, 0},
    };
    for (const Case& c : cases) {
        Server_Player p;
        p.m_iPocketCoins = c.pocket;
        p.m_iPropertyValue = c.property;
        p.KeepCoinsAtLimit();
        EXPECT_EQ(p.m_iPocketCoins, c.expectedPocket) << c.pocket << " / " << c.property;
        EXPECT_EQ(p.m_iPropertyValue, c.property);
        // Invariants of the result: no growth; pocket and (where the property allows) net worth
        // within the limit.
        EXPECT_LE(p.m_iPocketCoins, c.pocket);
        EXPECT_LE(p.m_iPocketCoins, kMax);
        // Net worth can be held to the limit only if property alone does not exceed it. With
        // property at 2,100,000,000 and the pocket cut to 0, net worth is still 2,100,000,000, so
        // such rows are left out, as are those with negative property.
        if (c.property >= 0 && c.property <= kMax) {
            EXPECT_LE(p.NetWorth(), kMax);
        }
    }
}

// ---- powerup slots

TEST_F(PlayerTest, SlotsAreFreeUnlessActiveOrPermanent) {
    // The time alone encodes the state: above 0 is active, exactly -100 is permanent, anything
    // else is free. The row at -99.99 shows that permanence is an exact match and not a range.
    struct Case {
        float time;
        bool active, permanent, free;
    } cases[] = {
        {10.0f, true, false, false}, {0.00001f, true, false, false}, {0.0f, false, false, true},
        {-0.00055f, false, false, true}, {-5.0f, false, false, true}, {-100.0f, false, true, false},
        {-99.99f, false, false, true},
    };
    for (const Case& c : cases) {
        PowerupSlot slot;
        slot.m_fTime = c.time;
        // The id stays set in all rows, including the free ones, to show that a leftover id does
        // not keep a slot occupied.
        slot.m_uiId = kPowerup_TriFire;
        EXPECT_EQ(slot.IsActive(), c.active) << c.time;
        EXPECT_EQ(slot.IsPermanent(), c.permanent) << c.time;
        EXPECT_EQ(slot.IsFree(), c.free) << c.time;
    }
}

TEST_F(PlayerTest, TryAddPowerupTakesTheFirstFreeSlotAndRefusesAFullTable) {
    Server_Player& p = m_player;
    for (uint32_t i = 0; i < Server_Player::kPowerupSlotCount; ++i) {
        // Odd slots get the permanent time and even ones a running time, so the table is filled
        // with both kinds and both must count as taken. Checking index i after each call proves
        // that slots fill from the lowest upwards.
        ASSERT_TRUE(p.TryAddPowerup(kPowerup_JumpHigh, "Jump High Effect", i % 2 ? -100.0f : 10.0f));
        EXPECT_EQ(p.m_aPowerups[i].m_uiId, kPowerup_JumpHigh);
    }
    // A refusal must leave the table as it was; in particular, a permanent powerup does not push
    // out a timed one.
    EXPECT_FALSE(p.TryAddPowerup(kPowerup_TriFire, "Tri-Fire", -100.0f));
    for (const PowerupSlot& slot : p.m_aPowerups) EXPECT_EQ(slot.m_uiId, kPowerup_JumpHigh);

    // A spent slot that kept its id and name is free; the first such slot is taken.
    p.m_aPowerups[6].m_fTime = -5.0f;
    p.m_aPowerups[6].m_uiId = kPowerup_TriFire;
    p.m_aPowerups[8].m_fTime = 0.0f;
    ASSERT_TRUE(p.TryAddPowerup(kPowerup_ColaOfZirovu, "Cola of Zirovu", 10.0f));
    EXPECT_EQ(p.m_aPowerups[6].m_uiId, kPowerup_ColaOfZirovu);
    EXPECT_EQ(p.m_aPowerups[6].m_strName, "Cola of Zirovu");
    EXPECT_EQ(p.m_aPowerups[6].m_fTime, 10.0f);
    EXPECT_EQ(p.m_aPowerups[8].m_fTime, 0.0f);  // untouched
}

TEST_F(PlayerTest, APowerupIsHeldOnlyThroughAnActiveOrPermanentSlot) {
    Server_Player& p = m_player;
    // Both slots carry the id but are free by their times, 0 and -5. A lookup by id alone would
    // wrongly report the powerup as held.
    p.m_aPowerups[3] = {"Tri-Fire", 0.0f, kPowerup_TriFire};
    p.m_aPowerups[4] = {"Tri-Fire", -5.0f, kPowerup_TriFire};
    EXPECT_FALSE(p.AlreadyHavePowerup(kPowerup_TriFire));
    p.m_aPowerups[5] = {"Tri-Fire", -100.0f, kPowerup_TriFire};
    EXPECT_TRUE(p.AlreadyHavePowerup(kPowerup_TriFire));
    p.m_aPowerups[7] = {"Cola of Zirovu", 0.5f, kPowerup_ColaOfZirovu};
    EXPECT_TRUE(p.AlreadyHavePowerup(kPowerup_ColaOfZirovu));
    EXPECT_FALSE(p.AlreadyHavePowerup(kPowerup_None));  // empty slots hold nothing
}

// ---- per-tick effects

struct EffectCase {
    uint32_t id;
    Flag flag;  // null: no flag of its own
};

// The flags a slot can turn on; each must be off again on a tick without that slot.
const EffectCase kEffectCases[] = {
    {kPowerup_SpiritOfKestro, [](const Server_Player& p) -> bool { return p.m_bKestroSpirit; }},
    {kPowerup_RockOfZirovuMoon, [](const Server_Player& p) -> bool { return p.m_bMoonGravity; }},
    {kPowerup_TriFire, [](const Server_Player& p) -> bool { return p.m_bTriFire; }},
    {kPowerup_GlovesOfKrellhorn, [](const Server_Player& p) -> bool { return p.m_bKrellhornGloves; }},
    {kPowerup_DriveTheLumabel, [](const Server_Player& p) -> bool { return p.m_bDriving; }},
    {kPowerup_SpiritOfCookie, [](const Server_Player& p) -> bool { return p.m_bCookie; }},
    {kPowerup_GiantFireBlocks, [](const Server_Player& p) -> bool { return p.m_bGiantFire; }},
    {kPowerup_SpiritOfIceCream, [](const Server_Player& p) -> bool { return p.m_bIceCream; }},
    {kPowerup_ShieldOfLumabel, [](const Server_Player& p) -> bool { return p.m_bShield; }},
    {kPowerup_StoneBlockDestroyer, [](const Server_Player& p) -> bool { return p.m_bDestroyer; }},
    {kPowerup_ColaOfZirovu, [](const Server_Player& p) -> bool { return p.m_bCola; }},
};

int CountEffects(const Server_Player& p) {
    int n = 0;
    for (const EffectCase& c : kEffectCases) n += c.flag(p);
    // Adds two effects that have no row in the table: hover wings and the jump boost. Hyper play,
    // flying and penetrating fire are left out because a tick turns them on without any slot, so
    // they say nothing about a slot's effect.
    return n + p.m_bHoverWings + (p.m_fJumpBoost != 0.0f);
}

TEST_F(PlayerTest, EachRunningSlotGivesItsOwnEffectForTheTick) {
    for (const EffectCase& c : kEffectCases) {
        // Runs each powerup once as a timed slot and once as a permanent one, since both must give
        // the same flag.
        for (float time : {5.0f, -100.0f}) {
            Server_Player p;
            p.m_aPowerups[2] = {"x", time, c.id};
            p.ApplyTempEffects();
            EXPECT_TRUE(c.flag(p)) << "id " << c.id << " time " << time;
            EXPECT_EQ(CountEffects(p), 1) << "id " << c.id;
            EXPECT_TRUE(p.m_bHyperPlay && p.m_bFlyingAllowed && p.m_bPenetratingFire);
            // Emptying the slot and ticking again shows that the flag is rebuilt from the slots on
            // each tick. If it were only ever set, the effect would outlive its powerup.
            p.m_aPowerups[2] = {};
            p.ApplyTempEffects();
            EXPECT_FALSE(c.flag(p)) << "id " << c.id << " after the slot is gone";
        }
    }
}

TEST_F(PlayerTest, JumpHighAddsUpAndNoFlyingTakesFlyingAway) {
    Server_Player& p = m_player;
    p.m_aPowerups[0] = {"Jump High Effect", 10.0f, kPowerup_JumpHigh};
    p.m_aPowerups[9] = {"Jump High Effect", -100.0f, kPowerup_JumpHigh};
    p.ApplyTempEffects();
    // The boost does not follow the time left: by the second call slot 0 has dropped just below
    // 10, yet the sum for the two slots is still exactly 10.
    EXPECT_EQ(p.m_fJumpBoost, 10.0f);
    p.ApplyTempEffects();
    EXPECT_EQ(p.m_fJumpBoost, 10.0f);  // rebuilt, not accumulated

    p.m_aPowerups[4] = {"No Flying Allowed", -100.0f, kPowerup_NoFlyingAllowed};
    // Hover wings are switched on by hand so that the tick has something to clear. Flying is
    // granted by default on each tick, so the No Flying slot has to take effect after that
    // default.
    p.m_bHoverWings = 1;
    p.ApplyTempEffects();
    EXPECT_FALSE(p.m_bFlyingAllowed);
    EXPECT_FALSE(p.m_bHoverWings);
    EXPECT_TRUE(p.m_bHyperPlay && p.m_bPenetratingFire);
}

// A tick takes 0.00055 off a slot whose time is 0 or more, so a time of 1.0 lasts about 1818
// ticks. Since 0 still qualifies, a slot at 0 has its effect one last time and ends at -0.00055,
// where it is free and no longer counted.
TEST_F(PlayerTest, SlotTimesRunDownAndASlotAtZeroRunsOnceMore) {
    Server_Player& p = m_player;
    p.m_aPowerups[0] = {"Tri-Fire", 0.0f, kPowerup_TriFire};        // applies once more
    p.m_aPowerups[1] = {"Cola of Zirovu", 1.0f, kPowerup_ColaOfZirovu};
    // The name and id differ on purpose: effects go by the id, so it is the giant fire flag that
    // must stay off.
    p.m_aPowerups[2] = {"Tri-Fire", -5.0f, kPowerup_GiantFireBlocks}; // spent: left alone
    p.m_aPowerups[3] = {"Drive the Lumabel", -100.0f, kPowerup_DriveTheLumabel};
    // slot 4 is empty: it drops to -0.00055 once, without effect
    p.m_fMessageTimer = 0.25f;

    p.ApplyTempEffects();
    EXPECT_TRUE(p.m_bTriFire);
    // Written as a float subtraction so that it rounds just as the countdown does; EXPECT_EQ
    // compares floats exactly.
    EXPECT_EQ(p.m_aPowerups[0].m_fTime, 0.0f - 0.00055f);
    EXPECT_TRUE(p.m_aPowerups[0].IsFree());
    EXPECT_EQ(p.m_aPowerups[1].m_fTime, 1.0f - 0.00055f);
    EXPECT_EQ(p.m_aPowerups[2].m_fTime, -5.0f);
    EXPECT_FALSE(p.m_bGiantFire);
    EXPECT_EQ(p.m_aPowerups[3].m_fTime, -100.0f);
    EXPECT_TRUE(p.m_bDriving);
    EXPECT_EQ(p.m_aPowerups[4].m_fTime, -0.00055f);
    EXPECT_EQ(p.m_fMessageTimer, 0.25f - 0.00055f);

    p.ApplyTempEffects();
    EXPECT_FALSE(p.m_bTriFire);
    EXPECT_EQ(p.m_aPowerups[0].m_fTime, 0.0f - 0.00055f);  // no longer counted down
    EXPECT_EQ(p.m_aPowerups[4].m_fTime, -0.00055f);
    EXPECT_TRUE(p.m_bCola && p.m_bDriving);
}

TEST_F(PlayerTest, RetiredPowerupsAreFreedAtOnceWithoutEffect) {
    // These ids lose their slot whatever its time, permanent ones included. The time must end at
    // exactly 0 and not at -0.00055, so a retired slot is cleared instead of being counted down.
    for (uint32_t id : {2u, 4u, 5u, 8u, 9u, 11u}) {
        for (float time : {3.0f, 0.0f, -100.0f}) {
            Server_Player p;
            p.m_aPowerups[5] = {"Old", time, id};
            p.ApplyTempEffects();
            EXPECT_EQ(p.m_aPowerups[5].m_fTime, 0.0f) << "id " << id << " time " << time;
            EXPECT_TRUE(p.m_aPowerups[5].IsFree());
            EXPECT_EQ(CountEffects(p), 0) << "id " << id;
        }
    }
    // In contrast to the retired ids, these keep their slot and run down normally, although no
    // effect flag answers to them.
    for (uint32_t id : {14u, 21u, 64u, 99u}) {  // held without an effect of their own
        Server_Player p;
        p.m_aPowerups[0] = {"x", 2.0f, id};
        p.ApplyTempEffects();
        EXPECT_EQ(CountEffects(p), 0) << "id " << id;
        EXPECT_TRUE(p.m_bFlyingAllowed);
        EXPECT_EQ(p.m_aPowerups[0].m_fTime, 2.0f - 0.00055f);
    }
}

TEST_F(PlayerTest, TheTickResetsEffectFlagsButLeavesOptionsAndRequests) {
    Server_Player& p = m_player;
    // No slot backs any of these effects, so a single tick must remove them all, the jump boost
    // below included.
    p.m_bTriFire = p.m_bShield = p.m_bKestroSpirit = p.m_bHoverWings = 1;
    p.m_fJumpBoost = 3.0f;
    p.m_bFlyKey = p.m_bKestroFromWindow = p.m_bKeepMomentum = 1;
    p.ApplyTempEffects();
    EXPECT_EQ(CountEffects(p), 0);
    EXPECT_TRUE(p.m_bFlyKey && p.m_bKestroFromWindow && p.m_bKeepMomentum);
    EXPECT_TRUE(p.m_bHyperPlay && p.m_bFlyingAllowed && p.m_bPenetratingFire);
    EXPECT_EQ(p.m_fMessageTimer, 0.0f);  // a timer at 0 does not run
}

// ---- death, reset, ENTER

TEST_F(PlayerTest, DeathSendsThePlayerToItsStartPointWithTheDeathText) {
    Server_Player& p = m_player;
    p.m_vStartPoint = {400, 200, -200};
    p.m_vPosition = {10, 20, 30};
    p.m_vVelocity = {1, 2, 3};
    p.m_iPocketCoins = 777;
    // Starts at 0 so that the 5000 expected later must come from SetDead. That value also differs
    // from the 98765 a newly constructed player has.
    p.m_uiHitPoints = 0;
    p.m_bClientSideMovement = 1;
    p.m_aPowerups[0] = {"Tri-Fire", -100.0f, kPowerup_TriFire};
    // Gives the player a rotation to lose: after the move to the start point m_pRotation must be
    // null. Velocity, coins and powerups are not part of that reset.
    p.SetYaw(1.0f);
    p.SetRoll(0.5f);

    p.SetDead();

    EXPECT_EQ(p.m_strModalText,
              "You have died.\n\nDon't worry.  The only penalty for dieing is going back to your start point.\n\n"
              "Press ENTER to continue.");
    EXPECT_TRUE(p.m_bModalTextShowing && p.m_bNoWarpOnEnter);
    EXPECT_FALSE(p.m_bWaitingForEnter);  // the player can walk at once
    EXPECT_FALSE(p.m_bClientSideMovement);
    EXPECT_EQ(p.m_ucMovementHold, 5);
    EXPECT_TRUE(p.IsChanged());
    EXPECT_EQ(p.m_vPosition, (ZUMVector{400, 200, -200}));
    EXPECT_EQ(p.m_uiHitPoints, 5000u);
    EXPECT_EQ(p.m_pRotation, nullptr);
    EXPECT_EQ(p.m_vVelocity, (ZUMVector{1, 2, 3}));
    EXPECT_EQ(p.m_iPocketCoins, 777);
    EXPECT_TRUE(p.AlreadyHavePowerup(kPowerup_TriFire));

    // ENTER only closes the death text.
    p.m_vWarpTarget = {9, 9, 9};
    p.HandleEnterKey();
    EXPECT_FALSE(p.m_bModalTextShowing);
    EXPECT_EQ(p.m_vPosition, (ZUMVector{400, 200, -200}));
    EXPECT_EQ(p.m_ucMovementHold, 5);
}

// Both runs must close the window, release the movement flags and set the hold to 10. They differ
// only in the warp: with it the player lands on the target and loses its rotation, without it
// position and pitch stay.
TEST_F(PlayerTest, EnterWithAWaitingWindowUnfreezesAndWarpsUnlessNoWarp) {
    for (bool noWarp : {false, true}) {
        Server_Player p;
        p.m_vPosition = {1, 8, 1};
        p.m_vWarpTarget = {500, 50, -500};
        p.m_bWaitingForEnter = p.m_bModalTextShowing = 1;
        p.m_bNoWarpOnEnter = noWarp;
        p.m_bClientSideMovement = p.m_bClientMovementHeld = 1;
        p.m_bKestroFromWindow = p.m_bIRSAttemptStarted = p.m_bBuildingBlockFromWindow = 1;
        p.SetPitch(0.3f);

        p.HandleEnterKey();

        EXPECT_FALSE(p.m_bWaitingForEnter || p.m_bModalTextShowing);
        EXPECT_FALSE(p.m_bClientSideMovement || p.m_bClientMovementHeld);
        EXPECT_FALSE(p.m_bKestroFromWindow || p.m_bIRSAttemptStarted || p.m_bBuildingBlockFromWindow);
        EXPECT_EQ(p.m_ucMovementHold, 10);
        EXPECT_TRUE(p.IsChanged());
        EXPECT_EQ(p.m_vPosition, noWarp ? (ZUMVector{1, 8, 1}) : (ZUMVector{500, 50, -500}));
        EXPECT_EQ(p.GetPitch(), noWarp ? 0.3f : 0.0f);
        // The pitch set earlier created the rotation, so a null pointer here can only come from
        // the warp.
        EXPECT_EQ(p.m_pRotation == nullptr, !noWarp);
    }
}

// The same key without m_bWaitingForEnter: the warp target is ignored, the hold stays at 2, and
// the player is not marked as changed.
TEST_F(PlayerTest, EnterWithoutAWaitingWindowOnlyClosesTheModalText) {
    Server_Player& p = m_player;
    p.m_vPosition = {1, 8, 1};
    p.m_vWarpTarget = {500, 50, -500};
    p.m_bModalTextShowing = p.m_bClientSideMovement = p.m_bKestroFromWindow = 1;
    p.m_ucMovementHold = 2;
    p.HandleEnterKey();
    EXPECT_FALSE(p.m_bModalTextShowing);
    EXPECT_EQ(p.m_vPosition, (ZUMVector{1, 8, 1}));
    EXPECT_TRUE(p.m_bClientSideMovement && p.m_bKestroFromWindow);
    EXPECT_EQ(p.m_ucMovementHold, 2);
    EXPECT_FALSE(p.IsChanged());
}

TEST_F(PlayerTest, PositionResetFreesEveryNoFlyingSlotButNotJail) {
    Server_Player& p = m_player;
    p.m_vStartPoint = {400, 200, -200};
    p.m_vPosition = {0, 8, 0};
    p.m_uiHitPoints = 12;
    p.m_bResetRequest = p.m_bClientSideMovement = 1;
    // Two running No Flying slots, one timed and one permanent, make sure the reset does not stop
    // at the first match. The spent one further on keeps its id but does not count as held.
    p.m_aPowerups[1] = {"No Flying Allowed", 3.0f, kPowerup_NoFlyingAllowed};
    p.m_aPowerups[4] = {"No Flying Allowed", -100.0f, kPowerup_NoFlyingAllowed};
    p.m_aPowerups[6] = {"No Flying Allowed", -7.0f, kPowerup_NoFlyingAllowed};  // spent: left as it is
    p.m_aPowerups[8] = {"Jailed", -100.0f, kPowerup_Jailed};

    p.ResetPosition();

    EXPECT_EQ(p.m_vPosition, (ZUMVector{400, 200, -200}));
    EXPECT_EQ(p.m_uiHitPoints, 5000u);
    // The hold tells the three ways apart: 4 for a reset, 5 for death, 10 for an answered window.
    EXPECT_EQ(p.m_ucMovementHold, 4);
    EXPECT_TRUE(p.IsChanged());
    EXPECT_FALSE(p.m_bResetRequest || p.m_bClientSideMovement);
    for (int i : {1, 4}) {
        EXPECT_EQ(p.m_aPowerups[i].m_fTime, 0.0f);
        EXPECT_EQ(p.m_aPowerups[i].m_uiId, 0u);
    }
    EXPECT_EQ(p.m_aPowerups[6].m_uiId, kPowerup_NoFlyingAllowed);
    EXPECT_FALSE(p.AlreadyHavePowerup(kPowerup_NoFlyingAllowed));
    EXPECT_TRUE(p.AlreadyHavePowerup(kPowerup_Jailed));
    EXPECT_EQ(p.m_strTimedText, "You are allowed to fly again.");
    // At 0.00055 per tick the text stays up for about 455 ticks.
    EXPECT_EQ(p.m_fMessageTimer, 0.25f);
}

TEST_F(PlayerTest, PositionResetWithoutNoFlyingShowsNoText) {
    Server_Player& p = m_player;
    p.m_strTimedText = "earlier";
    p.m_fMessageTimer = 0.1f;
    p.ResetPosition();
    EXPECT_EQ(p.m_strTimedText, "earlier");
    EXPECT_EQ(p.m_fMessageTimer, 0.1f);
}

// ---- offline players

TEST_F(PlayerTest, TheOfflineScanFindsTheFirstOfflineEnemyWithinReach) {
    // Reach is 280 horizontally and 4 vertically, both inclusive. The diagonal row tells true
    // distance from a sum of axes: 197 on both axes is about 278.6, within reach, though the sum
    // would be 394.
    struct Case {
        const char* what;
        ZUMVector offset;
        const char* team;
        bool online;
        bool found;
    } cases[] = {
        {"at 280 horizontally", {280, 0, 0}, "", false, true},
        {"diagonally within 280", {197, 0, 197}, "", false, true},
        {"at 281", {281, 0, 0}, "", false, false},
        {"4 higher", {0, 4, 100}, "", false, true},
        {"4 lower", {0, -4, 100}, "", false, true},
        {"5 higher", {0, 5, 0}, "", false, false},
        {"online", {10, 0, 0}, "", true, false},
        {"teammate", {10, 0, 0}, "Red", false, false},
        {"other team", {10, 0, 0}, "Blue", false, true},
        {"same team in other case", {10, 0, 0}, "red", false, true},
    };
    const ZUMVector at{1990, 8, -3};  // close to a cell edge: the enemy may lie in the next cell
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Server_Player* scanner = Player(at, "Red");
        Server_Player* other = Player(at + c.offset, c.team, c.online);
        scanner->m_bOfflineEnemyNear = 1;  // cleared by the scan when nobody is found
        // Both counters start at the same value so that a change shows on whom the scan acts: the
        // enemy it finds is set back to 0, while the scanner keeps its 7.
        scanner->m_uiOfflineScanCounter = 7;
        other->m_uiOfflineScanCounter = 7;

        scanner->DecideIfEnemyIsAround(&m_world.m_grid);

        EXPECT_EQ(scanner->m_bOfflineEnemyNear, c.found);
        EXPECT_EQ(other->m_bOfflineEnemyNear, c.found);
        EXPECT_EQ(other->m_uiOfflineScanCounter, c.found ? 0u : 7u);
        EXPECT_EQ(scanner->m_uiOfflineScanCounter, 7u);
        // Both players must go before the next row, or a leftover offline enemy at the same spot
        // could be found in place of the one under test.
        m_world.ProperDestroy(scanner);
        m_world.ProperDestroy(other);
    }
}

TEST_F(PlayerTest, TheOfflineScanMarksOnlyOneEnemyAndNeverLooksBelowTheFloor) {
    // None of these players has a team, so they are enemies to one another.
    Server_Player* scanner = Player({0, 8, 0});
    Server_Player* a = Player({100, 8, 0});
    Server_Player* b = Player({0, 8, 100});
    scanner->DecideIfEnemyIsAround(&m_world.m_grid);
    EXPECT_TRUE(scanner->m_bOfflineEnemyNear);
    // The sum checks that exactly one was marked without saying which, so the test does not depend
    // on the order in which the grid is walked.
    EXPECT_EQ(a->m_bOfflineEnemyNear + b->m_bOfflineEnemyNear, 1);

    // Below the floor the walk is empty, even for a player within 4 units of the scanner (only a
    // box more than a cell under y 0 stays out of the floor's cells).
    Server_Player* low = Player({5000, -3000, 5000});
    // 10 units across and 2 lower is well within reach, so only the depth can explain why nobody
    // is found.
    Server_Player* lower = Player({5010, -3002, 5000});
    low->DecideIfEnemyIsAround(&m_world.m_grid);
    EXPECT_FALSE(low->m_bOfflineEnemyNear);
    EXPECT_FALSE(lower->m_bOfflineEnemyNear);
}

TEST_F(PlayerTest, GoingOfflineLeavesThePlayerMovingSoThatItSettles) {
    Server_Player& p = m_player;
    p.m_bOnline = p.m_bHidden = p.m_bAwayFromKeyboard = p.m_bClientSideMovement = 1;
    p.m_sStillCounter = 12;
    p.m_ucChatRoom = 9;
    p.m_iPocketCoins = 55;
    p.m_aPowerups[0] = {"Tri-Fire", -100.0f, kPowerup_TriFire};
    p.SetOffline();
    EXPECT_FALSE(p.m_bOnline || p.m_bHidden || p.m_bAwayFromKeyboard || p.m_bClientSideMovement);
    // m_bMoving was not set beforehand, so SetOffline must turn it on itself. The still counter
    // goes back to 0 with it, so the 12 counted while online does not carry over.
    EXPECT_TRUE(p.m_bMoving);
    EXPECT_EQ(p.m_sStillCounter, 0);
    EXPECT_EQ(p.m_ucChatRoom, 1);
    EXPECT_EQ(p.m_iPocketCoins, 55);
    EXPECT_TRUE(p.AlreadyHavePowerup(kPowerup_TriFire));
}

// ---- destruction

TEST_F(PlayerTest, ADestroyedPlayerLeavesDefenderNearListsAndItsStoodOnEntity) {
    Server_Entity* pad = m_build.Pad({0, 0, 0}, {200, 10, 200});
    auto* kestro = m_build.Place<Server_KestroCube>(kType_KestroCube, {300, 20, 0}, {40, 40, 40});
    Server_Player* leaving = Player({0, 13, 0});
    Server_Player* staying = Player({10, 13, 0});
    // Both relations are kept on both sides: the pad's riders against m_pStoodOn, and the cube's
    // near players against the player's near cubes. Destroying either end must therefore clean up
    // the other, or a dangling pointer stays behind.
    for (Server_Player* p : {leaving, staying}) {
        pad->AddRider(p);
        p->m_pStoodOn = pad;
        kestro->m_nearPlayers.Add(p);
        p->m_nearKestros.Add(kestro);
    }

    m_world.ProperDestroy(leaving);

    // The entity is already destroyed here; its old address is used just for comparison and must
    // not be dereferenced.
    EXPECT_FALSE(pad->HasRider(leaving));
    EXPECT_TRUE(pad->HasRider(staying));
    int nearLeft = 0;
    for (auto* l = kestro->m_nearPlayers.Head(); l != nullptr; l = l->m_pNext) {
        EXPECT_NE(l->m_value, leaving);
        ++nearLeft;
    }
    // Exactly one entry must be left: 2 would mean a stale link, 0 that the staying player was
    // dropped as well.
    EXPECT_EQ(nearLeft, 1);

    // And the other way round: a destroyed cube and pad leave the staying player's fields.
    m_world.ProperDestroy(kestro);
    m_world.ProperDestroy(pad);
    EXPECT_TRUE(staying->m_nearKestros.IsEmpty());
    EXPECT_EQ(staying->m_pStoodOn, nullptr);
}

}  // namespace
