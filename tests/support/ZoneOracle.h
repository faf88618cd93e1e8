#pragma once
// Brute-force answers for the zone grid, written from the cover and walk definitions in
// world/ZUM_Grid.h rather than from the grid's code: which cells a box covers, and which existing
// zones a walk over a box meets, in what order. Each steps in f32 one cell at a time, with no
// shortcuts, and with a cap on the steps so that a hostile
// box cannot hang a test (boxes beyond the cap are answered from the grid's clamped bounds).
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "world/ZUM_Grid.h"
#include "world/ZUM_Zone.h"
#include "world/ZoneGridHolder.h"

namespace oracle {

struct Cell {
    uint32_t x, y, z;
    bool operator==(const Cell&) const = default;
    bool operator<(const Cell& o) const { return std::tie(y, z, x) < std::tie(o.y, o.z, o.x); }  // walk order
};

constexpr uint32_t kMaxLiteralSteps = 1u << 20;  // a box needing more steps is far outside any grid

// The cells one axis of a box covers: c = lo, lo + cell, ... while c <= hi + cell, at
// trunc((c - min) / cell), skipping indices outside the axis; each index once, increasing. A box
// with a non-finite bound covers nothing. Far boxes: the walk starts at the first coordinate at
// most one cell below the axis, keeping lo's phase (exact for integer lo below 2^24).
inline std::vector<uint32_t> CoverAxis(float lo, float hi, const ZUM_GridAxis& axis) {
    std::vector<uint32_t> out;
    if (!std::isfinite(lo) || !std::isfinite(hi)) return out;
    float c = lo;
    const float floor = axis.minimum - axis.cell;
    if (c < floor - axis.cell * 4096.0f) {  // too far for the literal walk: whole cells at once
        const double r = std::fmod(static_cast<double>(c) - floor, static_cast<double>(axis.cell));  // (-cell, 0]
        c = static_cast<float>(floor + r + axis.cell);
    }
    const float end = hi + axis.cell;
    for (uint32_t steps = 0; c <= end && steps < kMaxLiteralSteps; ++steps, c += axis.cell) {
        const double q = std::trunc(static_cast<double>((c - axis.minimum) / axis.cell));
        if (q < 0.0) continue;
        if (q >= axis.count) break;
        const uint32_t i = static_cast<uint32_t>(q);
        if (out.empty() || out.back() != i) out.push_back(i);
    }
    return out;
}

// Every cell the box covers, in walk order (y, then z, then x).
inline std::vector<Cell> Cover(const ZUMVector& lo, const ZUMVector& hi, const ZUM_Grid& grid) {
    std::vector<Cell> out;
    for (uint32_t y : CoverAxis(lo.y, hi.y, grid.AxisY()))
        for (uint32_t z : CoverAxis(lo.z, hi.z, grid.AxisZ()))
            for (uint32_t x : CoverAxis(lo.x, hi.x, grid.AxisX())) out.push_back({x, y, z});
    return out;
}

// The cells one axis of a walk visits when it steps one cell at a time: from max(start, min) in
// whole cells while the spot is at most min(end, max - 1).
inline std::vector<uint32_t> WalkAxis(float start, float end, const ZUM_GridAxis& axis) {
    std::vector<uint32_t> out;
    float spot = start < axis.minimum ? axis.minimum : start;
    const float limit = end >= axis.maximum ? axis.maximum - 1.0f : end;
    if (!(spot <= limit)) return out;
    for (uint32_t steps = 0; spot <= limit && steps <= axis.count; ++steps, spot += axis.cell) {
        const float q = (spot - axis.minimum) / axis.cell;
        if (!(q < static_cast<float>(axis.count))) break;
        const uint32_t i = static_cast<uint32_t>(q);
        if (out.empty() || out.back() != i) out.push_back(i);
    }
    return out;
}

// The existing zones a walk over the box meets, in order, for steps of one cell.
inline std::vector<Cell> WalkByCells(const ZUM_Grid& grid, const ZoneLooperBox& box) {
    std::vector<Cell> out;
    for (uint32_t y : WalkAxis(box.yMin, box.yMax, grid.AxisY()))
        for (uint32_t z : WalkAxis(box.zMin, box.zMax, grid.AxisZ()))
            for (uint32_t x : WalkAxis(box.xMin, box.xMax, grid.AxisX()))
                if (grid.ZoneAt(x, y, z) != nullptr) out.push_back({x, y, z});
    return out;
}

inline Cell CellOf(const ZUM_Zone* zone) {
    return {zone->m_uiIndexInLine, zone->m_pParent->m_pMap->m_uiIndexInStack, zone->m_pParent->m_uiIndexInMap};
}

// The walk one step at a time, with the levels' own find steps, for any steps; it
// gives up (returns false) past the step cap, which only a hostile box can reach.
inline bool LiteralWalk(const ZUM_Grid& grid, const ZoneLooperBox& box, std::vector<Cell>& out) {
    out.clear();
    if (grid.m_pMapStack == nullptr) return true;
    uint64_t steps = 0;
    auto tick = [&] { return ++steps < kMaxLiteralSteps; };
    for (float y = box.yMin; y <= box.yMax; y += box.yStep) {
        if (!tick()) return false;
        const ZUM_Map* map = grid.m_pMapStack->FindNextMapFromSpot(&y, box.yMax);
        if (map == nullptr) continue;
        for (float z = box.zMin; z <= box.zMax; z += box.zStep) {
            if (!tick()) return false;
            const ZUM_ZoneLine* line = map->FindNextZoneLineFromSpot(&z, box.zMax);
            if (line == nullptr) continue;
            for (float x = box.xMin; x <= box.xMax; x += box.xStep) {
                if (!tick()) return false;
                if (const ZUM_Zone* zone = line->FindNextZoneFromSpot(&x, box.xMax)) out.push_back(CellOf(zone));
            }
        }
    }
    return true;
}

// Every zone that exists, in walk order.
// Missing maps and lines are skipped whole: the full grid has 405,000 cells.
inline std::vector<Cell> ExistingZones(const ZUM_Grid& grid) {
    std::vector<Cell> out;
    if (grid.m_pMapStack == nullptr) return out;
    for (uint32_t y = 0; y < grid.m_uiCountY; ++y) {
        const ZUM_Map* map = grid.m_pMapStack->m_ppMaps[y];
        if (map == nullptr) continue;
        for (uint32_t z = 0; z < grid.m_uiCountZ; ++z) {
            const ZUM_ZoneLine* line = map->m_ppLines[z];
            if (line == nullptr) continue;
            for (uint32_t x = 0; x < grid.m_uiCountX; ++x)
                if (line->m_ppZones[x] != nullptr) out.push_back({x, y, z});
        }
    }
    return out;
}

}  // namespace oracle
