/*
 * Implements the helpers that the command files share: matching a word to a table row, testing
 * access levels, answering the speaker and acting on entities. The reply functions differ only in
 * their label and all pass through Reply, which applies the length cut. The entity helpers change
 * the object first and then call Refiled, so that zones and clients work from the new state.
 * Nothing is stored here; lasting state lives in the client, the player and the server.
 */
#include "commands/Server_AdminControl.h"

#include "foundation/ZUMFastArray_Entity.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "world/Entity.h"

namespace {

void Reply(Server_Client* client, const char* label, std::string_view text) {
    client->SendChatMessage(std::string(label), std::string(text.substr(0, kReplyMax)));
}

}  // namespace

bool Strcmp2(std::string_view word, std::string_view longSpelling, std::string_view shortSpelling) {
    return word == longSpelling || word == shortSpelling;
}

const CommandEntry* FindCommand(CommandTable table, std::string_view word) {
    // The first match wins, so a spelling repeated further down the table is not reached.
    for (const CommandEntry& entry : table)
        if (Strcmp2(word, entry.longSpelling, entry.shortSpelling)) return &entry;
    return nullptr;
}

bool MeetsAccessLevel(const Server_Player* player, int16_t level) {
    // The first test matters for a negative admin level: a player at -1 may still use an entry of
    // level 0, although -1 >= 0 is false.
    return level <= kAccessEveryone || player->m_sAdminLevel >= level;
}

bool IsAdministrator(const Server_Player* player) { return player->m_sAdminLevel > 0; }

bool IsPasswordCommandLine(std::string_view line) {
    const CommandLine words = SplitAdminCommandLine(line);
    return Strcmp2(words.command, kChangePasswordLong, kChangePasswordShort);
}

std::string PasswordLineForLog(std::string_view line) {
    const CommandLine words = SplitAdminCommandLine(line);
    // Words after the first parameter are left out, so "/cpp Bob abc" is logged as "/cpp Bob".
    return words.parm1.empty() ? words.command : words.command + ' ' + words.parm1;
}

void ReplyFromServer(Server_Client* client, std::string_view text) { Reply(client, kServerLabel, text); }
void ReplyError(Server_Client* client, std::string_view text) { Reply(client, kErrorLabel, text); }
void ReplyInfo(Server_Client* client, std::string_view text) { Reply(client, kInfoLabel, text); }
void ReplyINFO(Server_Client* client, std::string_view text) { Reply(client, kINFOLabel, text); }
void ReplyPlayerNotFound(Server_Client* client) { ReplyFromServer(client, kPlayerNotFoundText); }

Server_Player* Admin(const Server_Client* client) { return client->m_pPlayer; }

bool CheckCoinPermission(Server_Client* client, const char* refusal) {
    if (Admin(client)->m_bMayChangeCoins) return true;
    if (refusal != nullptr) ReplyFromServer(client, refusal);
    return false;
}

Server_Entity* EditorSelection(const Server_Client* client) { return Admin(client)->m_pEditorSelection; }

Server_Entity* SelectedNormalPad(Server_Client* client, const char* refusal) {
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return nullptr;
    if (selection->GetTypeCode() == kType_NormalPad) return selection;
    if (refusal != nullptr) ReplyFromServer(client, refusal);
    return nullptr;
}

void ShowScrollerList(Server_Client* client, const std::vector<std::string>& lines) {
    // The client's array owns its strings: the old ones are deleted here, and the copies made
    // below are freed by the next call.
    ArrayOfStrings& shown = client->m_scrollerLines;
    while (!shown.IsEmpty()) delete shown.Erase(shown.Count() - 1);
    for (const std::string& line : lines) shown.Append(new std::string(line));
    client->SendScrollableButton();
}

void Refiled(Server& server, Server_Entity* entity) {
    server.UpdateZonesEntityIsIn(entity);
    server.InformClients_EntityUpdated(entity);
}

void WarpPlayerTo(Server& server, Server_Player* player, const ZUMVector& position, uint8_t movementHold) {
    player->m_vPosition = position;
    // An offline player gets only the new position and the refiling.
    if (player->m_bOnline) {
        player->m_ucMovementHold = movementHold;
        player->m_bClientSideMovement = 0;
    }
    Refiled(server, player);
}

Server_Player* FindPlayerByNameIgnoringCase(const ZUMFastArray_Entity& players, std::string_view name) {
    for (uint32_t i = 0; i < players.Count(); ++i) {
        auto* player = players.EntityAs<Server_Player>(i);
        if (EqualsIgnoringAsciiCase(player->m_strName, name)) return player;
    }
    return nullptr;
}
