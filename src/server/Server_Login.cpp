// Login: a connected client becomes a player's client, with the name and password of a stored
// player or by creating a new one. Each login message gets exactly one reply packet on channel 0:
// a one-byte refusal or the welcome.
//
// The password hash or verify runs on the password pool. A login runs its checks when its turn
// comes; when it reaches the password and the work done for it does not fit (none was asked, or
// the stored credential has changed since), it asks for the work first in the pool's queue and
// waits, first in line, to run again from the start once the work is done.
#include <cstdio>
#include <string>

#include "foundation/ChatLog.h"
#include "game/Server_Player.h"
#include "replication/STC_Routes.h"
#include "replication/STC_Writers.h"
#include "replication/Server_Client.h"
#include "foundation/PasswordCredential.h"
#include "server/CTS_MessageCode.h"
#include "server/Server.h"
#include "server/ServerGlobals.h"
#include "world/World.h"

namespace {

constexpr size_t kMaxPasswordBytes = 50;        // also what a players file of old could hold in the clear
constexpr uint8_t kLoginChatRoom = 1;
constexpr uint8_t kLoginMovementHold = 60;      // normal packets before the client may move the player
const ZUMVector kNewPlayerStart{400.0f, 200.0f, -200.0f};
constexpr uint32_t kNewPlayerHitPoints = 5000;
constexpr int64_t kNewPlayerCoins = 1000;

//   text  name      u32 count + bytes
//   text  password  u32 count + bytes
struct LoginRequest {
    std::string name;
    std::string password;
    ~LoginRequest() { credential::Wipe(password); }
};

bool ReadLoginRequest(Packet& packet, LoginRequest& request) {
    const bool haveName = packet.ReadText(request.name);
    return packet.ReadText(request.password) && haveName;
}

// Control bytes in a name would reach the chat log and every other client's screen.
bool IsAcceptableNewName(const std::string& name) {
    if (name.empty()) return false;
    for (const char ch : name) {
        const auto byte = static_cast<unsigned char>(ch);
        if (byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

bool IsMasterAdministrator(const std::string& name) { return !g_strAdminName.empty() && g_strAdminName == name; }

void Refuse(Server_Client* client, void (*append)(Packet&)) {
    Packet* reply = NewStcPacket(STC_Route::kLogin);
    append(*reply);
    QueueStcPacket(*client, STC_Route::kLogin, reply);
}

} // namespace

// The refusals both logins share; true when the login was refused (and answered).
bool Server::RefuseLoginAtOnce(Server_Client* client, const std::string& name, const std::string& password) {
    // One online player per client: a second login would leave the first player online with no
    // client.
    const bool refused = client->m_pPlayer != nullptr || client->m_uiClientVersion < stc::kLowestClientVersion ||
                         name.size() > Server_Player::kMaxNameBytes || password.size() > kMaxPasswordBytes;
    if (refused) Refuse(client, stc::AppendLoginRefused);
    return refused;
}

Server_Player* Server::FindPlayerWithExactName(const std::string& name) {
    ZUMFastArray_Entity& players = Group(kGroup_Players);
    for (uint32_t i = 0; i < players.Count(); ++i) {
        auto* player = players.EntityAs<Server_Player>(i);
        if (player->m_strName == name) return player;
    }
    return nullptr;
}

void Server::LogOnlineCount() {
    std::snprintf(g_szBuffer, sizeof g_szBuffer, "ONLINE COUNT: %d", static_cast<int>(CountLoggedInPlayers()));
    LogChat("LOG", g_szBuffer);
}

// ---------------------------------------------------------------- password work

// What a waiting login will most likely need, by the checks as they stand now; a wrong guess
// only costs time, since the login looks again when its turn comes.
void Server::GuessPasswordWork(Server_Client* client, Packet& packet) {
    const uint32_t start = packet.ReadCursor();
    uint8_t code = 0;
    packet.ReadU8(code);
    LoginRequest request;
    const bool whole = ReadLoginRequest(packet, request);
    packet.RewindReadCursor(start);

    const bool refused = !whole || client->m_pPlayer != nullptr ||
                         client->m_uiClientVersion < stc::kLowestClientVersion ||
                         request.name.size() > Server_Player::kMaxNameBytes || request.password.size() > kMaxPasswordBytes;
    PasswordWorkPool::Ticket ticket = 0;
    if (!refused && code == static_cast<uint8_t>(CTS_MessageCode::CTS_NEW_LOGIN)) {
        if (IsAcceptableNewName(request.name) && FindPlayerWithExactName(request.name) == nullptr) {
            ticket = m_passwordWork.Submit(PasswordWorkPool::Kind::Make, request.password, {});
            if (ticket == 0) return;
        }
    } else if (!refused) {
        const Server_Player* player = FindPlayerWithExactName(request.name);
        if (player != nullptr && !player->m_bOnline) {
            ticket = m_passwordWork.Submit(PasswordWorkPool::Kind::Verify, request.password, player->m_strPassword);
            if (ticket == 0) return;
        }
    }
    client->m_uiPasswordTicket = ticket;
    client->m_bPasswordWorkAsked = 1;
}

void Server::ClearLoginWork(Server_Client* client) {
    if (client->m_uiPasswordTicket != 0) m_passwordWork.Forget(client->m_uiPasswordTicket);
    client->m_uiPasswordTicket = 0;
    client->m_bPasswordWorkAsked = 0;
}

void Server::LeaveLoginLine(Server_Client* client) {
    for (auto at = m_loginLine.begin(); at != m_loginLine.end(); ++at)
        if (*at == client) {
            m_loginLine.erase(at);
            break;
        }
    ClearLoginWork(client);
}

// The done work for these inputs into out; false when there is none: it is then asked for and the
// login must wait (the intake sees m_bLoginMustWait).
bool Server::LoginPasswordWork(Server_Client* client, PasswordWorkPool::Kind kind, const std::string& password,
                               const std::string& credential, PasswordWorkPool::Result& out) {
    if (client->m_uiPasswordTicket != 0 && m_passwordWork.TakeResult(client->m_uiPasswordTicket, out)) {
        client->m_uiPasswordTicket = 0;
        if (out.kind == kind && (kind == PasswordWorkPool::Kind::Make || out.credential == credential)) return true;
    }
    ClearLoginWork(client);
    client->m_uiPasswordTicket = m_passwordWork.Submit(kind, password, credential, true);
    client->m_bPasswordWorkAsked = 1;
    m_bLoginMustWait = 1;
    return false;
}

void Server::QueueWelcome(Server_Client* client, const std::string& name) {
    Packet* welcome = NewStcPacket(STC_Route::kLogin);
    stc::AppendWelcomePacket(*welcome, m_uiTickCounter, name);
    QueueStcPacket(*client, STC_Route::kLogin, welcome);
}

// ---------------------------------------------------------------- a stored player

bool Server::PIC_ExistingLogin(Server_Client* client, Packet& packet) {
    client->m_ucChatRoom = kLoginChatRoom;
    LoginRequest request;
    if (!ReadLoginRequest(packet, request)) return false;
    if (RefuseLoginAtOnce(client, request.name, request.password)) return true;

    // Login names count only on clients that have a player: every other client's is empty.
    for (const Server_Client* other : m_clients)
        if (other != client && other->m_pPlayer != nullptr && other->m_strLoginName == request.name) {
            Refuse(client, stc::AppendLoginAlreadyOn);
            return true;
        }
    Server_Player* player = FindPlayerWithExactName(request.name);
    if (player == nullptr) {
        Refuse(client, stc::AppendLoginNoSuchPlayer);
        return true;
    }
    if (player->m_bOnline) {  // another client plays it under a login name that no longer matches
        Refuse(client, stc::AppendLoginAlreadyOn);
        return true;
    }
    PasswordWorkPool::Result verified;
    if (!LoginPasswordWork(client, PasswordWorkPool::Kind::Verify, request.password, player->m_strPassword, verified))
        return true;
    if (!verified.ok) {
        Refuse(client, stc::AppendLoginWrongPassword);
        return true;
    }

    GiveClientASlot(client);
    client->m_strLoginName = request.name;
    client->m_pPlayer = player;
    player->m_bOwnPropertyProtected = 0;
    player->m_ucChatRoom = kLoginChatRoom;
    client->PrepareForLogin();
    AddAlmostAllEntitiesToNewClient(client);
    if (IsMasterAdministrator(player->m_strName)) player->m_sAdminLevel = Server_Player::kMasterAdminLevel;
    QueueWelcome(client, request.name);

    std::snprintf(g_szBuffer, sizeof g_szBuffer, "%s has logged in.", player->m_strName.c_str());
    LogChat("LOG", g_szBuffer);
    LogOnlineCount();

    player->m_bOnline = 1;
    player->m_bHidden = player->m_sAdminLevel > 0 ? client->m_bLoginWithHide : 0;
    player->m_bMoving = 0;
    player->m_ucMovementHold = kLoginMovementHold;
    player->m_uiOfflineTime = 0;
    player->m_bClientHasCSE1 = client->m_bClientSideEffects;
    UpdateGroupsAndZonesEntityIsIn(player);
    InformClients_EntityUpdated(player);
    return true;
}

// ---------------------------------------------------------------- a new player

bool Server::PIC_NewLogin(Server_Client* client, Packet& packet) {
    client->m_ucChatRoom = kLoginChatRoom;
    LoginRequest request;
    if (!ReadLoginRequest(packet, request)) return false;
    if (RefuseLoginAtOnce(client, request.name, request.password)) return true;
    if (!IsAcceptableNewName(request.name)) {
        Refuse(client, stc::AppendLoginRefused);
        return true;
    }
    if (FindPlayerWithExactName(request.name) != nullptr) {
        Refuse(client, stc::AppendLoginNameTaken);
        return true;
    }
    PasswordWorkPool::Result made;
    if (!LoginPasswordWork(client, PasswordWorkPool::Kind::Make, request.password, {}, made)) return true;
    std::string hashed = std::move(made.credential);
    if (!made.ok) {
        LogChat("WARNING", "A new player's password could not be hashed; the login was refused.");
        Refuse(client, stc::AppendLoginRefused);
        return true;
    }

    // Before the player is made: a doubling grows only the rows of entities already in the world.
    GiveClientASlot(client);
    auto* player = new Server_Player();
    player->m_vPosition = kNewPlayerStart;
    player->m_strName = request.name;
    player->m_strPassword = std::move(hashed);
    player->m_uiHitPoints = kNewPlayerHitPoints;
    player->m_iPocketCoins = kNewPlayerCoins;
    player->m_vStartPoint = player->m_vPosition;
    player->m_ucMovementHold = kLoginMovementHold;

    client->m_pPlayer = player;
    player->m_bOwnPropertyProtected = 0;
    player->m_ucChatRoom = kLoginChatRoom;
    player->m_bClientHasCSE1 = client->m_bClientSideEffects;
    AddEntityToZonesAndGroups(player);
    InformClients_EntityUpdated(player);
    client->PrepareForLogin();
    AddAlmostAllEntitiesToNewClient(client);

    std::snprintf(g_szBuffer, sizeof g_szBuffer, "(NEW PLAYER ALERT) %s has logged in.", request.name.c_str());
    LogChat("LOG", g_szBuffer);

    ApplyFilteringToName(player);
    player->m_bOnline = 1;
    player->m_bHidden = player->m_sAdminLevel > 0 ? client->m_bLoginWithHide : 0;
    player->m_uiOfflineTime = 0;
    player->m_bMoving = 0;
    UpdateGroupsAndZonesEntityIsIn(player);
    client->m_strLoginName = request.name;
    LogOnlineCount();
    // After the hidden step: a new master administrator does not come in hidden.
    if (IsMasterAdministrator(request.name)) player->m_sAdminLevel = Server_Player::kMasterAdminLevel;
    QueueWelcome(client, request.name);
    return true;
}
