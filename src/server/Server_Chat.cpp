// Chat lines from clients: slash lines to the command dispatchers, everything else through the
// word filter to the speaker's chat room, and what was said to the chat log.
#include <string>

#include "commands/Server_AdminControl.h"
#include "foundation/ChatLog.h"
#include "platform/Clock.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "server/WordFilter.h"

namespace {

constexpr const char* kNoChatRoomText = "You are not in a ZUM chat room.";

// The chat flood limit: a burst of lines at once, then a steady pace, as a fast typist never
// exceeds. One client's burst would otherwise be queued to everyone in its room, a line a
// packet, and could fill every listener's channel. Lines past the limit are dropped unsent and
// unlogged; the speaker is told, at most once per warning interval.
constexpr uint32_t kChatBurstLines = 8;
constexpr int64_t kChatLineInterval = platform::kCounterFrequency / 2;  // two lines a second
constexpr int64_t kChatFloodWarningInterval = 5 * platform::kCounterFrequency;
constexpr const char* kChatFloodText = "You are sending chat lines too fast: some were not sent.";

// True when the client's allowance holds one more line now, which it then uses; otherwise warns
// (rate-limited) and returns false.
bool TakeChatLine(Server_Client* client) {
    const int64_t now = platform::QueryCounter();
    int64_t& fullAt = client->m_iChatAllowanceFullAt;
    if (fullAt < now) fullAt = now;
    if (fullAt - now <= int64_t(kChatBurstLines - 1) * kChatLineInterval) {
        fullAt += kChatLineInterval;
        return true;
    }
    if (now >= client->m_iNextChatFloodWarning) {
        client->m_iNextChatFloodWarning = now + kChatFloodWarningInterval;
        client->SendChatMessage(kServerLabel, kChatFloodText);
    }
    return false;
}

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
    if (!TakeChatLine(client)) return;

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
    // A client that has not logged in hears no one: chat is no reply to anything it sent, and a
    // forged address must not be able to turn the server's chat on someone else.
    for (Server_Client* client : m_clients) {
        const Server_Player* listener = client->m_pPlayer;
        if (listener == nullptr || client->m_ucChatRoom != room) continue;
        if (talker->m_sAdminLevel <= listener->m_sAdminLevel && listener->Ignores(label)) continue;
        client->SendChatMessage(label, text);
    }
}

void Server::SendChatMessageToAll(const std::string& sender, const std::string& text) {
    ApplyInformLog();  // a chat line comes after the changes before it
    const std::string upperSender = AsciiUpper(sender);
    for (Server_Client* client : m_clients) {  // no broadcast to clients that have not logged in
        if (client->m_pPlayer == nullptr || client->m_pPlayer->Ignores(upperSender)) continue;
        client->SendChatMessage(sender, text);
    }
}

void Server::SendChatToPlayer(Server_Player* player, const std::string& sender, const std::string& text) {
    ApplyInformLog();  // a chat line comes after the changes before it
    for (Server_Client* client : m_clients)
        if (client->m_pPlayer == player) client->SendChatMessage(sender, text);
}

void Server::ApplyFilteringToString(std::string& text) { ApplyWordFilter(text); }

void Server::ApplyFilteringToName(Server_Player* player) {
    player->m_strDisplayName = player->m_strName;
    player->m_bDisplayNameOn = 1;
    ApplyWordFilter(player->m_strDisplayName);
}
