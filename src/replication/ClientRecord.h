#pragma once
// What a client record keeps about the entities it has been told of: the mirror of one entity
// (Server_Client_Entity, with the player part SCE_Player and the goal pad part SCE_GoalPad),
// holding what the client was last sent, and the client's one-byte entity ids (IndexLink).
//
// Every message about an entity applies to the entity the client has selected. A selection names
// an id; an id names a mirror's 32-bit handle, and the handle is how the client knows the entity
// for as long as it lives. The 256 ids of a client are kept in recency order, so binding a new
// mirror takes the id selected longest ago, and a freed id is the first one taken.
//
// The client record itself is Server_Client (replication/Server_Client.h).
//
// Main thread only.
#include <cstdint>
#include <string>

#include "foundation/ZUMHeap.h"
#include "foundation/ZUMVector.h"
#include "world/Entity.h"

class Server_Client_Entity;
class Server_Entity;

constexpr uint32_t kEntityIdCount = 256;  // ids are one byte on the wire

// One of a client's entity ids, linked in the client's recency list (newer towards the newest
// end). The owner is the mirror the id is bound to, null while the id is free.
struct IndexLink {
    IndexLink* m_pNewer = nullptr;
    uint8_t m_ucId = 0;
    IndexLink* m_pOlder = nullptr;
    Server_Client_Entity* m_pOwner = nullptr;
};

// The player fields last sent to one client about one player.
struct SCE_Player {
    ZUM_POOLED_NEW_DELETE(g_ZumHeap_SCEPlayer)

    static constexpr uint32_t kPowerupSlots = 10;
    static constexpr uint32_t kHitPointsNeverSent = 67890;  // no real player has this many hit points
    static constexpr uint8_t kLobbyChatRoom = 1;            // a client's room until it changes it

    // Status bits as kept here. The wire puts online at bit 0 and away at bit 1 instead.
    static constexpr uint8_t kStatus_ModalUp = 0x01;
    static constexpr uint8_t kStatus_AdminMode = 0x02;
    static constexpr uint8_t kStatus_Online = 0x04;
    static constexpr uint8_t kStatus_Away = 0x08;

    // What every client is sent of every player comes first, in one cache line: a client's
    // update compares these for each player near it, the rest only for its own.
    std::string m_strTeam;
    uint32_t m_uiCoins = 0;     // low 32 bits of the pocket coins
    uint32_t m_uiProperty = 0;  // low 32 bits of the property value
    uint8_t m_ucChatRoom = kLobbyChatRoom;
    uint8_t m_ucStatusBits = 0;

    std::string m_astrPowerupNames[kPowerupSlots];
    std::string m_strModalText;
    std::string m_strTimedText;
    const Server_Entity* m_pAdminSelection = nullptr;  // compared, never followed
    float m_afPowerupTimes[kPowerupSlots] = {};
    float m_fTimedTextTime = 0.0f;
    float m_fEditStep = 0.0f;
    float m_fSpeed = 1.0f;
    uint32_t m_uiHitPoints = kHitPointsNeverSent;
    uint8_t m_ucEditMode = 0;
    uint8_t m_ucFlyMode = 0;
    uint8_t m_ucTriFire = 0;
    float m_fFireBlockSize = 0.0f;
    uint8_t m_ucFireBlockCooldown = 0;
    float m_fFireBlockVelocityShare = 0.0f;
    uint8_t m_ucFireBlockLife = 0;
};

// The goal pad fields last sent, for plain goal pads of clients that handle goal pads themselves.
struct SCE_GoalPad {
    uint8_t m_ucWarp = 0;  // 1: the client warps by itself on entry
    ZUMVector m_vTarget{0.0f, 0.0f, 0.0f};
    std::string m_strMessage;
};

// A client's mirror of one entity. The Entity part holds the state as sent: position, size,
// texture size, texture number, type byte (the type code of the entity, the draw mode as sent),
// rotation, label (through the shared label cache) and the bouncy amount and alpha attributes.
class Server_Client_Entity : public Entity {
public:
    ZUM_POOLED_NEW_DELETE(g_ZumHeap_ServerClientEntity)

    static constexpr uint8_t kFlag_NameSent = 0x01;
    static constexpr uint8_t kFlag_PowerupSent = 0x02;         // the pad's powerup flag as sent
    static constexpr uint8_t kFlag_ClientRemovesItself = 0x04; // a fire block the client retires alone

    Server_Client_Entity() = default;
    // Frees the player and goal pad parts; the Entity part frees its rotation and attributes.
    ~Server_Client_Entity() override;

    // The player part, made when missing.
    SCE_Player* EnsurePlayerPart();
    // The goal pad part, made when missing.
    SCE_GoalPad* EnsureGoalPadPart();

    bool HasFlag(uint8_t flag) const { return (m_ucFlags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) { m_ucFlags = on ? (m_ucFlags | flag) : (m_ucFlags & ~flag); }

    // ---- fields, in order after the Entity part
    float m_afPositionStep[3] = {0.0f, 0.0f, 0.0f};  // the per-update move the client makes alone
    IndexLink* m_pId = nullptr;                      // null while it holds no id
    SCE_Player* m_pPlayerPart = nullptr;             // players and score-only player mirrors
    float m_fYawStep = 0.0f;                         // the per-update turn the client makes alone
    int16_t m_sPositionUpdates = 0;                  // since the last full resynchronisation
    uint8_t m_ucFlags = 0;
    SCE_GoalPad* m_pGoalPadPart = nullptr;
    uint32_t m_uiHandle = 0;                         // never 0; unique among the client's live mirrors
};
