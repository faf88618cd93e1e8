#pragma once
// Invariant checks for a zone grid and the entities filed in it, as gtest assertion results:
//   EXPECT_TRUE(gridcheck::TreeIsConsistent(grid));
//   EXPECT_TRUE(gridcheck::FiledAsCovered(grid, entity, records, allEntitiesOnly));
// The expected cells come from the brute-force cover (ZoneOracle.h), the expected lists from the
// list rule written out here again.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <tuple>
#include <vector>

#include "support/ZoneOracle.h"
#include "world/ZUM_Grid.h"
#include "world/ZUM_Zone.h"
#include "world/Server_Entity.h"
#include "world/ZoneGridHolder.h"

namespace gridcheck {

// The lists of a zone the entity belongs in.
inline std::vector<uint8_t> ExpectedLists(const Server_Entity* e, bool allEntitiesOnly) {
    // The general list comes first and applies to every entity; with allEntitiesOnly it is the
    // only one. A change to the grid's list rule has to be repeated here, or FiledAsCovered will
    // report missing or extra places.
    std::vector<uint8_t> lists{kZoneList_All};
    if (allEntitiesOnly) return lists;
    const uint8_t type = e->GetTypeCode();
    const bool resting = !e->HasMovingBit();
    // Rest matters only for types 4 and 10, and type 4 must also be player-built. A resting
    // player-built type 4 therefore belongs in three lists, and in two once it moves. Types
    // without a case stay in the general list alone.
    switch (type) {
        case 1: lists.push_back(kZoneList_Players); break;
        case 4:
            lists.push_back(kZoneList_Pads);
            if (e->IsPlayerBuilt() && resting) lists.push_back(kZoneList_RestingBuilt);
            break;
        case 8:
        case 9: lists.push_back(kZoneList_RoamingCubes); break;
        case 10:
            lists.push_back(kZoneList_Kestros);
            if (resting) lists.push_back(kZoneList_RestingBuilt);
            break;
        case 11: lists.push_back(kZoneList_Palaces); break;
        case 12: lists.push_back(kZoneList_Grumbolds); break;
        default: break;
    }
    return lists;
}

// Lists are told apart by address, not content. The result -1 matches no expected list, so
// FiledAsCovered would show such a record as extra.
inline int ListIdOf(const ZUM_Zone* zone, const ZUMFastArray_Entity* array) {
    for (int i = 0; i < kZoneListCount; ++i)
        if (&zone->List(static_cast<ZoneListId>(i)) == array) return i;
    return -1;
}

// Every level points at its parent and sits at its index; child counts, link counts and every
// entry's record agree; no empty zone, line or map exists.
inline ::testing::AssertionResult TreeIsConsistent(const ZUM_Grid& grid) {
    const ZUM_MapStack* stack = grid.m_pMapStack;
    // No stack at all is the valid form of an empty grid. A stack that exists must hold at least
    // one map, which the last check enforces.
    if (stack == nullptr) return ::testing::AssertionSuccess();
    if (stack->m_pGrid != &grid) return ::testing::AssertionFailure() << "stack grid";
    uint32_t maps = 0;
    for (uint32_t y = 0; y < grid.m_uiCountY; ++y) {
        const ZUM_Map* map = stack->m_ppMaps[y];
        if (map == nullptr) continue;
        ++maps;
        if (map->m_pStack != stack || map->m_uiIndexInStack != y) return ::testing::AssertionFailure() << "map " << y;
        uint32_t lines = 0;
        for (uint32_t z = 0; z < grid.m_uiCountZ; ++z) {
            const ZUM_ZoneLine* line = map->m_ppLines[z];
            if (line == nullptr) continue;
            ++lines;
            if (line->m_pMap != map || line->m_uiIndexInMap != z)
                return ::testing::AssertionFailure() << "line " << y << "," << z;
            uint32_t zones = 0;
            for (uint32_t x = 0; x < grid.m_uiCountX; ++x) {
                const ZUM_Zone* zone = line->m_ppZones[x];
                if (zone == nullptr) continue;
                ++zones;
                if (zone->m_pParent != line || zone->m_uiIndexInLine != x)
                    return ::testing::AssertionFailure() << "zone parent " << x << "," << y << "," << z;
                uint32_t links = 0;
                for (int l = 0; l < kZoneListCount; ++l) {
                    const ZUMFastArray_Entity& list = zone->List(static_cast<ZoneListId>(l));
                    if (list.Owner() != zone) return ::testing::AssertionFailure() << "list owner";
                    // This counts links, not entities: one entity in three lists of the zone adds
                    // three.
                    links += list.Count();
                    for (uint32_t i = 0; i < list.Count(); ++i) {
                        // Each record must name the list and position where it is found. An entry
                        // moved within its list without an update of its record's index fails
                        // here.
                        const ZFAE_Info* info = list.ItemAt(i).info;
                        if (info->array != &list || info->index != i)
                            return ::testing::AssertionFailure() << "record of entry " << i << " in list " << l;
                    }
                }
                // Zero is tested separately because an empty zone whose counter is also zero would
                // agree with itself, though it should no longer exist. The same holds for lines,
                // maps and the stack below.
                if (links == 0 || links != zone->m_uiLinkCount)
                    return ::testing::AssertionFailure() << "zone (" << x << "," << y << "," << z << ") link count "
                                                         << zone->m_uiLinkCount << " lists hold " << links;
            }
            if (zones == 0 || zones != line->m_uiChildCount) return ::testing::AssertionFailure() << "line count";
        }
        if (lines == 0 || lines != map->m_uiChildCount) return ::testing::AssertionFailure() << "map count";
    }
    if (maps == 0 || maps != stack->m_uiChildCount) return ::testing::AssertionFailure() << "stack count";
    return ::testing::AssertionSuccess();
}

// The entity's records name exactly the cells its box covers, each with the lists of its kind,
// and each record's entry holds the entity. recordsOnly: only the last part (the box may have
// changed since the entity was filed).
inline ::testing::AssertionResult FiledAsCovered(const ZUM_Grid& grid, const Server_Entity* e,
                                                 const ZFAE_InfoList& records, bool allEntitiesOnly,
                                                 bool recordsOnly = false) {
    using Key = std::tuple<uint32_t, uint32_t, uint32_t, int>;  // y, z, x, list
    // Sorted vectors, not sets: equal as multisets exactly when equal sorted, and far cheaper to
    // fill for the fuzz targets, which check after every pass.
    std::vector<Key> got;
    got.reserve(records.Count());
    for (const ZFAE_Info* info : records) {
        const ZUM_Zone* zone = info->array->Owner();
        if (zone == nullptr) return ::testing::AssertionFailure() << "a zone record without a zone";
        if (info->index >= info->array->Count() || info->array->ItemAt(info->index).info != info ||
            info->array->GetEntity(info->index) != static_cast<const Entity*>(e))
            return ::testing::AssertionFailure() << "record does not point back at the entity";
        const oracle::Cell c = oracle::CellOf(zone);
        if (grid.ZoneAt(c.x, c.y, c.z) != zone) return ::testing::AssertionFailure() << "zone not in this grid";
        got.push_back({c.y, c.z, c.x, ListIdOf(zone, info->array)});
    }
    if (recordsOnly) return ::testing::AssertionSuccess();
    std::vector<Key> want;
    want.reserve(got.size());
    ZUMVector lo, hi;
    if (ZUM_Grid::EntityBox(e, lo, hi)) {
        const std::vector<uint8_t> lists = ExpectedLists(e, allEntitiesOnly);
        for (const oracle::Cell& c : oracle::Cover(lo, hi, grid))
            for (uint8_t l : lists) want.push_back({c.y, c.z, c.x, l});
    }
    // Both come mostly in order already (the cover walks y, z, x, and filing does the same).
    if (!std::is_sorted(got.begin(), got.end())) std::sort(got.begin(), got.end());
    if (!std::is_sorted(want.begin(), want.end())) std::sort(want.begin(), want.end());
    if (got == want) return ::testing::AssertionSuccess();
    auto count = [](const std::vector<Key>& keys, const Key& k) {
        const auto range = std::equal_range(keys.begin(), keys.end(), k);
        return range.second - range.first;
    };
    std::ostringstream why;
    why << "filed in " << got.size() << " list places, cover says " << want.size();
    for (const Key& k : want)
        if (count(got, k) == 0) {
            why << "; missing (x" << std::get<2>(k) << " y" << std::get<0>(k) << " z" << std::get<1>(k) << " list "
                << std::get<3>(k) << ")";
            break;
        }
    for (const Key& k : got)
        if (count(want, k) == 0 || count(got, k) > 1) {
            why << "; extra (x" << std::get<2>(k) << " y" << std::get<0>(k) << " z" << std::get<1>(k) << " list "
                << std::get<3>(k) << ")";
            break;
        }
    return ::testing::AssertionFailure() << why.str();
}

}  // namespace gridcheck
