#include "world/ZoneGridHolder.h"

#include <cstdlib>

#include "world/ZUM_Grid.h"
#include "world/ZUM_Zone.h"

namespace {

// Index of the cell of a spot at or above the axis minimum, or count when past the last cell.
uint32_t CellOfSpot(float spot, const ZUM_GridAxis& axis) {
    const float q = (spot - axis.minimum) / axis.cell;
    if (!(q < static_cast<float>(axis.count))) return axis.count;
    return static_cast<uint32_t>(q);  // q >= 0: truncation toward zero
}

// One step of a walk along an axis (see the header). The index guard bounds the loop by the
// cells of the axis, whatever the rounding of the spot.
template <class Child>
Child* FindNextChildFromSpot(Child* const* children, const ZUM_GridAxis& axis, float* spot, float end) {
    if (*spot < axis.minimum) *spot = axis.minimum;
    const float limit = end >= axis.maximum ? axis.maximum - 1.0f : end;
    if (!(*spot <= limit)) return nullptr;  // also a NaN spot or end
    for (uint32_t index = CellOfSpot(*spot, axis); *spot <= limit && index < axis.count; ++index) {
        if (children[index] != nullptr) return children[index];
        *spot += axis.cell;
    }
    return nullptr;
}

template <class Child>
Child** NewChildArray(uint32_t count) {
    return new Child*[count]();  // all none
}

}  // namespace

// ---- ZUM_MapStack

ZUM_MapStack::ZUM_MapStack(ZUM_Grid* grid) : m_pGrid(grid), m_ppMaps(NewChildArray<ZUM_Map>(grid->m_uiCountY)) {}

ZUM_MapStack::~ZUM_MapStack() {
    for (uint32_t i = 0; i < m_pGrid->m_uiCountY; ++i) delete m_ppMaps[i];
    delete[] m_ppMaps;
}

ZUM_Map* ZUM_MapStack::FindNextMapFromSpot(float* spot, float end) const {
    return FindNextChildFromSpot(m_ppMaps, m_pGrid->AxisY(), spot, end);
}

// ---- ZUM_Map

ZUM_Map::ZUM_Map(ZUM_MapStack* stack, uint32_t indexInStack)
    : m_pStack(stack), m_pGrid(stack->m_pGrid), m_ppLines(NewChildArray<ZUM_ZoneLine>(stack->m_pGrid->m_uiCountZ)),
      m_uiIndexInStack(indexInStack) {}

ZUM_Map::~ZUM_Map() {
    for (uint32_t i = 0; i < m_pGrid->m_uiCountZ; ++i) delete m_ppLines[i];
    delete[] m_ppLines;
}

ZUM_ZoneLine* ZUM_Map::FindNextZoneLineFromSpot(float* spot, float end) const {
    return FindNextChildFromSpot(m_ppLines, m_pGrid->AxisZ(), spot, end);
}

// ---- ZUM_ZoneLine

ZUM_ZoneLine::ZUM_ZoneLine(ZUM_Map* map, uint32_t indexInMap)
    : m_pMap(map), m_pGrid(map->m_pGrid), m_ppZones(NewChildArray<ZUM_Zone>(map->m_pGrid->m_uiCountX)),
      m_uiIndexInMap(indexInMap) {}

ZUM_ZoneLine::~ZUM_ZoneLine() {
    for (uint32_t i = 0; i < m_pGrid->m_uiCountX; ++i) delete m_ppZones[i];
    delete[] m_ppZones;
}

ZUM_Zone* ZUM_ZoneLine::FindNextZoneFromSpot(float* spot, float end) const {
    return FindNextChildFromSpot(m_ppZones, m_pGrid->AxisX(), spot, end);
}

uint32_t ZUM_ZoneLine::GetZoneCount() const {
    uint32_t count = 0;
    for (uint32_t i = 0; i < m_pGrid->m_uiCountX; ++i) {
        if (m_ppZones[i] != nullptr) ++count;
    }
    if (count != m_uiChildCount) std::abort();
    return count;
}
