#include "game/Server_Player.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>

#include "game/KestroNearLists.h"
#include "world/ZUM_Grid.h"
#include "world/ZUM_Zone.h"

namespace {

constexpr float kPlayerSize = 16.0f;        // on each axis
constexpr float kZoneStep = 2000.0f;        // the world grid's cell: added to each maximum of a walk

const char* const kDeathText =
    "You have died.\n\nDon't worry.  The only penalty for dieing is going back to your start point."
    "\n\nPress ENTER to continue.";

// ---- key messages

// copied: the flag takes the bit on every message; latched: only a 1 sets it.
enum class KeyKind { Copied, Latched };
// One table row. The setters are lambdas without captures, so they convert to plain function
// pointers and the tables can be constexpr.
struct KeyBit {
    uint8_t bit;
    KeyKind kind;
    void (*set)(Server_Player& p, bool on);
};

// Bit 12 (the reset word) and bit 15 carry no key.
constexpr KeyBit kKeyWordBits[] = {
    {0, KeyKind::Copied, [](Server_Player& p, bool on) { p.m_bUpKey = on; }},
    {1, KeyKind::Copied, [](Server_Player& p, bool on) { p.m_bDownKey = on; }},
    {2, KeyKind::Copied, [](Server_Player& p, bool on) { p.m_bLeftKey = on; }},
    {3, KeyKind::Copied, [](Server_Player& p, bool on) { p.m_bRightKey = on; }},
    {4, KeyKind::Copied, [](Server_Player& p, bool on) { p.m_bJumpKey = on; }},
    {5, KeyKind::Copied, [](Server_Player& p, bool on) { p.m_bEnterKey = on; }},
    {6, KeyKind::Copied, [](Server_Player& p, bool on) { p.m_bAdminModeKey = on; }},
    {7, KeyKind::Copied, [](Server_Player& p, bool on) { p.m_bFireKey = on; }},
    {8, KeyKind::Latched, [](Server_Player& p, bool on) { p.m_bBuildingBlockKey = on; }},
    {9, KeyKind::Latched, [](Server_Player& p, bool on) { p.m_bIRSKey = on; }},
    {10, KeyKind::Copied, [](Server_Player& p, bool on) { p.m_bNewPadKey = on; }},
    {11, KeyKind::Latched, [](Server_Player& p, bool on) { p.m_bFlatStoneBlockKey = on; }},
    {13, KeyKind::Copied, [](Server_Player& p, bool on) { p.m_bPlusKey = on; }},
    {14, KeyKind::Copied, [](Server_Player& p, bool on) { p.m_bMinusKey = on; }},
};

// Bit 4 latches the same flag as bit 11 of the key word. Since neither clears it on a 0, one
// message cannot cancel a press that arrived in the other.
constexpr KeyBit kExtraKeyBits[] = {
    {0, KeyKind::Copied, [](Server_Player& p, bool on) { p.m_bNewPadKey2 = on; }},
    {1, KeyKind::Copied, [](Server_Player& p, bool on) { p.m_bDeleteKey = on; }},
    {2, KeyKind::Latched, [](Server_Player& p, bool on) { p.m_bKestroKey = on; }},
    {3, KeyKind::Latched, [](Server_Player& p, bool on) { p.m_bStoneBlockKey = on; }},
    {4, KeyKind::Latched, [](Server_Player& p, bool on) { p.m_bFlatStoneBlockKey = on; }},
};

// A latched press survives until the tick consumes it, even if the release arrives first. Example:
// word 0x0101 sets the up key (bit 0) and the building block key (bit 8); a following word 0
// clears up but leaves the building block key set until BuildSeries clears it.
template <size_t N>
void ApplyKeyBits(Server_Player& player, const KeyBit (&table)[N], uint32_t word) {
    for (const KeyBit& key : table) {
        const bool on = ((word >> key.bit) & 1u) != 0;
        if (key.kind == KeyKind::Copied || on) key.set(player, on);
    }
}

// ---- powerup effects

struct PowerupEffect {
    uint32_t id;
    // The slot is passed by reference so that an effect can also end its own slot.
    void (*apply)(Server_Player& p, PowerupSlot& slot);
};

// Runs after the tick's decrement and overwrites its result. It ends a permanent slot as well,
// because those reach their effect too.
void FreeRetiredSlot(Server_Player&, PowerupSlot& slot) { slot.m_fTime = 0.0f; }

// Ids not listed (0, Remove Powerups, Jailed, Rovuzad, anything unknown) have no effect.
constexpr PowerupEffect kPowerupEffects[] = {
    {kPowerup_JumpHigh, [](Server_Player& p, PowerupSlot&) { p.m_fJumpBoost += Server_Player::kJumpHighBoost; }},
    {kPowerup_OldGrumboldGloves, &FreeRetiredSlot},
    {kPowerup_SpiritOfKestro, [](Server_Player& p, PowerupSlot&) { p.m_bKestroSpirit = 1; }},
    {kPowerup_OldHyperPlay, &FreeRetiredSlot},
    {kPowerup_OldWingsOfZirovuBird, &FreeRetiredSlot},
    {kPowerup_RockOfZirovuMoon, [](Server_Player& p, PowerupSlot&) { p.m_bMoonGravity = 1; }},
    {kPowerup_TriFire, [](Server_Player& p, PowerupSlot&) { p.m_bTriFire = 1; }},
    {kPowerup_OldSpiritOfLumabel, &FreeRetiredSlot},
    {kPowerup_OldWingsOfZirovuEagle, &FreeRetiredSlot},
    {kPowerup_GlovesOfKrellhorn, [](Server_Player& p, PowerupSlot&) { p.m_bKrellhornGloves = 1; }},
    {kPowerup_OldPenetratingFire, &FreeRetiredSlot},
    {kPowerup_DriveTheLumabel, [](Server_Player& p, PowerupSlot&) { p.m_bDriving = 1; }},
    {kPowerup_SpiritOfCookie, [](Server_Player& p, PowerupSlot&) { p.m_bCookie = 1; }},
    {kPowerup_GiantFireBlocks, [](Server_Player& p, PowerupSlot&) { p.m_bGiantFire = 1; }},
    {kPowerup_SpiritOfIceCream, [](Server_Player& p, PowerupSlot&) { p.m_bIceCream = 1; }},
    {kPowerup_ShieldOfLumabel, [](Server_Player& p, PowerupSlot&) { p.m_bShield = 1; }},
    {kPowerup_StoneBlockDestroyer, [](Server_Player& p, PowerupSlot&) { p.m_bDestroyer = 1; }},
    {kPowerup_ColaOfZirovu, [](Server_Player& p, PowerupSlot&) { p.m_bCola = 1; }},
    {kPowerup_NoFlyingAllowed,
     [](Server_Player& p, PowerupSlot&) {
         // Works only because ResetEffectFlags has allowed flying just before; flying comes back
         // by itself on the first tick this slot no longer applies.
         p.m_bFlyingAllowed = 0;
         p.m_bHoverWings = 0;
     }},
};

// kCoinLimit - value without overflow for any 64-bit value.
int64_t RoomBelowLimit(int64_t value) {
    int64_t room;
    // The builtin reports overflow instead of wrapping. The largest value then means unlimited
    // room, where a wrapped result could look negative and cost the player the pocket coins.
    if (__builtin_sub_overflow(Server_Player::kCoinLimit, value, &room)) return std::numeric_limits<int64_t>::max();
    return room;
}

}  // namespace

// ---- construction

Server_Player::Server_Player() {
    // The lookup result is dereferenced directly, so the defaults must have an entry for the
    // player kind. The size is set afterwards and therefore wins over a default.
    ApplyEntityKindDefaults(this, *FindEntityKindDefaults(kType_Player));
    m_vSize = {kPlayerSize, kPlayerSize, kPlayerSize};
    AllKeysFalse();
}

Server_Player::~Server_Player() {
    // The kept entries unlink at once; only lists filled some other way need the walk.
    size_t listed = 0;
    for (Link<Server_KestroCube*>* near = m_nearKestros.Head(); near != nullptr; near = near->m_pNext) ++listed;
    const bool allKept = listed == m_nearKestroEntries.size();
    for (const NearKestroEntry& entry : m_nearKestroEntries) entry.cube->m_nearPlayers.Remove(entry.node);
    m_nearKestroEntries.clear();
    for (Link<Server_KestroCube*>* near = allKept ? nullptr : m_nearKestros.Head(); near != nullptr; near = near->m_pNext) {
        LinkedList<Server_Player*>& players = near->m_value->m_nearPlayers;
        for (Link<Server_Player*>* link = players.Head(); link != nullptr;) {
            Link<Server_Player*>* next = link->m_pNext;
            if (link->m_value == this) players.Remove(link);
            link = next;
        }
    }
    if (m_pStoodOn != nullptr) m_pStoodOn->RemoveRider(this);
    m_pStoodOn = nullptr;
}

// ---- keys and requests

void Server_Player::AllKeysFalse() {
    // Also drops the latched keys and the pending requests, which a key word of 0 would leave
    // standing.
    m_bUpKey = m_bDownKey = m_bLeftKey = m_bRightKey = m_bJumpKey = 0;
    m_bEnterKey = m_bAdminModeKey = m_bFireKey = m_bBuildingBlockKey = m_bIRSKey = m_bNewPadKey = 0;
    m_bPlusKey = m_bMinusKey = m_bKestroKey = m_bStoneBlockKey = m_bFlatStoneBlockKey = 0;
    m_bNewPadKey2 = m_bDeleteKey = 0;
    m_bBuildingBlockRequest = m_bKestroRequest = m_bStoneBlockRequest = m_bFlatStoneBlockRequest = 0;
    m_bLocateEnemyRequest = m_bLocateTopEnemyRequest = m_bLocateMillionaireRequest = m_bAFKRequest = 0;
    m_bLocateOwnRequest = 0;
    m_bResetRequest = 0;
    m_fThrottle = 0.0f;
}

void Server_Player::ApplyKeyWord(uint16_t keys) { ApplyKeyBits(*this, kKeyWordBits, keys); }

void Server_Player::ApplyExtraKeys(uint8_t keys) { ApplyKeyBits(*this, kExtraKeyBits, keys); }

// ---- teams and coins

bool Server_Player::Ignores(const std::string& upperName) const {
    for (const std::string* entry : m_ignoreList)
        if (*entry == upperName) return true;
    return false;
}

bool Server_Player::IsOnSameTeam(const Server_Player* other) const {
    // Two players without a team are not team-mates, so a player without one counts as everybody's
    // enemy, and not even as its own team-mate. The offline scan therefore has to exclude the
    // player itself separately.
    return !m_strTeam.empty() && !other->m_strTeam.empty() && m_strTeam == other->m_strTeam;
}

void Server_Player::KeepCoinsAtLimit() {
    if (m_iPocketCoins > kCoinLimit) m_iPocketCoins = kCoinLimit;
    // Only pocket coins give way, never property. With property 100 below the limit, 500 pocket
    // coins become 100; with property above the limit the room is negative and they become 0. A
    // negative pocket balance stays as it is, since the minimum is taken against at least 0.
    const int64_t room = RoomBelowLimit(m_iPropertyValue);  // pocket coins that fit beside the property
    if (m_iPocketCoins > room) m_iPocketCoins = std::min(m_iPocketCoins, std::max<int64_t>(0, room));
}

// ---- powerup slots

bool Server_Player::TryAddPowerup(uint32_t id, const char* name, float time) {
    // Takes the first free slot and does not look for the same id, so a kind can be held twice;
    // callers who mind ask AlreadyHavePowerup first. The effect starts with the next
    // ApplyTempEffects.
    for (PowerupSlot& slot : m_aPowerups) {
        if (!slot.IsFree()) continue;
        slot.m_uiId = id;
        slot.m_strName = name;
        slot.m_fTime = time;
        return true;
    }
    return false;
}

bool Server_Player::AlreadyHavePowerup(uint32_t id) const {
    // The id alone proves nothing: a slot that has run out keeps its id, because the countdown
    // changes only the time.
    return std::any_of(std::begin(m_aPowerups), std::end(m_aPowerups),
                       [id](const PowerupSlot& slot) { return slot.m_uiId == id && slot.IsHeld(); });
}

uint32_t Server_Player::FreeHeldPowerup(uint32_t id) {
    uint32_t freed = 0;
    // Goes through all slots instead of stopping at the first match, since the same kind may sit
    // in several.
    for (PowerupSlot& slot : m_aPowerups) {
        if (slot.m_uiId != id || !slot.IsHeld()) continue;
        slot.m_fTime = 0.0f;
        // Clearing the time is not enough: a slot at 0 is applied once more, and with its old id
        // it would take effect for another tick.
        slot.m_uiId = kPowerup_None;
        ++freed;
    }
    return freed;
}

void Server_Player::ShowTimedText(const char* text, float time) {
    // Replaces a text still showing. ApplyTempEffects counts the timer down by the same amount per
    // tick as the powerups and leaves the text itself in place.
    m_fMessageTimer = time;
    m_strTimedText = text;
}

// Hyper play, flying allowed and penetrating fire are every online player's normal state; the
// slots can only take flying away.
void Server_Player::ResetEffectFlags() {
    // Effects only switch flags or add to the jump boost, so everything must return to its base
    // first. Two Jump High slots give twice the boost, but without this reset it would grow on
    // every tick.
    m_bHyperPlay = m_bFlyingAllowed = m_bPenetratingFire = 1;
    m_bHoverWings = m_bMoonGravity = m_bTriFire = m_bKrellhornGloves = m_bDriving = m_bCookie = 0;
    m_bGiantFire = m_bIceCream = m_bShield = m_bCola = m_bDestroyer = m_bKestroSpirit = 0;
    m_fJumpBoost = 0.0f;
}

void Server_Player::ApplyPowerupEffect(PowerupSlot& slot) {
    for (const PowerupEffect& effect : kPowerupEffects) {
        if (effect.id == slot.m_uiId) {
            effect.apply(*this, slot);
            return;
        }
    }
}

// A slot at exactly 0 still runs once more (and an empty slot drops to -0.00055 once); any other
// negative time except the permanent mark is left alone.
void Server_Player::ApplyTempEffects() {
    ResetEffectFlags();
    if (m_fMessageTimer > 0.0f) m_fMessageTimer -= kPowerupTimePerTick;
    for (PowerupSlot& slot : m_aPowerups) {
        if (slot.m_fTime >= 0.0f) {
            // Counted down before the effect runs, so that a time the effect writes into the slot
            // is kept. A slot starting at 0.00055 is applied on two ticks, going to 0 and then to
            // -0.00055, and is skipped from then on.
            slot.m_fTime -= kPowerupTimePerTick;
            ApplyPowerupEffect(slot);
        } else if (slot.IsPermanent()) {
            ApplyPowerupEffect(slot);
        }
    }
}

// ---- death, reset, ENTER

void Server_Player::ClearRotation() {
    // Without a rotation record no angle is set. Otherwise all three angles must be 0 before
    // TryDeallocRotation, which keeps the record while one of them is not.
    if (m_pRotation == nullptr) return;
    SetYaw(0.0f);
    SetPitch(0.0f);
    SetRoll(0.0f);
    TryDeallocRotation();
}

// Death does not freeze the player: the text closes on ENTER without a warp.
void Server_Player::SetDead() {
    // The server takes over the movement; otherwise the player tick could overwrite the start
    // point with the position the client last reported.
    m_bClientSideMovement = 0;
    // The player tick refuses to fire while this is set.
    m_bModalTextShowing = 1;
    m_ucMovementHold = kDeathMovementHold;
    m_strModalText = kDeathText;
    SetChanged(true);
    m_vPosition = m_vStartPoint;
    m_uiHitPoints = kRespawnHitPoints;
    ClearRotation();
    // If a window was already waiting for ENTER at the time of death, this keeps HandleEnterKey
    // from warping the player to that window's target.
    m_bNoWarpOnEnter = 1;
}

// A held Jailed powerup is not looked at here: the key handler refuses the reset request then.
void Server_Player::ResetPosition() {
    m_bClientSideMovement = 0;
    m_uiHitPoints = kRespawnHitPoints;
    m_ucMovementHold = kResetMovementHold;
    m_vPosition = m_vStartPoint;
    SetChanged(true);
    m_bResetRequest = 0;
    HandleFlyingReallow();
}

void Server_Player::HandleEnterKey() {
    if (m_bWaitingForEnter) {
        // Cleared at once, so that ENTER held over several ticks warps the player only once.
        m_bWaitingForEnter = 0;
        m_bClientSideMovement = 0;
        m_bClientMovementHeld = 0;
        SetChanged(true);
        m_ucMovementHold = kEnterMovementHold;
        if (!m_bNoWarpOnEnter) {
            ClearRotation();
            m_vPosition = m_vWarpTarget;
        }
        // A build bought in a window and waiting on it is called off.
        m_bKestroFromWindow = 0;
        m_bIRSAttemptStarted = 0;
        m_bBuildingBlockFromWindow = 0;
    }
    // Outside the condition on purpose: texts that wait for nothing, such as the death text, are
    // closed by ENTER as well.
    m_bModalTextShowing = 0;
}

// ---- offline players

// The walk never goes below the world floor; the extra cell on each maximum reaches every cell
// the box touches. Players covering several zones are met more than once, which is harmless: the
// first match ends the scan.
void Server_Player::DecideIfEnemyIsAround(ZUM_Grid* grid) {
    m_bOfflineEnemyNear = 0;
    const ZUMVector& at = m_vPosition;
    const ZoneLooperBox box{std::max(0.0f, at.y - kOfflineScanHeight),
                            at.y + kOfflineScanHeight + kZoneStep,
                            at.x - kOfflineScanReach,
                            at.x + kOfflineScanReach + kZoneStep,
                            at.z - kOfflineScanReach,
                            at.z + kOfflineScanReach + kZoneStep,
                            kZoneStep,
                            kZoneStep,
                            kZoneStep};
    ZoneLooper looper(grid, &box);
    for (ZUM_Zone* zone = looper.GetFirst(); zone != nullptr; zone = looper.GetNext()) {
        const ZUMFastArray_Entity& players = zone->List(kZoneList_Players);
        for (uint32_t i = 0; i < players.Count(); ++i) {
            Server_Player* other = players.EntityAs<Server_Player>(i);
            // Only offline players of another team, or without one, count as enemies here.
            if (other == this || IsOnSameTeam(other) || other->m_bOnline) continue;
            const float dx = other->m_vPosition.x - at.x;
            const float dy = other->m_vPosition.y - at.y;
            const float dz = other->m_vPosition.z - at.z;
            // The range is an upright cylinder: height is tested on its own, and the horizontal
            // distance is compared squared, which saves the root.
            if (std::abs(dy) > kOfflineScanHeight || dx * dx + dz * dz > kOfflineScanRangeSquared) continue;
            m_bOfflineEnemyNear = 1;
            // Team and distance tests give the same answer from both sides, so one scan settles it
            // for both players, and the other's scan counter starts over.
            other->m_bOfflineEnemyNear = 1;
            other->m_uiOfflineScanCounter = 0;
            return;
        }
    }
}

// The still counter starts over so that the offline player gets its ticks to settle.
void Server_Player::SetOffline() {
    m_bOnline = 0;
    m_bHidden = 0;
    m_bAwayFromKeyboard = 0;
    m_bClientSideMovement = 0;
    m_bMoving = 1;
    m_sStillCounter = 0;
    m_ucChatRoom = kDefaultChatRoom;
    SetChanged(true);  // its next move rebuilds its near list, which takes it out of the cubes' lists
}

// ---- the kind's plug into the world

void RegisterPlayerKind() {
    PlayerKindHooks hooks;
    hooks.make = [] { return static_cast<Server_Entity*>(new Server_Player()); };
    hooks.isOnline = [](const Server_Entity* p) { return static_cast<const Server_Player*>(p)->m_bOnline != 0; };
    hooks.isMoving = [](const Server_Entity* p) { return static_cast<const Server_Player*>(p)->m_bMoving != 0; };
    hooks.clearStoodOn = [](Server_Player* p) { p->m_pStoodOn = nullptr; };
    hooks.removeNearKestro = [](Server_Player* p, Server_Entity* kestro) { kestronear::DropCubeFromPlayer(p, kestro); };
    SetPlayerKindHooks(hooks);
}
