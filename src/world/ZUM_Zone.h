#pragma once
// One cell of a zone grid: the entities whose box touches the cell, in eight lists by kind.
//
// Every list membership counts one link; a zone whose link count returns to 0 is pruned from its
// grid (ZL_RemoveZoneFromZoneLists). A client's grid fills only the all-entities list.
//
// Main thread only.
#include <cstdint>

#include "foundation/ZUMFastArray_Entity.h"
#include "foundation/ZUMHeap.h"

class Server_Entity;
class ZUM_ZoneLine;

// The lists of a zone, searched by the rules in the order each rule names.
enum ZoneListId : uint8_t {
    kZoneList_All = 0,           // every entity (the only list of a client's grid)
    kZoneList_Players = 1,       // type 1
    kZoneList_Pads = 2,          // type 4
    kZoneList_RoamingCubes = 3,  // types 8 and 9
    kZoneList_RestingBuilt = 4,  // player-built pads and defender cubes without the moving bit
    kZoneList_Kestros = 5,       // type 10
    kZoneList_Palaces = 6,       // type 11
    kZoneList_Grumbolds = 7,     // type 12
    kZoneListCount = 8,
};

class ZUM_Zone {
public:
    ZUM_POOLED_NEW_DELETE(g_ZumHeap_ZumZone)

    static constexpr uint32_t kListInitialCapacity = 1;  // most cells hold a handful of entities

    ZUM_Zone(ZUM_ZoneLine* parent, uint32_t indexInLine);
    // The lists must be empty (a list that is not ends the program).
    ~ZUM_Zone() = default;
    ZUM_Zone(const ZUM_Zone&) = delete;
    ZUM_Zone& operator=(const ZUM_Zone&) = delete;

    // Adds the entity to the all-entities list and, unless allEntitiesOnly, to the lists of its
    // kind; each membership adds one link and appends its record to records.
    void AddEntityToEntityLinks(Server_Entity* entity, ZFAE_InfoList& records, bool allEntitiesOnly);

    ZUMFastArray_Entity& List(ZoneListId id) { return m_lists[id]; }
    const ZUMFastArray_Entity& List(ZoneListId id) const { return m_lists[id]; }

    uint32_t m_uiLinkCount = 0;   // list memberships in this zone
    uint32_t m_uiIndexInLine;     // x index
    ZUM_ZoneLine* m_pParent;

private:
    ZUMFastArray_Entity m_lists[kZoneListCount];
};

// The zone that owns a list of a grid's cell (every zone list has its zone as owner).
inline ZUM_Zone* ZoneOfList(const ZUMFastArray_Entity* list) { return list->Owner(); }
