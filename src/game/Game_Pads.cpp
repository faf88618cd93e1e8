// What pads and the roaming cubes give a player: the goal pad and powerup pad landing, tag pads,
// and the rewards for defeating or sacrificing a roaming cube.
#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <string>

#include "foundation/FormatText.h"
#include "game/PowerupId.h"
#include "game/Server_Player.h"

namespace {

constexpr float kPadMessageTime = 0.25f;  // every text of pads and rewards
constexpr uint32_t kSecondsPerMinute = 60;

const char* const kRovuzadRefusedFormat =
    "You cannot use this warp because you need %" PRId64
    " Rovuzad. Get some from a GoalPad with Rovuzad or use the Special Menu to buy some.";
const char* const kTagPadLockedFormat =
    "You cannot tag this TagPad for the next %" PRIu32 " minutes.  After that, then you can tag this TagPad, and then "
    "other players won't be able to tag it away from you for %" PRIu32 " minutes!";
const char* const kTagPadTaggedFormat =
    "You have tagged a TagPad!  For each TagPad that is last tagged by you, you will earn %" PRIu32
    " coins per second!  This TagPad can't be tagged away from you by opponents for %" PRIu32
    " minutes!  (Players in 1st place ARE DENIED TagPad rewards)(You get DOUBLE coins if you're ranked 10 or lower!)";
const char* const kTagPadLabelPrefix = "T: ";

// ---- roaming cube rewards

const char* const kDefeatedFormat = "You have defeated a %s!\n\n";
const char* const kRankBonusFormat =
    "  You receive a %" PRId64 " coin bonus because of your ranking.  (This bonus lowers as your ranking increases.)";

struct CubeName {
    uint16_t texture;
    const char* name;
};
constexpr CubeName kLumabelNames[] = {{9, "LumabelCube"}, {75, "QuazelCube"}};
constexpr CubeName kSerafindeNames[] = {{19, "SerafindeCube"}, {76, "TuborCube"}};

template <size_t N>
const char* NameByTexture(const CubeName (&names)[N], uint16_t texture, const char* disguised) {
    for (const CubeName& n : names) {
        if (n.texture == texture) return n.name;
    }
    return disguised;
}

struct DefeatReward {
    int64_t coins;
    int64_t bonusPerRank;  // paid for ranks above 1
};
constexpr DefeatReward kLumabelReward{2000, 10};
constexpr int64_t kKrellhornLumabelCoins = 10000;
constexpr DefeatReward kSerafindeReward{60000, 50};
constexpr uint32_t kLumabelDefeatHitPoints = 1000;
constexpr uint32_t kCookieHitPointsCap = 9999;
constexpr uint32_t kIceCreamHitPointsCap = 20000;
constexpr uint32_t kPlainHitPointsCap = 5000;
constexpr float kSerafindeKestroTime = 10.0f;

// Adds the rank bonus (and its sentence) for a rank above 1.
void AddRankBonus(Server_Player& p, int64_t perRank, std::string& text) {
    if (p.m_uiRank <= 1) return;
    const int64_t bonus = perRank * p.m_uiRank;
    p.m_iPocketCoins += bonus;
    text += FormatText(kRankBonusFormat, bonus);
}

const char* const kPyramidWonStart =
    "The LumabelCube has landed on a sacred object!  The Zirovu Sun gods defeated her!  You touched her last, so you "
    "win ";
const char* const kPyramidWonEnd =
    " coins!  Congraulations!  YOU CAN'T COLLECT COINS FROM KICKING LUMABEL ON A SACRED OBJECT AGAIN UNTIL THE MEAN "
    "TAX WARRIOR SHOWS UP!!!\n\nPress ENTER to continue.";
const char* const kPyramidRefused =
    "We're sorry, but you cannot collect money from kicking a Lumabel on top of a sacred object until the MEAN TAX "
    "WARRIOR has come along.  He should come along within the next hour.\n\nPress ENTER to continue.";
const char* const kDrunkText =
    "You have made the LumabelCube super hyper and jumpy with your cola-loaded FireBlocks!  If you thought she was "
    "dancing terribly already, you haven't seen anything yet!  Look at her now!!!";

// A modal window that waits for ENTER and leaves the player where it is.
void ShowWaitingWindow(Server_Player& p, std::string text) {
    p.m_strModalText = std::move(text);
    p.m_bWaitingForEnter = 1;
    p.m_bModalTextShowing = 1;
    p.m_bNoWarpOnEnter = 1;
    p.m_vWarpTarget = p.m_vPosition;
}

// ---- goal pads

// The Rovuzad value of a goal pad: negative, a price (the player needs that many units and pays
// them); positive, a gift. False when the player cannot pay.
bool ApplyRovuzad(Server_Player& p, int32_t value) {
    const int64_t price = -static_cast<int64_t>(value);  // 64 bits: the lowest i32 has no negation
    if (value < 0 && static_cast<double>(p.RovuzadUnits()) < static_cast<double>(price)) {
        p.ShowTimedText(FormatText(kRovuzadRefusedFormat, price).c_str(), kPadMessageTime);
        return false;
    }
    for (PowerupSlot& slot : p.m_aPowerups) {
        if (slot.m_uiId == kPowerup_Rovuzad && slot.IsHeld()) {
            slot.m_fTime += static_cast<float>(value);
            return true;
        }
    }
    p.TryAddPowerup(kPowerup_Rovuzad, "Rovuzad", static_cast<float>(value));  // a value of 0 leaves it free
    return true;
}

// A charge the player cannot pay in full takes what there is; a player already in debt keeps
// its debt as it is (the charge never raises it).
void ApplyGoalCoins(Server_Player& p, int32_t coins) {
    const int64_t c = coins;
    if (c >= 0 || p.m_iPocketCoins >= -c) {
        p.m_iPocketCoins += c;
    } else if (p.m_iPocketCoins > 0) {
        p.m_iPocketCoins = 0;
    }
    p.KeepCoinsAtLimit();
}

void LandOnPowerupPad(Server_Player& p, uint32_t kind) {
    const PowerupKind* row = FindPowerupKind(kind);
    if (row == nullptr) return;
    switch (row->landing) {
        case PowerupLanding::kGrant: p.GrantPowerup(kind); return;
        case PowerupLanding::kRetired: p.ShowTimedText(row->text, row->messageTimer); return;
        case PowerupLanding::kRemoveAll: p.TryAddPowerup_RemovePowerups(); return;
        case PowerupLanding::kNothing: return;
    }
}

}  // namespace

void Server_Player::HandleGoalPadLand(Server_Entity* pad) {
    const GoalPadStuff& goal = *pad->m_pGoalPad;
    if (goal.m_usKind != kPowerup_None) {
        LandOnPowerupPad(*this, goal.m_usKind);
        return;
    }
    if (!ApplyRovuzad(*this, goal.m_iRovuzadValue)) return;
    m_bWaitingForEnter = 1;
    m_bClientMovementHeld = 1;
    m_strModalText = goal.m_strMessage;
    m_bModalTextShowing = 1;
    m_bNoWarpOnEnter = 0;
    ApplyGoalCoins(*this, goal.m_iCoins);
    m_vWarpTarget = goal.m_vWarpPoint;
}

bool Server_Player::HandleTagPadLand(Server_Entity* pad) {
    if (pad->m_pTagPadOwner == this) return false;
    const uint32_t startMinutes = pad->GetEEA(kEEA_TagPadStartingLockTime) / kSecondsPerMinute;
    const uint32_t lockLeft = pad->GetEEA(kEEA_TagPadLockTimeLeft);
    if (lockLeft != 0) {
        const uint32_t minutesLeft = std::max<uint32_t>(1, lockLeft / kSecondsPerMinute);
        ShowTimedText(FormatText(kTagPadLockedFormat, minutesLeft, startMinutes).c_str(), kPadMessageTime);
        return true;
    }
    pad->m_pTagPadOwner = this;
    pad->SetLabel(kTagPadLabelPrefix + m_strName);
    pad->SetEEA(kEEA_TagPadLockTimeLeft, pad->GetEEA(kEEA_TagPadStartingLockTime));
    ShowTimedText(FormatText(kTagPadTaggedFormat, pad->GetEEA(kEEA_TagPadCoinsPerSecond), startMinutes).c_str(),
                  kPadMessageTime);
    return true;
}

void Server_Player::HandleLumabelCubeDefeat(Server_Entity* cube) {
    std::string text = FormatText(kDefeatedFormat, NameByTexture(kLumabelNames, cube->m_usTexture, "Disguised LumabelCube"));
    if (m_bKrellhornGloves) {
        m_iPocketCoins += kKrellhornLumabelCoins;
        text += "Thanks to the Gloves of Krellhorn, you get 10,000 coins instead of the usual 2,000 coins.  You get 1,000 HP.";
    } else {
        m_iPocketCoins += kLumabelReward.coins;
        text += "You get 2,000 coins and 1,000 HP.";
    }
    AddRankBonus(*this, kLumabelReward.bonusPerRank, text);
    KeepCoinsAtLimit();
    const uint32_t cap = m_bCookie ? kCookieHitPointsCap : (m_bIceCream ? kIceCreamHitPointsCap : kPlainHitPointsCap);
    m_uiHitPoints = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{m_uiHitPoints} + kLumabelDefeatHitPoints, cap));
    ShowTimedText(text.c_str(), kPadMessageTime);
}

void Server_Player::HandleSerafindeCubeDefeat(Server_Entity* cube) {
    std::string text =
        FormatText(kDefeatedFormat, NameByTexture(kSerafindeNames, cube->m_usTexture, "Disguised SerafindeCube"));
    text += "You get 60,000 coins and a 10 minute Spirit of Kestro.";
    m_iPocketCoins += kSerafindeReward.coins;
    AddRankBonus(*this, kSerafindeReward.bonusPerRank, text);
    KeepCoinsAtLimit();
    ShowTimedText(text.c_str(), kPadMessageTime);
    // A running slot is renewed; a permanent one is not, so a second, timed slot joins it.
    for (PowerupSlot& slot : m_aPowerups) {
        if (slot.m_uiId == kPowerup_SpiritOfKestro && slot.IsActive()) {
            slot.m_fTime = kSerafindeKestroTime;
            return;
        }
    }
    TryAddPowerup(kPowerup_SpiritOfKestro, FindPowerupKind(kPowerup_SpiritOfKestro)->name, kSerafindeKestroTime);
}

void Server_Player::HandleLumabelCubeOnPyramid(uint32_t coins) {
    if (m_bSacredRewardEligible) {
        m_bSacredRewardEligible = 0;
        m_iPocketCoins += coins;
        KeepCoinsAtLimit();
        ShowWaitingWindow(*this, kPyramidWonStart + std::to_string(coins) + kPyramidWonEnd);
    } else {
        ShowWaitingWindow(*this, kPyramidRefused);
    }
}

void Server_Player::HandleMadeLumabelDrunk(Server_Entity*) { ShowTimedText(kDrunkText, kPadMessageTime); }
