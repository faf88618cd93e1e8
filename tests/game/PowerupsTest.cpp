// Powerups and pads: what landing on each powerup kind and goal pad gives, renewals, running
// out, the special menu's purchases, tag pads, the roaming cubes' rewards, and spawning powerup
// pads from the spawn table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "game/PadsFixture.h"
#include "game/PowerupId.h"
#include "world/EntityKinds.h"

namespace {

using testsupport::MakeGoal;

// Serves both as the expected time of grants that do not expire and as the time planted in slots
// by hand. Exact float comparison works because the value is stored and read back without
// arithmetic.
constexpr float kForEver = PowerupSlot::kPermanentTime;

class PowerupsTest : public testsupport::PadsFixture {
protected:
    // The base fixture is fully constructed before this initializer runs, so Player() can already
    // be called here. Googletest builds a fresh fixture for each test, so no slots, coins or texts
    // carry over between tests.
    PowerupsTest() : m_p(Player()) {}

    // A goal record of the kind on a pad of its own; the player lands on it.
    void Land(uint16_t kind, const std::function<void(GoalPadStuff&)>& setup = {}) {
        // Each call places its pad 200 further along z (1000, 1200, 1400 and so on), so no landing
        // meets a record left by an earlier one. The pad is handed straight to the landing
        // handler; the player is not moved onto it.
        Server_Entity* pad = Pad({}, {0, 50, 1000 + 200.0f * m_pads++});
        GoalPadStuff& goal = MakeGoal(pad, kind);
        // Runs after MakeGoal has set the kind, so the callback can change any field of the
        // record. A default-constructed std::function tests false and is skipped.
        if (setup) setup(goal);
        m_p->HandleGoalPadLand(pad);
    }
    // Takes every slot with a short timed entry. The id matters: a test that then lands on the
    // same kind would get a renewal instead of finding the list full, so it has to pass a
    // different id.
    void FillSlots(uint32_t id = kPowerup_JumpHigh) {
        for (PowerupSlot& s : m_p->m_aPowerups) s = {"Filler", 5.0f, id};
    }
    uint32_t CountHeld(uint32_t id) const {
        uint32_t n = 0;
        // The bool is added as 0 or 1. Both conditions must hold, so an id left in a slot that is
        // no longer held is not counted.
        for (const PowerupSlot& s : m_p->m_aPowerups) n += s.m_uiId == id && s.IsHeld();
        return n;
    }

    Server_Player* m_p;
    // Number of Land calls so far in this test; it only spaces the pads out.
    int m_pads = 0;
};

// ---- landing on powerup pads

struct GrantCase {
    // One row of the landing table. When slotName is null the time is not checked, and a
    // messageTimer of 0 also means that the text must be empty.
    uint16_t kind;
    const char* slotName;  // null: no slot is taken
    float time;
    float messageTimer;    // 0: no text
};

TEST_F(PowerupsTest, LandingOnEachPowerupKind) {
    // The kinds fall into three groups: those that fill a slot and show a text, those that only
    // show a text, and those that do neither. A new kind needs a row here with its exact slot name
    // and time.
    const GrantCase cases[] = {
        {kPowerup_JumpHigh, "Jump High Effect", 10.0f, 0.25f},
        {kPowerup_SpiritOfKestro, "Spirit of Kestro", 3.0f, 0.5f},
        {kPowerup_RockOfZirovuMoon, "Rock of Zirovu Moon", 5.0f, 1.0f},
        {kPowerup_TriFire, "Tri-Fire", kForEver, 1.0f},
        {kPowerup_GlovesOfKrellhorn, "Gloves of Krellhorn", 20.0f, 0.5f},
        {kPowerup_DriveTheLumabel, "Drive the Lumabel", kForEver, 1.0f},
        {kPowerup_SpiritOfCookie, "Spirit of Cookie", kForEver, 1.0f},
        {kPowerup_GiantFireBlocks, "Giant FireBlocks", kForEver, 1.0f},
        {kPowerup_StoneBlockDestroyer, "StoneBlock Destroyer", 0.2f, 1.0f},
        {kPowerup_ColaOfZirovu, "Cola of Zirovu", 10.0f, 0.25f},
        // retired kinds: their text only
        {kPowerup_OldGrumboldGloves, nullptr, 0, 0.25f},
        {kPowerup_OldHyperPlay, nullptr, 0, 0.25f},
        {kPowerup_OldWingsOfZirovuBird, nullptr, 0, 0.25f},
        {kPowerup_OldSpiritOfLumabel, nullptr, 0, 0.25f},
        {kPowerup_OldWingsOfZirovuEagle, nullptr, 0, 0.25f},
        {kPowerup_OldPenetratingFire, nullptr, 0, 0.25f},
        // bought or given by surfaces, and unknown kinds: nothing
        {kPowerup_SpiritOfIceCream, nullptr, 0, 0},
        {kPowerup_ShieldOfLumabel, nullptr, 0, 0},
        {kPowerup_NoFlyingAllowed, nullptr, 0, 0},
        {kPowerup_Jailed, nullptr, 0, 0},
        {kPowerup_Rovuzad, nullptr, 0, 0},
        {22, nullptr, 0, 0},
    };
    for (const GrantCase& c : cases) {
        SCOPED_TRACE(c.kind);
        // One player goes through all the rows, so slots, text and timer are reset first. Without
        // this, the second grant would land in slot 1 while the checks look at slot 0, and an old
        // text would hide a missing one.
        for (PowerupSlot& s : m_p->m_aPowerups) s = {};
        m_p->m_strTimedText.clear();
        m_p->m_fMessageTimer = 0.0f;
        Land(c.kind);
        if (c.slotName != nullptr) {
            EXPECT_EQ(m_p->m_aPowerups[0].m_uiId, c.kind);
            EXPECT_EQ(m_p->m_aPowerups[0].m_strName, c.slotName);
            EXPECT_EQ(m_p->m_aPowerups[0].m_fTime, c.time);
        } else {
            EXPECT_EQ(m_p->m_aPowerups[0].m_uiId, kPowerup_None);
        }
        EXPECT_EQ(m_p->m_fMessageTimer, c.messageTimer);
        // Checks both directions: a text without a timer fails, and so does a timer without a
        // text.
        EXPECT_EQ(m_p->m_strTimedText.empty(), c.messageTimer == 0.0f);
        EXPECT_FALSE(m_p->m_bWaitingForEnter);  // powerup pads open no window
    }
}

TEST_F(PowerupsTest, GrantAndRetirementTextsAreTheGamesOwn) {
    Land(kPowerup_JumpHigh);
    // The texts are compared in full, so wording, capitals and the double spaces between sentences
    // all count. Each landing replaces the text of the one before.
    EXPECT_EQ(m_p->m_strTimedText, "You have obtained a powerup that lets you jump higher for the next 10 time units.");
    Land(kPowerup_OldWingsOfZirovuEagle);
    EXPECT_EQ(m_p->m_strTimedText,
              "As of October 18, 2003, you possess the WINGS OF SMILEY EAGLE all the time (even though it doesn't say so "
              "in the powerup list), meaning that you can fly all the time (by pressing the PLUS key to toggle flying).  "
              "The WINGS OF SMILEY BIRD is therefore retired.");
    Land(kPowerup_RemovePowerups);
    EXPECT_EQ(m_p->m_strTimedText,
              "You have removed all your powerups.  You'll have to go back to the powerup cubes to get your powerups back.");
}

TEST_F(PowerupsTest, LandingAgainRenewsTheFullTimeSilently) {
    Land(kPowerup_GlovesOfKrellhorn);
    // Lowered from 20 to 3.5 so that a renewal shows. The duplicate in slot 1 must disappear,
    // leaving one held slot, and that slot must have the pad's 20 units rather than 23.5 or the
    // duplicate's permanent time.
    m_p->m_aPowerups[0].m_fTime = 3.5f;
    m_p->m_aPowerups[1] = {"Gloves of Krellhorn", kForEver, kPowerup_GlovesOfKrellhorn};  // a second one, say loaded
    // Planted values that any new message would overwrite; finding them unchanged below is what
    // proves the renewal silent.
    m_p->m_strTimedText = "earlier";
    m_p->m_fMessageTimer = 0.1f;
    Land(kPowerup_GlovesOfKrellhorn);
    EXPECT_EQ(CountHeld(kPowerup_GlovesOfKrellhorn), 1u);
    EXPECT_EQ(m_p->m_aPowerups[0].m_fTime, 20.0f);
    EXPECT_EQ(m_p->m_strTimedText, "earlier");
    EXPECT_EQ(m_p->m_fMessageTimer, 0.1f);
}

TEST_F(PowerupsTest, TenTakenSlotsGetNothing) {
    // Filled with another kind than the pad's, since a Jump High already in the list would be
    // renewed and the full list would never come into play.
    FillSlots(kPowerup_ColaOfZirovu);
    Land(kPowerup_JumpHigh);
    EXPECT_EQ(CountHeld(kPowerup_JumpHigh), 0u);
    EXPECT_TRUE(m_p->m_strTimedText.empty());
}

TEST_F(PowerupsTest, PowerupsThatExcludeEachOther) {
    // These two replace each other in either order: the later landing wins and the earlier powerup
    // is freed.
    Land(kPowerup_GiantFireBlocks);
    Land(kPowerup_TriFire);
    EXPECT_EQ(CountHeld(kPowerup_GiantFireBlocks), 0u);
    EXPECT_EQ(CountHeld(kPowerup_TriFire), 1u);
    Land(kPowerup_GiantFireBlocks);
    EXPECT_EQ(CountHeld(kPowerup_TriFire), 0u);
    EXPECT_EQ(CountHeld(kPowerup_GiantFireBlocks), 1u);

    // This exclusion works the other way: the powerup already held wins. With Spirit of Ice Cream
    // in the list, the Cookie pad gives no slot and no text. The text is cleared first because the
    // landings above left one.
    m_p->TryAddPowerup(kPowerup_SpiritOfIceCream, "Spirit of Ice Cream", 30.0f);
    m_p->m_strTimedText.clear();
    Land(kPowerup_SpiritOfCookie);
    EXPECT_EQ(CountHeld(kPowerup_SpiritOfCookie), 0u);
    EXPECT_TRUE(m_p->m_strTimedText.empty());
}

TEST_F(PowerupsTest, RemovePowerupsFreesEveryone) {
    FillSlots();
    // A permanent slot and a Rovuzad slot stand among the fillers to show that neither is spared.
    // Both time and id must be reset, since a leftover id could still be matched by a later
    // top-up.
    m_p->m_aPowerups[3] = {"Jailed", kForEver, kPowerup_Jailed};
    m_p->m_aPowerups[4] = {"Rovuzad", 40.0f, kPowerup_Rovuzad};
    Land(kPowerup_RemovePowerups);
    for (const PowerupSlot& s : m_p->m_aPowerups) {
        EXPECT_EQ(s.m_fTime, 0.0f);
        EXPECT_EQ(s.m_uiId, kPowerup_None);
    }
    EXPECT_EQ(m_p->m_fMessageTimer, 0.25f);
}

// ---- running out

TEST_F(PowerupsTest, SlotsRunOutInPowerupTimeUnitsWhileOnline) {
    Server_Player* offline = Player({500, 108, 0}, "Away");
    offline->m_bOnline = 0;
    // The online flag was changed by hand, so the player's group and zone membership is brought up
    // to date by hand as well before any tick runs.
    m_game.UpdateGroupsAndZonesEntityIsIn(offline);
    for (Server_Player* p : {m_p, offline}) {
        p->TryAddPowerup_StoneBlockDestroyer();  // 0.2 units: about 364 ticks
        p->TryAddPowerup(kPowerup_Rovuzad, "Rovuzad", 10.0f);
    }
    // A tick takes 0.00055 units, so 360 ticks use 0.198 of the 0.2 and about 0.002 is left. The
    // ten further ticks below bring the total to 0.2035, which is past the end.
    ASSERT_TRUE(testsupport::RunTicks(m_game, 360));
    EXPECT_TRUE(m_p->AlreadyHavePowerup(kPowerup_StoneBlockDestroyer));
    EXPECT_TRUE(m_p->m_bDestroyer);
    // 10 - 0.198 gives about 9.802. The tolerance is there because hundreds of small float
    // subtractions add up rounding errors.
    EXPECT_NEAR(m_p->RovuzadUnits(), 10.0f - 360 * 0.00055f, 1e-3f);
    ASSERT_TRUE(testsupport::RunTicks(m_game, 10));
    EXPECT_FALSE(m_p->AlreadyHavePowerup(kPowerup_StoneBlockDestroyer));
    // The effect flag follows the slot: it was set while the slot was held and must drop once the
    // time is used up.
    EXPECT_FALSE(m_p->m_bDestroyer);
    // offline: nothing runs
    EXPECT_EQ(offline->m_aPowerups[0].m_fTime, 0.2f);
    // Exact equality is right here, because a time that is never counted down keeps its starting
    // value to the bit.
    EXPECT_EQ(offline->RovuzadUnits(), 10.0f);
}

// ---- purchases

TEST_F(PowerupsTest, BuyingRovuzad) {
    // One coin below the price, the closest refusal there is. Neither coins nor units may change.
    m_p->m_iPocketCoins = 9999;
    m_p->TryBuyRovuzad();
    EXPECT_EQ(m_p->m_strTimedText, "You need 10,000 pocket coins to buy 10 units of  Rovuzad.");
    EXPECT_EQ(m_p->m_iPocketCoins, 9999);
    EXPECT_EQ(m_p->RovuzadUnits(), 0.0f);

    m_p->m_iPocketCoins = 25000;
    m_p->TryBuyRovuzad();
    EXPECT_EQ(m_p->m_strTimedText, "For 10,000 of your pocket coins, you have bought 10 units of Rovuzad.");
    EXPECT_EQ(m_p->RovuzadUnits(), 10.0f);
    EXPECT_EQ(m_p->m_iPocketCoins, 15000);

    // The second purchase finds the slot made by the first, so it adds to it, 10 + 10 = 20, and
    // uses the "more units" text. The coins go from 25000 to 15000 to 5000.
    m_p->TryBuyRovuzad();
    EXPECT_EQ(m_p->m_strTimedText, "You have bought 10 more units of Rovuzad with 10,000 of your pocket coins.");
    EXPECT_EQ(m_p->RovuzadUnits(), 20.0f);
    EXPECT_EQ(m_p->m_iPocketCoins, 5000);
    EXPECT_EQ(m_p->m_fMessageTimer, 0.25f);
}

// The top-up goes to the first slot of the id in slot order, even a run-out one.
TEST_F(PowerupsTest, ATopUpGoesToTheFirstSlotOfTheIdWhateverItsTime) {
    // Slot 1 is past its end but still has the id, so it is found before slot 4. The 30 bought
    // units are added to its remainder, -0.5 + 30 = 29.5, rather than replacing it.
    m_p->m_aPowerups[1] = {"Shield of Lumabel", -0.5f, kPowerup_ShieldOfLumabel};
    m_p->m_aPowerups[4] = {"Shield of Lumabel", 12.0f, kPowerup_ShieldOfLumabel};
    // Exactly the price, so a balance equal to the cost is enough and ends at 0.
    m_p->m_iPocketCoins = 100000;
    m_p->TryBuyPowerup_ShieldOfLumabel();
    EXPECT_EQ(m_p->m_aPowerups[1].m_fTime, 29.5f);
    EXPECT_EQ(m_p->m_aPowerups[4].m_fTime, 12.0f);
    EXPECT_EQ(m_p->m_iPocketCoins, 0);
    EXPECT_EQ(m_p->m_strTimedText, "You have bought more Shield of Lumabel with 100,000 of your pocket coins.");
}

TEST_F(PowerupsTest, IceCreamMakesRoomByFreeingTheCookie) {
    FillSlots();
    // The Cookie holds the only slot that can become free. It has to be freed before a free slot
    // is looked for; in the other order the full list would refuse the purchase. That is why the
    // new powerup turns up in slot 6.
    m_p->m_aPowerups[6] = {"Spirit of Cookie", kForEver, kPowerup_SpiritOfCookie};
    m_p->m_iPocketCoins = 300000;
    m_p->TryBuyPowerup_SpiritOfIceCream();
    EXPECT_EQ(CountHeld(kPowerup_SpiritOfCookie), 0u);
    EXPECT_EQ(m_p->m_aPowerups[6].m_uiId, kPowerup_SpiritOfIceCream);
    EXPECT_EQ(m_p->m_aPowerups[6].m_fTime, 30.0f);
    EXPECT_EQ(m_p->m_iPocketCoins, 50000);
    EXPECT_EQ(m_p->m_strTimedText,
              "For 250,000 of your pocket coins, you have bought 30 time units of Spirit of Ice Cream.  This powerup "
              "gives you 90 HP per second up to a maximum of 20,000 HP!");
}

TEST_F(PowerupsTest, NoRoomChargesNothing) {
    FillSlots();
    // Enough for the Shield, so the full list is the only reason left to refuse it.
    m_p->m_iPocketCoins = 100000;
    m_p->TryBuyPowerup_ShieldOfLumabel();
    EXPECT_EQ(m_p->m_iPocketCoins, 100000);
    EXPECT_EQ(m_p->m_strTimedText,
              "There's no room in your powerup list for Shield of Lumabel.  Your powerup list can only hold 10 "
              "powerups.  Sorry.");
    // One coin short while the list is still full: both reasons to refuse apply, and the price is
    // the one the player is told.
    m_p->m_iPocketCoins = 249999;
    m_p->TryBuyPowerup_SpiritOfIceCream();
    EXPECT_EQ(m_p->m_strTimedText, "Spirit of Ice Cream costs 250,000 pocket coins, which you don't have.  Sorry.");
}

// ---- goal pads

TEST_F(PowerupsTest, AGoalPadOpensItsWindowPaysAndWarpsOnEnter) {
    m_p->m_iPocketCoins = 100;
    // Kind 0 is a goal pad without a powerup. The coins are paid on landing, 100 + 500 = 600,
    // while the warp waits until the player presses Enter.
    Land(0, [](GoalPadStuff& g) {
        g.m_strMessage = "Off you go";
        g.m_iCoins = 500;
        g.m_vWarpPoint = {900, 8, -900};
    });
    EXPECT_TRUE(m_p->m_bWaitingForEnter);
    EXPECT_TRUE(m_p->m_bClientMovementHeld);
    EXPECT_TRUE(m_p->m_bModalTextShowing);
    EXPECT_EQ(m_p->m_strModalText, "Off you go");
    EXPECT_EQ(m_p->m_iPocketCoins, 600);
    m_p->HandleEnterKey();
    EXPECT_EQ(m_p->m_vPosition, (ZUMVector{900, 8, -900}));
}

// The balance is 64-bit and the pad's amount 32-bit, so the rows can hold amounts at the ends of
// the 32-bit range without the expected results overflowing.
struct GoalCoinsCase {
    const char* name;
    int64_t before;
    int32_t coins;
    int64_t after;
};

TEST_F(PowerupsTest, GoalPadCoins) {
    // A charge stops at 0 and never creates a debt: 600 - 1000 gives 0, and a balance of -500 is
    // left alone. The lowest int32_t has no positive counterpart in 32 bits, so its size needs a
    // wider type. The last row would reach 4147482647 and is held at 2000000000.
    const GoalCoinsCase cases[] = {
        {"a charge that can be paid", 1500, -1000, 500},
        {"one that cannot takes what there is", 600, -1000, 0},
        {"a debtor's debt stays as it is", -500, -1000, -500},
        {"a debtor is paid like anyone", -500, 1000, 500},
        {"the largest charge", 100, std::numeric_limits<int32_t>::min(), 0},
        {"the largest gift stays under the limit", 1999999000, std::numeric_limits<int32_t>::max(), 2000000000},
    };
    for (const GoalCoinsCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_p->m_iPocketCoins = c.before;
        Land(0, [&](GoalPadStuff& g) { g.m_iCoins = c.coins; });
        EXPECT_EQ(m_p->m_iPocketCoins, c.after);
    }
}

TEST_F(PowerupsTest, ARovuzadPriceIsPaidFromTheUnitsOrRefusesTheWarp) {
    m_p->TryAddPowerup(kPowerup_Rovuzad, "Rovuzad", 15.0f);
    m_p->m_iPocketCoins = 1000;
    // A negative Rovuzad value is a price, here 20 units. The 50 coins on the same pad show
    // whether the rest of the landing went ahead.
    auto pricedPad = [](GoalPadStuff& g) {
        g.m_iRovuzadValue = -20;
        g.m_iCoins = 50;
    };
    Land(0, pricedPad);
    EXPECT_EQ(m_p->m_strTimedText,
              "You cannot use this warp because you need 20 Rovuzad. Get some from a GoalPad with Rovuzad or use the "
              "Special Menu to buy some.");
    // With 15 units against a price of 20 the landing stops entirely: no window, no coins, and the
    // units are not partly taken.
    EXPECT_FALSE(m_p->m_bWaitingForEnter);
    EXPECT_EQ(m_p->m_iPocketCoins, 1000);
    EXPECT_EQ(m_p->RovuzadUnits(), 15.0f);

    // Now the price can be met: 25 - 20 leaves 5 units, the window opens and the 50 coins arrive.
    // Slot 0 is the Rovuzad slot because it was the first one filled.
    m_p->m_aPowerups[0].m_fTime = 25.0f;
    Land(0, pricedPad);
    EXPECT_EQ(m_p->RovuzadUnits(), 5.0f);
    EXPECT_TRUE(m_p->m_bWaitingForEnter);
    EXPECT_EQ(m_p->m_iPocketCoins, 1050);
}

TEST_F(PowerupsTest, ARovuzadGiftFillsASlotOrAddsToTheHeldOne) {
    Land(0, [](GoalPadStuff& g) { g.m_iRovuzadValue = 0; });
    EXPECT_TRUE(m_p->m_aPowerups[0].IsFree());  // nothing given: the slot stays free
    Land(0, [](GoalPadStuff& g) { g.m_iRovuzadValue = 7; });
    EXPECT_EQ(m_p->m_aPowerups[0].m_strName, "Rovuzad");
    EXPECT_EQ(m_p->RovuzadUnits(), 7.0f);
    // The gift joins the units already held, 7 + 3 = 10, and no second slot is taken.
    Land(0, [](GoalPadStuff& g) { g.m_iRovuzadValue = 3; });
    EXPECT_EQ(CountHeld(kPowerup_Rovuzad), 1u);
    EXPECT_EQ(m_p->RovuzadUnits(), 10.0f);

    // The lowest price there is: refused, and the text names it in full.
    Land(0, [](GoalPadStuff& g) { g.m_iRovuzadValue = std::numeric_limits<int32_t>::min(); });
    // Negating the lowest int32_t overflows in 32 bits, so the price must be widened before its
    // sign is turned for the text to show 2147483648.
    EXPECT_NE(m_p->m_strTimedText.find("you need 2147483648 Rovuzad"), std::string::npos);
}

// ---- tag pads

TEST_F(PowerupsTest, TaggingAPad) {
    // The lock times count seconds as the texts show them: 600 is announced as 10 minutes, and the
    // 30 still left as 1 minute rather than 0.
    Server_Entity* pad = Pad([](Server_Entity* e) {
        e->SetTagPad(true);
        e->SetEEA(kEEA_TagPadStartingLockTime, 600);
        e->SetEEA(kEEA_TagPadLockTimeLeft, 30);
        e->SetEEA(kEEA_TagPadCoinsPerSecond, 25);
    }, {0, 50, 3000});
    // True although nothing was tagged: the result does not mean success. A locked pad and a new
    // tag both return true and set a text; landing on one's own pad, at the end of this test,
    // returns false and says nothing.
    EXPECT_TRUE(m_p->HandleTagPadLand(pad));
    EXPECT_EQ(m_p->m_strTimedText,
              "You cannot tag this TagPad for the next 1 minutes.  After that, then you can tag this TagPad, and then "
              "other players won't be able to tag it away from you for 10 minutes!");
    EXPECT_EQ(pad->m_pTagPadOwner, nullptr);

    pad->SetEEA(kEEA_TagPadLockTimeLeft, 0);
    // With the lock at 0 the tag succeeds. Owner and label are set together, and the time left
    // restarts from the pad's starting lock time of 600.
    EXPECT_TRUE(m_p->HandleTagPadLand(pad));
    EXPECT_EQ(pad->m_pTagPadOwner, m_p);
    ASSERT_TRUE(pad->HasLabel());
    EXPECT_EQ(*pad->GetLabel(), "T: Tester");
    EXPECT_EQ(pad->GetEEA(kEEA_TagPadLockTimeLeft), 600u);
    EXPECT_EQ(m_p->m_strTimedText,
              "You have tagged a TagPad!  For each TagPad that is last tagged by you, you will earn 25 coins per "
              "second!  This TagPad can't be tagged away from you by opponents for 10 minutes!  (Players in 1st place "
              "ARE DENIED TagPad rewards)(You get DOUBLE coins if you're ranked 10 or lower!)");
    EXPECT_EQ(m_p->m_fMessageTimer, 0.25f);

    m_p->m_strTimedText.clear();
    EXPECT_FALSE(m_p->HandleTagPadLand(pad));
    EXPECT_TRUE(m_p->m_strTimedText.empty());
}

// ---- the roaming cubes' rewards

TEST_F(PowerupsTest, DefeatingAFirstKindCube) {
    auto* cube = Thing<Server_LumabelCube>(kType_LumabelCube);
    // Rank 5 brings a bonus of 50, so 2000 + 50 = 2050 coins. The 1,000 HP would make 5500, but
    // without Cookie or Ice Cream the total stops at 5000.
    m_p->m_uiRank = 5;
    m_p->m_uiHitPoints = 4500;
    m_p->HandleLumabelCubeDefeat(cube);
    EXPECT_EQ(m_p->m_iPocketCoins, 2050);
    EXPECT_EQ(m_p->m_uiHitPoints, 5000u);
    EXPECT_EQ(m_p->m_strTimedText,
              "You have defeated a LumabelCube!\n\nYou get 2,000 coins and 1,000 HP.  You receive a 50 coin bonus "
              "because of your ranking.  (This bonus lowers as your ranking increases.)");

    // The texture selects the name used in the text. Rank 1 gets no bonus, so the gloves' 10,000
    // takes the coins from 2050 to 12050.
    cube->m_usTexture = 75;
    m_p->m_uiRank = 1;
    // The effect flags are set directly with no slots behind them; no tick runs between this and
    // the reward.
    m_p->m_bKrellhornGloves = 1;
    m_p->m_bCookie = 1;
    m_p->m_uiHitPoints = 15000;  // above the cap: lowered to it
    m_p->HandleLumabelCubeDefeat(cube);
    EXPECT_EQ(m_p->m_iPocketCoins, 12050);
    EXPECT_EQ(m_p->m_uiHitPoints, 9999u);
    EXPECT_EQ(m_p->m_strTimedText,
              "You have defeated a QuazelCube!\n\nThanks to the Gloves of Krellhorn, you get 10,000 coins instead of "
              "the usual 2,000 coins.  You get 1,000 HP.");

    cube->m_usTexture = 42;
    m_p->m_bCookie = 0;
    m_p->m_bIceCream = 1;
    // Adding 1000 to the largest uint32_t in 32 bits would wrap round to 999. The result must be
    // the Ice Cream cap of 20000 instead.
    m_p->m_uiHitPoints = std::numeric_limits<uint32_t>::max();
    m_p->HandleLumabelCubeDefeat(cube);
    EXPECT_EQ(m_p->m_uiHitPoints, 20000u);
    // rfind with position 0 can match only at the start, so this is a prefix check; a mismatch
    // gives npos.
    EXPECT_EQ(m_p->m_strTimedText.rfind("You have defeated a Disguised LumabelCube!", 0), 0u);
}

TEST_F(PowerupsTest, DefeatingASecondKindCubeGivesCoinsAndSpiritOfKestro) {
    auto* cube = Thing<Server_SerafindeCube>(kType_SerafindeCube);
    cube->m_usTexture = 76;
    m_p->m_uiRank = 3;
    m_p->m_uiHitPoints = 100;
    // A permanent slot of the same kind is planted to show that the timed reward neither shortens
    // it nor is swallowed by it.
    m_p->m_aPowerups[0] = {"Spirit of Kestro", kForEver, kPowerup_SpiritOfKestro};
    m_p->HandleSerafindeCubeDefeat(cube);
    // 60000 plus a bonus of 150 at rank 3. This kind of cube gives no HP, so the 100 below stays.
    EXPECT_EQ(m_p->m_iPocketCoins, 60150);
    EXPECT_EQ(m_p->m_uiHitPoints, 100u);
    EXPECT_EQ(m_p->m_strTimedText,
              "You have defeated a TuborCube!\n\nYou get 60,000 coins and a 10 minute Spirit of Kestro.  You receive a "
              "150 coin bonus because of your ranking.  (This bonus lowers as your ranking increases.)");
    // the permanent slot is not renewed: a second, timed one joins it
    EXPECT_EQ(m_p->m_aPowerups[0].m_fTime, kForEver);
    EXPECT_EQ(m_p->m_aPowerups[1].m_uiId, kPowerup_SpiritOfKestro);
    EXPECT_EQ(m_p->m_aPowerups[1].m_fTime, 10.0f);

    // Run down to 2 to make a renewal visible. The second defeat refills this timed slot to 10 and
    // adds no third one.
    m_p->m_aPowerups[1].m_fTime = 2.0f;
    m_p->HandleSerafindeCubeDefeat(cube);
    EXPECT_EQ(m_p->m_aPowerups[1].m_fTime, 10.0f);
    EXPECT_EQ(CountHeld(kPowerup_SpiritOfKestro), 2u);
}

TEST_F(PowerupsTest, ASacredObjectPaysOncePerTax) {
    // The spot is remembered as the warp target when the window opens, which the last check of
    // this test reads back.
    m_p->m_vPosition = {10, 108, 20};
    m_p->HandleLumabelCubeOnPyramid(10000);
    EXPECT_EQ(m_p->m_iPocketCoins, 10000);
    // The first payment clears this flag, and the cleared flag is what turns the second call into
    // a refusal that still opens a window.
    EXPECT_FALSE(m_p->m_bSacredRewardEligible);
    EXPECT_EQ(m_p->m_strModalText,
              "The LumabelCube has landed on a sacred object!  The Zirovu Sun gods defeated her!  You touched her "
              "last, so you win 10000 coins!  Congraulations!  YOU CAN'T COLLECT COINS FROM KICKING LUMABEL ON A "
              "SACRED OBJECT AGAIN UNTIL THE MEAN TAX WARRIOR SHOWS UP!!!\n\nPress ENTER to continue.");

    m_p->HandleLumabelCubeOnPyramid(10000);
    EXPECT_EQ(m_p->m_iPocketCoins, 10000);
    EXPECT_EQ(m_p->m_strModalText.rfind("We're sorry, but you cannot collect money", 0), 0u);
    EXPECT_TRUE(m_p->m_bWaitingForEnter);
    EXPECT_TRUE(m_p->m_bModalTextShowing);
    // Moved away from the remembered {10, 108, 20}, so that a mistaken warp on Enter would show up
    // as a jump back there.
    m_p->m_vPosition = {0, 0, 0};
    m_p->HandleEnterKey();  // no warp: the player stays where it was
    EXPECT_EQ(m_p->m_vPosition, (ZUMVector{0, 0, 0}));
    EXPECT_EQ(m_p->m_vWarpTarget, (ZUMVector{10, 108, 20}));
}

// Values at the top of their types, from a world file, a players file or an administrator: the
// coins stay at the limit and the slot times stay finite.
TEST_F(PowerupsTest, ExtremeRewardsAndUnitsStayInBounds) {
    m_p->m_iPocketCoins = 5;
    m_p->HandleLumabelCubeOnPyramid(std::numeric_limits<uint32_t>::max());  // a roaming-cube goal's own reward
    // 5 + 4294967295 is beyond the limit and is held at it. The text still names the full reward,
    // not the amount credited.
    EXPECT_EQ(m_p->m_iPocketCoins, Server_Player::kCoinLimit);
    EXPECT_NE(m_p->m_strModalText.find("you win 4294967295 coins!"), std::string::npos);

    // At the largest float, neighbouring values lie so far apart that adding 2147483647 or 10
    // rounds back to the same number. The units therefore stay at the maximum and never reach
    // infinity, which no countdown could bring down again.
    m_p->m_aPowerups[0] = {"Rovuzad", std::numeric_limits<float>::max(), kPowerup_Rovuzad};
    Land(0, [](GoalPadStuff& g) { g.m_iRovuzadValue = std::numeric_limits<int32_t>::max(); });
    m_p->m_iPocketCoins = 10000;
    m_p->TryBuyRovuzad();
    EXPECT_TRUE(std::isfinite(m_p->RovuzadUnits()));
    EXPECT_EQ(m_p->RovuzadUnits(), std::numeric_limits<float>::max());
    ASSERT_TRUE(testsupport::RunTicks(m_game, 3));
    EXPECT_TRUE(std::isfinite(m_p->m_aPowerups[0].m_fTime));
    EXPECT_TRUE(m_p->m_aPowerups[0].IsHeld());
}

TEST_F(PowerupsTest, MakingACubeDrunkIsAnnounced) {
    auto* cube = Thing<Server_LumabelCube>(kType_LumabelCube);
    m_p->HandleMadeLumabelDrunk(cube);
    EXPECT_EQ(m_p->m_strTimedText,
              "You have made the LumabelCube super hyper and jumpy with your cola-loaded FireBlocks!  If you thought "
              "she was dancing terribly already, you haven't seen anything yet!  Look at her now!!!");
    EXPECT_EQ(m_p->m_fMessageTimer, 0.25f);
}

// ---- spawning

TEST_F(PowerupsTest, ASpawnedPowerupPad) {
    // Drops the notices recorded so far, so that the count of 1 further down covers the spawn
    // alone.
    m_informer.Clear();
    ASSERT_TRUE(m_game.SpawnPowerupPad({100, 40, 100}, kPowerup_TriFire));
    const ZUMFastArray_Entity& pads = m_game.m_groups[kGroup_NormalPads];
    // A new pad is appended to its group, so the last entry is the one just spawned. The reference
    // to the group stays current, and the second spawn is found the same way.
    Server_Entity* pad = pads.EntityAs<Server_Entity>(pads.Count() - 1);
    EXPECT_EQ(pad->m_vPosition, (ZUMVector{100, 40, 100}));
    EXPECT_EQ(pad->m_vSize, (ZUMVector{16, 16, 16}));
    EXPECT_EQ(pad->m_vTextureSize, (ZUMVector{128, 128, 128}));
    EXPECT_EQ(pad->m_usTexture, 5);
    EXPECT_EQ(pad->GetDrawMode(), 1);
    EXPECT_TRUE(pad->IsPowerup());
    EXPECT_FALSE(pad->IsDefenderBuildingAllowed());
    ASSERT_TRUE(pad->HasLabel());
    EXPECT_EQ(*pad->GetLabel(), "Tri-Fire");
    ASSERT_NE(pad->m_pGoalPad, nullptr);
    EXPECT_EQ(pad->m_pGoalPad->m_usKind, kPowerup_TriFire);
    EXPECT_EQ(pad->m_pGoalPad->m_vSpawnPoint, (ZUMVector{100, 40, 100}));
    EXPECT_EQ(m_informer.CountUpdated(pad), 1u);

    ASSERT_TRUE(m_game.SpawnPowerupPad({300, 40, 100}, kPowerup_ShieldOfLumabel));
    // A kind whose pad gives nothing on landing can still be spawned, but its pad gets no label.
    EXPECT_FALSE(pads.EntityAs<Server_Entity>(pads.Count() - 1)->HasLabel());
}

TEST_F(PowerupsTest, APowerupPadIsNotSpawnedWhereAPadOrPowerupSitsAlready) {
    Pad({}, {1000, 40, 0}, {50, 10, 50});
    Pad([](Server_Entity* e) { MakeGoal(e); }, {2000, 40, 0});
    // Taken after the two pads above are placed, so the final count covers just the three
    // successful spawns and shows that the refused ones added nothing.
    const uint32_t before = m_game.m_groups[kGroup_NormalPads].Count();
    EXPECT_TRUE(m_game.SpawnPowerupPad({3000, 40, 0}, kPowerup_JumpHigh));
    EXPECT_FALSE(m_game.SpawnPowerupPad({3000, 40, 0}, kPowerup_ColaOfZirovu));  // a second row there
    EXPECT_FALSE(m_game.SpawnPowerupPad({1000, 40, 0}, kPowerup_JumpHigh));      // a plain pad there
    EXPECT_TRUE(m_game.SpawnPowerupPad({2000, 40, 0}, kPowerup_JumpHigh));       // a goal pad does not count
    // Half a unit off is enough, even though the new pad overlaps the 50-wide one there: positions
    // are compared, not extents.
    EXPECT_TRUE(m_game.SpawnPowerupPad({1000, 40, 0.5f}, kPowerup_JumpHigh));    // only the exact spot counts
    EXPECT_EQ(m_game.m_groups[kGroup_NormalPads].Count(), before + 3);
}

// Spawn table rows far out at the float's range, as a world file may hold them: the walk over
// the zones ends and the pad keeps its spot.
TEST_F(PowerupsTest, PowerupPadsSpawnAtTheEdgesOfTheFloatRange) {
    const float big = std::numeric_limits<float>::max();
    // These coordinates are far beyond any 64-bit integer, so turning one straight into a zone
    // index would be undefined. A loop stepping through floats of this size could also stop
    // advancing, as a small step is rounded away.
    const ZUMVector spots[] = {{big, 40, -big}, {-big, big, big}, {1e30f, 0, 1e30f}};
    const ZUMFastArray_Entity& pads = m_game.m_groups[kGroup_NormalPads];
    for (const ZUMVector& at : spots) {
        SCOPED_TRACE(testing::Message() << at.x << ", " << at.y << ", " << at.z);
        ASSERT_TRUE(m_game.SpawnPowerupPad(at, kPowerup_JumpHigh));
        EXPECT_EQ(pads.EntityAs<Server_Entity>(pads.Count() - 1)->m_vPosition, at);
    }
    // The pads stay in the world while it ticks, so the regular update has to cope with these
    // positions too, not just the spawn.
    ASSERT_TRUE(testsupport::RunTicks(m_game, 2));
}

}  // namespace
