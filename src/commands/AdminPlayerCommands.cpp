// Administrator commands on players: look-ups, moves, coins, rights, passwords, kicking, hiding
// and the list of administrators. A named player is found online or offline.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/AdminCommands.h"
#include "foundation/ChatLog.h"
#include "foundation/PasswordCredential.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "world/World.h"

namespace {

constexpr uint8_t kWarpMovementHold = 5;   // update packets before the client may move the player again
constexpr float kLowestCommandedY = -80.0f;  // below the floor of every world
constexpr size_t kPasswordMinBytes = 4;
constexpr size_t kPasswordMaxBytes = 16;
constexpr int32_t kGrantingLevel = 99;     // the least level that may set levels
constexpr uint32_t kTicksPerHour = 108000;
constexpr uint32_t kTicksPerDay = 2592000;
constexpr const char* kLogLabel = "LOG";

const char* Name(const CommandLine& words) { return words.parm1.c_str(); }

// The player named by the first parameter; answers "PLAYER NOT FOUND" when there is none.
Server_Player* NamedPlayer(Server& server, Server_Client* client, const CommandLine& words) {
    Server_Player* player = server.AC_LocatePlayerWithName(words.parm1);
    if (player == nullptr) ReplyPlayerNotFound(client);
    return player;
}

// A player whose moving flag is set joins the moving players at the end of the game tick.
void SetMoving(Server& server, Server_Player* player) {
    player->m_bMoving = 1;
    server.QueueForUpdate(player);
}

// ---- moves

void AC_SetPlayerPos(Server& server, Server_Client* client, const CommandLine& words) {
    Server_Player* player = NamedPlayer(server, client, words);
    if (player == nullptr) return;
    player->m_vPosition = {static_cast<float>(words.parm2Int), static_cast<float>(words.number1),
                           static_cast<float>(words.number2)};
    if (player->m_bOnline) {
        player->m_ucMovementHold = kWarpMovementHold;
        player->m_bClientSideMovement = 0;
    }
    player->ClipToOuterInvisibleBoundaries();
    if (player->m_vPosition.y < kLowestCommandedY) player->m_vPosition.y = kLowestCommandedY;
    Refiled(server, player);
}

void AC_WarpPlayerToSelf(Server& server, Server_Client* client, const CommandLine& words) {
    Server_Player* player = NamedPlayer(server, client, words);
    if (player == nullptr) return;
    SetMoving(server, player);
    WarpPlayerTo(server, player, Admin(client)->m_vPosition, kWarpMovementHold);
}

void AC_WarpSelfToPlayer(Server& server, Server_Client* client, const CommandLine& words) {
    Server_Player* player = NamedPlayer(server, client, words);
    if (player == nullptr) return;
    WarpPlayerTo(server, Admin(client), player->m_vPosition, kWarpMovementHold);
}

// ---- look-ups

void AC_DisplayPlayerCoins(Server& server, Server_Client* client, const CommandLine& words) {
    const Server_Player* player = NamedPlayer(server, client, words);
    if (player == nullptr) return;
    ReplyFromServer(client, FormatText("%s has %lld coins.", Name(words), static_cast<long long>(player->m_iPocketCoins)));
}

void AC_DisplayPlayerTimeOffline(Server& server, Server_Client* client, const CommandLine& words) {
    const Server_Player* player = NamedPlayer(server, client, words);
    if (player == nullptr) return;
    const uint32_t t = player->m_uiOfflineTime;
    ReplyFromServer(client, FormatText("%s offline time: %u ticks (%u hours) (%u days)", Name(words), t,
                                       t / kTicksPerHour, t / kTicksPerDay));
}

void AC_DisplayPlayerPos(Server& server, Server_Client* client, const CommandLine& words) {
    const Server_Player* player = NamedPlayer(server, client, words);
    if (player == nullptr) return;
    const ZUMVector& at = player->m_vPosition;
    ReplyFromServer(client, FormatText("%s is at (%.2f, %.2f, %.2f)", Name(words), static_cast<double>(at.x),
                                       static_cast<double>(at.y), static_cast<double>(at.z)));
}

void AC_DisplayAdminAccess(Server& server, Server_Client* client, const CommandLine& words) {
    const Server_Player* player = NamedPlayer(server, client, words);
    if (player == nullptr) return;
    ReplyFromServer(client, FormatText("%s has access level %d.", Name(words), static_cast<int>(player->m_sAdminLevel)));
}

// ---- password: only the salted hash of the upper-cased text is kept; the text is never shown,
// echoed or logged (the chat log gets the line's first two words)

void AC_ChangePlayerPassword(Server& server, Server_Client* client, const CommandLine& words) {
    Server_Player* player = NamedPlayer(server, client, words);
    if (player == nullptr) return;
    if (words.parm2.size() < kPasswordMinBytes) {
        ReplyFromServer(client, "Password was not set because it is too short.");
        return;
    }
    if (words.parm2.size() > kPasswordMaxBytes) {
        ReplyFromServer(client, "Password was not set because it is too long.");
        return;
    }
    std::string password = AsciiUpper(words.parm2);
    std::string hash;
    const bool made = credential::MakeCredential(password, hash);
    credential::Wipe(password);
    if (!made) {
        ReplyFromServer(client, "Password was not set: the server could not store it.");
        return;
    }
    player->m_strPassword = std::move(hash);
    ReplyFromServer(client, FormatText("Password for %s has been set.", Name(words)));
}

// ---- kicking

void AC_KickPlayer(Server& server, Server_Client* client, const CommandLine& words) {
    Server_Player* player = NamedPlayer(server, client, words);
    if (player == nullptr) return;
    const Server_Player* admin = Admin(client);
    if (player->m_sAdminLevel >= admin->m_sAdminLevel) {
        ReplyFromServer(client, "You cannot kick a player with a higher admin level than you.");
        return;
    }
    for (Server_Client* target : server.m_clients) {
        if (target->m_pPlayer != player) continue;
        const std::string kickLine = FormatText(
            "Administrator %s has kicked you off the server.  You must now disconnect by pressing ESC twice.  "
            "Behave better the next time you come on.",
            admin->m_strName.c_str());
        target->SendKick(kInfoLabel, kickLine.c_str());
        server.SendChatMessageToAll(kInfoLabel, FormatText("Administrator %s has kicked %s off the server.",
                                                           admin->m_strName.c_str(), player->m_strName.c_str()));
        return;
    }
}

// ---- coins, in 64 bits throughout

void AC_GivePlayerCoins(Server& server, Server_Client* client, const CommandLine& words) {
    if (!Admin(client)->m_bMayChangeCoins) {
        ReplyFromServer(client, "You don't have the coin changing permission flag.");
        LogChat(kLogLabel, "Didn't have coin changing permission flag");
        return;
    }
    Server_Player* player = NamedPlayer(server, client, words);
    if (player == nullptr) return;
    int64_t amount = words.parm2Int;
    // A player whose balance is already negative is raised to 0 by any removal: the removal is
    // clipped to minus the balance.
    if (amount < 0 && -amount > player->m_iPocketCoins) {
        ReplyFromServer(client, "Can't remove more POCKET coins than a player has.");
        LogChat(kLogLabel, "Excessive coin removal clipping");
        amount = -player->m_iPocketCoins;
    }
    player->m_iPocketCoins += amount;
    player->KeepCoinsAtLimit();
    server.InformClients_EntityUpdated(player);
    ReplyFromServer(client, FormatText("%s now has %lld pocket coins.", Name(words),
                                       static_cast<long long>(player->m_iPocketCoins)));
    LogChat(kLogLabel, FormatText("%s has added %lld pocket coins to %s.", Admin(client)->m_strName.c_str(),
                                  static_cast<long long>(amount), Name(words)));
}

void AC_RaiseConflictedPlayersCommand(Server& server, Server_Client*, const CommandLine&) {
    AC_RaiseConflictedPlayers(server);
}

// ---- rights

void AC_SetAdminAccess(Server& server, Server_Client* client, const CommandLine& words) {
    const int32_t level = words.parm2Int;
    if (level < 0) return;
    if (Admin(client)->m_sAdminLevel < kGrantingLevel) {
        ReplyFromServer(client, "Not level 99!");
        return;
    }
    if (level >= kAccessMaster) {
        ReplyFromServer(client, "You cant make people level 100!");
        return;
    }
    Server_Player* player = NamedPlayer(server, client, words);
    if (player == nullptr) return;
    if (player->m_sAdminLevel < kAccessMaster) player->m_sAdminLevel = static_cast<int16_t>(level);
    // Only an administrator has the editor: one who is no longer one leaves it (else the player
    // tick, which lets only administrators switch it, would hold the player still for good).
    if (player->m_sAdminLevel <= 0) {
        player->m_bEditorOn = 0;
        player->m_pEditorSelection = nullptr;
    }
    ReplyFromServer(client, FormatText("%s now has access level %d.", Name(words), static_cast<int>(player->m_sAdminLevel)));
}

void SetCoinChanging(Server& server, Server_Client* client, const CommandLine& words, bool allowed) {
    Server_Player* player = NamedPlayer(server, client, words);
    if (player == nullptr) return;
    player->m_bMayChangeCoins = allowed ? 1 : 0;
    ReplyFromServer(client, FormatText("%s %s coin changing permissions.", Name(words), allowed ? "now has" : "no longer has"));
}
void AC_EnableAdminCoinChanging(Server& s, Server_Client* c, const CommandLine& w) { SetCoinChanging(s, c, w, true); }
void AC_DisableAdminCoinChanging(Server& s, Server_Client* c, const CommandLine& w) { SetCoinChanging(s, c, w, false); }

// ---- the administrator's own presence

void AC_Hide(Server& server, Server_Client* client, const CommandLine&) {
    Server_Player* admin = Admin(client);
    admin->m_bHidden = !admin->m_bHidden;
    if (admin->m_bHidden) admin->m_bAwayFromKeyboard = 0;
    server.InformClients_EntityUpdated(admin);
    ReplyFromServer(client, admin->m_bHidden ? "You now appear OFFLINE to other players."
                                             : "You now appear ONLINE to other players.");
}

void AC_IndexAdmins(Server& server, Server_Client* client, const CommandLine&) {
    ZUMFastArray_Entity& players = server.Group(kGroup_Players);
    players.SortByAddresses();
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < players.Count(); ++i) {
        const auto* player = players.EntityAs<Server_Player>(i);
        if (player->m_sAdminLevel > 0)
            lines.push_back(FormatText("%s is an admin of level %d", player->m_strName.c_str(),
                                       static_cast<int>(player->m_sAdminLevel)));
    }
    ShowScrollerList(client, lines);
}

constexpr const char* kMasterRefusal = "You must be a master administrator to use this command.";

// clang-format off
const CommandEntry kRows[] = {
    {"/setplayerpos", "/spp", kAccessAdmin, nullptr, AC_SetPlayerPos},
    {"/changeplayerpassword", "/cpp", kAccessMaster, kMasterRefusal, AC_ChangePlayerPassword},
    {"/display_player_coins", "/dpc", kAccessAdmin, nullptr, AC_DisplayPlayerCoins},
    {"/display_player_time_offline", "/dpto", kAccessAdmin, nullptr, AC_DisplayPlayerTimeOffline},
    {"/display_player_pos", "/dpp", kAccessAdmin, nullptr, AC_DisplayPlayerPos},
    {"/warp_player_to_self", "/wpts", kAccessAdmin, nullptr, AC_WarpPlayerToSelf},
    {"/warp_self_to_player", "/wstp", kAccessAdmin, nullptr, AC_WarpSelfToPlayer},
    {"/kick_player", "/kick", kAccessAdmin, nullptr, AC_KickPlayer},
    {"/give_player_coins", "/gpc", kAccessLevel3, nullptr, AC_GivePlayerCoins},
    {"/raise_conflicted_players", "/rcp", kAccessAdmin, nullptr, AC_RaiseConflictedPlayersCommand},
    {"/set_admin_access", "/saa", kAccessAdmin, nullptr, AC_SetAdminAccess},
    {"/enable_admin_coin_changing", "/eacc", kAccessMaster, nullptr, AC_EnableAdminCoinChanging},
    {"/disable_admin_coin_changing", "/dacc", kAccessMaster, nullptr, AC_DisableAdminCoinChanging},
    {"/display_admin_access", "/daa", kAccessAdmin, nullptr, AC_DisplayAdminAccess},
    {"/hide", "/hide", kAccessAdmin, nullptr, AC_Hide},
    {"/index_admins", "/ia", kAccessAdmin, nullptr, AC_IndexAdmins},
};
// clang-format on

}  // namespace

// A lift changes only a player's y, so what each entity covers in x and z holds for the whole
// walk: it is read once into two flat arrays (x first: most entities are ruled out by it), and
// only an entity whose footprint meets the player's goes on to the touch test with the live
// positions. Each interval is computed as the touch test computes it, so the answers are the
// same, in the same order.
uint32_t AC_RaiseConflictedPlayers(Server& server) {
    struct Interval {
        float low, high;
        bool Meets(const Interval& o) const { return (low <= o.high) & (o.low <= high); }  // no branch: most miss
    };
    auto along = [](float centre, float size) {
        const float half = size / 2.0f;
        return Interval{centre - half, centre + half};
    };
    const ZUMFastArray_Entity& players = server.Group(kGroup_Players);
    const ZUMFastArray_Entity& all = server.Group(kGroup_All);
    const uint32_t count = all.Count();
    std::vector<Interval> xs(count), zs(count);
    for (uint32_t j = 0; j < count; ++j) {
        const Entity* e = all.EntityAs<Entity>(j);
        xs[j] = along(e->m_vPosition.x, e->m_vSize.x);
        zs[j] = along(e->m_vPosition.z, e->m_vSize.z);
    }

    uint32_t raises = 0;
    for (uint32_t i = 0; i < players.Count(); ++i) {
        auto* player = players.EntityAs<Server_Player>(i);
        const Interval px = along(player->m_vPosition.x, player->m_vSize.x);
        const Interval pz = along(player->m_vPosition.z, player->m_vSize.z);
        bool raised = false;
        for (uint32_t j = 0; j < count; ++j) {
            if (!px.Meets(xs[j])) continue;
            if (!pz.Meets(zs[j])) continue;
            const Entity* other = all.EntityAs<Entity>(j);
            if (other == player || !TouchTest(player, other)) continue;
            player->m_bMoving = 1;
            player->m_vPosition.y += kConflictRaise;
            Refiled(server, player);
            raised = true;
            ++raises;
        }
        if (raised) server.QueueForUpdate(player);
    }
    return raises;
}

CommandTable AdminPlayerCommandRows() { return kRows; }
