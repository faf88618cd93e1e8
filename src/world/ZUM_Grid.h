#pragma once
// The zone grid: a regular grid of cells over a bounded box, in which each entity is listed in
// every cell its box covers. Only cells that hold something exist (ZoneGridHolder.h); rules find
// the entities near a box by walking the existing zones inside it with a ZoneLooper.
//
// Cover of a box, the same on each axis: visit c = box min, c + cell, c + 2 cell, ... while
// c <= box max + cell, each at index trunc((c - grid min) / cell) (toward zero), skipping indices
// outside the grid. So a box narrower than a cell lies in two cells per axis (8 zones), and a
// coordinate less than one cell below the grid minimum still lands in the first cell.
//
// Hostile boxes: a box with a non-finite bound is in no zone; a box far outside the grid is
// walked only over the cells of the grid (the walk jumps to the grid in whole cells, keeping the
// phase of the box minimum), so no coordinate can make a walk long, let alone endless.
//
// Main thread only.
#include <cstdint>

#include "foundation/ZUMFastArray_Entity.h"
#include "foundation/ZUMVector.h"
#include "world/ZUM_GridCover.h"
#include "world/ZUM_Zone.h"
#include "world/ZoneGridHolder.h"

class Entity;
class Server_Entity;

// Lower corner, upper corner and cell edge of a grid.
struct ZUM_GridBounds {
    ZUMVector minimum;
    ZUMVector maximum;
    ZUMVector cell;
};

// The world's grid: 150 x 18 x 150 cells of 2000.
inline constexpr ZUM_GridBounds kWorldGridBounds{
    {-150000.0f, -6000.0f, -150000.0f}, {150000.0f, 30000.0f, 150000.0f}, {2000.0f, 2000.0f, 2000.0f}};
// A client's coarse grid: 50 x 6 x 50 cells of 6000.
inline constexpr ZUM_GridBounds kClientGridBounds{
    {-150000.0f, -6000.0f, -150000.0f}, {150000.0f, 30000.0f, 150000.0f}, {6000.0f, 6000.0f, 6000.0f}};

// A box of a zone walk and its steps (callers use the grid's cell size).
struct ZoneLooperBox {
    float yMin, yMax, xMin, xMax, zMin, zMax;
    float xStep, yStep, zStep;
};

// One axis of a grid, as the walks use it.
struct ZUM_GridAxis {
    float minimum;
    float maximum;
    float cell;
    uint32_t count;
};

class ZUM_Grid {
public:
    // Counts are (maximum - minimum) / cell per axis. Bounds that cannot make a grid (a cell that
    // is not positive, fewer than one cell, coordinates beyond 2^24) end the program.
    explicit ZUM_Grid(const ZUM_GridBounds& bounds);
    virtual ~ZUM_Grid();  // deletes the tree; every zone must be empty by then
    ZUM_Grid(const ZUM_Grid&) = delete;
    ZUM_Grid& operator=(const ZUM_Grid&) = delete;

    // Enters the entity in every cell its box covers, making the missing levels and zones; every
    // list membership's record goes to records. allEntitiesOnly: a client's grid.
    void AddEntity(Server_Entity* entity, ZFAE_InfoList& records, bool allEntitiesOnly);
    // Files an entity filed under the cover `from` under the cover `to` (both from CoverOf, not
    // none), leaving every list as taking it out of every zone and AddEntity would: in the cells
    // of both it goes to the end of the list (the last entry taking its place), keeping its
    // record. For a client's grid (all-entities lists only).
    void RefileBetweenCovers(Server_Entity* entity, ZFAE_InfoList& records, const ZUM_GridCover& from,
                             const ZUM_GridCover& to);

    // Enters the entity in every cell of the cover (from CoverOf, not none), in the order
    // AddEntity walks them, as AddEntity would for a client's grid (all-entities lists only),
    // taking its records from spare. Reads nothing of the entity, so the cover may be one taken
    // earlier.
    void AddEntityInCover(Server_Entity* entity, ZFAE_InfoList& records, const ZUM_GridCover& cover,
                          ZFAE_SpareRecords& spare);

    // The box the grid files an entity by: its own box, or for a rotated entity that does not
    // ignore rotation the axis-aligned box of its eight turned corners. False when the box is not
    // finite (such an entity is filed in no zone).
    static bool EntityBox(const Server_Entity* entity, ZUMVector& boxMin, ZUMVector& boxMax);

    // The cells AddEntity files the entity in, by the same walks; none for a box in no zone.
    ZUM_GridCover CoverOf(const Server_Entity* entity) const;

    // Empties the grid whole: every list is emptied and every zone goes, without touching an
    // entity or a record. The records stay listed in the entities' record lists for this grid,
    // whose owners free them.
    void DropEveryEntry();

    // The zone at the cell indices, or null while that cell holds nothing.
    ZUM_Zone* ZoneAt(uint32_t x, uint32_t y, uint32_t z) const;
    // Zones that exist (counted down the tree; each line checks its stored count).
    uint32_t CountZones() const;

    ZUM_GridAxis AxisX() const { return {m_min.x, m_max.x, m_cell.x, m_uiCountX}; }
    ZUM_GridAxis AxisY() const { return {m_min.y, m_max.y, m_cell.y, m_uiCountY}; }
    ZUM_GridAxis AxisZ() const { return {m_min.z, m_max.z, m_cell.z, m_uiCountZ}; }

    ZUM_MapStack* m_pMapStack = nullptr;  // none while the grid is empty
    ZUMVector m_min;
    ZUMVector m_max;
    ZUMVector m_cell;
    uint32_t m_uiCountY;  // maps in the stack
    uint32_t m_uiCountZ;  // zone lines per map
    uint32_t m_uiCountX;  // zones per line
};

// Takes the entity out of every zone its records name, pruning zones left without links, and
// empties records. For the world's grid and the clients' grids alike.
void ZL_RemoveEntityFromZonesOnly(Entity* entity, ZFAE_InfoList& records);
// The same, handing the records to spare instead of freeing them.
void ZL_RemoveEntityFromZonesOnly(ZFAE_InfoList& records, ZFAE_SpareRecords& spare);
// Prunes an empty zone bottom-up: its slot in the line, then an emptied line, map and stack.
void ZL_RemoveZoneFromZoneLists(ZUM_Zone* zone);

// Walks the zones that exist inside a box: y outermost, then z, then x, each increasing. An entity
// that covers several zones of the box is met once per zone. The box must outlive the walk; the
// grid must not change during it (queue changes instead).
class ZoneLooper {
public:
    ZoneLooper(const ZUM_Grid* grid, const ZoneLooperBox* box) : m_pGrid(grid), m_pBox(box) {}

    ZUM_Zone* GetFirst();
    ZUM_Zone* GetNext();

    // Spots of the current cell on each axis (for callers that need to know where the walk is).
    float m_fX = 0.0f, m_fY = 0.0f, m_fZ = 0.0f;

private:
    ZUM_Zone* Walk(bool stepFirst);
    float Step(float step, float cell) const;

    const ZUM_Grid* m_pGrid;
    const ZoneLooperBox* m_pBox;
    const ZUM_Map* m_pMap = nullptr;
    const ZUM_ZoneLine* m_pLine = nullptr;
};

// Calls visit(zone) for each zone of the walk, in walk order.
template <class Visit>
void ForEachZoneInBox(const ZUM_Grid& grid, const ZoneLooperBox& box, Visit visit) {
    ZoneLooper looper(&grid, &box);
    for (ZUM_Zone* zone = looper.GetFirst(); zone != nullptr; zone = looper.GetNext()) visit(zone);
}
