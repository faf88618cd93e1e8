#include "world/ZUM_Grid.h"

#include <cmath>
#include <cstdlib>

#include "foundation/ZUMMatrix.h"
#include "world/Server_Entity.h"

namespace {

constexpr float kMaxGridCoordinate = 16777216.0f;  // 2^24: cells stay whole floats, walks always advance

uint32_t CountOfAxis(float minimum, float maximum, float cell) {
    if (!(cell > 0.0f) || !(maximum > minimum) || !(std::fabs(minimum) <= kMaxGridCoordinate) ||
        !(std::fabs(maximum) <= kMaxGridCoordinate)) {
        std::abort();
    }
    const double cells = std::floor((static_cast<double>(maximum) - minimum) / cell + 0.5);
    if (cells < 1.0 || cells > 65536.0) std::abort();
    return static_cast<uint32_t>(cells);
}

// The cover walk along one axis: the visited coordinates c = lo, lo + cell, ... while
// c <= hi + cell, as cell indices inside the grid, each index once, increasing.
class CoverAxisWalk {
public:
    CoverAxisWalk(float lo, float hi, const ZUM_GridAxis& axis) : m_c(lo), m_end(hi + axis.cell), m_axis(axis) {
        // Jump a coordinate more than one cell below the grid to the first visited one that is not,
        // in whole cells (exact in double for any coordinate below 2^53).
        const float floor = axis.minimum - axis.cell;
        if (m_c <= floor) {
            const double below = static_cast<double>(m_c) - floor;  // <= 0
            double r = std::fmod(below, static_cast<double>(axis.cell)) + axis.cell;  // (0, cell]
            m_c = static_cast<float>(floor + r);
            if (m_c <= floor) m_c += axis.cell;
        }
    }

    bool Next(uint32_t& index) {
        while (m_c <= m_end) {
            const float q = (m_c - m_axis.minimum) / m_axis.cell;
            if (!(q < static_cast<float>(m_axis.count))) return false;  // this and every later one above the grid
            m_c += m_axis.cell;
            if (q <= -1.0f) continue;  // below the grid
            const uint32_t i = static_cast<uint32_t>(q);  // truncation toward zero: (-1, 0) is cell 0
            if (m_bAny && i == m_uiLast) continue;  // rounding can land two coordinates in one cell
            m_bAny = true;
            m_uiLast = i;
            index = i;
            return true;
        }
        return false;
    }

private:
    float m_c;
    float m_end;
    ZUM_GridAxis m_axis;
    uint32_t m_uiLast = 0;
    bool m_bAny = false;
};

bool IsFinite(const ZUMVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

}  // namespace

ZUM_Grid::ZUM_Grid(const ZUM_GridBounds& bounds)
    : m_min(bounds.minimum), m_max(bounds.maximum), m_cell(bounds.cell),
      m_uiCountY(CountOfAxis(bounds.minimum.y, bounds.maximum.y, bounds.cell.y)),
      m_uiCountZ(CountOfAxis(bounds.minimum.z, bounds.maximum.z, bounds.cell.z)),
      m_uiCountX(CountOfAxis(bounds.minimum.x, bounds.maximum.x, bounds.cell.x)) {}

ZUM_Grid::~ZUM_Grid() { delete m_pMapStack; }

bool ZUM_Grid::EntityBox(const Server_Entity* entity, ZUMVector& boxMin, ZUMVector& boxMax) {
    const ZUMVector& position = entity->m_vPosition;
    const ZUMVector& size = entity->m_vSize;
    const ZUMVector half{size.x / 2.0f, size.y / 2.0f, size.z / 2.0f};
    const Rotation* rotation = entity->m_pRotation;
    if (entity->IsRotationIgnored() || rotation == nullptr || rotation->rotated == 0) {
        boxMin = position - half;
        boxMax = position + half;
        return IsFinite(boxMin) && IsFinite(boxMax);
    }
    ZUMMatrix object;
    MakeObjectMatrix(position, rotation, object);
    bool finite = true;
    for (int corner = 0; corner < 8; ++corner) {
        const ZUMVector local{(corner & 1) ? half.x : -half.x, (corner & 2) ? half.y : -half.y,
                              (corner & 4) ? half.z : -half.z};
        const ZUMVector p = object.TransformPoint(local);
        finite = finite && IsFinite(p);
        if (corner == 0) {
            boxMin = boxMax = p;
            continue;
        }
        boxMin = {std::fmin(boxMin.x, p.x), std::fmin(boxMin.y, p.y), std::fmin(boxMin.z, p.z)};
        boxMax = {std::fmax(boxMax.x, p.x), std::fmax(boxMax.y, p.y), std::fmax(boxMax.z, p.z)};
    }
    return finite;
}

namespace {

// One axis of a cover: false when the walk visits no cell or leaves a gap.
bool CoverOfAxis(float lo, float hi, const ZUM_GridAxis& axis, uint16_t& first, uint16_t& last) {
    CoverAxisWalk walk(lo, hi, axis);
    uint32_t i;
    if (!walk.Next(i)) return false;
    first = last = static_cast<uint16_t>(i);  // counts are at most 65536
    while (walk.Next(i)) {
        if (i != static_cast<uint32_t>(last) + 1) return false;
        last = static_cast<uint16_t>(i);
    }
    return true;
}

}  // namespace

ZUM_GridCover ZUM_Grid::CoverOf(const Server_Entity* entity) const {
    ZUMVector lo, hi;
    ZUM_GridCover cover;
    if (!EntityBox(entity, lo, hi)) return ZUM_GridCover{};
    if (!CoverOfAxis(lo.x, hi.x, AxisX(), cover.first[0], cover.last[0]) ||
        !CoverOfAxis(lo.y, hi.y, AxisY(), cover.first[1], cover.last[1]) ||
        !CoverOfAxis(lo.z, hi.z, AxisZ(), cover.first[2], cover.last[2])) {
        return ZUM_GridCover{};
    }
    return cover;
}

namespace {

// The levels of a cell, each made when missing (a made level counts as its parent's child).
ZUM_Map* MapMadeAt(ZUM_Grid& grid, uint32_t y) {
    if (grid.m_pMapStack == nullptr) grid.m_pMapStack = new ZUM_MapStack(&grid);
    ZUM_Map*& map = grid.m_pMapStack->m_ppMaps[y];
    if (map == nullptr) {
        map = new ZUM_Map(grid.m_pMapStack, y);
        ++grid.m_pMapStack->m_uiChildCount;
    }
    return map;
}

ZUM_ZoneLine* LineMadeAt(ZUM_Map* map, uint32_t z) {
    ZUM_ZoneLine*& line = map->m_ppLines[z];
    if (line == nullptr) {
        line = new ZUM_ZoneLine(map, z);
        ++map->m_uiChildCount;
    }
    return line;
}

ZUM_Zone* ZoneMadeAt(ZUM_ZoneLine* line, uint32_t x) {
    ZUM_Zone*& zone = line->m_ppZones[x];
    if (zone == nullptr) {
        zone = new ZUM_Zone(line, x);
        ++line->m_uiChildCount;
    }
    return zone;
}

}  // namespace

void ZUM_Grid::AddEntity(Server_Entity* entity, ZFAE_InfoList& records, bool allEntitiesOnly) {
    ZUMVector lo, hi;
    if (!EntityBox(entity, lo, hi)) return;  // a box without a place is in no zone

    // Levels are made only for zones that will exist: every axis must cover a cell.
    uint32_t y, z, x;
    if (!CoverAxisWalk(lo.x, hi.x, AxisX()).Next(x) || !CoverAxisWalk(lo.z, hi.z, AxisZ()).Next(z)) return;
    CoverAxisWalk walkY(lo.y, hi.y, AxisY());
    while (walkY.Next(y)) {
        ZUM_Map* map = MapMadeAt(*this, y);
        CoverAxisWalk walkZ(lo.z, hi.z, AxisZ());
        while (walkZ.Next(z)) {
            ZUM_ZoneLine* line = LineMadeAt(map, z);
            CoverAxisWalk walkX(lo.x, hi.x, AxisX());
            while (walkX.Next(x)) ZoneMadeAt(line, x)->AddEntityToEntityLinks(entity, records, allEntitiesOnly);
        }
    }
}

void ZUM_Grid::RefileBetweenCovers(Server_Entity* entity, ZFAE_InfoList& records, const ZUM_GridCover& from,
                                   const ZUM_GridCover& to) {
    // Out of the cells it no longer covers, to the end of those it still covers; the records of
    // the latter stay, in their order.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < records.Count(); ++i) {
        ZFAE_Info* record = records[i];
        ZUM_Zone* zone = ZoneOfList(record->array);
        const ZUM_ZoneLine* line = zone->m_pParent;
        if (to.Holds(zone->m_uiIndexInLine, line->m_pMap->m_uiIndexInStack, line->m_uiIndexInMap)) {
            record->array->MoveItemToEnd(record->index);
            records[kept++] = record;
            continue;
        }
        record->array->RawRemoveItem(record->index);  // frees record
        if (--zone->m_uiLinkCount == 0) ZL_RemoveZoneFromZoneLists(zone);
    }
    records.Truncate(kept);

    // Into the cells it newly covers, in the order AddEntity walks them.
    for (uint32_t y = to.first[1]; y <= to.last[1]; ++y) {
        for (uint32_t z = to.first[2]; z <= to.last[2]; ++z) {
            for (uint32_t x = to.first[0]; x <= to.last[0]; ++x) {
                if (from.Holds(x, y, z)) continue;
                ZoneMadeAt(LineMadeAt(MapMadeAt(*this, y), z), x)->AddEntityToEntityLinks(entity, records, true);
            }
        }
    }
}

void ZUM_Grid::DropEveryEntry() {
    if (m_pMapStack == nullptr) return;
    for (uint32_t y = 0; y < m_uiCountY; ++y) {
        const ZUM_Map* map = m_pMapStack->m_ppMaps[y];
        if (map == nullptr) continue;
        for (uint32_t z = 0; z < m_uiCountZ; ++z) {
            const ZUM_ZoneLine* line = map->m_ppLines[z];
            if (line == nullptr) continue;
            for (uint32_t x = 0; x < m_uiCountX; ++x) {
                ZUM_Zone* zone = line->m_ppZones[x];
                if (zone == nullptr) continue;
                for (uint32_t list = 0; list < kZoneListCount; ++list) zone->List(ZoneListId(list)).DropEveryEntry();
                zone->m_uiLinkCount = 0;
            }
        }
    }
    delete m_pMapStack;  // with its maps, lines and zones
    m_pMapStack = nullptr;
}

void ZUM_Grid::AddEntityInCover(Server_Entity* entity, ZFAE_InfoList& records, const ZUM_GridCover& cover,
                                ZFAE_SpareRecords& spare) {
    // The zones first, then every list's end asked for at once, then the appends: the ends of
    // the lists are misses of their own, and taken one by one they would wait in turn.
    constexpr uint64_t kBatch = 8;
    if (cover.ZoneCount() > kBatch) {
        for (uint32_t y = cover.first[1]; y <= cover.last[1]; ++y) {
            ZUM_Map* map = MapMadeAt(*this, y);
            for (uint32_t z = cover.first[2]; z <= cover.last[2]; ++z) {
                ZUM_ZoneLine* line = LineMadeAt(map, z);
                for (uint32_t x = cover.first[0]; x <= cover.last[0]; ++x) {
                    ZUM_Zone* zone = ZoneMadeAt(line, x);
                    zone->List(kZoneList_All).AddEntity(entity, records, spare.Take());
                    ++zone->m_uiLinkCount;
                }
            }
        }
        return;
    }
    ZUM_Zone* zones[kBatch];
    uint32_t count = 0;
    for (uint32_t y = cover.first[1]; y <= cover.last[1]; ++y) {
        ZUM_Map* map = MapMadeAt(*this, y);
        for (uint32_t z = cover.first[2]; z <= cover.last[2]; ++z) {
            ZUM_ZoneLine* line = LineMadeAt(map, z);
            for (uint32_t x = cover.first[0]; x <= cover.last[0]; ++x) {
                zones[count] = ZoneMadeAt(line, x);
                __builtin_prefetch(zones[count], 1);
                ++count;
            }
        }
    }
    for (uint32_t i = 0; i < count; ++i) zones[i]->List(kZoneList_All).PrefetchAppend();
    for (uint32_t i = 0; i < count; ++i) {
        zones[i]->List(kZoneList_All).AddEntity(entity, records, spare.Take());
        ++zones[i]->m_uiLinkCount;
    }
}

ZUM_Zone* ZUM_Grid::ZoneAt(uint32_t x, uint32_t y, uint32_t z) const {
    if (m_pMapStack == nullptr || x >= m_uiCountX || y >= m_uiCountY || z >= m_uiCountZ) return nullptr;
    const ZUM_Map* map = m_pMapStack->m_ppMaps[y];
    if (map == nullptr) return nullptr;
    const ZUM_ZoneLine* line = map->m_ppLines[z];
    return line == nullptr ? nullptr : line->m_ppZones[x];
}

uint32_t ZUM_Grid::CountZones() const {
    if (m_pMapStack == nullptr) return 0;
    uint32_t count = 0;
    for (uint32_t y = 0; y < m_uiCountY; ++y) {
        const ZUM_Map* map = m_pMapStack->m_ppMaps[y];
        if (map == nullptr) continue;
        for (uint32_t z = 0; z < m_uiCountZ; ++z) {
            if (map->m_ppLines[z] != nullptr) count += map->m_ppLines[z]->GetZoneCount();
        }
    }
    return count;
}

// ---- removal and pruning

void ZL_RemoveEntityFromZonesOnly(Entity* /*entity*/, ZFAE_InfoList& records) {
    ZFAE_LeaveEveryArray(records, [](ZUMFastArray_Entity* list) {
        ZUM_Zone* zone = ZoneOfList(list);
        if (--zone->m_uiLinkCount == 0) ZL_RemoveZoneFromZoneLists(zone);
    });
}

void ZL_RemoveEntityFromZonesOnly(ZFAE_InfoList& records, ZFAE_SpareRecords& spare) {
    for (ZFAE_Info* record : records) {
        ZUMFastArray_Entity* list = record->array;
        spare.Give(list->RemoveItemKeepRecord(record->index));
        ZUM_Zone* zone = ZoneOfList(list);
        if (--zone->m_uiLinkCount == 0) ZL_RemoveZoneFromZoneLists(zone);
    }
    records.Empty();
}

void ZL_RemoveZoneFromZoneLists(ZUM_Zone* zone) {
    ZUM_ZoneLine* line = zone->m_pParent;
    line->m_ppZones[zone->m_uiIndexInLine] = nullptr;
    if (--line->m_uiChildCount == 0) {
        ZUM_Map* map = line->m_pMap;
        map->m_ppLines[line->m_uiIndexInMap] = nullptr;
        if (--map->m_uiChildCount == 0) {
            ZUM_MapStack* stack = map->m_pStack;
            stack->m_ppMaps[map->m_uiIndexInStack] = nullptr;
            if (--stack->m_uiChildCount == 0) {
                stack->m_pGrid->m_pMapStack = nullptr;
                delete stack;
            }
            delete map;
        }
        delete line;
    }
    delete zone;
}

// ---- ZoneLooper

float ZoneLooper::Step(float step, float cell) const {
    // A step below one cell would meet the same cell again (or never leave it).
    return step >= cell ? step : cell;
}

ZUM_Zone* ZoneLooper::GetFirst() {
    if (m_pGrid->m_pMapStack == nullptr) return nullptr;
    m_pMap = nullptr;
    m_pLine = nullptr;
    m_fY = m_pBox->yMin;
    return Walk(false);
}

ZUM_Zone* ZoneLooper::GetNext() {
    if (m_pLine == nullptr || m_pGrid->m_pMapStack == nullptr) return nullptr;
    return Walk(true);
}

// The nested walk y, z, x as a resumable loop: each axis asks its level for the next child from
// its spot and, when there is none, the axis is done (every later spot lies past the same limit),
// so no axis ever steps towards a far box maximum.
ZUM_Zone* ZoneLooper::Walk(bool stepFirst) {
    const ZoneLooperBox& box = *m_pBox;
    const ZUM_MapStack* stack = m_pGrid->m_pMapStack;
    for (;;) {
        if (m_pLine != nullptr) {
            if (stepFirst) {
                m_fX += Step(box.xStep, m_pGrid->m_cell.x);
                stepFirst = false;
            }
            if (m_fX <= box.xMax) {
                if (ZUM_Zone* zone = m_pLine->FindNextZoneFromSpot(&m_fX, box.xMax)) return zone;
            }
            m_pLine = nullptr;
            m_fZ += Step(box.zStep, m_pGrid->m_cell.z);
            continue;
        }
        if (m_pMap != nullptr) {
            if (m_fZ <= box.zMax) {
                m_pLine = m_pMap->FindNextZoneLineFromSpot(&m_fZ, box.zMax);
                if (m_pLine != nullptr) {
                    m_fX = box.xMin;
                    continue;
                }
            }
            m_pMap = nullptr;
            m_fY += Step(box.yStep, m_pGrid->m_cell.y);
            continue;
        }
        if (m_fY <= box.yMax) {
            m_pMap = stack->FindNextMapFromSpot(&m_fY, box.yMax);
            if (m_pMap != nullptr) {
                m_fZ = box.zMin;
                continue;
            }
        }
        return nullptr;
    }
}
