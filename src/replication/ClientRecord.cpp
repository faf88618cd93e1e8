// A client's mirrors, its entity ids and the queue bookkeeping through every entity's row.
#include "replication/ClientRecord.h"

#include <algorithm>

#include "game/Server_Player.h"
#include "replication/STC_Writers.h"
#include "replication/Server_Client.h"
#include "world/Server_Entity.h"
#include "world/ZUM_Grid.h"

// ---------------------------------------------------------------- mirrors

Server_Client_Entity::~Server_Client_Entity() {
    delete m_pPlayerPart;
    delete m_pGoalPadPart;
}

SCE_Player* Server_Client_Entity::EnsurePlayerPart() {
    if (m_pPlayerPart == nullptr) m_pPlayerPart = new SCE_Player();
    return m_pPlayerPart;
}

SCE_GoalPad* Server_Client_Entity::EnsureGoalPadPart() {
    if (m_pGoalPadPart == nullptr) m_pGoalPadPart = new SCE_GoalPad();
    return m_pGoalPadPart;
}

// ---------------------------------------------------------------- the id recency list

void Server_Client::CR_ILH_AddNewUsedEntry(IndexLink* link) {
    link->m_pNewer = nullptr;
    link->m_pOlder = m_pNewestId;
    if (m_pNewestId != nullptr) m_pNewestId->m_pNewer = link;
    m_pNewestId = link;
    if (m_pOldestId == nullptr) m_pOldestId = link;
}

IndexLink* Server_Client::CR_ILH_RemoveOldestUsedEntry() {
    IndexLink* link = m_pOldestId;
    if (link != nullptr) CR_ILH_RemoveAnyEntry(link);
    return link;
}

void Server_Client::CR_ILH_AddOldUsedEntry(IndexLink* link) {
    link->m_pOlder = nullptr;
    link->m_pNewer = m_pOldestId;
    if (m_pOldestId != nullptr) m_pOldestId->m_pOlder = link;
    m_pOldestId = link;
    if (m_pNewestId == nullptr) m_pNewestId = link;
}

void Server_Client::CR_ILH_RemoveAnyEntry(IndexLink* link) {
    if (link->m_pNewer != nullptr) {
        link->m_pNewer->m_pOlder = link->m_pOlder;
    } else {
        m_pNewestId = link->m_pOlder;
    }
    if (link->m_pOlder != nullptr) {
        link->m_pOlder->m_pNewer = link->m_pNewer;
    } else {
        m_pOldestId = link->m_pNewer;
    }
    link->m_pNewer = nullptr;
    link->m_pOlder = nullptr;
}

// ---------------------------------------------------------------- selection

void Server_Client::SendIDChange() {
    if (m_pCurrentMirror == nullptr || m_pCurrentMirror == m_pLastSelected) return;
    SendIDChange_Core();
}

// A mirror that lost its id keeps its handle, so binding it again tells the client which entity
// the new id names.
void Server_Client::SendIDChange_Core() {
    Server_Client_Entity* mirror = m_pCurrentMirror;
    if (mirror == nullptr || m_pUpdatePacket == nullptr) return;
    PrepareForLogin();
    if (IndexLink* link = mirror->m_pId) {
        CR_ILH_RemoveAnyEntry(link);
        CR_ILH_AddNewUsedEntry(link);
        stc::AppendSelect(*m_pUpdatePacket, link->m_ucId);
    } else {
        link = CR_ILH_RemoveOldestUsedEntry();
        CR_ILH_AddNewUsedEntry(link);
        if (link->m_pOwner != nullptr) link->m_pOwner->m_pId = nullptr;
        link->m_pOwner = mirror;
        mirror->m_pId = link;
        stc::AppendBindId(*m_pUpdatePacket, link->m_ucId, mirror->m_uiHandle);
    }
    m_pLastSelected = mirror;
}

// ---------------------------------------------------------------- mirror life

// Counting up makes handles unique until the counter wraps, which takes 2^32 mirrors; from then on
// the handles of the live mirrors are kept in a set and skipped.
uint32_t Server_Client::TakeMirrorHandle() {
    for (;;) {
        const uint32_t handle = m_uiNextHandle++;
        if (m_uiNextHandle == 0) {
            m_uiNextHandle = 1;
            if (m_pLiveHandles == nullptr) CollectLiveHandles();
        }
        if (handle == 0) continue;
        if (m_pLiveHandles != nullptr && !m_pLiveHandles->insert(handle).second) continue;
        return handle;
    }
}

// Every live mirror is named by a tracked entity's row, sits in a removal queue, or is the one
// being made (the current mirror, not yet stored).
void Server_Client::CollectLiveHandles() {
    m_pLiveHandles = std::make_unique<std::unordered_set<uint32_t>>();
    if (m_pTracked != nullptr) {
        for (uint32_t i = 0; i < m_pTracked->Count(); ++i)
            if (const Server_Client_Entity* mirror = MirrorOf((*m_pTracked)[i])) m_pLiveHandles->insert(mirror->m_uiHandle);
    }
    for (const auto* queue : {m_pRemovedMirrors.get(), m_pRemovedFireBlockMirrors.get()}) {
        if (queue == nullptr) continue;
        for (uint32_t i = 0; i < queue->Count(); ++i) m_pLiveHandles->insert((*queue)[i]->m_uiHandle);
    }
    if (m_pCurrentMirror != nullptr) m_pLiveHandles->insert(m_pCurrentMirror->m_uiHandle);
}

Server_Client_Entity* Server_Client::NewMirror(uint8_t typeCode) {
    PrepareForLogin();
    auto* mirror = new Server_Client_Entity();
    mirror->SetTypeCode(typeCode);
    mirror->m_uiHandle = TakeMirrorHandle();
    if (typeCode == kType_Player) mirror->EnsurePlayerPart();
    return mirror;
}

void Server_Client::FreeMirrorId(Server_Client_Entity* mirror) {
    if (mirror == nullptr) return;
    if (IndexLink* link = mirror->m_pId) {
        link->m_pOwner = nullptr;
        CR_ILH_RemoveAnyEntry(link);
        CR_ILH_AddOldUsedEntry(link);
        mirror->m_pId = nullptr;
    }
    // Pooled storage is reused at once: a stale selection would let the next mirror made there
    // skip its bind, and the client would apply its messages to the wrong entity.
    if (m_pLastSelected == mirror) m_pLastSelected = nullptr;
}

void Server_Client::DeleteMirror(Server_Client_Entity* mirror) {
    if (mirror == nullptr) return;
    FreeMirrorId(mirror);
    if (m_pCurrentMirror == mirror) m_pCurrentMirror = nullptr;
    if (m_pLiveHandles != nullptr) m_pLiveHandles->erase(mirror->m_uiHandle);
    delete mirror;
}

Server_Client_Entity* Server_Client::MirrorOf(const Server_Entity* entity) const {
    if (entity == nullptr) return nullptr;
    const ClientSlotEntry* row = FindRow(entity);
    return row != nullptr ? row->m_pMirror : nullptr;
}

Server_Client_Entity* Server_Client::OwnPlayerMirror() const { return MirrorOf(m_pPlayer); }

uint32_t Server_Client::HandleOf(const Server_Entity* entity) const {
    const Server_Client_Entity* mirror = MirrorOf(entity);
    return mirror != nullptr ? mirror->m_uiHandle : 0;
}

// ---------------------------------------------------------------- queues

namespace {

using EntityQueue = ZUMFastArray_WithLinkBacks<Server_Entity*>;

// True when the cell is the one this queue holds at its index (so it belongs to this queue).
bool QueueHoldsCell(const EntityQueue* queue, const uint32_t* cell) {
    return queue != nullptr && *cell < queue->Count() && queue->CellAt(*cell) == cell;
}

void AddToQueue(EntityQueue& queue, Server_Entity* entity, uint32_t*& cell) { cell = queue.Add(entity); }

void RemoveFromQueue(EntityQueue* queue, uint32_t*& cell) {
    if (cell == nullptr || queue == nullptr) return;
    queue->Remove(cell);
    cell = nullptr;
}

}  // namespace

ClientSlotEntry& Server_Client::RowOf(Server_Entity* entity) { return m_rows.Make(entity, SlotNumber()); }

void Server_Client::GiveBackRowIfEmpty(Server_Entity* entity) {
    if (const ClientSlotEntry* row = FindRow(entity); row != nullptr && row->IsEmpty()) m_rows.GiveBack(entity);
}

bool Server_Client::IsInBacklog(const Server_Entity* entity) const {
    const ClientSlotEntry* row = FindRow(entity);
    return row != nullptr && row->m_pBacklogCell != nullptr;
}
bool Server_Client::IsTracked(const Server_Entity* entity) const {
    const ClientSlotEntry* row = FindRow(entity);
    return row != nullptr && row->m_pTrackedCell != nullptr;
}

bool Server_Client::AddPending(Server_Entity* entity) {
    ClientSlotEntry& row = RowOf(entity);
    if (row.m_pPendingUpdateCell != nullptr) return false;
    PrepareForLogin();
    EntityQueue& queue = entity->GetTypeCode() == kType_Player ? *m_pPendingPlayers : *m_pPendingNonPlayers;
    AddToQueue(queue, entity, row.m_pPendingUpdateCell);
    return true;
}

// The queue is told by the cell, not by the type, so the entry always leaves the queue holding it.
void Server_Client::RemovePending(Server_Entity* entity) {
    ClientSlotEntry* row = FindRow(entity);
    if (row == nullptr || row->m_pPendingUpdateCell == nullptr) return;
    EntityQueue* queue =
        QueueHoldsCell(m_pPendingPlayers.get(), row->m_pPendingUpdateCell) ? m_pPendingPlayers.get() : m_pPendingNonPlayers.get();
    RemoveFromQueue(queue, row->m_pPendingUpdateCell);
}

bool Server_Client::AddToBacklog(Server_Entity* entity) {
    ClientSlotEntry& row = RowOf(entity);
    if (row.m_pBacklogCell != nullptr) return false;
    PrepareForLogin();
    AddToQueue(*m_pBacklog, entity, row.m_pBacklogCell);
    return true;
}

void Server_Client::RemoveFromBacklog(Server_Entity* entity) {
    if (ClientSlotEntry* row = FindRow(entity)) RemoveFromQueue(m_pBacklog.get(), row->m_pBacklogCell);
}

bool Server_Client::AddTracked(Server_Entity* entity) {
    ClientSlotEntry& row = RowOf(entity);
    if (row.m_pTrackedCell != nullptr) return false;
    PrepareForLogin();
    AddToQueue(*m_pTracked, entity, row.m_pTrackedCell);
    return true;
}

void Server_Client::RemoveTracked(Server_Entity* entity) {
    if (ClientSlotEntry* row = FindRow(entity)) RemoveFromQueue(m_pTracked.get(), row->m_pTrackedCell);
}

// Taking it out of its old zones first keeps it listed once, where it is now. A walking player
// stays in the same coarse cells for many ticks; then only the order in its lists changes, as the
// full leave and join would change it.
ZUM_GridCover Server_Client::ClientGridCoverOf(const Server_Entity* entity) {
    static const ZUM_Grid s_shape(kClientGridBounds);  // never holds anything: only its cells are used
    return s_shape.CoverOf(entity);
}

void Server_Client::FileInZoneGrid(Server_Entity* entity) { FileInZoneGrid(entity, ClientGridCoverOf(entity)); }

namespace {

// Room for every cell of the cover at once: growing one record at a time from one place would
// copy the list three times for a thing in eight cells, for every client.
ZFAE_InfoList* NewZoneLinks(const ZUM_GridCover& cover) {
    return new ZFAE_InfoList(uint32_t(std::min<uint64_t>(cover.ZoneCount(), Server_Client::kClientGridCells) + 1));
}

}  // namespace

void Server_Client::FileInZoneGrid(Server_Entity* entity, const ZUM_GridCover& cover) {
    PrepareForLogin();
    ApplyLaterMovesToEnd();
    ClientSlotEntry& row = RowOf(entity);
    if (row.m_pClientZoneLinks == nullptr) {
        row.m_pClientZoneLinks = NewZoneLinks(cover);
    } else if (!cover.IsNone() && !row.m_clientZoneCover.IsNone()) {
        // To the end of each list, even in the very same cells, as leaving every zone and filing
        // afresh would: the sweep meets a zone's entities in list order, so the latest change goes
        // last. Only the cells that differ are left or joined.
        m_pZoneGrid->RefileBetweenCovers(entity, *row.m_pClientZoneLinks, row.m_clientZoneCover.Unpacked(), cover);
        row.m_clientZoneCover = ClientGridCover(cover);
        return;
    } else {
        ZL_RemoveEntityFromZonesOnly(entity, *row.m_pClientZoneLinks);
    }
    // By the cover, not the box: a change informed later than it was made (the game tick's log)
    // files where the entity was then.
    if (cover.IsNone()) {
        m_pZoneGrid->AddEntity(entity, *row.m_pClientZoneLinks, true);
    } else {
        m_pZoneGrid->AddEntityInCover(entity, *row.m_pClientZoneLinks, cover, m_spareZoneRecords);
    }
    row.m_clientZoneCover = ClientGridCover(cover);
}

void Server_Client::FileInZoneGridLater(Server_Entity* entity, const ZUM_GridCover& cover) {
    ClientSlotEntry& row = RowOf(entity);
    if (m_laterFilings.size() >= kMaxLaterFilings) ApplyLaterMovesToEnd();
    if (row.m_pClientZoneLinks != nullptr && cover.SameCellsAs(row.m_clientZoneCover.Unpacked())) {
        m_laterFilings.push_back({row.m_pClientZoneLinks, false});  // lives until the moves are made
        return;
    }
    // Filed nowhere: appended, as FileInZoneGrid would, but ahead of the noted moves, which are
    // made as if before it (an append moves nothing that was there).
    const bool nowhere = row.m_pClientZoneLinks == nullptr ||
                         (row.m_pClientZoneLinks->Count() == 0 && row.m_clientZoneCover.IsNone());
    if (!nowhere || cover.IsNone()) {
        FileInZoneGrid(entity, cover);
        return;
    }
    PrepareForLogin();
    if (row.m_pClientZoneLinks == nullptr) row.m_pClientZoneLinks = NewZoneLinks(cover);
    m_pZoneGrid->AddEntityInCover(entity, *row.m_pClientZoneLinks, cover, m_spareZoneRecords);
    row.m_clientZoneCover = ClientGridCover(cover);
    if (m_laterFilings.empty()) return;  // nothing to make before it
    m_laterFilings.push_back({row.m_pClientZoneLinks, true});
    // Each of its lists learns now, while in cache, that its last entry came after the moves.
    for (ZFAE_Info* record : *row.m_pClientZoneLinks) record->array->CountLaterAppend();
}

// In the order they were asked for: each move sees the lists as the moves and appends before it
// left them (every list knows how many of its last entries came later). The memory of the
// filings a little ahead is fetched early, a step at a time (zone links, their records, the list
// entries they name), so it arrives while the moves before are made.
void Server_Client::ApplyLaterMovesToEnd() {
    constexpr size_t kLinksAhead = 24, kListsAhead = 12, kRecordsAhead = 6, kEntriesAhead = 2;
    const size_t n = m_laterFilings.size();
    for (size_t i = 0; i < n; ++i) {
        if (i + kLinksAhead < n) __builtin_prefetch(m_laterFilings[i + kLinksAhead].links);
        if (i + kListsAhead < n) __builtin_prefetch(m_laterFilings[i + kListsAhead].links->begin());
        if (i + kRecordsAhead < n)
            for (ZFAE_Info* record : *m_laterFilings[i + kRecordsAhead].links) __builtin_prefetch(record);
        if (i + kEntriesAhead < n)  // an index may be stale by the time: only a hint
            for (ZFAE_Info* record : *m_laterFilings[i + kEntriesAhead].links) record->array->PrefetchItem(record->index);
        const LaterFiling& filing = m_laterFilings[i];
        if (filing.appended) {
            for (ZFAE_Info* record : *filing.links) record->array->EndLaterAppend();
        } else {
            for (ZFAE_Info* record : *filing.links) record->array->MoveItemToEnd(record->index);
        }
    }
    m_laterFilings.clear();
}

void Server_Client::RemoveFromZoneGrid(Server_Entity* entity) {
    ApplyLaterMovesToEnd();
    ClientSlotEntry* row = FindRow(entity);
    if (row == nullptr) return;
    if (row->m_pClientZoneLinks != nullptr) ZL_RemoveEntityFromZonesOnly(*row->m_pClientZoneLinks, m_spareZoneRecords);
    row->m_clientZoneCover = ClientGridCover{};  // filed nowhere
}

void Server_Client::DeleteZoneLinks(Server_Entity* entity) {
    RemoveFromZoneGrid(entity);
    ClientSlotEntry* row = FindRow(entity);
    if (row == nullptr) return;
    delete row->m_pClientZoneLinks;
    row->m_pClientZoneLinks = nullptr;
}

void Server_Client::QueueMirrorForRemoval(Server_Client_Entity* mirror) {
    if (mirror == nullptr) return;
    PrepareForLogin();
    auto& queue = mirror->GetTypeCode() == kType_FireBlock ? *m_pRemovedFireBlockMirrors : *m_pRemovedMirrors;
    queue.Add(mirror);  // the queue keeps the cell; entries leave by their index
}

uint32_t Server_Client::PendingCount() const {
    return (m_pPendingPlayers ? m_pPendingPlayers->Count() : 0) + (m_pPendingNonPlayers ? m_pPendingNonPlayers->Count() : 0);
}

bool Server_Client::HandleFullPacket() const {
    if (m_pUpdatePacket == nullptr) return false;
    const size_t length = m_pUpdatePacket->Size();
    if (length > m_uiPacketSizeLimit) return false;
    return m_uiByteCap == 0 || length <= m_uiByteCap;
}
