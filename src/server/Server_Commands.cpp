// The two slash command tables and their dispatchers.
//
// A command is added with one line in its table, {long spelling, short spelling, access level,
// refusal text or null, action}, and a Server member that does the work, e.g.
//     {"/msg", "/m", kAccessEveryone, nullptr,
//         [](Server& s, Server_Client* c, const CommandLine& w) { s.AC_SendPrivateMessage(c, w); }},
// Spellings are unique across both tables, so order does not matter. A command whose own tests
// must come before its level test keeps kAccessAdmin here and tests the level itself.
#include <initializer_list>

#include "commands/Server_AdminControl.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"

namespace {

// Lists rather than arrays, so that a table may be empty.
// clang-format off
const std::initializer_list<CommandEntry> kPlayerCommands = {
    // player commands: every logged-in player, administrators included
};

const std::initializer_list<CommandEntry> kAdminCommands = {
    // administrator commands: the world's, then the players', settings' and statistics'
};
// clang-format on

CommandTable AsTable(const std::initializer_list<CommandEntry>& list) { return {list.begin(), list.size()}; }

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

CommandTable Server::PlayerCommandTable() { return AsTable(kPlayerCommands); }
CommandTable Server::AdminCommandTable() { return AsTable(kAdminCommands); }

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
