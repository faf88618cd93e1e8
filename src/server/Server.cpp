#include "server/Server.h"

Server::Server() = default;
Server::~Server() = default;

// PLACEHOLDER: no clients, no world yet, so a pass has nothing to do.
void Server::Tick() {}

// PLACEHOLDER: loads nothing until the save-file reader exists.
void Server::LoadRoutine() {}

// PLACEHOLDER: reports success and writes nothing until the save-file writer exists.
bool Server::SaveRoutine_Players() { return true; }

// PLACEHOLDER: reports success and writes nothing until the save-file writer exists.
bool Server::SaveRoutine_WorldWithoutPlayers() { return true; }

// PLACEHOLDER: no client list yet.
uint32_t Server::CountLoggedInPlayers() const { return 0; }

// PLACEHOLDER: no clients and no moving entities yet.
bool Server::IsIdle() const { return true; }
