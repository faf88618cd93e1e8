#pragma once
// The one way from the game rules to the clients. Game code never talks to clients: after it
// changes an entity it tells the informer, which files the change for every client's update
// stream, and before an entity is destroyed it says so. The server installs the real informer;
// until then (and in tests that do not care) every call does nothing.
//
// Main thread only, under the server lock.
#include <string>

class Server_Entity;
class Server_Player;

class ClientInformer {
public:
    virtual ~ClientInformer() = default;

    // The entity's position, size, looks, label, flags or player fields changed.
    virtual void InformClients_EntityUpdated(Server_Entity* /*entity*/) {}
    // The entity is about to be destroyed (it is still whole during the call).
    virtual void InformClients_EntityAboutToBeRemoved(Server_Entity* /*entity*/) {}
    // One chat line under the sender label to every client.
    virtual void SendChatMessageToAll(const std::string& /*sender*/, const std::string& /*text*/) {}
    // One chat line under the sender label to the client or clients whose player this is.
    virtual void SendChatToPlayer(Server_Player* /*player*/, const std::string& /*sender*/,
                                  const std::string& /*text*/) {}
};
