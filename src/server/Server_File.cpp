// The server's saves and its start-up load: what only the server holds (the spawn table, the name
// filter) joined to the save files of persistence/. The saved settings are the settings table's.
#include "game/Server_Player.h"
#include "persistence/Server_File.h"
#include "platform/Process.h"
#include "server/Server.h"

bool Server::SaveRoutine_Players() { return SavePlayersFile(*this, g_bCompactSaveMode); }

bool Server::SaveRoutine_WorldWithoutPlayers() {
    return SaveWorldFile(*this, PowerupSpawnTable{m_powerupSpawnPositions, m_powerupSpawnKinds});
}

// A save file that cannot be loaded ends the program before anything is saved, so the files on
// disk stay as they were.
void Server::LoadRoutine() {
    PowerupSpawnTable table{m_powerupSpawnPositions, m_powerupSpawnKinds};
    StartUpHooks hooks;
    hooks.context.table = &table;
    hooks.context.applySettings = true;
    hooks.context.applyFilteringToName = [this](Server_Player* player) { ApplyFilteringToName(player); };
    hooks.makeAllPowerupsSpawn = [this] { MakeAllPowerupsSpawn(); };

    if (LoadSaveFiles(*this, hooks) == StartUpLoadResult::Fatal) platform::ExitProcess(1);

    PutRateLimitOnClients();
}
