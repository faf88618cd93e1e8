#pragma once
// The player entity: one player account in the world.
//
// Players are never destroyed while the server runs: a player whose client goes away stays in the
// world as an offline player, keeps its buildings and can still be shot. That is what makes the
// raw Server_Player pointers elsewhere safe (creators, tag pad owners, chasing-cube targets,
// roaming-cube pushers, fire-block owners): anything that ever deletes a player during a run must
// clear all of them first.
//
// The player holds only the fields, flags and its own small operations; the per-tick use of them
// (physics, shooting, building, services) belongs to the game tick. The flags are plain named
// bits grouped as the ten bytes they have always been; nothing saves or sends them as bytes.
//
// Main thread only, inside the server tick under the server lock.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/LinkedList.h"
#include "foundation/PointerStringList.h"
#include "foundation/ZUMVector.h"
#include "game/PowerupId.h"
#include "world/EntityKinds.h"

class ZUM_Grid;

// A player's entry in a defender cube's near list, for unlinking it without a walk.
struct NearKestroEntry {
    Server_KestroCube* cube;
    Link<Server_Player*>* node;  // in cube->m_nearPlayers
};

// One of the player's ten powerup slots.
struct PowerupSlot {
    static constexpr float kPermanentTime = -100.0f;  // the effect never expires

    std::string m_strName;  // as shown to the player; left as it was when the slot is freed
    float m_fTime = 0.0f;   // powerup time units (1 unit = 1/0.00055 ticks)
    uint32_t m_uiId = kPowerup_None;

    bool IsActive() const { return m_fTime > 0.0f; }
    bool IsPermanent() const { return m_fTime == kPermanentTime; }
    // Free whatever its id and name: time 0 or below, except the permanent mark.
    bool IsFree() const { return !IsActive() && !IsPermanent(); }
    bool IsHeld() const { return IsActive() || IsPermanent(); }
};

// How many more ticks a build series keeps trying, one 4-bit counter per buildable kind.
struct BuildRetryCounters {
    uint8_t buildingBlock : 4 = 0;
    uint8_t kestro : 4 = 0;  // defender cube
    uint8_t irs : 4 = 0;
    uint8_t stoneBlock : 4 = 0;
    uint8_t flatStoneBlock : 4 = 0;
};

class Server_Player : public Server_Entity {
public:
    // Players live on the general heap, not in the entity pool.
    ZUM_GENERAL_HEAP_NEW_DELETE

    static constexpr uint32_t kPowerupSlotCount = 10;
    static constexpr float kPowerupTimePerTick = 0.00055f;     // a slot's time and the message timer, per online tick
    static constexpr int64_t kCoinLimit = 2000000000;           // pocket coins and net worth, each
    static constexpr uint32_t kPlaceholderHitPoints = 98765;    // login and loading set the real value
    static constexpr uint32_t kRespawnHitPoints = 5000;         // after death and position reset
    static constexpr uint8_t kDeathMovementHold = 5;
    static constexpr uint8_t kResetMovementHold = 4;
    static constexpr uint8_t kEnterMovementHold = 10;
    static constexpr int16_t kMasterAdminLevel = 100;           // the master administrator: the highest level
    static constexpr float kJumpHighBoost = 5.0f;               // per Jump High Effect slot
    static constexpr float kOfflineScanHeight = 4.0f;           // |dy| within which an offline enemy counts
    static constexpr float kOfflineScanReach = 400.0f;          // half width of the zone walk, x and z
    static constexpr float kOfflineScanRangeSquared = 78400.0f; // 280 units horizontally
    static constexpr uint8_t kDefaultChatRoom = 1;              // also the room of an offline player
    static constexpr size_t kMaxNameBytes = 30;                 // the longest name a login may take

    // The player kind's defaults: see the field list. The creator (login, loading) then sets the
    // name, credential, hit points, coins, start point and position and files the player.
    Server_Player();
    // Leaves the near list of every defender cube it lists and the riders of its stood-on entity.
    ~Server_Player() override;

    // ---- keys and requests

    // Clears every held and latched key, every special-menu request, the reset request and the
    // throttle.
    void AllKeysFalse();
    // The 16-bit key word of a key message: copied keys take the bit, latched keys are only set by
    // a 1 and stay set until their consumer clears them.
    void ApplyKeyWord(uint16_t keys);
    // The one-byte extra keys, likewise.
    void ApplyExtraKeys(uint8_t keys);

    // ---- teams and coins

    // Both have a team and the names are equal byte for byte (letter case counts).
    bool IsOnSameTeam(const Server_Player* other) const;
    // The ignore list holds the upper-cased name.
    bool Ignores(const std::string& upperName) const;
    int64_t NetWorth() const { return m_iPocketCoins + m_iPropertyValue; }
    // After any gain of coins or property value: pocket coins at most the limit, then cut from
    // pocket coins so that net worth is at most the limit. A cut never takes pocket coins below 0
    // and never raises them; the property value is never changed.
    void KeepCoinsAtLimit();

    // ---- powerup slots

    // The first free slot takes id, name and time; false (nothing changed) when none is free. Does
    // not look whether the id is held already.
    bool TryAddPowerup(uint32_t id, const char* name, float time);
    // Some slot with this id is active or permanent.
    bool AlreadyHavePowerup(uint32_t id) const;
    // Frees (time 0, id 0) every active or permanent slot of this id; returns how many.
    uint32_t FreeHeldPowerup(uint32_t id);
    // Shows the short timed text for the given number of time units.
    void ShowTimedText(const char* text, float time);
    // Once per tick for each online player: resets the effect flags, runs the message timer and the
    // slot timers and applies the effect of every running slot.
    void ApplyTempEffects();

    // ---- powerup grants (game/Game_Powerups.cpp). Each: held already, its slots are freed and
    // it is added again with its full time, silently; otherwise added with its text, or nothing
    // when all ten slots are taken.
    void TryAddPowerup_TestJumpHigh();
    void TryAddPowerup_SpiritOfKestro();
    void TryAddPowerup_RockOfSmileyMoon();
    void TryAddPowerup_TriFire();         // frees Giant FireBlocks first
    void TryAddPowerup_GlovesOfKrellhorn();
    void TryAddPowerup_DriveTheLumabel();
    void TryAddPowerup_SpiritOfCookie();  // nothing while Spirit of Ice Cream is held
    void TryAddPowerup_RemovePowerups();  // frees all ten slots
    void TryAddPowerup_GiantFireBlocks(); // frees Tri-Fire first
    void TryAddPowerup_StoneBlockDestroyer();
    void TryAddPowerup_BeerOfSmiley();    // Cola of Zirovu
    // The grant of any kind by its id (the table in PowerupId.h); ids without a grant do nothing.
    void GrantPowerup(uint32_t id);
    // Special surfaces: No Flying Allowed and Jailed are granted; reallow and release free them
    // and say so when one was held.
    void HandleFlyingDisallow();
    void HandleFlyingReallow();
    void HandleJail();
    void HandleJailRelease();
    // Frees the Cola of Zirovu slots, silently.
    void RemoveCola();
    // Purchases from the special menu: the price in pocket coins, charged only when the powerup
    // was added or topped up; each says what happened.
    void TryBuyRovuzad();
    void TryBuyPowerup_SpiritOfIceCream();  // frees Spirit of Cookie first
    void TryBuyPowerup_ShieldOfLumabel();
    // The Rovuzad units held: the time of the first active or permanent Rovuzad slot, else 0.
    float RovuzadUnits() const;

    // ---- pads and rewards (game/Game_Pads.cpp)

    // The pad's goal record applied to the player: a powerup kind's landing, or for a goal pad the
    // Rovuzad gate and change, the modal text, the coins and the warp target.
    void HandleGoalPadLand(Server_Entity* pad);
    // True when the pad and the player must be sent again: the pad was tagged, or it is locked
    // and the player was told so. False (nothing changed) for the pad's own owner.
    bool HandleTagPadLand(Server_Entity* pad);
    // The rewards for the roaming cubes: defeated by fire (the caller has asked the mod library
    // first), shrunk away, pushed onto a sacred object, made drunk.
    void HandleLumabelCubeDefeat(Server_Entity* cube);
    void HandleSerafindeCubeDefeat(Server_Entity* cube);
    void HandleLumabelCubeOnPyramid(uint32_t coins);
    void HandleMadeLumabelDrunk(Server_Entity* cube);

    // ---- death, reset, ENTER

    // Back to the start point with the death text. Velocity, coins and powerups stay; the caller
    // informs the clients.
    void SetDead();
    // Back to the start point (the reset request); takes No Flying Allowed away.
    void ResetPosition();
    // Closes the modal text; when a window waits for ENTER, also unfreezes the player and, unless
    // no-warp is set, warps it to the warp target.
    void HandleEnterKey();
    // Zeroes yaw, pitch and roll, dropping the rotation record.
    void ClearRotation();

    // ---- physics (run by the player tick)

    // The player's own velocity and vertical speed for this tick, from its keys, effects and
    // state; an offline player only falls, damps and stops.
    void DetermineNewVelocity();
    // Adds the rider's drive to the first-kind roaming cube it drives (none while PLUS is held).
    void DetermineDrivenLumabelVelocity(Server_Entity* cube);

    // ---- offline players

    // The offline enemy scan in the given grid (the world's): the first offline non-teammate
    // within reach marks both players and restarts its offline scan counter.
    void DecideIfEnemyIsAround(ZUM_Grid* grid);
    // The player's part of a disconnect: offline, not hidden, not away, no client-side movement,
    // moving with its still counter at 0 (so that it settles afresh), the offline chat room, and
    // changed (so that its next move empties its near list). The caller regroups and informs.
    void SetOffline();

    // ---- fields, in order, with their values after construction

    ZUMVector m_vStartPoint{0.0f, 0.0f, 0.0f};  // where death and position reset put the player
    uint32_t m_uiOfflineScanCounter = 0;        // ticks of the automatic offline shooting
    int16_t m_sAdminLevel = 0;                  // 0 ordinary; administrators above 0, master 100
    int16_t m_sActionCooldown = 0;              // ticks until it may shoot or build again
    int16_t m_sStillCounter = 0;                // consecutive ticks without motion
    uint32_t m_uiHitPoints = kPlaceholderHitPoints;
    uint32_t m_uiRank = 0;                      // dense rank by net worth; 0 unranked
    uint32_t m_uiOfflineTime = 0;               // ticks spent offline
    uint32_t m_uiPalaceCount = 0;               // palace cubes owned, its bouncy pad included
    int64_t m_iPocketCoins = 0;
    int64_t m_iPropertyValue = 0;               // 600,000 per BuildingBlock
    BuildRetryCounters m_buildRetries;
    uint8_t m_ucChatRoom = kDefaultChatRoom;    // 1..255, 0 none
    float m_fHeading = 0.0f;                    // walking direction: x grows with sin, z with cos
    float m_fThrottle = 0.0f;                   // share of full walking speed, 0..1
    float m_fEditorStep = 1.0f;                 // the administrators' editor step
    float m_fJumpBoost = 0.0f;                  // rebuilt every tick from the slots
    float m_fSlope = 0.0f;                      // |pitch| + |roll| of what the mover last hit
    float m_fVerticalSpeed = 0.0f;              // the player's own vertical motion, units per tick
    float m_fMessageTimer = 0.0f;               // time units the timed text stays visible
    std::string m_strName;                      // unique; look-ups ignore case
    std::string m_strPassword;                  // salted hash credential; never shown or logged
    std::string m_strModalText;                 // shown in a window until ENTER
    std::string m_strDisplayName;               // word-filtered name, while the display-name flag is set
    std::string m_strTimedText;                 // shown while the message timer is above 0
    ZUMVector m_vWarpTarget{0.0f, 0.0f, 0.0f};  // where ENTER moves a waiting player
    Server_Entity* m_pEditorSelection = nullptr;
    Server_Entity* m_pStoodOn = nullptr;        // the player is then one of its riders
    uint8_t m_ucEditorMode = 0;                 // 0..5
    uint8_t m_ucMovementHold = 0;               // normal update packets before the client may move it
    PowerupSlot m_aPowerups[kPowerupSlotCount];
    LinkedList<Server_KestroCube*> m_nearKestros;  // defender cubes within their range
    std::vector<NearKestroEntry> m_nearKestroEntries;  // its entries in those cubes' lists (game/KestroNearLists.h)
    std::string m_strTeam;                      // empty: no team
    PointerStringList<std::string> m_ignoreList;   // upper-cased names whose chat it does not get
    ZUMVector m_vClientPosition{0.0f, 0.0f, 0.0f}; // last reported by the client
    ZUMVector m_vClientVelocity{0.0f, 0.0f, 0.0f};
    float m_fClientYaw = 0.0f;

    // ---- flags, first byte: state and held keys
    uint8_t m_bOnline : 1 = 0;
    uint8_t m_bAwayFromKeyboard : 1 = 0;
    uint8_t m_bHidden : 1 = 0;                  // others are shown the player as offline
    uint8_t m_bUpKey : 1 = 0;
    uint8_t m_bDownKey : 1 = 0;
    uint8_t m_bLeftKey : 1 = 0;
    uint8_t m_bRightKey : 1 = 0;
    uint8_t m_bJumpKey : 1 = 0;
    // second byte: keys
    uint8_t m_bEnterKey : 1 = 0;
    uint8_t m_bAdminModeKey : 1 = 0;
    uint8_t m_bFireKey : 1 = 0;
    uint8_t m_bBuildingBlockKey : 1 = 0;        // latched
    uint8_t m_bIRSKey : 1 = 0;                  // latched
    uint8_t m_bNewPadKey : 1 = 0;
    uint8_t m_bResetRequest : 1 = 0;            // the client's position reset timer ran out
    uint8_t m_bPlusKey : 1 = 0;
    // third byte: keys and movement states
    uint8_t m_bMinusKey : 1 = 0;
    uint8_t m_bKestroKey : 1 = 0;               // defender cube; latched
    uint8_t m_bOnDamagePad : 1 = 0;
    uint8_t m_bOnFloor : 1 = 0;                 // rests on the world floor
    uint8_t m_bWaitingForEnter : 1 = 0;         // a modal window waits; walking is frozen
    uint8_t m_bFlying : 1 = 0;
    // fourth byte: window and account states
    uint8_t m_bNoWarpOnEnter : 1 = 0;
    uint8_t m_bDisplayNameOn : 1 = 0;           // the display name is in use
    uint8_t m_bModalTextShowing : 1 = 0;
    uint8_t m_bEditorOn : 1 = 0;
    uint8_t m_bMoving : 1 = 0;                  // in the moving players group (not the moving bit)
    uint8_t m_bHyperPlay : 1 = 0;
    uint8_t m_bKeepMomentum : 1 = 0;            // skip the velocity damping once
    uint8_t m_bHoverWings : 1 = 0;              // retired flying effect
    // fifth byte: effects and requests
    uint8_t m_bMoonGravity : 1 = 0;
    uint8_t m_bTriFire : 1 = 0;
    uint8_t m_bFlyKey : 1 = 0;                  // the client's fly toggle
    uint8_t m_bFlyingAllowed : 1 = 0;
    uint8_t m_bKrellhornGloves : 1 = 0;
    uint8_t m_bPenetratingFire : 1 = 0;
    uint8_t m_bKestroFromWindow : 1 = 0;        // the pending defender cube was bought in the special menu
    // sixth byte: effects, keys and permissions
    uint8_t m_bIRSAttemptStarted : 1 = 0;
    uint8_t m_bBuildingBlockFromWindow : 1 = 0;
    uint8_t m_bMayChangeCoins : 1 = 0;          // administrator permission
    uint8_t m_bDriving : 1 = 0;
    uint8_t m_bCookie : 1 = 0;
    uint8_t m_bBuildingAllowed : 1 = 1;         // the surface last landed on allows building
    uint8_t m_bNewPadKey2 : 1 = 0;
    uint8_t m_bDeleteKey : 1 = 0;
    // seventh byte: special-menu requests, each consumed by the tick
    uint8_t m_bBuildingBlockRequest : 1 = 0;
    uint8_t m_bKestroRequest : 1 = 0;
    uint8_t m_bStoneBlockRequest : 1 = 0;
    uint8_t m_bFlatStoneBlockRequest : 1 = 0;
    uint8_t m_bLocateEnemyRequest : 1 = 0;
    uint8_t m_bLocateTopEnemyRequest : 1 = 0;
    uint8_t m_bLocateMillionaireRequest : 1 = 0;
    uint8_t m_bAFKRequest : 1 = 0;
    // eighth byte: requests, client movement and effects
    uint8_t m_bLocateOwnRequest : 1 = 0;
    uint8_t m_bIgnoreClientPosition : 1 = 1;    // until the client reports one
    uint8_t m_bIgnoreClientVelocity : 1 = 1;
    uint8_t m_bIgnoreClientYaw : 1 = 1;
    uint8_t m_bStoneBlockKey : 1 = 0;           // latched
    uint8_t m_bFlatStoneBlockKey : 1 = 0;       // latched
    uint8_t m_bGiantFire : 1 = 0;
    uint8_t m_bIceCream : 1 = 0;
    // ninth byte: effects and client movement
    uint8_t m_bShield : 1 = 0;
    uint8_t m_bOfflineEnemyNear : 1 = 0;
    uint8_t m_bClientSideMovement : 1 = 0;      // the client moves the player itself
    uint8_t m_bClientMovementHeld : 1 = 0;      // client-side movement refused until ENTER
    uint8_t m_bCola : 1 = 0;
    uint8_t m_bDestroyer : 1 = 0;
    uint8_t m_bSacredRewardEligible : 1 = 1;
    uint8_t m_bOwnPropertyProtected : 1 = 0;    // its shots and pushes spare its own property
    // tenth byte
    uint8_t m_bClientHasCSE1 : 1 = 0;           // copy of the client's capability
    uint8_t m_bKestroSpirit : 1 = 0;

private:
    void ResetEffectFlags();
    void ApplyPowerupEffect(PowerupSlot& slot);
};

// Plugs the player kind into the world's factory and filing (idempotent).
void RegisterPlayerKind();
