// Update packet assembly: what goes into a client's next update packet and in which order, so that
// what matters most to the player arrives first and no packet grows much past what the client
// accepts.
//
// Order of a normal packet: windows every client gets once, the administrator's editor state, the
// own player and what it stands on, the pending entities in the coarse zones around the player,
// the switch of client-side movement, the score list, texture data, removals, and last the
// pending entities farther away that still matter; the tick end closes it. The room test is made
// before each entity or record, never inside one, so a packet may end one entity past its limit.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "game/Server_Player.h"
#include "replication/STC_Routes.h"
#include "replication/STC_Writers.h"
#include "replication/Server_Client.h"
#include "replication/Windows.h"
#include "world/EntityKinds.h"
#include "world/Server_Entity.h"
#include "world/ZUM_Grid.h"

namespace {

constexpr float kFarMoverReach = 10000.0f;    // lifts and roaming and chasing cubes matter this near
constexpr float kFarFireBlockReach = 4000.0f; // a fire block farther away is gone before it matters
constexpr float kFarPlayerReach = 8000.0f;    // farther players are only in the score list
constexpr float kAlways = -1.0f;              // pads and buildings matter at any distance
constexpr float kSweepFloor = 0.0f;           // nothing near the player is looked for below y = 0

// What the client assumes for a new entity of a kind, how it is created and which encoder sends
// its full state. The chasing cube is created as a pad and gets the defender cube's full state.
enum class CreateRecord : uint8_t { kNone, kCreate, kPad };
struct KindRow {
    uint8_t type;
    uint16_t texture;
    uint8_t drawMode;
    float textureSize;  // on each axis
    float size;         // on each axis
    CreateRecord create;
    void (Server_Client::*fullState)();
};
constexpr KindRow kKinds[] = {
    {kType_Player, 1, 3, 32.0f, 16.0f, CreateRecord::kCreate, &Server_Client::UC_Update_Player},
    {kType_NormalPad, 4, 2, 128.0f, 0.0f, CreateRecord::kPad, &Server_Client::UC_Update_NormalPad},
    {kType_FireBlock, 3, 1, 32.0f, 0.0f, CreateRecord::kNone, &Server_Client::UC_ProcessAdd2_FireBlock},
    {kType_LumabelCube, 9, 0, 128.0f, 0.0f, CreateRecord::kCreate, &Server_Client::UC_Update_LumabelSerafindeCube},
    {kType_SerafindeCube, 19, 0, 128.0f, 0.0f, CreateRecord::kCreate, &Server_Client::UC_Update_LumabelSerafindeCube},
    {kType_KestroCube, 4, 2, 128.0f, 0.0f, CreateRecord::kCreate, &Server_Client::UC_Update_KestroCube},
    {kType_PalaceCube, 4, 2, 128.0f, 0.0f, CreateRecord::kPad, &Server_Client::UC_Update_NormalPad},
    {kType_GrumboldCube, 4, 2, 128.0f, 0.0f, CreateRecord::kPad, &Server_Client::UC_Update_KestroCube},
};

const KindRow* FindKind(uint8_t type) {
    for (const KindRow& row : kKinds)
        if (row.type == type) return &row;
    return nullptr;
}

// A mirror as the client pictures a new entity of the type: every other field 0, empty or none.
Server_Client_Entity* NewClientMirror(Server_Client& c, uint8_t type) {
    Server_Client_Entity* m = c.NewMirror(type);
    if (const KindRow* kind = FindKind(type)) {
        m->m_usTexture = kind->texture;
        m->SetDrawMode(kind->drawMode);
        m->m_vTextureSize = {kind->textureSize, kind->textureSize, kind->textureSize};
        m->m_vSize = {kind->size, kind->size, kind->size};
    }
    return m;
}

bool IsCube(const ZUMVector& v) { return v.x == v.y && v.y == v.z; }

// Within the reach on every axis.
bool Within(const ZUMVector& a, const ZUMVector& b, float reach) {
    return std::fabs(a.x - b.x) <= reach && std::fabs(a.y - b.y) <= reach && std::fabs(a.z - b.z) <= reach;
}

// Near the own player where the entity is, or where the client last saw it.
bool IsNear(const Server_Client& c, const Server_Entity& e, float reach) {
    const ZUMVector& own = c.m_pPlayer->m_vPosition;
    if (Within(e.m_vPosition, own, reach)) return true;
    const Server_Client_Entity* m = c.MirrorOf(&e);
    return m != nullptr && Within(m->m_vPosition, own, reach);
}

// How near a pending entity must be to be sent by the far step; kAlways for any distance.
float FarReach(const Server_Entity& e) {
    switch (e.GetTypeCode()) {
        case kType_NormalPad: return e.m_pLift != nullptr ? kFarMoverReach : kAlways;
        case kType_LumabelCube:
        case kType_SerafindeCube:
        case kType_GrumboldCube: return kFarMoverReach;
        case kType_FireBlock: return kFarFireBlockReach;
        default: return kAlways;
    }
}

// Where a processed entity goes: out of the grid at once, or after the zone walk (the walk must
// not see its zones change).
enum class GridExit : uint8_t { kNow, kAfterSweep };

// A sent entity leaves the client's grid, players too: a player sent and still filed would be met
// by the sweep ahead of things filed after it. A player keeps its (empty) zone links, as it
// changes again nearly every tick; anything else may never change again, so its links go.
void LeaveGridOnceSent(Server_Client& c, Server_Entity* e) {
    if (e->GetTypeCode() == kType_Player) {
        c.RemoveFromZoneGrid(e);
    } else {
        c.DeleteZoneLinks(e);
    }
}

// Sends one pending entity (its add, or its update against the mirror) and takes it out of pending.
void ProcessPending(Server_Client& c, Server_Entity* e, GridExit exit) {
    ClientSlotEntry& row = c.RowOf(e);
    c.m_pCurrentEntity = e;
    c.m_pCurrentMirror = row.m_pMirror;
    if (row.m_pMirror == nullptr) {
        c.UC_ProcessAdd();
        row.m_pMirror = c.m_pCurrentMirror;
    } else if (e->GetTypeCode() == kType_Player) {
        c.UC_ProcessUpdate_Player();
    } else {
        c.UC_ProcessUpdate();
    }
    c.RemovePending(e);
    if (exit == GridExit::kAfterSweep) return;
    if (row.m_pBacklogCell != nullptr) {
        c.RemoveFromBacklog(e);
    } else {
        LeaveGridOnceSent(c, e);
    }
}

// Sends STC_REMOVE for each queued mirror (but not for the fire blocks the client retires itself)
// and deletes it with its id.
bool DrainRemovals(Server_Client& c, ZUMFastArray_WithLinkBacks<Server_Client_Entity*>* queue) {
    if (queue == nullptr) return true;
    while (queue->Count() > 0) {
        if (!c.HandleFullPacket()) return false;
        Server_Client_Entity* m = (*queue)[0];
        c.m_pCurrentEntity = nullptr;
        c.m_pCurrentMirror = m;
        const bool clientRetiresIt = c.m_bClientSideEffects && m->HasFlag(Server_Client_Entity::kFlag_ClientRemovesItself);
        if (!clientRetiresIt) {
            c.SendIDChange();
            stc::AppendRemove(*c.m_pUpdatePacket);
        }
        queue->Remove(queue->CellAt(0));
        c.DeleteMirror(m);
    }
    return true;
}

// Pending entities not met by the sweep: each is sent when it is near enough, and leaves the queue
// (its last entry moves into its place and is looked at next); the others stay pending.
template <class ReachOf>
void ProcessFarPending(Server_Client& c, ZUMFastArray_WithLinkBacks<Server_Entity*>* queue, ReachOf reachOf) {
    if (queue == nullptr) return;
    uint32_t i = 0;
    while (i < queue->Count()) {
        if (!c.HandleFullPacket()) return;
        Server_Entity* e = (*queue)[i];
        const float reach = reachOf(*e);
        if (reach == kAlways || IsNear(c, *e, reach)) {
            ProcessPending(c, e, GridExit::kNow);
        } else {
            ++i;
        }
    }
}

// The sweep takes the entities it meets in small batches. Each one waits on a chain of memory:
// the entity's row number for this client, the row, the mirror, then the mirror's player part
// and both rotations. A batch asks for one link of every entity at a time, so the misses of a
// batch overlap instead of following one another. Prefetches only: nothing is changed.
constexpr uint32_t kSweepBatch = 16;

// A function that only reads and prefetches counts as free of effects to the optimiser, which then
// drops a call to it, hints and all; an empty volatile asm keeps the call.
inline void KeepPrefetches() { asm volatile(""); }

void PrefetchSweepBatch(const Server_Client& c, Server_Entity* const* batch, uint32_t n) {
    if (c.m_pSlot == nullptr) return;
    const uint32_t slot = c.SlotNumber();
    for (uint32_t k = 0; k < n; ++k)
        if (slot < batch[k]->ClientSlotCount()) __builtin_prefetch(batch[k]->m_puiClientRows + slot);
    for (uint32_t k = 0; k < n; ++k) c.PrefetchRowOf(batch[k]);
    for (uint32_t k = 0; k < n; ++k) {
        if (batch[k]->m_pRotation != nullptr) __builtin_prefetch(batch[k]->m_pRotation);
        const ClientSlotEntry* row = c.FindRow(batch[k]);
        if (row != nullptr && row->m_pMirror != nullptr) __builtin_prefetch(row->m_pMirror, 1);
    }
    for (uint32_t k = 0; k < n; ++k) {
        const ClientSlotEntry* row = c.FindRow(batch[k]);
        if (row == nullptr || row->m_pMirror == nullptr) continue;
        if (const SCE_Player* part = row->m_pMirror->m_pPlayerPart) __builtin_prefetch(part, 1);
        if (row->m_pMirror->m_pRotation != nullptr) __builtin_prefetch(row->m_pMirror->m_pRotation, 1);
    }
    KeepPrefetches();
}

// The same for the entities a sweep met, before they leave the grid: their zone links, the
// links' array, then the records (ZL_RemoveEntityFromZonesOnly takes the chain on from there).
void PrefetchLeavers(const Server_Client& c, const std::vector<Server_Entity*>& met, size_t from, size_t to) {
    for (size_t j = from; j < to; ++j)
        if (const ClientSlotEntry* row = c.FindRow(met[j]); row && row->m_pClientZoneLinks)
            __builtin_prefetch(row->m_pClientZoneLinks);
    for (size_t j = from; j < to; ++j)
        if (const ClientSlotEntry* row = c.FindRow(met[j]); row && row->m_pClientZoneLinks)
            __builtin_prefetch(row->m_pClientZoneLinks->begin());
    for (size_t j = from; j < to; ++j)
        if (const ClientSlotEntry* row = c.FindRow(met[j]); row && row->m_pClientZoneLinks)
            for (const ZFAE_Info* record : *row->m_pClientZoneLinks) __builtin_prefetch(record);
    KeepPrefetches();
}

// Takes the update packet: queued on the update channel, or deleted when empty.
void QueueUpdatePacket(Server_Client& c) {
    Packet* packet = c.m_pUpdatePacket;
    c.m_pUpdatePacket = nullptr;
    c.m_pCurrentEntity = nullptr;
    c.m_pCurrentMirror = nullptr;
    QueueStcPacket(c, STC_Route::kUpdatePacket, packet);
}

void StartUpdatePacket(Server_Client& c) {
    delete c.m_pUpdatePacket;
    c.m_pUpdatePacket = NewStcPacket(STC_Route::kUpdatePacket);
}

}  // namespace

// ---------------------------------------------------------------- the two packets

void Server_Client::UpdateClient_NormalPacket(uint32_t gameTickCounter) {
    if (m_bKicked) return;
    if (m_pPlayer != nullptr) PrepareForLogin();
    StartUpdatePacket(*this);
    FigureClientSideMovement();
    if (m_pPlayer != nullptr && m_pPlayer->m_ucMovementHold > 0) --m_pPlayer->m_ucMovementHold;
    if (m_bClientMovementNow != m_bClientMovementSent) UpdateClientSideMovementFlag();
    if (m_pPlayer != nullptr) UC_FillPacket();
    if (m_bClientMovementNow != m_bClientMovementSent) UpdateClientSideMovementFlag();
    if (!m_lastTickReported || *m_lastTickReported != gameTickCounter) {
        if (m_bMultiChannel) {
            Packet* tickEnd = NewStcPacket(STC_Route::kTickEnd);
            stc::AppendTickEnd(*tickEnd);
            QueueStcPacket(*this, STC_Route::kTickEnd, tickEnd);
        } else {
            stc::AppendTickEnd(*m_pUpdatePacket);
        }
        m_lastTickReported = gameTickCounter;
    }
    QueueUpdatePacket(*this);
}

// Whatever does not wait for a game tick; the steps stop by themselves at a full packet.
void Server_Client::UpdateClient_ExtraPacket() {
    if (m_bKicked || m_pPlayer == nullptr) return;
    PrepareForLogin();
    StartUpdatePacket(*this);
    UC_ProcessZones(kNearZoneRadius);
    UC_ProcessAllRemoves_FireBlocks();
    UC_ProcessAllRemoves();
    UC_ProcessLeftOverUpdates();
    UC_ProcessLeftOverPlayers();
    QueueUpdatePacket(*this);
}

// A full step stops the fill: what is left waits for the next packet. A sweep that stops early
// keeps the please-wait window up.
void Server_Client::UC_FillPacket() {
    Server_Player* player = m_pPlayer;
    m_bNearZonesSent = 0;
    player->m_bClientHasCSE1 = m_bClientSideEffects;
    if (!m_bInitialWindowsSent) {
        SendMOTD();
        SendServerTextures();
        SendSpecialButton();
    }
    if (player->m_sAdminLevel != 0) SendAdminSignals();
    if (IsPending(player)) UC_ProcessUpdateOwnPlayer();
    if (!m_bStraightUpdate) {
        if (!UC_ProcessZones(kNearZoneRadius)) {
            UC_HandlePleaseWaitWindow();
            FigureClientSideMovement();
            return;
        }
        m_bNearZonesSent = 1;
    }
    UC_HandlePleaseWaitWindow();
    FigureClientSideMovement();
    if (!UC_ProcessAllUpdates_PlayerScores()) return;
    if (!m_bScoresCompleteSent) {
        stc::AppendScoresComplete(*m_pUpdatePacket);
        m_bScoresCompleteSent = 1;
    }
    if (!m_bMultiChannel) SendServerTextures_Part2();
    if (!UC_ProcessAllRemoves_FireBlocks() || !UC_ProcessAllRemoves()) return;
    UC_ProcessLeftOverUpdates();
    UC_ProcessLeftOverPlayers();
}

// ---------------------------------------------------------------- steps

// The own player's state and the ground under its feet lead the packet, whatever else is pending.
void Server_Client::UC_ProcessUpdateOwnPlayer() {
    Server_Player* player = m_pPlayer;
    if (player == nullptr) return;
    if (IsPending(player)) ProcessPending(*this, player, GridExit::kNow);
    Server_Entity* under = player->m_pStoodOn;
    if (under != nullptr && IsPending(under)) ProcessPending(*this, under, GridExit::kNow);
}

// The walk covers the cells from radius before the player to radius plus one cell after it on
// each axis, never below the floor. An entity that spans several zones is handled once (the scan
// mark), and what it met leaves the grid only once the walk is over.
bool Server_Client::UC_ProcessZones(float radius) {
    if (!HandleFullPacket() || m_pPlayer == nullptr) return false;
    ApplyLaterMovesToEnd();
    const ZUMVector& p = m_pPlayer->m_vPosition;
    const ZUMVector& cell = kClientGridBounds.cell;
    const ZoneLooperBox box{std::max(kSweepFloor, p.y - radius), p.y + radius + cell.y,
                            p.x - radius, p.x + radius + cell.x,
                            p.z - radius, p.z + radius + cell.z,
                            cell.x, cell.y, cell.z};
    std::vector<Server_Entity*> met;
    bool room = true;
    // The walk in walk order, a batch of entities not met before at a time; an entity is met
    // when the batch takes it (marked), and one the packet has no room for is unmarked again.
    ZoneLooper looper(m_pZoneGrid.get(), &box);
    ZUM_Zone* zone = looper.GetFirst();
    uint32_t next = 0;  // the next entry of the zone's list
    Server_Entity* batch[kSweepBatch];
    while (room) {
        uint32_t n = 0;
        while (zone != nullptr && n < kSweepBatch) {
            const ZUMFastArray_Entity& list = zone->List(kZoneList_All);
            if (next >= list.Count()) {
                zone = looper.GetNext();
                next = 0;
                continue;
            }
            constexpr uint32_t kEntityAhead = 8;
            if (next + kEntityAhead < list.Count()) __builtin_prefetch(list.GetEntity(next + kEntityAhead));
            Server_Entity* e = list.EntityAs<Server_Entity>(next++);
            if (e->IsZoneScanMarked()) continue;
            e->SetZoneScanMarked(true);
            batch[n++] = e;
        }
        if (n == 0) break;
        PrefetchSweepBatch(*this, batch, n);
        for (uint32_t k = 0; k < n; ++k) {
            Server_Entity* e = batch[k];
            if (IsPending(e)) ProcessPending(*this, e, GridExit::kAfterSweep);
            met.push_back(e);
            if (!HandleFullPacket()) {
                room = false;
                for (uint32_t rest = k + 1; rest < n; ++rest) batch[rest]->SetZoneScanMarked(false);
                break;
            }
        }
    }
    constexpr size_t kLeaveBatch = 16;
    for (size_t j = 0; j < met.size(); ++j) {
        if (j % kLeaveBatch == 0) PrefetchLeavers(*this, met, j, std::min(met.size(), j + kLeaveBatch));
        Server_Entity* e = met[j];
        e->SetZoneScanMarked(false);
        LeaveGridOnceSent(*this, e);
    }
    return room;
}

void Server_Client::UC_ProcessAdd() {
    Server_Entity* e = m_pCurrentEntity;
    const uint8_t type = e->GetTypeCode();
    m_pCurrentMirror = NewClientMirror(*this, type);
    Server_Client_Entity* m = m_pCurrentMirror;
    if (m_bClientSideEffects && type == kType_FireBlock) {
        // Such a client retires every fire block itself, and makes its own player's shots alone.
        m->SetFlag(Server_Client_Entity::kFlag_ClientRemovesItself, true);
        if (m_pPlayer != nullptr && static_cast<const Server_FireBlock*>(e)->m_pShooter == m_pPlayer) return;
    }
    SendIDChange();
    const KindRow* kind = FindKind(type);
    if (kind == nullptr) return;
    if (kind->create == CreateRecord::kCreate) {
        stc::AppendCreate(*m_pUpdatePacket, type);
    } else if (kind->create == CreateRecord::kPad) {
        if (!m_bFastPadAdd) {
            stc::AppendCreate(*m_pUpdatePacket, kType_NormalPad);
        } else {
            if (IsCube(e->m_vSize)) {
                stc::AppendFastAddPadCube(*m_pUpdatePacket, e->m_vSize.x, e->m_vPosition, e->m_usTexture, e->GetDrawMode());
            } else {
                stc::AppendFastAddPad(*m_pUpdatePacket, e->m_vSize, e->m_vPosition, e->m_usTexture, e->GetDrawMode());
            }
            // As the client got it: the look carries only the texture's low bits, so a larger
            // number follows at once as STC_TEXTURE.
            m->m_vPosition = e->m_vPosition;
            m->m_vSize = e->m_vSize;
            m->m_usTexture = stc::FastPadLook(e->m_usTexture, 0);
            m->SetDrawMode(e->GetDrawMode());
        }
    }
    (this->*kind->fullState)();
}

// Far or near, every changed player's score fields; the players stay pending for their positions.
bool Server_Client::UC_ProcessAllUpdates_PlayerScores() {
    auto* queue = m_pPendingPlayers.get();
    if (queue == nullptr) return true;
    for (uint32_t i = 0; i < queue->Count(); ++i) {
        if (!HandleFullPacket()) return false;
        Server_Entity* e = (*queue)[i];
        ClientSlotEntry& row = RowOf(e);
        m_pCurrentEntity = e;
        if (row.m_pMirror == nullptr) {
            m_pCurrentMirror = NewClientMirror(*this, kType_Player);
            row.m_pMirror = m_pCurrentMirror;
            SendIDChange();
            UC_ProcessAdd2_PlayerScore();
        } else {
            m_pCurrentMirror = row.m_pMirror;
            UC_ProcessUpdate_PlayerScore();
        }
    }
    return true;
}

bool Server_Client::UC_ProcessAllRemoves_FireBlocks() { return DrainRemovals(*this, m_pRemovedFireBlockMirrors.get()); }

bool Server_Client::UC_ProcessAllRemoves() { return DrainRemovals(*this, m_pRemovedMirrors.get()); }

void Server_Client::UC_ProcessLeftOverUpdates() {
    ProcessFarPending(*this, m_pPendingNonPlayers.get(), [](const Server_Entity& e) { return FarReach(e); });
}

void Server_Client::UC_ProcessLeftOverPlayers() {
    ProcessFarPending(*this, m_pPendingPlayers.get(), [](const Server_Entity&) { return kFarPlayerReach; });
}

// The packet of its own is made only when there is something to say.
// The please-wait window shows until the world near the player is sent.
void Server_Client::UC_HandlePleaseWaitWindow() {
    const bool nearbyLoaded = m_bZonesReady && m_bNearZonesSent;
    const WindowRow& wait = *windows::Row(WindowId::kPleaseWait);
    Packet* packet = nullptr;
    if (!nearbyLoaded && !m_bPleaseWaitShown) {
        packet = NewStcPacket(wait.route);
        stc::AppendCreateWindow(*packet, wait.look, wait.text);
        m_bPleaseWaitShown = 1;
    } else if (nearbyLoaded && m_bPleaseWaitShown) {
        packet = NewStcPacket(wait.route);
        stc::AppendDeleteWindow(*packet, Byte(WindowId::kPleaseWait));
        m_bPleaseWaitShown = 0;
    }
    if (packet != nullptr) QueueStcPacket(*this, wait.route, packet);
}

// Handing the motion to the client starts it from the server's velocity; taking it back makes the
// next position update a full resynchronisation. Before login there is no player to hand over.
void Server_Client::UpdateClientSideMovementFlag() {
    ++m_ucMovementSequenceSent;
    stc::AppendClientMovement(*m_pUpdatePacket, m_bClientMovementNow != 0, m_ucMovementSequenceSent);
    m_bClientMovementSent = m_bClientMovementNow;
    Server_Player* player = m_pPlayer;
    if (player == nullptr) return;
    player->m_bIgnoreClientPosition = 1;
    player->m_bIgnoreClientVelocity = 1;
    player->m_bIgnoreClientYaw = 1;
    if (!m_bClientMovementNow) {
        // Not made yet in the first packet after login; its creation sends the whole position.
        if (Server_Client_Entity* own = OwnPlayerMirror()) own->m_sPositionUpdates = kForcedResync;
    } else {
        const ZUMVector& v = player->m_vVelocity;
        stc::AppendOwnVelocity(*m_pUpdatePacket, {v.x, v.y + player->m_fVerticalSpeed, v.z});
    }
}
