// Entity arrays with link-back records, and arrays with pooled index cells.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "foundation/ChatLog.h"
#include "foundation/ZUMFastArray_Entity.h"
#include "foundation/ZUMFastArray_WithLinkBacks.h"
#include "foundation/ZUMHeap.h"

// The smallest entity type that plugs into the arrays: it owns its two record lists.
class Entity {
public:
    virtual ~Entity() = default;
    ZFAE_InfoList groupLinks{8};
    ZFAE_InfoList zoneLinks{8};
};

namespace {

constexpr int kFatalStatus = 3;

// Points the two global pools that the arrays use at pools of the test's own, and checks on the
// way out that every record and cell went back.
class FastArrayTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetChatLogSink([](const std::string&) {});
        m_records = std::make_unique<ZumHeap>(sizeof(ZFAE_Info), 4096, "test_ZFAE_Info");
        m_cells = std::make_unique<ZumHeap>(sizeof(uint32_t), 4096, "test_ZFA_LinkBacks");
        m_savedRecords = g_ZumHeap_ZFAE_Info;
        m_savedCells = g_ZumHeap_ZFA_LinkBacks;
        g_ZumHeap_ZFAE_Info = m_records.get();
        g_ZumHeap_ZFA_LinkBacks = m_cells.get();
    }
    void TearDown() override {
        EXPECT_EQ(m_records->Live(), 0u) << "link-back records left in use";
        EXPECT_EQ(m_cells->Live(), 0u) << "index cells left in use";
        g_ZumHeap_ZFAE_Info = m_savedRecords;
        g_ZumHeap_ZFA_LinkBacks = m_savedCells;
        m_records.reset();
        m_cells.reset();
        SetChatLogSink(nullptr);
    }

    uint32_t LiveRecords() const { return m_records->Live(); }
    uint32_t LiveCells() const { return m_cells->Live(); }

private:
    std::unique_ptr<ZumHeap> m_records, m_cells;
    ZumHeap* m_savedRecords = nullptr;
    ZumHeap* m_savedCells = nullptr;
};

// Every entry's record names this array and its own position; the array is never left full; the
// items exist exactly while entries do; the change counter stays within its cap.
void CheckArray(const ZUMFastArray_Entity& a) {
    ASSERT_EQ(a.HasItems(), a.Count() != 0);
    ASSERT_LE(a.Changes(), ZUMFastArray_Entity::kChangesCap);
    if (a.Count() != 0) {
        ASSERT_LT(a.Count(), a.Capacity());
    }
    for (uint32_t i = 0; i < a.Count(); ++i) {
        const ZUMFastArray_Entity::Item& item = a.ItemAt(i);
        ASSERT_EQ(item.info->array, &a) << "entry " << i;
        ASSERT_EQ(item.info->index, i) << "entry " << i;
    }
}

// The entities' record lists and the arrays describe the same memberships: every listed record
// points at an entry of that entity holding that very record, and every entry's record is listed
// exactly once, in its entity's list.
void CheckMemberships(const std::vector<const ZUMFastArray_Entity*>& arrays,
                      const std::vector<Entity*>& entities, ZFAE_InfoList Entity::*list) {
    std::map<const ZFAE_Info*, const Entity*> listed;
    for (const Entity* e : entities) {
        for (const ZFAE_Info* r : e->*list) {
            ASSERT_TRUE(listed.emplace(r, e).second) << "record listed twice";
            ASSERT_LT(r->index, r->array->Count());
            ASSERT_EQ(r->array->ItemAt(r->index).info, r);
            ASSERT_EQ(r->array->GetEntity(r->index), e);
        }
    }
    size_t entries = 0;
    for (const ZUMFastArray_Entity* a : arrays) {
        CheckArray(*a);
        entries += a->Count();
        for (uint32_t i = 0; i < a->Count(); ++i) {
            auto it = listed.find(a->ItemAt(i).info);
            ASSERT_NE(it, listed.end()) << "entry whose record its entity does not list";
            ASSERT_EQ(it->second, a->GetEntity(i));
        }
    }
    ASSERT_EQ(entries, listed.size());
}

// ---------------------------------------------------------------- ZUMFastArray_Entity

TEST_F(FastArrayTest, EntityArrayGrowsAtTheAddThatFillsItsLastPlace) {
    struct Case {
        uint32_t initialCapacity;
        std::vector<uint32_t> capacityAfterEachAdd;
    };
    const Case cases[] = {
        {1, {2, 4, 4, 8, 8, 8, 8, 16, 16}},  // a zone list
        {8, {8, 8, 8, 8, 8, 8, 8, 16, 16}},
        {0, {2, 4, 4, 8}},                    // no capacity at all still takes the first entity
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.initialCapacity);
        std::vector<Entity> entities(c.capacityAfterEachAdd.size());
        ZUMFastArray_Entity array(nullptr, c.initialCapacity);
        EXPECT_FALSE(array.HasItems());
        for (size_t i = 0; i < entities.size(); ++i) {
            array.AddEntity(&entities[i], entities[i].groupLinks);
            EXPECT_EQ(array.Capacity(), c.capacityAfterEachAdd[i]) << "after add " << i + 1;
            CheckArray(array);
        }
        for (Entity& e : entities) ZFAE_LeaveEveryArray(e.groupLinks);
        EXPECT_FALSE(array.HasItems());
    }
}

TEST_F(FastArrayTest, RemovalMovesTheLastEntryIntoTheHole) {
    Entity a, b, c;
    ZUMFastArray_Entity array(nullptr, 4);
    for (Entity* e : {&a, &b, &c}) array.AddEntity(e, e->groupLinks);
    ZFAE_Info* recordOfC = c.groupLinks[0];
    ASSERT_EQ(LiveRecords(), 3u);

    array.RawRemoveItem(0);
    a.groupLinks.Empty();  // the caller's half of the removal

    ASSERT_EQ(array.Count(), 2u);
    EXPECT_EQ(array.GetEntity(0), &c);
    EXPECT_EQ(array.GetEntity(1), &b);
    EXPECT_EQ(recordOfC->index, 0u);
    EXPECT_EQ(array.ItemAt(0).info, recordOfC);
    EXPECT_EQ(LiveRecords(), 2u) << "the removed entity's record goes back to its pool";
    CheckMemberships({&array}, {&a, &b, &c}, &Entity::groupLinks);

    array.RawRemoveItem(1);  // the last entry: nothing moves
    b.groupLinks.Empty();
    EXPECT_EQ(array.GetEntity(0), &c);
    CheckMemberships({&array}, {&a, &b, &c}, &Entity::groupLinks);
    ZFAE_LeaveEveryArray(c.groupLinks);
}

// Moving an entry to the end leaves the same entries in the same order, with the same change
// count, as taking it out and adding the entity again; its record stays and is renumbered.
TEST_F(FastArrayTest, MovingToTheEndMatchesRemovingAndAddingAgain) {
    struct Case {
        uint32_t count;
        uint32_t moved;
    };
    for (const Case& c : {Case{1, 0}, Case{2, 0}, Case{2, 1}, Case{5, 0}, Case{5, 2}, Case{5, 4}}) {
        SCOPED_TRACE(testing::Message() << c.count << " entries, entry " << c.moved);
        std::vector<Entity> entities(c.count);
        ZUMFastArray_Entity moved(nullptr, 1), readded(nullptr, 1);
        for (Entity& e : entities) {
            moved.AddEntity(&e, e.zoneLinks);
            readded.AddEntity(&e, e.groupLinks);
        }
        Entity& e = entities[c.moved];
        ZFAE_Info* record = e.zoneLinks[0];
        moved.MoveItemToEnd(c.moved);
        ZFAE_LeaveEveryArray(e.groupLinks);
        readded.AddEntity(&e, e.groupLinks);

        ASSERT_EQ(moved.Count(), readded.Count());
        for (uint32_t i = 0; i < moved.Count(); ++i) EXPECT_EQ(moved.GetEntity(i), readded.GetEntity(i)) << i;
        EXPECT_EQ(moved.Changes(), readded.Changes());
        EXPECT_EQ(e.zoneLinks[0], record);
        EXPECT_EQ(record->index, c.count - 1);
        std::vector<Entity*> all;
        for (Entity& x : entities) all.push_back(&x);
        CheckMemberships({&moved}, all, &Entity::zoneLinks);
        for (Entity& x : entities) {
            ZFAE_LeaveEveryArray(x.zoneLinks);
            ZFAE_LeaveEveryArray(x.groupLinks);
        }
    }
}

// Records handed back on removal are taken again by the next adds, and no more than the most
// are kept: the rest go back to their pool (the leak check sees any that is lost).
TEST_F(FastArrayTest, SpareRecordsAreReusedAndKeptOnlyUpToTheMost) {
    std::vector<Entity> entities(3);
    ZUMFastArray_Entity array(nullptr, 1);
    ZFAE_SpareRecords spare;
    for (Entity& e : entities) array.AddEntity(&e, e.zoneLinks, spare.Take());
    ZFAE_Info* second = entities[1].zoneLinks[0];
    spare.Give(array.RemoveItemKeepRecord(1));
    entities[1].zoneLinks.Empty();
    EXPECT_EQ(array.GetEntity(1), &entities[2]);
    EXPECT_EQ(entities[2].zoneLinks[0]->index, 1u);
    array.AddEntity(&entities[1], entities[1].zoneLinks, spare.Take());
    EXPECT_EQ(entities[1].zoneLinks[0], second);
    EXPECT_EQ(second->array, &array);
    EXPECT_EQ(second->index, 2u);
    EXPECT_EQ(spare.Count(), 0u);
    CheckMemberships({&array}, {&entities[0], &entities[1], &entities[2]}, &Entity::zoneLinks);
    for (Entity& e : entities) ZFAE_LeaveEveryArray(e.zoneLinks);

    for (size_t i = 0; i < ZFAE_SpareRecords::kMost + 2; ++i) spare.Give(new ZFAE_Info{});
    EXPECT_EQ(spare.Count(), ZFAE_SpareRecords::kMost);
}

TEST_F(FastArrayTest, EmptiedArrayFreesItsItemsButKeepsItsCapacity) {
    std::vector<Entity> entities(5);
    ZUMFastArray_Entity array(nullptr, 1);
    for (Entity& e : entities) array.AddEntity(&e, e.zoneLinks);
    ASSERT_EQ(array.Capacity(), 8u);
    for (Entity& e : entities) ZFAE_LeaveEveryArray(e.zoneLinks);

    EXPECT_EQ(array.Count(), 0u);
    EXPECT_FALSE(array.HasItems());
    EXPECT_EQ(array.Changes(), 0u);
    EXPECT_EQ(array.Capacity(), 8u);

    array.AddEntity(&entities[0], entities[0].zoneLinks);
    EXPECT_TRUE(array.HasItems());
    EXPECT_EQ(array.Capacity(), 8u);
    EXPECT_EQ(array.Changes(), 1u);
    CheckArray(array);
    ZFAE_LeaveEveryArray(entities[0].zoneLinks);
}

TEST_F(FastArrayTest, SortNeedsThirtyTwoChangesAndRenumbersTheRecords) {
    std::vector<Entity> entities(40);  // ascending addresses
    ZUMFastArray_Entity array(nullptr, 8);
    auto isAscending = [&] {
        for (uint32_t i = 1; i < array.Count(); ++i)
            if (!std::less<Entity*>()(array.GetEntity(i - 1), array.GetEntity(i))) return false;
        return true;
    };
    for (int i = 30; i >= 0; --i) array.AddEntity(&entities[i], entities[i].groupLinks);  // 31 changes
    array.SortByAddresses();
    EXPECT_FALSE(isAscending()) << "31 changes are not enough";
    EXPECT_EQ(array.Changes(), 31u);

    array.AddEntity(&entities[31], entities[31].groupLinks);
    array.RawRemoveItem(entities[31].groupLinks[0]->index);  // 33 changes, still 31 entries
    entities[31].groupLinks.Empty();
    array.SortByAddresses();
    EXPECT_TRUE(isAscending());
    EXPECT_EQ(array.Changes(), 0u);
    std::vector<Entity*> all;
    for (Entity& e : entities) all.push_back(&e);
    CheckMemberships({&array}, all, &Entity::groupLinks);

    for (int round = 0; round < 5; ++round)  // 80 more changes
        for (int i = 32; i < 40; ++i) {
            array.AddEntity(&entities[i], entities[i].groupLinks);
            ZFAE_LeaveEveryArray(entities[i].groupLinks);
        }
    EXPECT_EQ(array.Changes(), ZUMFastArray_Entity::kChangesCap);
    for (Entity& e : entities) ZFAE_LeaveEveryArray(e.groupLinks);
}

TEST_F(FastArrayTest, LeavingEveryArrayReportsEachArrayInListOrder) {
    Entity mover, other;
    ZUMFastArray_Entity a(nullptr, 1), b(nullptr, 1), c(nullptr, 1);
    for (ZUMFastArray_Entity* arr : {&b, &a, &c}) {
        arr->AddEntity(&other, other.zoneLinks);
        arr->AddEntity(&mover, mover.zoneLinks);
    }
    std::vector<ZUMFastArray_Entity*> seen;
    ZFAE_LeaveEveryArray(mover.zoneLinks, [&](ZUMFastArray_Entity* arr) { seen.push_back(arr); });
    EXPECT_EQ(seen, (std::vector<ZUMFastArray_Entity*>{&b, &a, &c}));
    EXPECT_EQ(mover.zoneLinks.Count(), 0u);
    CheckMemberships({&a, &b, &c}, {&mover, &other}, &Entity::zoneLinks);
    ZFAE_LeaveEveryArray(other.zoneLinks);
}

// Random joins, leaves and sorts over several arrays: after every step the records and the arrays
// agree, and at the end nothing is left in the pool.
TEST_F(FastArrayTest, ChurnKeepsRecordsAndArraysInStep) {
    std::mt19937 rng(1983);
    std::vector<std::unique_ptr<Entity>> owned;
    std::vector<Entity*> entities;
    for (int i = 0; i < 60; ++i) {
        owned.push_back(std::make_unique<Entity>());
        entities.push_back(owned.back().get());
    }
    std::vector<std::unique_ptr<ZUMFastArray_Entity>> groups, zones;
    for (uint32_t capacity : {0u, 1u, 2u, 8u}) {
        groups.push_back(std::make_unique<ZUMFastArray_Entity>(nullptr, capacity));
        zones.push_back(std::make_unique<ZUMFastArray_Entity>(nullptr, 1));
    }
    std::vector<const ZUMFastArray_Entity*> groupView, zoneView;
    for (auto& g : groups) groupView.push_back(g.get());
    for (auto& z : zones) zoneView.push_back(z.get());

    std::vector<std::set<size_t>> groupsOf(entities.size()), zonesOf(entities.size());
    for (int step = 0; step < 3000; ++step) {
        const size_t e = rng() % entities.size();
        const size_t k = rng() % groups.size();
        switch (rng() % 6) {
        case 0: case 1: case 2:  // join one group and one zone list it is not in yet
            if (groupsOf[e].insert(k).second) groups[k]->AddEntity(entities[e], entities[e]->groupLinks);
            if (zonesOf[e].insert(k).second) zones[k]->AddEntity(entities[e], entities[e]->zoneLinks);
            break;
        case 3:
            ZFAE_LeaveEveryArray(entities[e]->groupLinks);
            groupsOf[e].clear();
            break;
        case 4:
            ZFAE_LeaveEveryArray(entities[e]->zoneLinks);
            zonesOf[e].clear();
            break;
        case 5:
            groups[k]->SortByAddresses();
            zones[k]->SortByAddresses();
            break;
        }
        CheckMemberships(groupView, entities, &Entity::groupLinks);
        CheckMemberships(zoneView, entities, &Entity::zoneLinks);
        if (HasFatalFailure()) return;
        for (size_t i = 0; i < entities.size(); ++i) {
            ASSERT_EQ(entities[i]->groupLinks.Count(), groupsOf[i].size());
            ASSERT_EQ(entities[i]->zoneLinks.Count(), zonesOf[i].size());
        }
    }
    for (Entity* e : entities) {
        ZFAE_LeaveEveryArray(e->groupLinks);
        ZFAE_LeaveEveryArray(e->zoneLinks);
    }
    EXPECT_EQ(LiveRecords(), 0u);
}

using FastArrayDeathTest = FastArrayTest;

TEST_F(FastArrayDeathTest, DestroyingANonEmptyArrayEndsTheProgramSilently) {
    EXPECT_EXIT(
        {
            Entity e;
            auto* array = new ZUMFastArray_Entity(nullptr, 1);
            array->AddEntity(&e, e.groupLinks);
            delete array;
        },
        ::testing::ExitedWithCode(kFatalStatus), "^$");
    EXPECT_EXIT(
        {
            auto* array = new ZUMFastArray_WithLinkBacks<int*>(4);
            array->Add(nullptr);
            delete array;
        },
        ::testing::ExitedWithCode(kFatalStatus), "^$");
}

// ---------------------------------------------------------------- ZUMFastArray_WithLinkBacks

TEST_F(FastArrayTest, LinkBackArrayGrowsByDoublingAndReservesExactly) {
    struct Case {
        uint32_t initialCapacity, adds, reserve, expectedCapacity;
    };
    const Case cases[] = {
        {8, 5, 10, 15},   // 3 places free, 10 wanted: exactly count + n
        {20, 5, 10, 20},  // enough room: unchanged
        {8, 5, 3, 8},     // exactly enough
        {4, 3, 0, 4},
        {4, 4, 0, 8},     // the fourth add filled the last place and doubled
        {0, 1, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.initialCapacity << " " << c.adds << " " << c.reserve);
        ZUMFastArray_WithLinkBacks<int> array(c.initialCapacity);
        std::vector<uint32_t*> cells;
        for (uint32_t i = 0; i < c.adds; ++i) cells.push_back(array.Add(static_cast<int>(i)));
        array.ReserveEnoughFor(c.reserve);
        EXPECT_EQ(array.Capacity(), c.expectedCapacity);
        for (uint32_t i = 0; i < array.Count(); ++i) {
            EXPECT_EQ(array[i], static_cast<int>(i));
            EXPECT_EQ(*array.CellAt(i), i);
        }
        EXPECT_EQ(LiveCells(), c.adds);
        for (uint32_t* cell : cells) array.Remove(cell);
    }
}

// An array that empties after a burst gives its written pages back and keeps its capacity;
// written again, it holds and finds every element as before. A smaller burst keeps its pages.
TEST_F(FastArrayTest, LinkBackArrayEmptiedAfterABurstIsUsableAgain) {
    using Array = ZUMFastArray_WithLinkBacks<int>;
    for (const uint32_t burst : {Array::kReleaseAtPlaces - 1, Array::kReleaseAtPlaces, 3 * Array::kReleaseAtPlaces}) {
        SCOPED_TRACE(burst);
        Array array(1024);
        for (int round = 0; round < 2; ++round) {
            std::vector<uint32_t*> cells;
            for (uint32_t i = 0; i < burst; ++i) cells.push_back(array.Add(static_cast<int>(i + 7)));
            const uint32_t capacity = array.Capacity();
            for (uint32_t i = 0; i < burst; ++i) {
                ASSERT_EQ(array[i], static_cast<int>(i + 7));
                ASSERT_EQ(*array.CellAt(i), i);
            }
            for (uint32_t* cell : cells) array.Remove(cell);
            EXPECT_EQ(array.Capacity(), capacity);
            EXPECT_EQ(array.HighWater(), burst >= Array::kReleaseAtPlaces ? 0u : burst);
            EXPECT_EQ(LiveCells(), 0u);
        }
    }
}

// Random adds and removes; the owners keep the cells. After every step each cell holds its
// element's index, each owner's cell finds its own element, and the pool holds one cell per element.
TEST_F(FastArrayTest, LinkBackCellsAlwaysHoldTheirIndex) {
    std::mt19937 rng(1989);
    ZUMFastArray_WithLinkBacks<int> array(1);
    std::map<int, uint32_t*> cellOf;  // the owners' side
    int next = 0;
    auto check = [&] {
        ASSERT_EQ(array.Count(), cellOf.size());
        ASSERT_EQ(LiveCells(), array.Count());
        if (array.Count() != 0) {
            ASSERT_LT(array.Count(), array.Capacity());
        }
        for (uint32_t i = 0; i < array.Count(); ++i) {
            ASSERT_EQ(*array.CellAt(i), i);
            ASSERT_EQ(cellOf.at(array[i]), array.CellAt(i));
        }
    };
    for (int step = 0; step < 4000; ++step) {
        const unsigned op = rng() % 10;
        if (op < 5 || cellOf.empty()) {
            const int v = next++;
            cellOf[v] = array.Add(v);
        } else if (op < 9) {
            auto it = cellOf.begin();
            std::advance(it, rng() % cellOf.size());
            array.Remove(it->second);
            cellOf.erase(it);
        } else {
            array.ReserveEnoughFor(rng() % 50);
        }
        check();
        if (HasFatalFailure()) return;
    }
    // The last element and then the only one.
    while (!cellOf.empty()) {
        auto it = cellOf.find(array[array.Count() - 1]);
        array.Remove(it->second);
        cellOf.erase(it);
        check();
    }
}

} // namespace
