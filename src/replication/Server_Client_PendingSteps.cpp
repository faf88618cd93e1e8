// Client windows whose rules are built elsewhere; each keeps its place and does nothing until then.
#include "replication/Server_Client.h"

void Server_Client::SendAdminHelp(const char*) {}  // pending: built by its own rule
void Server_Client::SendScrollableButton() {}     // pending: built by its own rule
