#include "server/Server.h"

#include <cstdio>
#include <vector>

#include "foundation/ChatLog.h"
#include "game/Server_Player.h"
#include "server/ServerGlobals.h"
#include "transport/ClientServerPipe.h"
#include "world/Server_Entity.h"

Server::Server() {
    m_gameTickTimer.SetInterval(kGameTickSeconds);
    m_oneSecondTimer.SetInterval(1.0f);
    m_fiveSecondTimer.SetInterval(5.0f);
    m_sixtySecondTimer.SetInterval(kSixtySeconds);
    PutRateLimitOnClients();
    SetClientInformer(&m_informer);
    m_powerupTable.remove = [](Game& game, Server_Entity* pad) { static_cast<Server&>(game).RemovePowerupFromTable(pad); };
    m_powerupTable.move = [](Game& game, const ZUMVector& from, const ZUMVector& to) {
        static_cast<Server&>(game).MovePowerupTableRow(from, to);
    };
}

// ---------------------------------------------------------------- the game's informer: all to this server

void ServerClientInformer::InformClients_EntityUpdated(Server_Entity* entity) {
    m_pServer->InformClients_EntityUpdated(entity);
}

void ServerClientInformer::InformClients_EntityAboutToBeRemoved(Server_Entity* entity) {
    m_pServer->InformClients_EntityAboutToBeRemoved(entity);
}

void ServerClientInformer::SendChatMessageToAll(const std::string& sender, const std::string& text) {
    m_pServer->SendChatMessageToAll(sender, text);
}

void ServerClientInformer::SendChatToPlayer(Server_Player* player, const std::string& sender, const std::string& text) {
    m_pServer->SendChatToPlayer(player, sender, text);
}

Server::~Server() {
    while (!m_clients.IsEmpty()) {
        ProperlyDeleteClient(m_clients[0]);
        delete m_clients.Erase(0);
    }
    while (!m_clientsBeingDeleted.IsEmpty()) {
        ProperlyDeleteClient(m_clientsBeingDeleted[0]);
        delete m_clientsBeingDeleted.Erase(0);
    }
    while (m_pFreeSlots != nullptr) {
        Server_WeirdLink* next = m_pFreeSlots->m_pNext;
        delete m_pFreeSlots;
        m_pFreeSlots = next;
    }
    // The informer goes with the members, before Game and World.
    SetClientInformer(nullptr);
    // The spawn positions, the two client lists (now empty) and then Game and World go with the
    // members and bases.
}

// ---------------------------------------------------------------- client creation and slots

// Constant time: no slot yet (datagrams from many new addresses must not grow every entity's
// rows; login takes it), and no byte cap changes, since only logged-in clients share the budget.
ClientServerPipe* Server::CreateClientServerPipe() {
    Server_Client* client = new Server_Client();
    m_clients.Append(client);
    return &client->m_pipe;
}

void Server::GiveClientASlot(Server_Client* client) {
    if (client->m_pSlot != nullptr) return;
    client->m_pSlot = TakeACRNumber();
    // Numbers are dense, so one doubling always makes room for the new one.
    if (client->m_pSlot->m_uiNumber >= g_uiAllocatedClientUINs) DoubleAllocatedClientUINs();
    client->m_rows.BindToSlot(client->SlotNumber());  // here, so that making its rows writes nothing shared
    client->m_pipe.SetLoggedIn();
    PutRateLimitOnClients();
}

PipeFactory Server::ClientPipeFactory() {
    return [this](const platform::SocketAddress& /*peer*/) {
        platform::OwnedLockGuard lock(m_serverLock);
        return CreateClientServerPipe();
    };
}

Server_WeirdLink* Server::TakeACRNumber() {
    if (m_pFreeSlots != nullptr) {
        Server_WeirdLink* record = m_pFreeSlots;
        m_pFreeSlots = record->m_pNext;
        record->m_pNext = nullptr;
        return record;
    }
    Server_WeirdLink* record = new Server_WeirdLink();
    record->m_uiNumber = m_uiNextSlotNumber++;
    return record;
}

void Server::ReturnACRNumber(Server_WeirdLink* record) {
    if (record == nullptr) return;  // a client that never logged in had none
    record->m_pNext = m_pFreeSlots;
    m_pFreeSlots = record;
}

void Server::DoubleAllocatedClientUINs() {
    g_uiAllocatedClientUINs *= 2;
    ZUMFastArray_Entity& all = Group(kGroup_All);
    for (uint32_t i = 0; i < all.Count(); ++i) all.EntityAs<Server_Entity>(i)->ResizeClientSlotTables(g_uiAllocatedClientUINs);
}

// Only clients that have logged in (they hold a slot) get update packets, so only they share the
// budget: peers that never log in cannot shrink the players' share.
void Server::PutRateLimitOnClients() {
    uint32_t count = 0;
    for (const Server_Client* client : m_clients)
        if (client->m_pSlot != nullptr) ++count;
    if (count == 0) return;
    const uint32_t cap = m_uiByteBudget == 0 ? 0 : m_uiByteBudget / count;
    for (Server_Client* client : m_clients)
        if (client->m_pSlot != nullptr) client->m_uiByteCap = cap;
}

// ---------------------------------------------------------------- ended connections

// One compaction for all that ended, and the caps recomputed once: many connections ending
// together cost one walk of the list. Players are logged out first, while the list is whole (the
// logout informs the clients list), from a snapshot of the flags, so a connection that ends
// meanwhile waits for the next call.
void Server::DeleteInactiveClients() {
    std::vector<bool> ended;
    for (uint32_t i = 0; i < m_clients.Count(); ++i) {
        if (m_clients[i]->m_pipe.IsConnectionAlive()) continue;
        if (ended.empty()) ended.resize(m_clients.Count(), false);  // nearly always nobody ended
        ended[i] = true;
    }
    if (ended.empty()) return;
    for (uint32_t i = 0; i < m_clients.Count(); ++i)
        if (ended[i] && m_clients[i]->HasPlayer()) LogOutPlayerOfEndedConnection(m_clients[i]);

    uint32_t index = 0;
    m_clients.KeepWhere([&](Server_Client* client) {
        if (!ended[index++]) return true;
        if (client->m_pHeldPacket != nullptr) LeaveLoginLine(client);
        m_clientsBeingDeleted.Append(client);
        return false;
    });
    PutRateLimitOnClients();
}

// The player stays in the world as an offline player.
void Server::LogOutPlayerOfEndedConnection(Server_Client* client) {
    Server_Player* player = client->m_pPlayer;
    std::snprintf(g_szBuffer, sizeof g_szBuffer, "%s has disconnected.", player->m_strName.c_str());
    LogChat("LOG", g_szBuffer);

    client->m_strLoginName.clear();
    player->SetOffline();
    client->m_bReady = 0;
    UpdateGroupsAndZonesEntityIsIn(player);
    InformClients_EntityUpdated(player);
    client->m_pPlayer = nullptr;

    std::snprintf(g_szBuffer, sizeof g_szBuffer, "ONLINE COUNT: %d", static_cast<int>(CountLoggedInPlayers()));
    LogChat("LOG", g_szBuffer);
}

void Server::GradualDeleteClients() {
    if (m_clientsBeingDeleted.IsEmpty()) return;
    Server_Client* client = m_clientsBeingDeleted[0];
    for (uint32_t step = 0; step < kGradualDeleteSteps; ++step) {
        if (!client->GradualDeleteThingy()) continue;
        ReturnACRNumber(client->m_pSlot);
        client->m_pSlot = nullptr;
        delete m_clientsBeingDeleted.Erase(0);
        return;
    }
}

// Everything goes at once, since a queue left full ends the program when the record is deleted.
// What the client tracks is all it holds (its pending and backlog entities and every mirror are
// tracked too, an entity in no group included), so retiring those costs what the client holds
// rather than a walk of every group of the world; and as nothing follows, its grid and queues go
// whole instead of entity by entity.
void Server::ProperlyDeleteClient(Server_Client* client) {
    client->RetireEverythingAtOnce();
    ReturnACRNumber(client->m_pSlot);
    client->m_pSlot = nullptr;
}

// AddAlmostAllEntitiesToNewClient: replication/Server_Inform.cpp.

// ---------------------------------------------------------------- saving and loading

// LoadRoutine, SaveRoutine_Players and SaveRoutine_WorldWithoutPlayers: Server_File.cpp.

// ---------------------------------------------------------------- main loop tests

uint32_t Server::CountLoggedInPlayers() const {
    uint32_t count = 0;
    for (const Server_Client* client : m_clients)
        if (client->HasPlayer()) ++count;
    return count;
}

bool Server::IsIdle() const {
    // A waiting login completes in the first pass after its password work is done.
    return CountLoggedInPlayers() == 0 && m_clientsBeingDeleted.IsEmpty() && m_loginLine.empty() &&
           Group(kGroup_MovingPads).Count() == 0 && Group(kGroup_MovingKestros).Count() == 0;
}
