#pragma once
// A world object: an Entity with its links into the world's groups and zone grid, per client slot
// the number of that client's replication row for it, riders, ownership, goal pad and lift data,
// and state bits.
//
// Storage: a plain Server_Entity (a NormalPad) lives in g_ZumHeap_ServerEntity. Every subclass
// MUST declare its own class-level new and delete (ZUM_POOLED_NEW_DELETE for a pooled kind,
// ZUM_GENERAL_HEAP_NEW_DELETE for a heap kind such as Server_Player); otherwise it inherits the
// pooled pair and the pool ends the program on the size mismatch.
//
// Main thread only, under the server lock.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/PointerStringList.h"
#include "foundation/ZUMFastArray_Entity.h"
#include "foundation/ZUMHeap.h"
#include "foundation/ZUMVector.h"
#include "world/Entity.h"
#include "world/ZUM_GridCover.h"

class Server_Client_Entity;
class Server_Entity;
class Server_Player;

// Length of every entity's per-client-slot table of row numbers: 32 at start, doubled by the
// server when a slot number reaches it (Server_Entity::ResizeClientSlotTables on every entity).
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

// A cover in a client's coarse grid, a byte per cell index (that grid has 50 x 6 x 50 cells). A
// cover that does not fit is kept as none, which only makes the next filing take the long way
// to the same lists.
struct ClientGridCover {
    uint8_t first[3] = {1, 1, 1};  // first above last on x: none
    uint8_t last[3] = {0, 0, 0};

    ClientGridCover() = default;
    explicit ClientGridCover(const ZUM_GridCover& cover) {
        for (int axis = 0; axis < 3; ++axis)
            if (cover.first[axis] > UINT8_MAX || cover.last[axis] > UINT8_MAX) return;
        for (int axis = 0; axis < 3; ++axis) {
            first[axis] = static_cast<uint8_t>(cover.first[axis]);
            last[axis] = static_cast<uint8_t>(cover.last[axis]);
        }
    }
    bool IsNone() const { return first[0] > last[0]; }
    ZUM_GridCover Unpacked() const {
        ZUM_GridCover cover;
        for (int axis = 0; axis < 3; ++axis) {
            cover.first[axis] = first[axis];
            cover.last[axis] = last[axis];
        }
        return cover;
    }
};

// What replication keeps about one entity for one client: a row of the client's ClientRowStore,
// made when the client first needs one and given back once nothing is left in it. The entity
// keeps only the row's number for the client's slot.
struct ClientSlotEntry {
    Server_Client_Entity* m_pMirror = nullptr;   // the client's mirror of this entity
    uint32_t* m_pPendingUpdateCell = nullptr;    // index cell in the client's pending-update array
    uint32_t* m_pBacklogCell = nullptr;          // index cell in its array of entities not yet in its grid
    uint32_t* m_pTrackedCell = nullptr;          // index cell in its array used while it is deleted
    ZFAE_InfoList* m_pClientZoneLinks = nullptr; // records in its coarse grid, made on demand
    Server_Entity* m_pEntity = nullptr;          // whose row it is; null while the row is free
    ClientGridCover m_clientZoneCover;           // the cells those records were filed under

    bool IsEmpty() const {
        return m_pMirror == nullptr && m_pPendingUpdateCell == nullptr && m_pBacklogCell == nullptr &&
               m_pTrackedCell == nullptr && m_pClientZoneLinks == nullptr;
    }
};

static_assert(sizeof(ClientSlotEntry) == 56);

// One client's rows, numbered from 1 (0 names no row). Rows stay where they are made: the store
// grows by whole chunks and reuses given-back rows, so a reference to a row holds while others
// are made or given back. Making or giving back a row writes only this store and the entity's
// number for the store's slot, so clients may do it side by side, each on its own rows.
//
// A store serves one slot at a time; binding it registers it as that slot's store, which is how
// an entity finds its rows when it is destroyed (main thread). Destroying a store clears the
// numbers its rows left in their entities.
class ClientRowStore {
public:
    static constexpr uint32_t kNoSlot = UINT32_MAX;

    ClientRowStore() = default;
    ~ClientRowStore();
    ClientRowStore(const ClientRowStore&) = delete;
    ClientRowStore& operator=(const ClientRowStore&) = delete;

    // Registers the store as the slot's (main thread; the slot's previous store, if any, is
    // forgotten). Its rows must be given back before it serves another slot.
    void BindToSlot(uint32_t slot);
    uint32_t Slot() const { return m_uiSlot; }
    // The store registered for the slot; null for none.
    static ClientRowStore* OfSlot(uint32_t slot);

    // The entity's row in this store, or null; the slot must be within the entity's table.
    ClientSlotEntry* Find(const Server_Entity* entity) const;
    // The entity's row, made empty when missing (binding the store to the slot first when it
    // serves another); the slot must be within the entity's table.
    inline ClientSlotEntry& Make(Server_Entity* entity, uint32_t slot);
    // Deletes the row's zone links and frees it; the entity then has no row here.
    void GiveBack(Server_Entity* entity);
    uint32_t LiveRows() const { return m_uiMade - static_cast<uint32_t>(m_free.size()); }
    // The row of that number (1..rows made).
    ClientSlotEntry& At(uint32_t number) const {
        return m_chunks[(number - 1) >> kChunkShift][(number - 1) & kChunkMask];
    }

private:
    ClientSlotEntry& MakeNew(Server_Entity* entity, uint32_t slot);

    static constexpr uint32_t kChunkShift = 10;  // 1024 rows a chunk
    static constexpr uint32_t kChunkMask = (1u << kChunkShift) - 1;

    std::vector<std::unique_ptr<ClientSlotEntry[]>> m_chunks;
    std::vector<uint32_t> m_free;  // numbers of given-back rows, the last given back reused first
    uint32_t m_uiMade = 0;         // rows made so far, numbered 1..m_uiMade
    uint32_t m_uiSlot = kNoSlot;
};

class Server_Entity : public Entity {
public:
    ZUM_POOLED_NEW_DELETE(g_ZumHeap_ServerEntity)

    static constexpr uint32_t kLinkListCapacity = 8;
    static constexpr uint32_t kKestroStoredCoins = 25000;  // a new defender cube's purse

    // The Entity part zero, only the defender-building bit set, a table of g_uiAllocatedClientUINs
    // slots naming no rows.
    Server_Entity();
    // Clears the stood-on entity of every rider and deletes the goal pad data, the lift data and
    // gives its rows back to the stores of their slots. The caller has taken the entity out of
    // every group and zone already.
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
    // The number of the slot's client's row for this entity, 0 for none.
    uint32_t ClientRowNumber(uint32_t slot) const { return m_puiClientRows[slot]; }
    void SetClientRowNumber(uint32_t slot, uint32_t number) { m_puiClientRows[slot] = number; }
    // The slot's row as its client keeps it; an empty row when there is none.
    const ClientSlotEntry& ClientSlot(uint32_t slot) const;
    uint32_t ClientSlotCount() const { return m_uiClientSlotCount; }
    // A table for newLength slots: numbers kept (up to newLength), new ones 0; the rows of the
    // slots dropped are given back.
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
    uint32_t* m_puiClientRows = nullptr;            // m_uiClientSlotCount row numbers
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
    // Gives the rows of the slots from first on back to their stores.
    void GiveBackRowsFrom(uint32_t first);

    bool Bit(int byte, uint8_t mask) const { return (m_aucStateBits[byte] & mask) != 0; }
    void SetBit(int byte, uint8_t mask, bool on) {
        m_aucStateBits[byte] = on ? (m_aucStateBits[byte] | mask) : (m_aucStateBits[byte] & ~mask);
    }
};

// The row already made is the common case (every change of an entity the client tracks).
inline ClientSlotEntry& ClientRowStore::Make(Server_Entity* entity, uint32_t slot) {
    if (slot == m_uiSlot)
        if (const uint32_t number = entity->ClientRowNumber(slot)) return At(number);
    return MakeNew(entity, slot);
}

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
