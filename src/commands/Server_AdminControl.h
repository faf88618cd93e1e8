#pragma once
// Slash commands: the shape of a command table, the access levels, the reply senders, the player
// look-up by name and the rule that keeps a password line out of chat and the log.
//
// The commands themselves are free functions grouped by theme (PlayerCommands.cpp, WorldCommands.cpp,
// LiftCommands.cpp, PowerupCommands.cpp, CubeCommands.cpp), each file holding its rows of the
// tables, {spellings, access level, refusal, action}; CommandTables.h joins them into the two tables
// the server's dispatchers read. A command is added with one row beside its action; the dispatcher
// applies the line length limit, the word splitting, the spelling match and the access level to
// every entry.
//
// Main thread only, inside the server tick under the server lock.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/CommandLine.h"
#include "foundation/FormatText.h"
#include "game/Server_Player.h"

class Server;
class Server_Client;
class Server_Entity;
class ZUMFastArray_Entity;
struct ZUMVector;

// The least admin level an entry needs. Administrator entries need at least kAccessAdmin, which
// every speaker the administrator dispatcher admits has.
enum AccessLevel : int16_t {
    kAccessEveryone = 0,  // player commands
    kAccessAdmin = 1,     // any administrator
    kAccessLevel3 = 3,
    kAccessLevel99 = 99,
    kAccessMaster = Server_Player::kMasterAdminLevel,
};

// Sender labels of the replies to the commanding client.
constexpr const char* kServerLabel = "ZuM Server";  // the server and every administrator command
constexpr const char* kErrorLabel = "Error";
constexpr const char* kInfoLabel = "Info";
constexpr const char* kINFOLabel = "INFO";
constexpr const char* kPlayerNotFoundText = "PLAYER NOT FOUND";
constexpr size_t kReplyMax = 16383;  // bytes of a reply line; longer replies are cut

// The password-changing command's spellings: its line is never sent as chat nor logged whole.
constexpr std::string_view kChangePasswordLong = "/changeplayerpassword";
constexpr std::string_view kChangePasswordShort = "/cpp";

// Runs one command for the speaking client, whose player exists and has passed the entry's level.
using CommandAction = void (*)(Server& server, Server_Client* client, const CommandLine& words);

struct CommandEntry {
    std::string_view longSpelling;
    std::string_view shortSpelling;  // may repeat the long one
    int16_t level;                   // an AccessLevel
    const char* refusal;             // answered from kServerLabel below the level; null: silent
    CommandAction action;
};
using CommandTable = std::span<const CommandEntry>;

// The word equals one of the two spellings, byte for byte.
bool Strcmp2(std::string_view word, std::string_view longSpelling, std::string_view shortSpelling);
// The first entry in table order with a matching spelling, or null.
const CommandEntry* FindCommand(CommandTable table, std::string_view word);
// A level of kAccessEveryone or below admits anyone; a higher one needs that admin level.
bool MeetsAccessLevel(const Server_Player* player, int16_t level);
// Only a positive level makes an administrator; a negative one counts as none.
bool IsAdministrator(const Server_Player* player);

// ---- password lines

// The first word, split as the administrator dispatcher splits it, is a password-changing
// spelling; the length of the line does not matter.
bool IsPasswordCommandLine(std::string_view line);
// What the log may hold of such a line: the command word and the player name, one space apart.
std::string PasswordLineForLog(std::string_view line);

// ---- replies (each cut to kReplyMax bytes)

void ReplyFromServer(Server_Client* client, std::string_view text);
void ReplyError(Server_Client* client, std::string_view text);
void ReplyInfo(Server_Client* client, std::string_view text);
void ReplyINFO(Server_Client* client, std::string_view text);
void ReplyPlayerNotFound(Server_Client* client);

// ---- checks the commands share

// The speaker's player; every command runs for a client whose player exists.
Server_Player* Admin(const Server_Client* client);
// The speaker may change coins; otherwise answers the refusal from kServerLabel unless it is null.
bool CheckCoinPermission(Server_Client* client, const char* refusal);
// The speaker's editor selection, or null.
Server_Entity* EditorSelection(const Server_Client* client);
// The selection when it is a NormalPad; otherwise null, answering the refusal from kServerLabel
// unless it is null (no selection is always silent).
Server_Entity* SelectedNormalPad(Server_Client* client, const char* refusal);

// Replaces the client's scroller lines with these and opens the scrollable list at its first line.
void ShowScrollerList(Server_Client* client, const std::vector<std::string>& lines);
// After a change of an entity's position or size: its zones, then the clients.
void Refiled(Server& server, Server_Entity* entity);
// Moves the player there; an online player is also held for that many update packets and loses
// client-side movement. Its zones follow and the clients are informed.
void WarpPlayerTo(Server& server, Server_Player* player, const ZUMVector& position, uint8_t movementHold);

// The first player of the group, in its stored order, whose whole name equals the given one
// ignoring the case of ASCII letters; null when none does.
Server_Player* FindPlayerByNameIgnoringCase(const ZUMFastArray_Entity& players, std::string_view name);
