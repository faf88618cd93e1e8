// A client's side of informing: an entity that leaves it, filing a new client's backlog a little
// per pass, and giving a leaving client's entities back one at a time.
#include "foundation/Timer.h"
#include "replication/Server_Client.h"
#include "world/Server_Entity.h"

namespace {

constexpr float kZoneFilingSeconds = 0.016666668f;  // 1/60 s of filing per pass keeps the tick smooth

}  // namespace

// ---------------------------------------------------------------- removals

void Server_Client::Inform_EntityAboutToBeRemoved(Server_Entity* entity) {
    if (!HasRowFor(entity)) return;
    if (ClientSlotEntry* row = FindRow(entity)) {
        RemovePending(entity);
        if (Server_Client_Entity* mirror = row->m_pMirror) {
            row->m_pMirror = nullptr;
            QueueMirrorForRemoval(mirror);  // keeps its id until its STC_REMOVE is written
        }
        RemoveTracked(entity);
        RemoveFromBacklog(entity);
        DeleteZoneLinks(entity);
        GiveBackRowIfEmpty(entity);
    }
    if (m_pCurrentEntity == entity) m_pCurrentEntity = nullptr;
}

void Server_Client::RetireEntity(Server_Entity* entity) {
    if (!HasRowFor(entity)) return;
    if (ClientSlotEntry* row = FindRow(entity)) {
        RemovePending(entity);
        if (Server_Client_Entity* mirror = row->m_pMirror) {
            row->m_pMirror = nullptr;
            DeleteMirror(mirror);
        }
        RemoveFromBacklog(entity);
        DeleteZoneLinks(entity);
        RemoveTracked(entity);
        GiveBackRowIfEmpty(entity);
    }
    if (m_pCurrentEntity == entity) m_pCurrentEntity = nullptr;
}

// ---------------------------------------------------------------- a new client

// Filing is the costly part of a login, so each call files for 1/60 s at most, and at least one.
void Server_Client::HandleZonesBeUpdatedThingy() {
    Timer budget;
    budget.SetInterval(kZoneFilingSeconds);
    for (;;) {
        if (BacklogCount() == 0) {
            m_bZonesReady = 1;
            return;
        }
        Server_Entity* entity = (*m_pBacklog)[0];
        FileInZoneGrid(entity);
        RemoveFromBacklog(entity);
        if (budget.IsDue()) return;
    }
}

// ---------------------------------------------------------------- a leaving client

// Pending and backlog entities are tracked too, so all four queues are empty once tracked is.
// Mirrors waiting in the removal queues are left to the destructor.
bool Server_Client::GradualDeleteThingy() {
    if (TrackedCount() == 0) return true;
    RetireEntity((*m_pTracked)[0]);
    return false;
}

// Tracked names every row this client uses, so the grid is dropped unread, the cells go with
// their queues, and one walk over tracked frees what each row owns. An entity's records were made
// one after another, so they are freed last first, which keeps them one run of the pool's free
// stack. The rows are scattered: each is fetched a few entities ahead, its zone links and mirror
// once the row has arrived, and the records after that.
void Server_Client::RetireEverythingAtOnce() {
    if (m_pTracked == nullptr) return;  // never prepared: nothing held
    constexpr uint32_t kEntitiesAhead = 16, kRowsAhead = 8, kLinksAhead = 4, kRecordsAhead = 2;
    m_laterFilings.clear();  // they name zone links that go below
    m_pZoneGrid->DropEveryEntry();
    const uint32_t count = m_pTracked->Count();
    for (uint32_t i = 0; i < count; ++i) {
        if (i + kEntitiesAhead < count) __builtin_prefetch((*m_pTracked)[i + kEntitiesAhead]);
        if (i + kRowsAhead < count) PrefetchRowOf((*m_pTracked)[i + kRowsAhead]);
        if (i + kLinksAhead < count) {
            if (const ClientSlotEntry* ahead = FindRow((*m_pTracked)[i + kLinksAhead])) {
                __builtin_prefetch(ahead->m_pClientZoneLinks);
                __builtin_prefetch(ahead->m_pMirror);
            }
        }
        if (i + kRecordsAhead < count)
            if (const ClientSlotEntry* ahead = FindRow((*m_pTracked)[i + kRecordsAhead]))
                if (const ZFAE_InfoList* links = ahead->m_pClientZoneLinks) __builtin_prefetch(links->begin());
        Server_Entity* entity = (*m_pTracked)[i];
        ClientSlotEntry* row = FindRow(entity);
        if (row == nullptr) continue;
        DeleteMirror(row->m_pMirror);
        row->m_pMirror = nullptr;
        if (ZFAE_InfoList* links = row->m_pClientZoneLinks) {
            for (uint32_t r = links->Count(); r-- > 0;) delete (*links)[r];
            links->Empty();  // the row's giving back deletes the list itself
        }
        m_rows.GiveBack(entity);
    }
    for (auto* queue : {m_pPendingPlayers.get(), m_pPendingNonPlayers.get(), m_pBacklog.get(), m_pTracked.get()})
        queue->RemoveEveryElement();
    m_pCurrentEntity = nullptr;
}
