// Informing clients of world changes: a change is filed, never encoded, in every logged-in client's
// queues and coarse grid; a new client is queued the whole world and files it into its grid a
// little per pass; a leaving client gives its entities back one at a time.
#include "replication/Server_Inform.h"

#include "replication/Server_Client.h"
#include "server/Server.h"
#include "world/Server_Entity.h"
#include "world/World.h"

namespace {

using EntityQueue = ZUMFastArray_WithLinkBacks<Server_Entity*>;

// Queues every entity of the group that the client neither mirrors nor has pending: pending, the
// backlog and tracked, in address order (the group is sorted first, so the walk is cache-friendly).
// The rows are scattered, one per entity, so each is fetched a few entities ahead and touched
// once: what AddPending, AddToBacklog and AddTracked would each look up again is written in place.
void QueueGroupForNewClient(Server_Client& client, ZUMFastArray_Entity& group, EntityQueue& pending) {
    constexpr uint32_t kEntitiesAhead = 32, kRowsAhead = 16;
    const uint32_t count = group.Count();
    pending.ReserveEnoughFor(count);
    client.m_pBacklog->ReserveEnoughFor(count);
    client.m_pTracked->ReserveEnoughFor(count);
    group.SortByAddresses();
    client.ApplyLaterMovesToEnd();  // as the first zone-link deletion would
    EntityQueue& players = *client.m_pPendingPlayers;
    EntityQueue& nonPlayers = *client.m_pPendingNonPlayers;
    EntityQueue& backlog = *client.m_pBacklog;
    EntityQueue& tracked = *client.m_pTracked;
    for (uint32_t i = 0; i < count; ++i) {
        if (i + kEntitiesAhead < count) __builtin_prefetch(group.GetEntity(i + kEntitiesAhead));
        if (i + kRowsAhead < count) client.PrefetchRowOf(group.EntityAs<Server_Entity>(i + kRowsAhead));
        Server_Entity* entity = group.EntityAs<Server_Entity>(i);
        if (!client.HasRowFor(entity)) continue;
        ClientSlotEntry& row = client.RowOf(entity);
        if (row.m_pMirror != nullptr || row.m_pPendingUpdateCell != nullptr) continue;
        // No zone links are expected here; one left over would keep stale zones alive, so it goes.
        if (row.m_pClientZoneLinks != nullptr) {
            client.DeleteZoneLinks(entity);
        } else {
            row.m_clientZoneCover = ClientGridCover{};  // filed nowhere, as the deletion leaves it
        }
        row.m_pPendingUpdateCell = (entity->GetTypeCode() == kType_Player ? players : nonPlayers).Add(entity);
        if (row.m_pBacklogCell == nullptr) row.m_pBacklogCell = backlog.Add(entity);
        if (row.m_pTrackedCell == nullptr) row.m_pTrackedCell = tracked.Add(entity);
    }
}

void RetireGroupFromClient(Server_Client& client, ZUMFastArray_Entity& group) {
    for (uint32_t i = 0; i < group.Count(); ++i) client.RetireEntity(group.EntityAs<Server_Entity>(i));
}

// One client's share of informing it of a change: its own queues, rows and grid only.
void FileChangeForClient(Server_Client& client, Server_Entity* entity, const ZUM_GridCover& cover) {
    if (!client.HasPlayer() || !client.HasRowFor(entity)) return;
    client.AddPending(entity);
    client.AddTracked(entity);
    client.RemoveFromBacklog(entity);            // a backlog entity goes straight into the grid
    client.FileInZoneGridLater(entity, cover);   // out of its old zones, into those of its box then
}

uint32_t WantedTickWorkers() { return g_uiTickWorkers != 0 ? g_uiTickWorkers : TickWorkPool::DefaultWorkers(); }

}  // namespace

// ---------------------------------------------------------------- changes and removals

// However often it changes before the client's next packet, the entity is pending once and sits
// in the grid where it was last.
// An entity in no cell of the grid is filed by its box, which is read at the filing: it goes at
// once, after what the log holds.
void Server::InformClients_EntityUpdated(Server_Entity* entity) {
    if (entity->IsRemovalQueued()) return;
    const ZUM_GridCover cover = Server_Client::ClientGridCoverOf(entity);
    if (m_bInformLogOpen && !cover.IsNone()) {
        m_informLog.push_back(LoggedChange{entity, cover});
        return;
    }
    ApplyInformLog();
    for (const Server_Client* client : m_clients) client->PrefetchRowOf(entity);
    for (Server_Client* client : m_clients) FileChangeForClient(*client, entity, cover);
}

// Only with more than one worker: one is today's filing at once, on the main thread.
void Server::OpenInformLog() { m_bInformLogOpen = WantedTickWorkers() > 1; }

void Server::CloseInformLog() {
    ApplyInformLog();
    m_bInformLogOpen = 0;
}

// Each client takes the whole log in order, so its queues and grid end as filing each change at
// once would leave them; clients share nothing but the pools, which the workers reach through
// stocks of their own.
void Server::ApplyInformLog() {
    if (m_informLog.empty()) return;
    const uint32_t clients = m_clients.Count();
    const uint32_t workers = WantedTickWorkers();
    const bool shared = workers > 1 && uint64_t(clients) * m_informLog.size() >= m_uiInformsWorthSharing;
    auto fileLogFor = [this, shared](uint32_t i) {
        Server_Client& client = *m_clients[i];
        if (!client.HasPlayer()) return;
        for (const LoggedChange& change : m_informLog) FileChangeForClient(client, change.entity, change.cover);
        if (shared) client.ApplyLaterMovesToEnd();  // on this thread, not later on the main one
    };
    if (shared) {
        if (m_pTickWorkers == nullptr || m_pTickWorkers->Workers() != workers)
            m_pTickWorkers = std::make_unique<TickWorkPool>(workers);
        m_pTickWorkers->Run(clients, fileLogFor);
        ++m_uiInformLogsShared;
    } else {
        for (uint32_t i = 0; i < clients; ++i) fileLogFor(i);
    }
    m_informLog.clear();
}

// No removal-queued test: a second call for the same entity finds nothing left to do.
void Server::InformClients_EntityAboutToBeRemoved(Server_Entity* entity) {
    ApplyInformLog();  // the entity is still whole: its logged changes are filed first
    for (Server_Client* client : m_clients) client->Inform_EntityAboutToBeRemoved(entity);
    for (Server_Client* client : m_clientsBeingDeleted) client->Inform_EntityAboutToBeRemoved(entity);
}

// ---------------------------------------------------------------- a new client

// Fire blocks are not queued: they live briefly, and the client sees those that change later.
void Server::AddAlmostAllEntitiesToNewClient(Server_Client* client) {
    client->PrepareForLogin();
    AddAlmostAllPlayersToNewClient(client);
    AddNonPlayersToNewClient(client, Group(kGroup_NormalPads));
    for (WorldGroupId group :
         {kGroup_LumabelCubes, kGroup_SerafindeCubes, kGroup_KestroCubes, kGroup_PalaceCubes, kGroup_GrumboldCubes})
        AddNonPlayersToNewClient_NonRotated(client, Group(group));
}

void Server::AddAlmostAllPlayersToNewClient(Server_Client* client) {
    client->PrepareForLogin();
    QueueGroupForNewClient(*client, Group(kGroup_Players), *client->m_pPendingPlayers);
}

void Server::AddNonPlayersToNewClient(Server_Client* client, ZUMFastArray_Entity& group) {
    client->PrepareForLogin();
    QueueGroupForNewClient(*client, group, *client->m_pPendingNonPlayers);
}

void Server::AddNonPlayersToNewClient_NonRotated(Server_Client* client, ZUMFastArray_Entity& group) {
    client->PrepareForLogin();
    QueueGroupForNewClient(*client, group, *client->m_pPendingNonPlayers);
}

// ---------------------------------------------------------------- a leaving client

void Server::RemoveEntitiesFromClientAboutToBeDeleted_Players(Server_Client* client) {
    RetireGroupFromClient(*client, Group(kGroup_Players));
}

void Server::RemoveEntitiesFromClientAboutToBeDeleted_FireBlocks(Server_Client* client) {
    RetireGroupFromClient(*client, Group(kGroup_FireBlocks));
}

void Server::RemoveEntitiesFromClientAboutToBeDeleted_Other(Server_Client* client, ZUMFastArray_Entity& group) {
    RetireGroupFromClient(*client, group);
}
