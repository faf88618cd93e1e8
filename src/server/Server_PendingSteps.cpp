// Server steps whose rules are built elsewhere; each keeps its place and does nothing until then.
#include "server/Server.h"

void Server::MakeAllPowerupsSpawn() {}                          // pending: built by its own rule
// pending: built by its own rule; until then the pad is only filed.
void Server::ApplyAttributesToSpawnedPowerup(Server_Entity* pad) {
    AddEntityToZonesAndGroups(pad);
    InformClients_EntityUpdated(pad);
}
