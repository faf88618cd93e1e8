// The slash command dispatchers. The tables they read are joined from the rows of the commands'
// own files (commands/CommandTables.h); a command whose own tests must come before its level test
// keeps kAccessAdmin in its row and tests the level itself.
#include "commands/CommandTables.h"
#include "commands/Server_AdminControl.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"

namespace {

// The line length, the spelling and the level hold for every entry alike; a matched entry
// consumes the line even when its level refuses the speaker.
bool Dispatch(Server& server, CommandTable table, Server_Client* client, const CommandLine& words) {
    const CommandEntry* entry = FindCommand(table, words.command);
    if (entry == nullptr) return false;
    if (!MeetsAccessLevel(client->m_pPlayer, entry->level)) {
        if (entry->refusal != nullptr) ReplyFromServer(client, entry->refusal);
        return true;
    }
    entry->action(server, client, words);
    return true;
}

}  // namespace

CommandTable Server::PlayerCommandTable() { return PlayerCommandRows(); }
CommandTable Server::AdminCommandTable() { return AdminCommandRows(); }

bool Server::NonAdminCommand(Server_Client* client, const std::string& line) {
    if (line.size() > kCommandLineMax || client->m_pPlayer == nullptr) return false;
    return Dispatch(*this, m_playerCommands, client, SplitPlayerCommandLine(line));
}

bool Server::AdminCommand(Server_Client* client, const std::string& line) {
    if (line.size() > kCommandLineMax || client->m_pPlayer == nullptr) return false;
    if (!IsAdministrator(client->m_pPlayer)) return false;
    return Dispatch(*this, m_adminCommands, client, SplitAdminCommandLine(line));
}

Server_Player* Server::AC_LocatePlayerWithName(std::string_view name) {
    return FindPlayerByNameIgnoringCase(Group(kGroup_Players), name);
}
