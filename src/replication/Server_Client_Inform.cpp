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
