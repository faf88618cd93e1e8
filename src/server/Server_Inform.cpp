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
void QueueGroupForNewClient(Server_Client& client, ZUMFastArray_Entity& group, EntityQueue& pending) {
    const uint32_t count = group.Count();
    pending.ReserveEnoughFor(count);
    client.m_pBacklog->ReserveEnoughFor(count);
    client.m_pTracked->ReserveEnoughFor(count);
    group.SortByAddresses();
    for (uint32_t i = 0; i < count; ++i) {
        Server_Entity* entity = group.EntityAs<Server_Entity>(i);
        if (!client.HasRowFor(entity)) continue;
        if (const ClientSlotEntry* row = client.FindRow(entity);
            row != nullptr && (row->m_pMirror != nullptr || row->m_pPendingUpdateCell != nullptr))
            continue;
        // No zone links are expected here; one left over would keep stale zones alive, so it goes.
        client.DeleteZoneLinks(entity);
        client.AddPending(entity);
        client.AddToBacklog(entity);
        client.AddTracked(entity);
    }
}

void RetireGroupFromClient(Server_Client& client, ZUMFastArray_Entity& group) {
    for (uint32_t i = 0; i < group.Count(); ++i) client.RetireEntity(group.EntityAs<Server_Entity>(i));
}

}  // namespace

// ---------------------------------------------------------------- changes and removals

// However often it changes before the client's next packet, the entity is pending once and sits
// in the grid where it was last.
void Server::InformClients_EntityUpdated(Server_Entity* entity) {
    if (entity->IsRemovalQueued()) return;
    const ZUM_GridCover cover = Server_Client::ClientGridCoverOf(entity);
    for (const Server_Client* client : m_clients) client->PrefetchRowOf(entity);
    for (Server_Client* client : m_clients) {
        if (!client->HasPlayer() || !client->HasRowFor(entity)) continue;
        client->AddPending(entity);
        client->AddTracked(entity);
        client->RemoveFromBacklog(entity);     // a backlog entity goes straight into the grid
        client->FileInZoneGridLater(entity, cover);  // out of its old zones, into those of its box now
    }
}

// No removal-queued test: a second call for the same entity finds nothing left to do.
void Server::InformClients_EntityAboutToBeRemoved(Server_Entity* entity) {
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
