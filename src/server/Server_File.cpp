// The server's saves and its start-up load: what only the server holds (the spawn table, the byte
// budget, the client-message switch, the name filter) joined to the save files of persistence/.
#include "game/Server_Player.h"
#include "persistence/Server_File.h"
#include "platform/Process.h"
#include "server/Server.h"

namespace {

WorldFileSettings CurrentSettings(const Server& server) {
    WorldFileSettings settings;
    CaptureSavedSettings(server, settings);
    settings.byteBudget = server.m_uiByteBudget;
    settings.improvedCTSResponse = g_bImprovedCTSResponse;
    return settings;
}

} // namespace

bool Server::SaveRoutine_Players() { return SavePlayersFile(*this, g_bCompactSaveMode); }

bool Server::SaveRoutine_WorldWithoutPlayers() {
    return SaveWorldFile(*this, PowerupSpawnTable{m_powerupSpawnPositions, m_powerupSpawnKinds}, CurrentSettings(*this));
}

// A save file that cannot be loaded ends the program before anything is saved, so the files on
// disk stay as they were.
void Server::LoadRoutine() {
    PowerupSpawnTable table{m_powerupSpawnPositions, m_powerupSpawnKinds};
    WorldFileSettings settings = CurrentSettings(*this);
    StartUpHooks hooks;
    hooks.context.table = &table;
    hooks.context.settings = &settings;
    hooks.context.applyFilteringToName = [this](Server_Player* player) { ApplyFilteringToName(player); };
    hooks.makeAllPowerupsSpawn = [this] { MakeAllPowerupsSpawn(); };

    if (LoadSaveFiles(*this, hooks) == StartUpLoadResult::Fatal) platform::ExitProcess(1);

    ApplySavedSettings(settings, *this);
    m_uiByteBudget = settings.byteBudget;
    g_bImprovedCTSResponse = settings.improvedCTSResponse;
    PutRateLimitOnClients();
}
