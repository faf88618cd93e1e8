#pragma once
// The server's side of the game's informer seam. Game code tells the informer what changed; the
// server's informer hands it to the Server, which files it in every logged-in client's queues and
// coarse zone grid (nothing is encoded then: the client's next update packet finds it there).
//
// What this file's code keeps per client, read by the update packet assembly:
//   - pending players / pending non-players: entities changed and not yet sent; each is either
//     in the backlog or filed in the client's grid (all-entities lists) at its box of the last
//     change, never both;
//   - backlog: pending entities not yet filed (the world queued at login), drained by
//     Server_Client::HandleZonesBeUpdatedThingy, which sets zones ready when it is empty;
//   - tracked: every entity with a mirror or a pending cell for the client;
//   - removed mirrors / removed fire-block mirrors: mirrors of entities that are gone, each still
//     holding its id until its removal message is written.
// The Server members are declared in server/Server.h and live in server/Server_Inform.cpp (except
// Server::ProperlyDeleteClient, in server/Server.cpp, which also gives the slot back); the client's
// are declared in replication/Server_Client.h and live in replication/Server_Client_Inform.cpp. The informer's own forwarding lives in server/Server.cpp, beside
// the server's chat routing it also reaches, so this library never needs the server's.
//
// Main thread only, under the server lock; nothing here releases it. The game tick's changes are
// filed for the clients on the tick workers (server/Server_Inform.cpp), each client's queues, rows
// and grid by one thread, while the main thread waits for them.
#include <string>

#include "game/ClientInformer.h"

class Server;
class Server_Entity;
class Server_Player;

class ServerClientInformer : public ClientInformer {
public:
    explicit ServerClientInformer(Server* server) : m_pServer(server) {}

    void InformClients_EntityUpdated(Server_Entity* entity) override;
    void InformClients_EntityAboutToBeRemoved(Server_Entity* entity) override;
    void SendChatMessageToAll(const std::string& sender, const std::string& text) override;
    void SendChatToPlayer(Server_Player* player, const std::string& sender, const std::string& text) override;

private:
    Server* m_pServer;  // the server that owns this informer
};
