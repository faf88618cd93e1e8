// Chat lines from clients: slash lines to the command dispatchers, everything else through the
// word filter to the speaker's chat room, and what was said to the chat log.
#include <string>

#include "commands/Server_AdminControl.h"
#include "foundation/ChatLog.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "server/WordFilter.h"

namespace {

constexpr const char* kNoChatRoomText = "You are not in a ZUM chat room.";

// The speaker's name as others see it, before upper-casing.
const std::string& ShownName(const Server_Player* player) {
    return player->m_bDisplayNameOn ? player->m_strDisplayName : player->m_strName;
}

// "name (room)": the display name as stored when in use, else the login name.
std::string ChatLogName(const Server_Client* client) {
    const Server_Player* player = client->m_pPlayer;
    const std::string& name = player->m_bDisplayNameOn ? player->m_strDisplayName : client->m_strLoginName;
    return name + " (" + std::to_string(client->m_ucChatRoom) + ")";
}

}  // namespace

// Message 8, the intake having measured it already:
//   offset  type   meaning
//   0       u32    n, the text's byte count
//   4       n      the text, without terminator
//
// A password-changing line never goes out as chat and reaches the log as its first two words
// only, whoever sends it and however long it is: only a line the administrator dispatcher can
// take is ever a command, so every other road must hold it back too.
void Server::PIC_Chat(Server_Client* client, Packet& packet) {
    std::string text;
    if (!packet.ReadText(text)) return;
    if (client->m_strLoginName.empty() || text.empty()) return;

    const bool slashLine = text.front() == '/';
    const bool passwordLine = slashLine && IsPasswordCommandLine(text);
    const std::string loggable = passwordLine ? PasswordLineForLog(text) : text;

    Server_Player* player = client->m_pPlayer;
    if (player == nullptr) {  // heard by the log alone
        LogChat(client->m_strLoginName, loggable);
        return;
    }
    if (slashLine) {
        if (NonAdminCommand(client, text)) return;  // player commands are not logged
        if (IsAdministrator(player)) {
            const bool taken = AdminCommand(client, text);
            LogChat(client->m_strLoginName, loggable);
            if (taken || passwordLine) return;
        } else if (passwordLine) {
            LogChat(ChatLogName(client), loggable);
            return;
        }
    }

    std::string filtered = text;
    ApplyFilteringToString(filtered);
    SendChatMessageToSameChannel(client, filtered);
    LogChat(ChatLogName(client), filtered);
}

void Server::SendChatMessageToSameChannel(Server_Client* speaker, const std::string& text) {
    const Server_Player* talker = speaker->m_pPlayer;
    if (talker == nullptr) return;
    const uint8_t room = speaker->m_ucChatRoom;
    if (room == 0) {
        speaker->SendChatMessage(kErrorLabel, kNoChatRoomText);
        return;
    }
    const std::string label = AsciiUpper(ShownName(talker));
    for (Server_Client* client : m_clients) {
        if (client->m_ucChatRoom != room) continue;
        const Server_Player* listener = client->m_pPlayer;
        const bool outranks = listener != nullptr && talker->m_sAdminLevel > listener->m_sAdminLevel;
        if (listener != nullptr && !outranks && listener->Ignores(label)) continue;
        client->SendChatMessage(label, text);
    }
}

void Server::SendChatMessageToAll(const std::string& sender, const std::string& text) {
    const std::string upperSender = AsciiUpper(sender);
    for (Server_Client* client : m_clients) {
        if (client->m_pPlayer != nullptr && client->m_pPlayer->Ignores(upperSender)) continue;
        client->SendChatMessage(sender, text);
    }
}

void Server::SendChatToPlayer(Server_Player* player, const std::string& sender, const std::string& text) {
    for (Server_Client* client : m_clients)
        if (client->m_pPlayer == player) client->SendChatMessage(sender, text);
}

void Server::ApplyFilteringToString(std::string& text) { ApplyWordFilter(text); }

void Server::ApplyFilteringToName(Server_Player* player) {
    player->m_strDisplayName = player->m_strName;
    player->m_bDisplayNameOn = 1;
    ApplyWordFilter(player->m_strDisplayName);
}
