#pragma once
// A world object: an Entity with its links into the world's groups and zone grid, a row per
// client slot for replication, riders, ownership, goal pad and lift data, and state bits.
//
// Storage: a plain Server_Entity (a NormalPad) lives in g_ZumHeap_ServerEntity. Every subclass
// MUST declare its own class-level new and delete (ZUM_POOLED_NEW_DELETE for a pooled kind,
// ZUM_GENERAL_HEAP_NEW_DELETE for a heap kind such as Server_Player); otherwise it inherits the
// pooled pair and the pool ends the program on the size mismatch.
//
// Main thread only, under the server lock.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/PointerStringList.h"
#include "foundation/ZUMFastArray_Entity.h"
#include "foundation/ZUMHeap.h"
#include "foundation/ZUMVector.h"
#include "world/Entity.h"
#include "world/ZUM_GridCover.h"

class Server_Client_Entity;
class Server_Player;

// Length of every entity's per-client-slot rows: 32 at start, doubled by the server when a slot
// number reaches it (Server_Entity::ResizeClientSlotTables on every entity).
extern uint32_t g_uiAllocatedClientUINs;

// Goal pad or powerup data; everything zero or empty when made.
struct GoalPadStuff {
    ZUMVector m_vWarpPoint{0.0f, 0.0f, 0.0f};   // where a user of the pad is sent
    ZUMVector m_vSpawnPoint{0.0f, 0.0f, 0.0f};  // the spawn-table position it came from
    std::string m_strMessage;                   // shown to the user
    int32_t m_iCoins = 0;                       // negative: taken
    uint16_t m_usKind = 0;                      // 0 goal pad, else a PowerupId
    int32_t m_iRovuzadValue = 0;                // negative: cost; positive: gift
};

// Lift data; everything zero or empty when made.
struct LiftStuff {
    ZUMVector m_vPointA{0.0f, 0.0f, 0.0f};
    ZUMVector m_vPointB{0.0f, 0.0f, 0.0f};
    float m_fSpeed = 0.0f;                      // units per tick
    float m_fProgress = 0.0f;                   // 0..1 along the path
    uint8_t m_ucDirection = 0;                  // which way the progress runs (the lift tick's rule)
    PointerStringList<ZUMVector> m_controlPoints;
    uint8_t m_ucSpline = 0;                     // 1: follows the control points
    uint8_t m_ucFinalized = 0;                  // 1: the spline is complete
};

// One client slot's row of an entity: what replication keeps per client.
struct ClientSlotEntry {
    Server_Client_Entity* m_pMirror = nullptr;  // the client's mirror of this entity
    uint32_t* m_pPendingUpdateCell = nullptr;   // index cell in the client's pending-update array
    uint32_t* m_pBacklogCell = nullptr;         // index cell in its array of entities not yet in its grid
    uint32_t* m_pTrackedCell = nullptr;         // index cell in its array used while it is deleted
    ZFAE_InfoList* m_pClientZoneLinks = nullptr; // records in its coarse grid, made on demand
    ZUM_GridCover m_clientZoneCover;             // the cells those records were filed under
};

class Server_Entity : public Entity {
public:
    ZUM_POOLED_NEW_DELETE(g_ZumHeap_ServerEntity)

    static constexpr uint32_t kLinkListCapacity = 8;
    static constexpr uint32_t kKestroStoredCoins = 25000;  // a new defender cube's purse

    // The Entity part zero, only the defender-building bit set, rows for g_uiAllocatedClientUINs
    // slots, all zero.
    Server_Entity();
    // Clears the stood-on entity of every rider and deletes the goal pad data, the lift data and
    // the rows. The caller has taken the entity out of every group and zone already.
    ~Server_Entity() override;

    // ---- state bits: byte 0
    bool IsChanged() const { return Bit(0, 0x01); }
    void SetChanged(bool on) { SetBit(0, 0x01, on); }
    bool IsUpdateQueued() const { return Bit(0, 0x02); }
    void SetUpdateQueued(bool on) { SetBit(0, 0x02, on); }
    bool IsRemovalQueued() const { return Bit(0, 0x04); }
    void SetRemovalQueued(bool on) { SetBit(0, 0x04, on); }
    bool IsDefenderBuildingAllowed() const { return Bit(0, 0x08); }
    void SetDefenderBuildingAllowed(bool on) { SetBit(0, 0x08, on); }
    bool IsOnGround() const { return Bit(0, 0x10); }
    void SetOnGround(bool on) { SetBit(0, 0x10, on); }
    // The entity's own moving bit (pads, defender cubes). Not the player's moving flag.
    bool HasMovingBit() const { return Bit(0, 0x20); }
    void SetMovingBit(bool on) { SetBit(0, 0x20, on); }
    bool IsRoamingCubeGoal() const { return Bit(0, 0x40); }
    void SetRoamingCubeGoal(bool on) { SetBit(0, 0x40, on); }
    bool HasCustomGoalReward() const { return Bit(0, 0x80); }
    void SetCustomGoalReward(bool on) { SetBit(0, 0x80, on); }
    // ---- byte 1
    bool IsTagPad() const { return Bit(1, 0x01); }
    void SetTagPad(bool on) { SetBit(1, 0x01, on); }
    bool IsPowerup() const { return Bit(1, 0x02); }
    void SetPowerup(bool on) { SetBit(1, 0x02, on); }
    bool IsPlayerBuilt() const { return Bit(1, 0x04); }
    void SetPlayerBuilt(bool on) { SetBit(1, 0x04, on); }
    bool IsRemoveAfterGoalUse() const { return Bit(1, 0x08); }
    void SetRemoveAfterGoalUse(bool on) { SetBit(1, 0x08, on); }
    bool IsNoFlyingSurface() const { return Bit(1, 0x10); }
    void SetNoFlyingSurface(bool on) { SetBit(1, 0x10, on); }
    bool IsFlyingSurface() const { return Bit(1, 0x20); }
    void SetFlyingSurface(bool on) { SetBit(1, 0x20, on); }
    bool IsJailSurface() const { return Bit(1, 0x40); }
    void SetJailSurface(bool on) { SetBit(1, 0x40, on); }
    bool IsReleaseSurface() const { return Bit(1, 0x80); }
    void SetReleaseSurface(bool on) { SetBit(1, 0x80, on); }
    // ---- byte 2
    bool IsZoneScanMarked() const { return Bit(2, 0x01); }
    void SetZoneScanMarked(bool on) { SetBit(2, 0x01, on); }
    bool IsTickDue() const { return Bit(2, 0x02); }
    void SetTickDue(bool on) { SetBit(2, 0x02, on); }

    // A goal pad that only warps (no coins, no powerup, no price, no flying rule): the client can
    // handle it by itself.
    bool IsPlainGoalPad() const {
        const GoalPadStuff* g = m_pGoalPad;
        return g != nullptr && g->m_iCoins == 0 && g->m_usKind == 0 && g->m_iRovuzadValue == 0 &&
               !IsNoFlyingSurface() && !IsFlyingSurface();
    }

    // ---- per-client-slot rows
    ClientSlotEntry& ClientSlot(uint32_t slot) { return m_pClientSlots[slot]; }
    const ClientSlotEntry& ClientSlot(uint32_t slot) const { return m_pClientSlots[slot]; }
    uint32_t ClientSlotCount() const { return m_uiClientSlotCount; }
    // Rows for newLength slots: old rows kept (up to newLength), new ones zero.
    void ResizeClientSlotTables(uint32_t newLength);

    // ---- riders (players standing on it)
    void AddRider(Server_Player* player);
    // False when the player was not a rider.
    bool RemoveRider(Server_Player* player);
    bool HasRider(const Server_Player* player) const;

    // ---- size and position rules
    // Too big to move without slowing the server: all three above 2000, any two above 3000, or
    // any one above 5000 (strict).
    static bool IsExcessiveSizeForMovement(float x, float y, float z);
    // For roaming, defender and palace cubes, lifts and player-built things: the size is
    // excessive for movement. Others may have any size.
    bool ShouldSizeBeRejected(float x, float y, float z) const;
    // Clamps y to 10000 and x and z to +-100000 (no floor on y); a clamp sets the changed bit.
    void ClipToOuterInvisibleBoundaries();

    // ---- fields, in order after the Entity part
    ZFAE_InfoList m_groupLinks{kLinkListCapacity};  // one record per world group holding it
    ZFAE_InfoList m_zoneLinks{kLinkListCapacity};   // one record per world zone list holding it
    ClientSlotEntry* m_pClientSlots = nullptr;      // m_uiClientSlotCount rows
    uint32_t m_uiClientSlotCount = 0;
    uint32_t m_uiCollisionPassStamp = 0;            // last collision pass that tested it
    std::vector<Server_Player*> m_riders;           // each rider's stood-on entity is this
    uint8_t m_ucRestCounter = 0;                    // ticks a moving pad did not move
    uint32_t m_uiStoredCoins = 0;                   // paid out when hit
    Server_Player* m_pCreator = nullptr;            // none for world objects
    GoalPadStuff* m_pGoalPad = nullptr;             // goal pads and powerups only
    LiftStuff* m_pLift = nullptr;                   // lifts only
    Server_Player* m_pTagPadOwner = nullptr;
    uint8_t m_aucStateBits[3] = {0, 0, 0};

private:
    bool Bit(int byte, uint8_t mask) const { return (m_aucStateBits[byte] & mask) != 0; }
    void SetBit(int byte, uint8_t mask, bool on) {
        m_aucStateBits[byte] = on ? (m_aucStateBits[byte] | mask) : (m_aucStateBits[byte] & ~mask);
    }
};

// ---- what the world needs of the player kind, which lives above the world
//
// The player's file plugs the kind in with one call, e.g. in its own translation unit:
//   static const bool s_registered = (SetPlayerKindHooks({&MakePlayer, &IsOnline, ...}), true);
// or from Game's constructor. Until then the factory makes no player, filing sees every player
// as offline and resting, and riders and near lists are only dropped on the entity's side.
struct PlayerKindHooks {
    Server_Entity* (*make)() = nullptr;                          // a new player, constructor defaults
    bool (*isOnline)(const Server_Entity* player) = nullptr;     // the player's online flag
    bool (*isMoving)(const Server_Entity* player) = nullptr;     // the player's moving flag
    // Clears the player's stood-on entity (the entity is being destroyed).
    void (*clearStoodOn)(Server_Player* player) = nullptr;
    // Takes the defender cube out of the player's near defender cubes (the cube is destroyed).
    void (*removeNearKestro)(Server_Player* player, Server_Entity* kestro) = nullptr;
};
void SetPlayerKindHooks(const PlayerKindHooks& hooks);
const PlayerKindHooks& GetPlayerKindHooks();
