#pragma once
// The world holds every entity twice over: in 18 groups, unordered arrays by kind and state that
// the rules iterate, and in the zone grid, which finds the entities near a box. Each entity
// records its memberships through link-back records, so it leaves every group and zone without
// a search and is filed again after a change of kind, flags, size or position.
//
// A change of anything the filing rule reads takes effect only at the entity's next filing
// (UpdateGroupsAndZonesEntityIsIn): game code queues it for the end of the tick.
//
// Main thread only, under the server lock.
#include <cstdint>

#include "foundation/ZUMFastArray_Entity.h"
#include "foundation/ZUMHeap.h"
#include "world/EntityKinds.h"
#include "world/Server_Entity.h"
#include "world/SweepCrowdIndex.h"
#include "world/ZUM_Grid.h"

// The largest size an entity has on each axis: the span of the space the rules keep things in
// (x and z within 100,000 of the centre, nothing filed above 10,000, the grid's floor at -6,000),
// with a cell of 2,000 to spare on each side. A larger box reaches nothing more, but it would be
// filed in every zone of the grid. Commands make nothing larger, and the loader cuts anything
// larger, so a world comes back from its file as it was saved.
inline constexpr ZUMVector kLargestEntitySize{204000.0f, 20000.0f, 204000.0f};

// The groups, by kind and state.
enum WorldGroupId : uint8_t {
    kGroup_All = 0,
    kGroup_FireBlocks = 1,
    kGroup_LumabelCubes = 2,
    kGroup_SerafindeCubes = 3,
    kGroup_NormalPads = 4,
    kGroup_PlayerBuiltPads = 5,
    kGroup_MovingPads = 6,
    kGroup_KestroCubes = 7,
    kGroup_PalaceCubes = 8,
    kGroup_GrumboldCubes = 9,
    kGroup_Lifts = 10,                 // lifts that are not moving: the ones the lift tick drives
    kGroup_Players = 11,
    kGroup_OnlinePlayers = 12,
    kGroup_RestingOfflinePlayers = 13, // neither moving nor online
    kGroup_ActivePlayers = 14,         // moving or online
    kGroup_WorldTagPads = 15,          // tag pads that are not player-built
    kGroup_MovingKestros = 16,
    kGroup_AttackingKestros = 17,      // defender cubes with someone in their near list
    kGroupCount = 18,
};

class World {
public:
    World();
    // Destroys every entity (always the first of group 0), then the grid, then the groups.
    virtual ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // Files a new entity by the filing rule: its groups, then the grid.
    void AddEntityToZonesAndGroups(Server_Entity* entity);
    // Leaves every group and zone, then files again (after a change of kind, flags, size or
    // position).
    void UpdateGroupsAndZonesEntityIsIn(Server_Entity* entity);
    // Leaves every zone and enters the grid again; the groups stay (a move or resize only).
    void UpdateZonesEntityIsIn(Server_Entity* entity);
    // Leaves every group and zone, then deletes it (pooled kinds go back to their pools).
    void ProperDestroy(Server_Entity* entity);
    // A new entity of the kind with the factory's defaults, filed; null (and nothing changed)
    // for a code outside the kinds.
    Server_Entity* ProperAddByType(uint8_t code);

    // The groups the filing rule puts the entity in now, in filing order; returns their number.
    static uint32_t GroupsByFilingRule(const Server_Entity* entity, WorldGroupId out[kGroupCount]);

    ZUMFastArray_Entity& Group(WorldGroupId id) { return m_groups[id]; }
    const ZUMFastArray_Entity& Group(WorldGroupId id) const { return m_groups[id]; }

    ZUMFastArray_Entity m_groups[kGroupCount];

    ZUM_Grid m_grid{kWorldGridBounds};  // after the groups: emptied and destroyed before them
    SweepCrowdIndex m_sweepIndex;       // of the grid's crowded lists while the moving players move

private:
    void EnterGroups(Server_Entity* entity);
    void LeaveGroups(Server_Entity* entity);
    // ZONE GRID: the only two places where the world touches its grid.
    void EnterGrid(Server_Entity* entity);
    void LeaveGrid(Server_Entity* entity);
};

// The element sizes of the pools that serve the world's pooled classes (entities, link records,
// zones and zone lines), for CreateGlobalPools.
void FillWorldPoolSizes(GlobalPoolSizes& sizes);
