#pragma once
// The entity kinds with fields of their own, and the factory by type code.
//
// Each kind's constructor leaves it with the defaults every maker uses (the loader through
// World::ProperAddByType, game and administrator code directly): type code, texture, texture
// size, draw mode, rotation-ignored bit and the kind's own fields. The player kind lives above
// the world (game/Server_Player.h) and plugs into the factory through PlayerKindHooks.
//
// Main thread only.
#include <cstdint>

#include "foundation/LinkedList.h"
#include "foundation/ZUMHeap.h"
#include "foundation/ZUMVector.h"
#include "world/Server_Entity.h"

constexpr uint32_t kDefaultGrumboldTexture = 100;
// Texture of new chasing cubes (low 16 bits used); an administrator setting.
extern uint32_t g_uiGrumboldTexture;

// The looks a kind is made with.
struct EntityKindDefaults {
    uint8_t code;
    uint16_t texture;
    float textureSize;   // on each axis
    uint8_t drawMode;
    bool rotationIgnored;
};
// The defaults of the kind, or null for a code that makes no object. The chasing cube's entry
// holds 0 as texture: its texture is g_uiGrumboldTexture at the moment it is made.
const EntityKindDefaults* FindEntityKindDefaults(uint8_t code);
// Writes the kind's looks into the entity's Entity part (type byte, texture, texture size).
void ApplyEntityKindDefaults(Entity* entity, const EntityKindDefaults& kind);

// A NormalPad with the factory's defaults (texture 42, texture size 128, draw mode 2).
Server_Entity* NewNormalPad();
// A new entity of the kind with its defaults, in no group or zone; null for a code outside the
// kinds (and for the player until its kind is plugged in).
Server_Entity* MakeEntityByType(uint8_t code);

class Server_FireBlock : public Server_Entity {
public:
    ZUM_GENERAL_HEAP_NEW_DELETE

    Server_FireBlock();
    ~Server_FireBlock() override = default;

    Server_Entity* m_pOwner = nullptr;    // who the hits count for; cleared when it goes
    Server_Player* m_pShooter = nullptr;  // the online player whose own client draws this shot
    uint16_t m_usLife = 0;              // ticks
    uint16_t m_usStrength = 1;
    uint8_t m_bKnockback : 1 = 0;
    uint8_t m_bDefenderShot : 1 = 0;
    uint8_t m_bCubeShot : 1 = 0;
    uint8_t m_bOfflineShot : 1 = 0;
    uint8_t m_bPalaceAlreadyHit : 1 = 0;
    uint8_t m_bCola : 1 = 0;
    uint8_t m_bDestroyer : 1 = 0;
};

// The first roaming cube kind.
class Server_LumabelCube : public Server_Entity {
public:
    ZUM_GENERAL_HEAP_NEW_DELETE

    Server_LumabelCube();
    ~Server_LumabelCube() override = default;

    int16_t m_sSkipCounter = 2;
    int16_t m_sHitCooldown = 0;
    ZUMVector m_vHome{0.0f, 0.0f, 0.0f};
    Server_Player* m_pLastPusher = nullptr;
    uint8_t m_bDrunk : 1 = 0;
};

// The second roaming cube kind.
class Server_SerafindeCube : public Server_Entity {
public:
    ZUM_GENERAL_HEAP_NEW_DELETE

    Server_SerafindeCube();
    ~Server_SerafindeCube() override = default;

    int16_t m_sSkipCounter = 2;
    ZUMVector m_vHome{0.0f, 0.0f, 0.0f};
    float m_fHeading = 0.0f;
    float m_fHoverHeight = 0.0f;
    int8_t m_cHeadingCounter = 10;
};

// The defender cube (and the IRS cube, texture 73). Made with its moving bit set, so that it
// falls into place, and with its stored coins.
class Server_KestroCube : public Server_Entity {
public:
    ZUM_POOLED_NEW_DELETE(g_ZumHeap_ServerKestroCube)

    Server_KestroCube();
    // First takes the cube out of the near defender cubes of every player it lists.
    ~Server_KestroCube() override;

    // Sets the enemy-near bit and the aim from the near players within range (with the defender
    // rules, game/Game_Kestros.cpp).
    void DecideIfEnemyIsAround();

    uint16_t m_usCooldown = 1;
    uint32_t m_uiScanCounter = 1;
    ZUMVector m_vAim{0.0f, 0.0f, 0.0f};
    LinkedList<Server_Player*> m_nearPlayers;
    uint8_t m_bEnemyNear : 1 = 0;
};

class Server_PalaceCube : public Server_Entity {
public:
    ZUM_POOLED_NEW_DELETE(g_ZumHeap_ServerPalaceCube)

    static constexpr uint32_t kStartHitPoints = 1000000;

    Server_PalaceCube();
    ~Server_PalaceCube() override = default;

    uint32_t m_uiHitPoints = kStartHitPoints;
};

// The chasing cube.
class Server_GrumboldCube : public Server_Entity {
public:
    ZUM_GENERAL_HEAP_NEW_DELETE

    Server_GrumboldCube();
    ~Server_GrumboldCube() override = default;

    uint16_t m_usShootCountdown = 1;
    Server_Player* m_pTarget = nullptr;  // the last player who hit it
};
