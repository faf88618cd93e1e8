#include "world/World.h"

#include <exception>

#include "foundation/ChatLog.h"
#include "platform/Console.h"
#include "world/ZUM_Zone.h"
#include "world/ZoneGridHolder.h"

namespace {

// Initial capacities of the groups, by group id.
constexpr uint32_t kGroupCapacity[kGroupCount] = {
    131072,  // all
    128,     // fire blocks
    128,     // first-kind roaming cubes
    8,       // second-kind roaming cubes
    65536,   // NormalPads
    65536,   // player-built NormalPads
    65536,   // moving NormalPads
    65536,   // defender cubes
    65536,   // palace cubes
    4,       // chasing cubes
    32,      // lifts that are not moving
    512,     // players
    16,      // online players
    512,     // players neither moving nor online
    16,      // players moving or online
    64,      // world tag pads
    65536,   // moving defender cubes
    256,     // attacking defender cubes
};

bool PlayerIsOnline(const Server_Entity* player) {
    const PlayerKindHooks& hooks = GetPlayerKindHooks();
    return hooks.isOnline != nullptr && hooks.isOnline(player);
}

bool PlayerIsMoving(const Server_Entity* player) {
    const PlayerKindHooks& hooks = GetPlayerKindHooks();
    return hooks.isMoving != nullptr && hooks.isMoving(player);
}

bool HasNearPlayers(const Server_Entity* entity) {
    const auto* kestro = dynamic_cast<const Server_KestroCube*>(entity);  // code 10 of another class: none
    return kestro != nullptr && !kestro->m_nearPlayers.IsEmpty();
}

}  // namespace

World::World()
    : m_groups{{nullptr, kGroupCapacity[0]},  {nullptr, kGroupCapacity[1]},  {nullptr, kGroupCapacity[2]},
               {nullptr, kGroupCapacity[3]},  {nullptr, kGroupCapacity[4]},  {nullptr, kGroupCapacity[5]},
               {nullptr, kGroupCapacity[6]},  {nullptr, kGroupCapacity[7]},  {nullptr, kGroupCapacity[8]},
               {nullptr, kGroupCapacity[9]},  {nullptr, kGroupCapacity[10]}, {nullptr, kGroupCapacity[11]},
               {nullptr, kGroupCapacity[12]}, {nullptr, kGroupCapacity[13]}, {nullptr, kGroupCapacity[14]},
               {nullptr, kGroupCapacity[15]}, {nullptr, kGroupCapacity[16]}, {nullptr, kGroupCapacity[17]}} {}

World::~World() {
    ZUMFastArray_Entity& all = m_groups[kGroup_All];
    while (all.Count() != 0) {
        Server_Entity* entity = all.EntityAs<Server_Entity>(0);
        try {
            ProperDestroy(entity);
        } catch (...) {
            LogChat("CRASH", "Crash in World::~World()");
            platform::ConsolePrintf("Crash in World::~World()\n");
            // Destruction must go on: an entity that failed is dropped from the arrays, not
            // retried for ever.
            if (all.Count() != 0 && all.GetEntity(0) == entity) {
                LeaveGroups(entity);
                LeaveGrid(entity);
            }
        }
    }
    // ZONE GRID: the grid member goes with the members, after this body, before the groups.
}

uint32_t World::GroupsByFilingRule(const Server_Entity* entity, WorldGroupId out[kGroupCount]) {
    uint32_t n = 0;
    out[n++] = kGroup_All;
    switch (entity->GetTypeCode()) {
    case kType_Player: {
        const bool online = PlayerIsOnline(entity);
        out[n++] = kGroup_Players;
        if (online) out[n++] = kGroup_OnlinePlayers;
        out[n++] = (online || PlayerIsMoving(entity)) ? kGroup_ActivePlayers : kGroup_RestingOfflinePlayers;
        break;
    }
    case kType_NormalPad:
        out[n++] = kGroup_NormalPads;
        if (entity->HasMovingBit()) {
            out[n++] = kGroup_MovingPads;  // a moving lift is a moving pad first
        } else if (entity->m_pLift != nullptr) {
            out[n++] = kGroup_Lifts;
        }
        if (entity->IsPlayerBuilt()) {
            out[n++] = kGroup_PlayerBuiltPads;  // a built tag pad pays no tag pad rewards
        } else if (entity->IsTagPad()) {
            out[n++] = kGroup_WorldTagPads;
        }
        break;
    case kType_FireBlock: out[n++] = kGroup_FireBlocks; break;
    case kType_LumabelCube: out[n++] = kGroup_LumabelCubes; break;
    case kType_SerafindeCube: out[n++] = kGroup_SerafindeCubes; break;
    case kType_PalaceCube: out[n++] = kGroup_PalaceCubes; break;
    case kType_GrumboldCube: out[n++] = kGroup_GrumboldCubes; break;
    case kType_KestroCube:
        out[n++] = kGroup_KestroCubes;
        if (entity->HasMovingBit()) out[n++] = kGroup_MovingKestros;
        if (HasNearPlayers(entity)) out[n++] = kGroup_AttackingKestros;
        break;
    default: break;  // no kind: group 0 and the grid only
    }
    return n;
}

void World::EnterGroups(Server_Entity* entity) {
    WorldGroupId groups[kGroupCount];
    const uint32_t n = GroupsByFilingRule(entity, groups);
    for (uint32_t i = 0; i < n; ++i) m_groups[groups[i]].AddEntity(entity, entity->m_groupLinks);
}

void World::LeaveGroups(Server_Entity* entity) { ZFAE_LeaveEveryArray(entity->m_groupLinks); }

// ZONE GRID: the world grid files the entity here (all lists, records in its zone links).
void World::EnterGrid(Server_Entity* entity) {
    m_sweepIndex.GridChanged();
    m_grid.AddEntity(entity, entity->m_zoneLinks, false);
}

// ZONE GRID: and takes it out of every zone here (pruning emptied zones).
void World::LeaveGrid(Server_Entity* entity) {
    m_sweepIndex.GridChanged();
    ZL_RemoveEntityFromZonesOnly(entity, entity->m_zoneLinks);
}

void World::AddEntityToZonesAndGroups(Server_Entity* entity) {
    EnterGroups(entity);
    EnterGrid(entity);
}

void World::UpdateGroupsAndZonesEntityIsIn(Server_Entity* entity) {
    LeaveGroups(entity);
    LeaveGrid(entity);
    AddEntityToZonesAndGroups(entity);
}

void World::UpdateZonesEntityIsIn(Server_Entity* entity) {
    LeaveGrid(entity);
    EnterGrid(entity);
}

void World::ProperDestroy(Server_Entity* entity) {
    LeaveGroups(entity);
    LeaveGrid(entity);
    delete entity;
}

Server_Entity* World::ProperAddByType(uint8_t code) {
    Server_Entity* entity = MakeEntityByType(code);
    if (entity != nullptr) AddEntityToZonesAndGroups(entity);
    return entity;
}

void FillWorldPoolSizes(GlobalPoolSizes& sizes) {
    sizes.serverEntity = sizeof(Server_Entity);
    sizes.serverKestroCube = sizeof(Server_KestroCube);
    sizes.serverPalaceCube = sizeof(Server_PalaceCube);
    sizes.zfaeInfo = sizeof(ZFAE_Info);
    sizes.zumZone = sizeof(ZUM_Zone);
    sizes.zumZoneLine = sizeof(ZUM_ZoneLine);
}
