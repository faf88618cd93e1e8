// A player's powerups: the grants of the powerup pads and special surfaces, their removal, and
// the purchases of the special menu.
#include <cstdint>

#include "game/PowerupId.h"
#include "game/Server_Player.h"

namespace {

// ---- purchases

struct Purchase {
    uint32_t id;
    // Handed to TryAddPowerup for a new slot only; a top-up leaves the slot's name alone.
    const char* name;
    int64_t price;          // pocket coins
    float units;            // added, or given to a new slot
    bool freesCookie;       // Spirit of Cookie goes before anything else happens
    const char* tooPoor;
    const char* toppedUp;   // held already: the first slot of the id gets the units
    const char* noRoom;
    const char* added;
};

constexpr float kPurchaseMessageTime = 0.25f;

// The texts spell out the price and units, so a change to either number must be made in the
// strings too.
const Purchase kRovuzad{
    kPowerup_Rovuzad, "Rovuzad", 10000, 10.0f, false,
    "You need 10,000 pocket coins to buy 10 units of  Rovuzad.",
    "You have bought 10 more units of Rovuzad with 10,000 of your pocket coins.",
    "There's no room in your powerup list for Rovuzad. Your powerup list can only hold 10 powerups.  Sorry.",
    "For 10,000 of your pocket coins, you have bought 10 units of Rovuzad."};

// The one purchase that frees Spirit of Cookie; GrantPowerup keeps the other half of the rule by
// refusing Cookie while Ice Cream is held.
const Purchase kSpiritOfIceCream{
    kPowerup_SpiritOfIceCream, "Spirit of Ice Cream", 250000, 30.0f, true,
    "Spirit of Ice Cream costs 250,000 pocket coins, which you don't have.  Sorry.",
    "You have bought more Spirit of Ice Cream with 250,000 of your pocket coins.",
    "There's no room in your powerup list for Spirit of Ice Cream.  Your powerup list can only hold 10 powerups.  "
    "Sorry.",
    "For 250,000 of your pocket coins, you have bought 30 time units of Spirit of Ice Cream.  This powerup gives you "
    "90 HP per second up to a maximum of 20,000 HP!"};

const Purchase kShieldOfLumabel{
    kPowerup_ShieldOfLumabel, "Shield of Lumabel", 100000, 30.0f, false,
    "Shield of Lumabel costs 100,000 pocket coins, which you don't have.  Sorry.",
    "You have bought more Shield of Lumabel with 100,000 of your pocket coins.",
    "There's no room in your powerup list for Shield of Lumabel.  Your powerup list can only hold 10 powerups.  "
    "Sorry.",
    "For 100,000 of your pocket coins, you have bought 30 time units of Shield of Lumabel.  If you get hit by a "
    "FireBlock, you will take only half the damage."};

// Tops up a held powerup or fills a new slot, and charges only if one of the two worked. With
// 10,000 coins and 4 units of Rovuzad left, the player ends with 14 units and the price taken off
// in full.
void Buy(Server_Player& p, const Purchase& what) {
    // Tested before any slot changes, so a player who is too poor keeps Spirit of Cookie. Having
    // exactly the price is enough.
    if (p.m_iPocketCoins < what.price) {
        p.ShowTimedText(what.tooPoor, kPurchaseMessageTime);
        return;
    }
    // Goes ahead of the attempt to add, so that a slot Cookie was using can take the new powerup.
    if (what.freesCookie) p.FreeHeldPowerup(kPowerup_SpiritOfCookie);
    if (p.AlreadyHavePowerup(what.id)) {
        for (PowerupSlot& slot : p.m_aPowerups) {
            if (slot.m_uiId != what.id) continue;
            slot.m_fTime += what.units;  // the first slot of the id, whatever its time
            break;
        }
        p.ShowTimedText(what.toppedUp, kPurchaseMessageTime);
    } else if (p.TryAddPowerup(what.id, what.name, what.units)) {
        p.ShowTimedText(what.added, kPurchaseMessageTime);
    } else {
        p.ShowTimedText(what.noRoom, kPurchaseMessageTime);
        // Leaves before the charge: without a slot the player pays nothing.
        return;
    }
    // Reached by both the top-up and the new slot, so the price is taken once either way.
    p.m_iPocketCoins -= what.price;
    p.KeepCoinsAtLimit();
}

const char* const kFlyingReallowedText = "You are allowed to fly again.";
const char* const kJailReleasedText = "You are free to leave jail!";
constexpr float kReleaseMessageTime = 0.25f;

// Frees the held slots of the id; says so when there were any.
void Release(Server_Player& p, uint32_t id, const char* text) {
    // The count of freed slots decides on the text, so touching a release surface again with
    // nothing held shows no message.
    if (p.FreeHeldPowerup(id) != 0) p.ShowTimedText(text, kReleaseMessageTime);
}

}  // namespace

// ---- grants

void Server_Player::GrantPowerup(uint32_t id) {
    // The shared path of the pads and surfaces. The kind's record supplies name, time and text; an
    // id without a record changes nothing.
    const PowerupKind* kind = FindPowerupKind(id);
    if (kind == nullptr) return;
    switch (id) {
        // Tri-fire and giant fire blocks exclude each other: the newly granted one wins, and the
        // old one is freed first so its slot can be reused.
        case kPowerup_TriFire: FreeHeldPowerup(kPowerup_GiantFireBlocks); break;
        case kPowerup_GiantFireBlocks: FreeHeldPowerup(kPowerup_TriFire); break;
        case kPowerup_SpiritOfCookie:
            // Ice Cream outranks Cookie: the grant is dropped, with no message.
            if (AlreadyHavePowerup(kPowerup_SpiritOfIceCream)) return;
            break;
        default: break;
    }
    // A repeated grant restarts the time instead of adding to it, unlike a purchase. If a kind's
    // time is 20 and 3 are left, the player is back at 20, not 23. Freeing first also clears
    // duplicate slots of the id, and no text is shown.
    if (AlreadyHavePowerup(id)) {
        FreeHeldPowerup(id);
        TryAddPowerup(id, kind->name, kind->time);
        return;
    }
    // The text appears only if a slot was found; with a full list the grant passes silently.
    if (TryAddPowerup(id, kind->name, kind->time) && kind->text != nullptr) ShowTimedText(kind->text, kind->messageTimer);
}

void Server_Player::TryAddPowerup_TestJumpHigh() { GrantPowerup(kPowerup_JumpHigh); }
void Server_Player::TryAddPowerup_SpiritOfKestro() { GrantPowerup(kPowerup_SpiritOfKestro); }
void Server_Player::TryAddPowerup_RockOfSmileyMoon() { GrantPowerup(kPowerup_RockOfZirovuMoon); }
void Server_Player::TryAddPowerup_TriFire() { GrantPowerup(kPowerup_TriFire); }
void Server_Player::TryAddPowerup_GlovesOfKrellhorn() { GrantPowerup(kPowerup_GlovesOfKrellhorn); }
void Server_Player::TryAddPowerup_DriveTheLumabel() { GrantPowerup(kPowerup_DriveTheLumabel); }
void Server_Player::TryAddPowerup_SpiritOfCookie() { GrantPowerup(kPowerup_SpiritOfCookie); }
void Server_Player::TryAddPowerup_GiantFireBlocks() { GrantPowerup(kPowerup_GiantFireBlocks); }
void Server_Player::TryAddPowerup_StoneBlockDestroyer() { GrantPowerup(kPowerup_StoneBlockDestroyer); }
void Server_Player::TryAddPowerup_BeerOfSmiley() { GrantPowerup(kPowerup_ColaOfZirovu); }

// Empties every slot directly, whatever its id, so bought powerups go along with jail and the
// flying ban, which are slots too. The record is looked up only for its message; this powerup
// takes no slot itself.
void Server_Player::TryAddPowerup_RemovePowerups() {
    for (PowerupSlot& slot : m_aPowerups) {
        slot.m_fTime = 0.0f;
        slot.m_uiId = kPowerup_None;
    }
    const PowerupKind* kind = FindPowerupKind(kPowerup_RemovePowerups);
    ShowTimedText(kind->text, kind->messageTimer);
}

// ---- surfaces and removals

void Server_Player::HandleFlyingDisallow() { GrantPowerup(kPowerup_NoFlyingAllowed); }
// Undoes HandleFlyingDisallow by freeing the slot that holds the ban.
void Server_Player::HandleFlyingReallow() { Release(*this, kPowerup_NoFlyingAllowed, kFlyingReallowedText); }
void Server_Player::HandleJail() { GrantPowerup(kPowerup_Jailed); }
void Server_Player::HandleJailRelease() { Release(*this, kPowerup_Jailed, kJailReleasedText); }
// Unlike the two releases above, this shows the player no text.
void Server_Player::RemoveCola() { FreeHeldPowerup(kPowerup_ColaOfZirovu); }

// ---- purchases

void Server_Player::TryBuyRovuzad() { Buy(*this, kRovuzad); }
void Server_Player::TryBuyPowerup_SpiritOfIceCream() { Buy(*this, kSpiritOfIceCream); }
void Server_Player::TryBuyPowerup_ShieldOfLumabel() { Buy(*this, kShieldOfLumabel); }

// Gives the time left in the first held Rovuzad slot, not a sum over several, and 0 when none is
// held. A slot that still carries the id but is no longer held is passed over.
float Server_Player::RovuzadUnits() const {
    for (const PowerupSlot& slot : m_aPowerups) {
        if (slot.m_uiId == kPowerup_Rovuzad && slot.IsHeld()) return slot.m_fTime;
    }
    return 0.0f;
}
