/*
 * Carries out the commands open to everyone: whispers, teams, palace building, ignore lists,
 * decola and chat rooms. A handler reaches its player through the client, and those with
 * conditions test them one by one, answer and return at the first that fails, and only then change
 * the player. Changes to the team, the cola or the chat room are followed by
 * InformClients_EntityUpdated. Ignore lists are held in capitals: /ignore and /unignore convert
 * what was typed, and the whisper converts the sender's name before looking it up. The table at
 * the end ties the spellings to the handlers.
 */
#include "commands/PlayerCommands.h"

#include "commands/CommandTables.h"

#include <string>

#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "world/World.h"

namespace {

constexpr const char* kWhisperLabelToRecipient = "%s (whispers to you)";
constexpr const char* kWhisperLabelToSender = "%s (whispers to %s)";

constexpr float kTeamPointReach = 3000.0f;   // x and z, either side of the start point, inclusive
constexpr float kTeamPointCeiling = 5000.0f; // no floor: below the start point is near enough
constexpr size_t kTeamNameMin = 4;
constexpr size_t kTeamNameMax = 12;
constexpr uint32_t kTeamMembersMax = 15;     // offline members count

constexpr int32_t kFirstChatRoom = 1;
constexpr int32_t kLastChatRoom = 255;

constexpr const char* kServerAboutTopic = "server";

// The handlers use the result without a null test, so they may run only for a client that has a
// player.
Server_Player* PlayerOf(Server_Client* client) { return client->m_pPlayer; }

bool NearTheStartPoint(const Server_Player* player) {
    const ZUMVector& p = player->m_vPosition;
    // The edges count as near: (3000, 5000, -3000) passes, x = 3001 does not.
    return p.x >= -kTeamPointReach && p.x <= kTeamPointReach && p.z >= -kTeamPointReach && p.z <= kTeamPointReach &&
           p.y <= kTeamPointCeiling;
}

// Small letters fail, so the name must go through AsciiUpper first. Empty text passes; the length
// test in AC_JoinTeam has ruled it out by then.
bool OnlyDigitsAndCapitals(const std::string& text) {
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z'))) return false;
    return true;
}

uint32_t TeamMemberCount(const Server& server, const std::string& team) {
    const ZUMFastArray_Entity& players = server.Group(kGroup_Players);
    uint32_t count = 0;
    for (uint32_t i = 0; i < players.Count(); ++i)
        if (players.EntityAs<Server_Player>(i)->m_strTeam == team) ++count;
    return count;
}

// The first client whose player has the name, ignoring letter case, and is not hidden.
Server_Client* FindWhisperRecipient(Server& server, std::string_view name) {
    if (name.size() > Server_Player::kMaxNameBytes) return nullptr;
    for (Server_Client* client : server.m_clients) {
        const Server_Player* player = client->m_pPlayer;
        // A client may have no player, hence the null test in front. Hidden players are passed
        // over, so a whisper to one gets the same answer as a name nobody has.
        if (player != nullptr && !player->m_bHidden && EqualsIgnoringAsciiCase(player->m_strName, name)) return client;
    }
    return nullptr;
}

std::string FirstWord(std::string_view text) {
    size_t begin = 0;
    while (begin < text.size() && IsCommandSpace(text[begin])) ++begin;
    size_t end = begin;
    while (end < text.size() && !IsCommandSpace(text[end])) ++end;
    return std::string(text.substr(begin, end - begin));
}

}  // namespace

// The recipient is the first word of the rest of the line and the message all after the rest's
// first space, so "/m  bob hi" whispers "bob hi" to bob.
void AC_SendPrivateMessage(Server& server, Server_Client* client, const CommandLine& words) {
    const std::string_view rest = words.Rest();
    const std::string recipientName = FirstWord(rest);
    const size_t space = rest.find(' ');
    // For "/m bob hi" the rest is "bob hi" and the message "hi". Without the npos test a line with
    // only a name would whisper that name, since npos + 1 wraps to 0.
    const std::string message = space == std::string_view::npos ? std::string() : std::string(rest.substr(space + 1));

    const Server_Player* sender = PlayerOf(client);
    Server_Client* recipient = FindWhisperRecipient(server, recipientName);
    if (recipient == nullptr) {
        ReplyINFO(client, FormatText("%s is not online at this time.", recipientName.c_str()));
        return;
    }
    const Server_Player* listener = recipient->m_pPlayer;
    // Only a sender of higher level gets past the ignore list: 2 to 1 is delivered, 1 to 1 is
    // refused if the list has the name.
    if (sender->m_sAdminLevel <= listener->m_sAdminLevel && listener->Ignores(AsciiUpper(sender->m_strName))) {
        ReplyINFO(client, FormatText("The whisper could not be delivered because you are on %s's ignore list.",
                                     recipientName.c_str()));
        return;
    }
    recipient->SendChatMessage(FormatText(kWhisperLabelToRecipient, sender->m_strName.c_str()), message);
    // The sender sees the recipient's name as typed, so "/m BOB hi" shows BOB whatever the
    // player's own spelling.
    client->SendChatMessage(FormatText(kWhisperLabelToSender, sender->m_strName.c_str(), recipientName.c_str()),
                            message);
}

void AC_JoinTeam(Server& server, Server_Client* client, const CommandLine& words) {
    Server_Player* player = PlayerOf(client);
    const std::string& typed = words.parm1;
    if (!NearTheStartPoint(player)) {
        ReplyError(client, "You must be close to the starting point at location 0, 0, 0 in order to join a team.");
        return;
    }
    // A missing name arrives empty and is refused here. Capitals do not change the number of
    // bytes, so testing the typed form also settles the length of the stored one.
    if (typed.size() < kTeamNameMin) {
        ReplyError(client, "Team names must be at least four characters long.");
        return;
    }
    if (typed.size() > kTeamNameMax) {
        ReplyError(client, "Team names cannot exceed 12 characters.");
        return;
    }
    const std::string team = AsciiUpper(typed);
    if (!OnlyDigitsAndCapitals(team)) {
        ReplyError(client, "Team names can only have letters and numbers in them.");
        return;
    }
    // The filter edits its argument in place, so it works on a copy and any difference means
    // refusal.
    std::string filtered = team;
    server.ApplyFilteringToString(filtered);
    if (filtered != team) {
        ReplyError(client, "Team names cannot contain offensive language.");
        return;
    }
    // Comes before the head count so that a member of a full team is told of the membership.
    // Someone in another team passes and simply changes over.
    if (player->m_strTeam == team) {
        ReplyError(client, "You are already a member of this team.");
        return;
    }
    // The player is not among those counted, so 14 members let a fifteenth in and 15 do not.
    if (TeamMemberCount(server, team) >= kTeamMembersMax) {
        ReplyError(client, "You cannot join this team because it has 15 or more people in it.");
        return;
    }
    player->m_strTeam = team;
    server.InformClients_EntityUpdated(player);
    ReplyInfo(client, FormatText("You have joined team %s.", typed.c_str()));
}

void AC_LeaveTeam(Server& server, Server_Client* client, const CommandLine&) {
    Server_Player* player = PlayerOf(client);
    if (player->m_strTeam.empty()) {
        ReplyError(client, "You are not a member of any team.");
        return;
    }
    if (!NearTheStartPoint(player)) {
        ReplyError(client, "You must be close to the starting point at location 0, 0, 0 in order to leave a team.");
        return;
    }
    player->m_strTeam.clear();
    server.InformClients_EntityUpdated(player);
    ReplyInfo(client, "You no longer belong to a team.");
}

void AC_BuildPalace(Server& server, Server_Client* client, const CommandLine&) {
    server.Tick_Player_BuildPalace(PlayerOf(client));
}

// No entry may be longer than a name (it could match nobody) and the list is capped, because
// every chat line is compared with every entry of every listener.
void AC_IgnoreSomeone(Server&, Server_Client* client, const CommandLine& words) {
    Server_Player* player = PlayerOf(client);
    const std::string name = AsciiUpper(words.parm1);
    // Duplicates are turned away, which lets /unignore stop at the first match.
    if (player->Ignores(name)) {
        ReplyInfo(client, FormatText("%s is already on your ignore list.", name.c_str()));
        return;
    }
    if (name.size() > Server_Player::kMaxNameBytes) {
        ReplyInfo(client, "Player names are at most 30 characters long.");
        return;
    }
    if (player->m_ignoreList.Count() >= kIgnoreListMax) {
        ReplyInfo(client, "Your ignore list is full.");
        return;
    }
    player->m_ignoreList.Append(new std::string(name));
    ReplyInfo(client, FormatText("%s is now on your ignore list (%d people now on your ignore list).", name.c_str(),
                                 static_cast<int>(player->m_ignoreList.Count())));
}

void AC_UnignoreSomeone(Server&, Server_Client* client, const CommandLine& words) {
    Server_Player* player = PlayerOf(client);
    const std::string name = AsciiUpper(words.parm1);
    PointerStringList<std::string>& list = player->m_ignoreList;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (*list[i] != name) continue;
        // Erase hands back the pointer it takes out, and the string, made with new in
        // AC_IgnoreSomeone, is freed here. The count in the reply is the one after the removal.
        delete list.Erase(i);
        ReplyInfo(client, FormatText("%s is no longer on your ignore list (%d people now on your ignore list).",
                                     name.c_str(), static_cast<int>(list.Count())));
        return;
    }
    ReplyInfo(client, FormatText("You weren't ignoring %s to begin with.", name.c_str()));
}

void AC_DisplayIgnoreList(Server&, Server_Client* client, const CommandLine&) {
    const PointerStringList<std::string>& list = PlayerOf(client)->m_ignoreList;
    std::string text;
    for (const std::string* entry : list) text += *entry + ' ';
    // Two entries give "ANN BOB (2 total)". The total is added before the cut, so a list longer
    // than the limit loses its end and the total with it.
    text += FormatText("(%d total)", static_cast<int>(list.Count()));
    client->SendChatMessage(std::string("Your Ignore List"), text.substr(0, kReplyMax));
}

void AC_Decola(Server& server, Server_Client* client, const CommandLine&) {
    Server_Player* player = PlayerOf(client);
    player->RemoveCola();
    server.InformClients_EntityUpdated(player);
}

void AC_EnterChatRoom(Server& server, Server_Client* client, const CommandLine& words) {
    int32_t room = words.parm1Int;
    // The limits must be applied before the cast to uint8_t: 256 would wrap to 0, the value for no
    // room. A missing number or 0 gives room 1, and 300 gives 255.
    if (room < kFirstChatRoom) room = kFirstChatRoom;
    if (room > kLastChatRoom) room = kLastChatRoom;
    // The room is kept in both client and player; the two are set together here and in
    // AC_LeaveChat so that they agree.
    client->m_ucChatRoom = static_cast<uint8_t>(room);
    PlayerOf(client)->m_ucChatRoom = static_cast<uint8_t>(room);
    ReplyFromServer(client, FormatText("You are now in chat channel %d.", room));
    server.InformClients_EntityUpdated(PlayerOf(client));
}

void AC_LeaveChat(Server& server, Server_Client* client, const CommandLine&) {
    client->m_ucChatRoom = 0;
    PlayerOf(client)->m_ucChatRoom = 0;
    ReplyFromServer(client, "You are no longer in any ZUM chat room.");
    server.InformClients_EntityUpdated(PlayerOf(client));
}

void AC_ServerAbout(Server&, Server_Client* client, const CommandLine&) { client->SendAdminHelp(kServerAboutTopic); }

namespace {

// clang-format off
const CommandEntry kRows[] = {
    {"/msg", "/m", kAccessEveryone, nullptr, AC_SendPrivateMessage},
    {"/jointeam", "/jt", kAccessEveryone, nullptr, AC_JoinTeam},
    {"/leaveteam", "/lt", kAccessEveryone, nullptr, AC_LeaveTeam},
    {"/buildpalace", "/bp", kAccessEveryone, nullptr, AC_BuildPalace},
    {"/ignore", "/ignore", kAccessEveryone, nullptr, AC_IgnoreSomeone},
    {"/unignore", "/unignore", kAccessEveryone, nullptr, AC_UnignoreSomeone},
    {"/display_ignore_list", "/dil", kAccessEveryone, nullptr, AC_DisplayIgnoreList},
    {"/decola", "/uncola", kAccessEveryone, nullptr, AC_Decola},
    {"/chatchannel", "/chatroom", kAccessEveryone, nullptr, AC_EnterChatRoom},
    {"/nochat", "/leavechat", kAccessEveryone, nullptr, AC_LeaveChat},
    {"/serverabout", "/sa", kAccessEveryone, nullptr, AC_ServerAbout},
};
// clang-format on

}  // namespace

CommandTable PlayerCommandRows() { return kRows; }
