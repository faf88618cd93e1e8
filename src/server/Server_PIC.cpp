// The message intake: takes queued client packets in turn (client by client, channel by channel)
// and carries out the client-to-server messages in them, checking every message's fields at the
// boundary before its handler runs. Also the handlers of keys, movement and options, and the
// position reset.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "commands/Server_AdminControl.h"
#include "foundation/ChatLog.h"
#include "game/PowerupId.h"
#include "game/Server_Player.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "replication/STC_Routes.h"
#include "replication/STC_Writers.h"
#include "replication/Server_Client.h"
#include "server/CTS_MessageCode.h"
#include "server/RoundRobin.h"
#include "server/Server.h"
#include "transport/ClientServerPipe.h"

namespace {

constexpr const char* kInvalidCommandText = "bInvalidCommand got set to TRUE in Server::PIC()";
constexpr int64_t kInvalidWarningInterval = platform::kCounterFrequency;  // one warning a second per client is enough to notice
constexpr uint16_t kResetKeyWord = 0x1000;          // bit 12 alone asks for a position reset
constexpr float kThrottleScale = 0.003921569f;      // 1/255 as f32: the throttle byte as a share
constexpr uint32_t kMaxPacketSizeLimit = 32768;     // an update packet must still fit one datagram
constexpr double kLoginFillSeconds = 1.0 / 60.0;    // waiting logins completed in one pass, as zone filing

// ---- modular steps

uint32_t NextChannel(uint32_t channel) { return NextRoundRobin(channel, kChannelCount); }

// ---- field checks, over the bytes left in the packet without reading them

float F32At(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
uint32_t U32At(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
bool IsClientCoordinate(float v) { return std::isfinite(v) && std::fabs(v) <= kMaxClientCoordinate; }

// The bytes one field takes at p with n bytes left, or 0 when it is cut short or holds a value a
// client may not send.
uint32_t FieldLength(CTS_Field field, const uint8_t* p, uint32_t n) {
    switch (field) {
    case CTS_Field::U8: return n >= 1 ? 1 : 0;
    case CTS_Field::U16: return n >= 2 ? 2 : 0;
    case CTS_Field::U32: return n >= 4 ? 4 : 0;
    case CTS_Field::Angle: return n >= 4 && std::isfinite(F32At(p)) ? 4 : 0;
    case CTS_Field::Position:
        if (n < 12) return 0;
        for (int axis = 0; axis < 3; ++axis)
            if (!IsClientCoordinate(F32At(p + 4 * axis))) return 0;
        return 12;
    case CTS_Field::Velocity:
        if (n < 12) return 0;
        for (int axis = 0; axis < 3; ++axis)
            if (!std::isfinite(F32At(p + 4 * axis))) return 0;
        return 12;
    case CTS_Field::Text:
        if (n < 4) return 0;
        return U32At(p) <= n - 4 ? 4 + U32At(p) : 0;
    case CTS_Field::ShortText:
        if (n < 1) return 0;
        return p[0] <= n - 1 ? 1u + p[0] : 0;
    }
    return 0;
}

// ---- the intake table

using IntakeHandler = bool (*)(Server&, Server_Client*, Packet&);

struct IntakeEntry {
    CTS_MessageCode code;
    const char* name;
    uint8_t fieldCount;
    CTS_Field fields[kCTS_MaxFields];
    bool cutAfterCodeIsIgnored;  // a one-byte option cut off right after its code does nothing
    bool isLogin;                // waits in line for its turn and its password work
    bool onlyMoves;              // moves the client's own player: its informs may wait in the log
    IntakeHandler handler;
};

using F = CTS_Field;
using C = CTS_MessageCode;

// Handlers of the messages that only set a field of the client record.
bool ReadClientReady(Server&, Server_Client* client, Packet&) {
    client->m_bReady = 1;
    return true;
}
bool ReadClientVersion(Server&, Server_Client* client, Packet& packet) {
    uint8_t version = 0;
    if (packet.ReadU8(version) != 1) return false;
    client->m_uiClientVersion = version;
    return true;
}
bool ReadMaxPacketSize(Server&, Server_Client* client, Packet& packet) {
    uint32_t bytes = 0;
    if (packet.ReadU32(bytes) != 4) return false;
    client->m_uiPacketSizeLimit = bytes < kMaxPacketSizeLimit ? bytes : kMaxPacketSizeLimit;
    return true;
}
bool ReadOptionFlag(Server&, Server_Client* client, Packet& packet) {
    uint8_t options = 0;
    if (packet.ReadU8(options) != 1) return false;
    if (client->m_pPlayer != nullptr) client->m_pPlayer->m_bFlyKey = options & 1;
    return true;
}
bool ReadMoveSequence(Server&, Server_Client* client, Packet& packet) {
    uint8_t sequence = 0;
    if (packet.ReadU8(sequence) != 1) return false;
    client->m_ucMovementSequenceAcked = sequence;
    return true;
}
bool ReadQueryExtension(Server& server, Server_Client* client, Packet& packet) {
    uint32_t shown = 0;
    for (const Server_Client* other : server.m_clients)
        if (other->m_pPlayer != nullptr && other->m_pPlayer->m_bOnline && !other->m_pPlayer->m_bHidden) ++shown;
    client->HandleQueryExtension(packet, static_cast<uint8_t>(shown));
    return true;
}
bool ReadQueryExtensionResponse(Server&, Server_Client* client, Packet& packet) {
    client->HandleQueryExtensionResponse(packet);
    return true;
}
bool ReadWindowClick(Server&, Server_Client* client, Packet& packet) {
    uint8_t window = 0;
    if (packet.ReadU8(window) != 1) return false;
    client->HandleServerButtonClick(window);
    return true;
}
bool ReadServerFileInfo(Server&, Server_Client* client, Packet& packet) {
    client->HandleReceivedSFileInfo(packet);
    return true;
}

// clang-format off
constexpr IntakeEntry kIntakeTable[] = {
    {C::CTS_KEYS,                     "CTS_KEYS",                     1, {F::U16},                                  false, false, false,
        [](Server& s, Server_Client* c, Packet& p) { return s.PIC_Keys(c, p); }},
    {C::CTS_EXISTING_LOGIN,           "CTS_EXISTING_LOGIN",           2, {F::Text, F::Text},                        false, true,  false,
        [](Server& s, Server_Client* c, Packet& p) { return s.PIC_ExistingLogin(c, p); }},
    {C::CTS_NEW_LOGIN,                "CTS_NEW_LOGIN",                2, {F::Text, F::Text},                        false, true,  false,
        [](Server& s, Server_Client* c, Packet& p) { return s.PIC_NewLogin(c, p); }},
    {C::CTS_CLIENT_READY,             "CTS_CLIENT_READY",             0, {},                                        false, false, false, ReadClientReady},
    {C::CTS_CHAT,                     "CTS_CHAT",                     1, {F::Text},                                 false, false, false,
        [](Server& s, Server_Client* c, Packet& p) { s.PIC_Chat(c, p); return true; }},
    {C::CTS_CLIENT_VERSION,           "CTS_CLIENT_VERSION",           1, {F::U8},                                   true,  false, false, ReadClientVersion},
    {C::CTS_MAX_PACKET_SIZE,          "CTS_MAX_PACKET_SIZE",          1, {F::U32},                                  false, false, false, ReadMaxPacketSize},
    {C::CTS_KEYS_2,                   "CTS_KEYS_2",                   1, {F::U8},                                   false, false, false,
        [](Server& s, Server_Client* c, Packet& p) { return s.PIC_Keys_2(c, p); }},
    {C::CTS_QUERY_EXTENSION,          "CTS_QUERY_EXTENSION",          1, {F::Text},                                 false, false, false, ReadQueryExtension},
    {C::CTS_QUERY_EXTENSION_RESPONSE, "CTS_QUERY_EXTENSION_RESPONSE", 2, {F::Text, F::U8},                          false, false, false, ReadQueryExtensionResponse},
    {C::CTS_WINDOW_CLICK,             "CTS_WINDOW_CLICK",             1, {F::U8},                                   false, false, false, ReadWindowClick},
    {C::CTS_KEYS_V79_MOVE,            "CTS_KEYS_V79_MOVE",            5, {F::U16, F::U16, F::Angle, F::Angle, F::U8}, false, false, true,
        [](Server& s, Server_Client* c, Packet& p) { return s.PIC_Keys_V79Move(c, p); }},
    {C::CTS_CLIENT_SIDE_MOVE,         "CTS_CLIENT_SIDE_MOVE",         4, {F::U8, F::Position, F::Angle, F::Velocity}, false, false, true,
        [](Server& s, Server_Client* c, Packet& p) { return s.PIC_ClientSideMove(c, p); }},
    {C::CTS_OPTION_FLAG,              "CTS_OPTION_FLAG",              1, {F::U8},                                   true,  false, false, ReadOptionFlag},
    {C::CTS_CLIENT_SIDE_MOVE_POS,     "CTS_CLIENT_SIDE_MOVE_POS",     1, {F::Position},                             false, false, true,
        [](Server& s, Server_Client* c, Packet& p) { return s.PIC_ClientSideMove_Pos(c, p); }},
    {C::CTS_CLIENT_SIDE_MOVE_YAW,     "CTS_CLIENT_SIDE_MOVE_YAW",     1, {F::Angle},                                false, false, true,
        [](Server& s, Server_Client* c, Packet& p) { return s.PIC_ClientSideMove_Yaw(c, p); }},
    {C::CTS_CLIENT_SIDE_MOVE_VEL,     "CTS_CLIENT_SIDE_MOVE_VEL",     1, {F::Velocity},                             false, false, true,
        [](Server& s, Server_Client* c, Packet& p) { return s.PIC_ClientSideMove_Vel(c, p); }},
    {C::CTS_MOVE_SEQUENCE,            "CTS_MOVE_SEQUENCE",            1, {F::U8},                                   true,  false, false, ReadMoveSequence},
    {C::CTS_SERVER_FILE_INFO,         "CTS_SERVER_FILE_INFO",         3, {F::ShortText, F::U32, F::U32},            false, false, false, ReadServerFileInfo},
};
// clang-format on

struct IntakeIndex {
    const IntakeEntry* byCode[256] = {};
    IntakeIndex() {
        for (const IntakeEntry& entry : kIntakeTable) byCode[static_cast<uint8_t>(entry.code)] = &entry;
    }
};
const IntakeEntry* FindIntakeEntry(uint8_t code) {
    static const IntakeIndex index;
    return index.byCode[code];
}

// The length of the message's fields from the read cursor, or false when one is cut short or
// holds a value a client may not send.
bool MeasureFields(const IntakeEntry& entry, const Packet& packet, uint32_t& length) {
    const uint8_t* p = packet.Data() + packet.ReadCursor();
    uint32_t left = packet.BytesLeft();
    length = 0;
    for (uint32_t i = 0; i < entry.fieldCount; ++i) {
        const uint32_t n = FieldLength(entry.fields[i], p + length, left);
        if (n == 0) return false;
        length += n;
        left -= n;
    }
    return true;
}

// Moves the read cursor n bytes on (or to the end).
void SkipBytes(Packet& packet, uint32_t n) {
    uint8_t scratch[256];
    while (n > 0) {
        const uint32_t step = n < sizeof scratch ? n : sizeof scratch;
        if (packet.Read(scratch, step) == 0) return;
        n -= step;
    }
}

void SendServerLine(Server_Client* client, const char* text) { client->SendChatMessage(kServerLabel, text); }

// The rotation record is made when an angle becomes non-zero and dropped when all are zero.
void SetPlayerYaw(Server_Player* player, float yaw) {
    player->SetYaw(yaw);
    player->TryDeallocRotation();
}

// The velocity a client reports is split: x and z move the player, y is its own vertical speed.
void SetPlayerVelocity(Server_Player* player, const ZUMVector& velocity) {
    player->m_vVelocity.x = velocity.x;
    player->m_vVelocity.y = 0.0f;
    player->m_vVelocity.z = velocity.z;
    player->m_fVerticalSpeed = velocity.y;
}

// For its life: the log filed, and every change filed at once.
class InformsAtOnce {
public:
    explicit InformsAtOnce(Server& server) : m_server(server), m_bWasOpen(server.m_bInformLogOpen) {
        server.ApplyInformLog();
        server.m_bInformLogOpen = 0;
    }
    ~InformsAtOnce() { m_server.m_bInformLogOpen = m_bWasOpen; }
    InformsAtOnce(const InformsAtOnce&) = delete;
    InformsAtOnce& operator=(const InformsAtOnce&) = delete;

private:
    Server& m_server;
    uint8_t m_bWasOpen;
};

// Client movement messages apply only while the client moves its own player and has seen the
// last switch of it.
bool ClientMovementApplies(const Server_Client* client) {
    return client->m_ucMovementSequenceAcked == client->m_ucMovementSequenceSent && client->m_bClientMovementNow &&
           client->m_pPlayer != nullptr;
}

} // namespace

// ---------------------------------------------------------------- taking packets

bool Server::PIC() {
    if (!m_bIntakePassOpen) BeginIntakePass();
    const bool took = PIC_TakeOnePacket();
    if (!took || !g_bImprovedCTSResponse) m_bIntakePassOpen = 0;
    return took;
}

// What each client may give this pass is what it had queued now: a client that floods cannot keep
// the pass going. With one packet per pass the count is not needed.
void Server::BeginIntakePass() {
    m_bIntakePassOpen = 1;
    AskForLoginLinePasswordWork();
    // Seen once a pass, so a login always completes in a pass after the one that met it.
    m_uiLoginsReadyThisPass = 0;
    for (const Server_Client* waiting : m_loginLine) {
        if (!IsLoginReady(waiting)) break;
        ++m_uiLoginsReadyThisPass;
    }
    m_iLoginsBudgetEnd = -1;
    for (Server_Client* client : m_clients) {
        if (!g_bImprovedCTSResponse) {
            client->m_uiIntakeBudget = 1;
            continue;
        }
        uint32_t queued = 0;
        const uint32_t mask = client->m_pipe.ReceivedMask();  // most clients have nothing waiting
        for (uint32_t channel = 0; channel < kChannelCount; ++channel)
            if ((mask >> channel & 1u) != 0) queued += client->m_pipe.ReceivedCount(channel);
        client->m_uiIntakeBudget = queued;
    }
}

bool Server::PIC_TakeOnePacket() {
    // The waiting logins whose turn has come and whose password work was done go first: at least
    // one a pass, more while the pass has spent less than kLoginFillSeconds on them, since each
    // fills the new client's queues with the whole world.
    if (m_uiLoginsReadyThisPass > 0 && LoginBudgetLeft()) {
        --m_uiLoginsReadyThisPass;
        Server_Client* waiting = m_loginLine.front();
        m_loginLine.pop_front();
        m_pLoginLineHead = waiting;
        Packet* held = waiting->m_pHeldPacket.release();
        PIC_HandleTakenPacket(waiting, held);
        m_pLoginLineHead = nullptr;
        return true;
    }

    return GiveNextTurn(m_clients, m_uiIntakePosition, [this](Server_Client* client) {
        // A client whose packet waits keeps its later packets behind it.
        if (client->m_pHeldPacket != nullptr || client->m_uiIntakeBudget == 0) return false;
        client->m_uiChannelCursor = NextChannel(client->m_uiChannelCursor);
        for (uint32_t tried = 0; tried < kChannelCount; ++tried) {
            if (Packet* packet = client->m_pipe.TakeReceived(client->m_uiChannelCursor)) {
                --client->m_uiIntakeBudget;
                PIC_HandleTakenPacket(client, packet);
                return true;
            }
            client->m_uiChannelCursor = NextChannel(client->m_uiChannelCursor);
        }
        return false;
    });
}

bool Server::LoginBudgetLeft() {
    const int64_t now = platform::QueryCounter();
    if (m_iLoginsBudgetEnd < 0) {
        m_iLoginsBudgetEnd = now + static_cast<int64_t>(kLoginFillSeconds * platform::kCounterFrequency);
        return true;
    }
    return now < m_iLoginsBudgetEnd;
}

bool Server::IsLoginReady(const Server_Client* client) {
    if (!client->m_bPasswordWorkAsked) return false;
    return client->m_uiPasswordTicket == 0 || m_passwordWork.IsDone(client->m_uiPasswordTicket);
}

// In line order, while the pool has room: the work each waiting login will most likely need.
void Server::AskForLoginLinePasswordWork() {
    for (Server_Client* client : m_loginLine) {
        if (client->m_bPasswordWorkAsked) continue;
        GuessPasswordWork(client, *client->m_pHeldPacket);
        if (!client->m_bPasswordWorkAsked) return;  // the pool is full
    }
}

void Server::PIC_HandleTakenPacket(Server_Client* client, Packet* taken) {
    std::unique_ptr<Packet> packet(taken);
    // A kicked client's pipe is silenced once its kick line had its chance to arrive.
    if (client->m_bKicked) {
        const InformsAtOnce atOnce(*this);  // the disconnection may retire the client
        if (client == m_pLoginLineHead) ClearLoginWork(client);
        client->DisconnectWhenKickSettled();
        return;
    }
    if (PIC_ProcessMessages(client, *packet)) return;
    client->m_pHeldPacket = std::move(packet);
}

// ---------------------------------------------------------------- the messages of one packet

bool Server::PIC_ProcessMessages(Server_Client* client, Packet& packet) {
    while (packet.BytesLeft() > 0) {
        const uint32_t start = packet.ReadCursor();
        const uint8_t code = packet.Data()[start];
        const IntakeEntry* entry = FindIntakeEntry(code);
        uint8_t ignored = 0;
        packet.ReadU8(ignored);
        // Any other message may read or change client state: the log is filed before it, and what
        // it informs is filed at once, in its place among what it does.
        std::optional<InformsAtOnce> atOnce;
        if (entry == nullptr || !entry->onlyMoves) atOnce.emplace(*this);

        if (entry == nullptr) {
            PIC_WarnInvalidMessage(client);
            return true;
        }
        uint32_t length = 0;
        if (!MeasureFields(*entry, packet, length)) {
            if (!(entry->cutAfterCodeIsIgnored && packet.BytesLeft() == 0)) PIC_WarnInvalidMessage(client);
            return true;
        }
        const uint32_t end = packet.ReadCursor() + length;
        if (entry->isLogin) {
            // Behind the logins already waiting, this one waits with the cursor on its code byte.
            const bool itsTurn = m_pLoginLineHead == client || m_loginLine.empty();
            m_pLoginLineHead = nullptr;
            if (!itsTurn) {
                packet.RewindReadCursor(start);
                m_loginLine.push_back(client);
                GuessPasswordWork(client, packet);
                return false;
            }
            m_bLoginMustWait = 0;
        }
        const bool read = entry->handler(*this, client, packet);
        if (entry->isLogin) {
            if (m_bLoginMustWait) {
                // Its password work has been asked for; it stays first in line until that is done.
                m_bLoginMustWait = 0;
                packet.RewindReadCursor(start);
                m_loginLine.push_front(client);
                m_uiLoginsReadyThisPass = 0;  // the logins behind it wait for it
                return false;
            }
            ClearLoginWork(client);  // work guessed for it and not used
        }
        if (!read) {
            PIC_WarnInvalidMessage(client);
            return true;
        }
        // Handlers of other concerns may leave fields unread; the next message starts after them.
        if (packet.ReadCursor() < end) SkipBytes(packet, end - packet.ReadCursor());
    }
    return true;
}

// At most one line a second per client; the lines held back are counted in the next one.
void Server::PIC_WarnInvalidMessage(Server_Client* client) {
    const int64_t now = platform::QueryCounter();
    if (now < client->m_iNextInvalidWarning) {
        ++client->m_uiInvalidWarningsHeld;
        return;
    }
    client->m_iNextInvalidWarning = now + kInvalidWarningInterval;
    LogChat("WARNING", kInvalidCommandText);
    platform::ConsoleWrite(std::string(kInvalidCommandText) + "\n");
    if (client->m_uiInvalidWarningsHeld > 0) {
        char text[96];
        std::snprintf(text, sizeof text, "%u more invalid packets from this client were not logged.",
                      client->m_uiInvalidWarningsHeld);
        LogChat("WARNING", text);
        client->m_uiInvalidWarningsHeld = 0;
    }
}

// ---------------------------------------------------------------- keys

bool Server::PIC_Keys(Server_Client* client, Packet& packet) {
    uint16_t keys = 0;
    if (packet.ReadU16(keys) != 2) return false;
    Server_Player* player = client->m_pPlayer;
    if (player == nullptr) return true;

    player->ApplyKeyWord(keys);
    if (keys == kResetKeyWord) {
        if (player->AlreadyHavePowerup(kPowerup_Jailed)) {
            SendServerLine(client, "You are jailed: 5 won't get you out!");
        } else if (!client->m_bResetPending) {
            client->m_bResetPending = 1;
            client->m_resetTimer.Restart();
            SendServerLine(client, "Wait 7 seconds WITHOUT PRESSING ANY KEYS to reset position.");
        }
    } else if (keys != 0 && client->m_bResetPending) {
        client->m_bResetPending = 0;
        SendServerLine(client, "Request to reset position CANCELLED due to KEYPRESS.");
    }
    return true;
}

bool Server::PIC_Keys_2(Server_Client* client, Packet& packet) {
    uint8_t keys = 0;
    if (packet.ReadU8(keys) != 1) return false;
    if (keys != 0 && client->m_bResetPending) {
        client->m_bResetPending = 0;
        SendServerLine(client, "Request to reset position CANCELLED due to KEYPRESS.");
    }
    if (client->m_pPlayer == nullptr) return true;
    client->m_pPlayer->ApplyExtraKeys(keys);
    return true;
}

void Server::PIC_IfResetPositionTimerActive(Server_Client* client) {
    if (client->m_pPlayer == nullptr || !client->m_resetTimer.IsDue()) return;
    SendServerLine(client, "The position of your character has been reset.");
    client->m_pPlayer->m_bResetRequest = 1;
    client->m_bResetPending = 0;
}

// ---------------------------------------------------------------- movement

//   offset type  field
//   0      u16   key word (echoed, not applied)
//   2      u16   unused
//   4      f32   yaw, radians
//   8      f32   heading, radians
//   12     u8    throttle, 0..255
bool Server::PIC_Keys_V79Move(Server_Client* client, Packet& packet) {
    if (packet.BytesLeft() < 13) return false;
    uint16_t keys = 0, unused = 0;
    float yaw = 0.0f, heading = 0.0f;
    uint8_t throttle = 0;
    packet.ReadU16(keys);
    packet.ReadU16(unused);
    packet.ReadF32(yaw);
    packet.ReadF32(heading);
    packet.ReadU8(throttle);

    client->FigureClientSideMovement();
    Server_Player* player = client->m_pPlayer;
    if (player != nullptr && !client->m_bClientMovementNow) {
        SetPlayerYaw(player, yaw);
        player->m_fHeading = heading;
        player->m_fThrottle = static_cast<float>(throttle) * kThrottleScale;
    }

    // Answered with or without a player: the client times its key round trip by it.
    Packet* reply = NewStcPacket(STC_Route::kKeysReply);
    stc::AppendKeysReply(*reply, keys);
    QueueStcPacket(*client, STC_Route::kKeysReply, reply);
    return true;
}

//   offset type  field
//   0      u8    movement sequence
//   1      f32x3 position
//   13     f32   yaw
//   17     f32x3 velocity (y is the player's own vertical speed)
bool Server::PIC_ClientSideMove(Server_Client* client, Packet& packet) {
    if (packet.BytesLeft() < 29) return false;
    uint8_t sequence = 0;
    ZUMVector position{}, velocity{};
    float yaw = 0.0f;
    packet.ReadU8(sequence);
    packet.ReadVector(position);
    packet.ReadF32(yaw);
    packet.ReadVector(velocity);

    client->m_ucMovementSequenceAcked = sequence;
    client->FigureClientSideMovement();
    if (!ClientMovementApplies(client)) return true;

    Server_Player* player = client->m_pPlayer;
    SetPlayerYaw(player, yaw);
    player->m_vPosition = position;
    SetPlayerVelocity(player, velocity);
    UpdateZonesEntityIsIn(player);
    InformClients_EntityUpdated(player);
    player->m_vClientPosition = position;
    player->m_fClientYaw = yaw;
    player->m_vClientVelocity = velocity;
    return true;
}

bool Server::PIC_ClientSideMove_Pos(Server_Client* client, Packet& packet) {
    if (packet.BytesLeft() < 12) return false;
    ZUMVector position{};
    packet.ReadVector(position);

    client->FigureClientSideMovement();
    if (!ClientMovementApplies(client)) return true;
    Server_Player* player = client->m_pPlayer;
    player->m_vPosition = position;
    UpdateZonesEntityIsIn(player);
    InformClients_EntityUpdated(player);
    player->m_vClientPosition = position;
    player->m_bIgnoreClientPosition = 0;
    return true;
}

bool Server::PIC_ClientSideMove_Yaw(Server_Client* client, Packet& packet) {
    float yaw = 0.0f;
    if (packet.ReadF32(yaw) != 4) return false;

    client->FigureClientSideMovement();
    if (!ClientMovementApplies(client)) return true;
    Server_Player* player = client->m_pPlayer;
    SetPlayerYaw(player, yaw);
    player->m_fClientYaw = yaw;
    player->m_bIgnoreClientYaw = 0;
    UpdateZonesEntityIsIn(player);
    InformClients_EntityUpdated(player);
    return true;
}

bool Server::PIC_ClientSideMove_Vel(Server_Client* client, Packet& packet) {
    if (packet.BytesLeft() < 12) return false;
    ZUMVector velocity{};
    packet.ReadVector(velocity);

    client->FigureClientSideMovement();
    if (!ClientMovementApplies(client)) return true;
    Server_Player* player = client->m_pPlayer;
    SetPlayerVelocity(player, velocity);
    player->m_vClientVelocity = velocity;
    player->m_bIgnoreClientVelocity = 0;
    return true;
}

// Chat (message 8) is Server_Chat.cpp's.
