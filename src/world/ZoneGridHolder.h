#pragma once
// The three levels of a zone grid's tree, which hold its zones: the map stack (one map per y
// cell), a map (one zone line per z cell) and a zone line (one zone per x cell). Each level is an
// array indexed directly by the cell index, with a count of the children that exist; a level lives
// while it has a child (ZL_RemoveZoneFromZoneLists prunes bottom-up).
//
// FindNext...FromSpot is one step of a walk along one axis: from the spot (a coordinate, raised
// to the grid minimum when below it) up to the end (capped at the grid maximum - 1), the first
// child that exists. The spot is left at the child's cell, or past the end when there is none.
// Each step costs at most one look per cell of the axis, whatever the spot and end.
//
// Main thread only.
#include <cstdint>

#include "foundation/ZUMHeap.h"

class ZUM_Grid;
class ZUM_Map;
class ZUM_ZoneLine;
class ZUM_Zone;

class ZUM_MapStack {
public:
    explicit ZUM_MapStack(ZUM_Grid* grid);
    virtual ~ZUM_MapStack();  // deletes its maps
    ZUM_MapStack(const ZUM_MapStack&) = delete;
    ZUM_MapStack& operator=(const ZUM_MapStack&) = delete;

    ZUM_Map* FindNextMapFromSpot(float* spot, float end) const;

    ZUM_Grid* m_pGrid;
    ZUM_Map** m_ppMaps;         // count-y places
    uint32_t m_uiChildCount = 0;
};

class ZUM_Map {
public:
    ZUM_Map(ZUM_MapStack* stack, uint32_t indexInStack);
    virtual ~ZUM_Map();  // deletes its zone lines
    ZUM_Map(const ZUM_Map&) = delete;
    ZUM_Map& operator=(const ZUM_Map&) = delete;

    ZUM_ZoneLine* FindNextZoneLineFromSpot(float* spot, float end) const;

    ZUM_MapStack* m_pStack;
    ZUM_Grid* m_pGrid;
    ZUM_ZoneLine** m_ppLines;   // count-z places
    uint32_t m_uiChildCount = 0;
    uint32_t m_uiIndexInStack;  // y index
};

class ZUM_ZoneLine {
public:
    ZUM_POOLED_NEW_DELETE(g_ZumHeap_ZumZoneLine)

    ZUM_ZoneLine(ZUM_Map* map, uint32_t indexInMap);
    virtual ~ZUM_ZoneLine();  // deletes its zones (whose lists must be empty)
    ZUM_ZoneLine(const ZUM_ZoneLine&) = delete;
    ZUM_ZoneLine& operator=(const ZUM_ZoneLine&) = delete;

    ZUM_Zone* FindNextZoneFromSpot(float* spot, float end) const;

    // The number of zones of the line; a count that differs from the stored child count is a
    // broken tree and ends the program at once.
    uint32_t GetZoneCount() const;

    ZUM_Map* m_pMap;
    ZUM_Grid* m_pGrid;
    ZUM_Zone** m_ppZones;       // count-x places
    uint32_t m_uiChildCount = 0;
    uint32_t m_uiIndexInMap;    // z index
};
