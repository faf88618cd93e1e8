// The zone grid: the cover rule against the brute-force cover, the per-kind lists, pruning, the
// zone walks against the brute-force and the literal walks, and boxes no coordinate can hang.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#include "support/GridCheck.h"
#include "support/GridEntities.h"
#include "support/WorldBuilder.h"
#include "support/ZoneOracle.h"
#include "world/ZUM_Grid.h"

namespace {

// Files entities into a zone grid and compares the cells reached, through the entities' own
// records or by walking a query box, with hand-worked cells and with independent brute-force
// answers. Filing steps through a box from its minimum and adds one record per list in each zone
// met; unfiling removes the records and prunes zones left empty. Walks step in the same way but
// visit just the zones that exist. The fixture remembers what it filed, because records must be
// removed while grid and entities are still alive.
constexpr float kInf = std::numeric_limits<float>::infinity();
const float kNaN = std::nanf("");

class ZoneGridTest : public ::testing::Test {
protected:
    // A destructor body runs before the members are destroyed, so the entities are unfiled while
    // the grid, the entities and the pools still exist.
    ~ZoneGridTest() override {
        for (Server_Entity* e : m_filed) Unfile(e);
    }

    // Makes and files in one go, so an entity that needs extra state before filing has to be made
    // and added by hand, then pushed to m_filed.
    Server_Entity* File(uint8_t type, ZUMVector pos, ZUMVector size, bool allEntitiesOnly = false) {
        Server_Entity* e = m_entities.Make(type, pos, size);
        m_grid.AddEntity(e, e->m_zoneLinks, allEntitiesOnly);
        m_filed.push_back(e);
        return e;
    }
    // Leaves m_filed alone because the destructor calls this while iterating over it; use Forget
    // to unfile during a test.
    void Unfile(Server_Entity* e) {
        ZL_RemoveEntityFromZonesOnly(e, e->m_zoneLinks);
    }
    void Forget(Server_Entity* e) {
        Unfile(e);
        // The entity must be in the list: erasing end() is undefined behaviour.
        m_filed.erase(std::find(m_filed.begin(), m_filed.end(), e));
    }
    std::vector<oracle::Cell> Walk(const ZoneLooperBox& box) {
        std::vector<oracle::Cell> out;
        // The looper is given the box by address, so the box has to live as long as the walk.
        ZoneLooper looper(&m_grid, &box);
        for (ZUM_Zone* z = looper.GetFirst(); z != nullptr; z = looper.GetNext()) out.push_back(oracle::CellOf(z));
        return out;
    }

    testsupport::ScopedWorldPools m_pools;
    testsupport::GridEntities m_entities;
    ZUM_Grid m_grid{kWorldGridBounds};
    std::vector<Server_Entity*> m_filed;
};

// Reduces the cells to the sorted distinct values on one axis. Which combinations of x, y and z
// occurred is lost, so the callers that need this pair it with a full cover check.
std::vector<uint32_t> Axis(const std::vector<oracle::Cell>& cells, uint32_t oracle::Cell::*member) {
    std::vector<uint32_t> out;
    for (const oracle::Cell& c : cells)
        if (std::find(out.begin(), out.end(), c.*member) == out.end()) out.push_back(c.*member);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<oracle::Cell> CellsOfRecords(Server_Entity* e) {
    std::vector<oracle::Cell> out;
    for (const ZFAE_Info* info : e->m_zoneLinks) {
        const oracle::Cell c = oracle::CellOf(info->array->Owner());
        // An entity has one record per list in each zone, so the same cell turns up more than
        // once; a plain pad has two records per zone.
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    }
    return out;
}

// Worked boxes: the cells per axis a box lands in.
TEST_F(ZoneGridTest, CoverOfWorkedBoxes) {
    struct Case {
        ZUMVector pos, size;
        std::vector<uint32_t> x, y, z;
    };
    // Spots run from the box's minimum in steps of 2000 up to its maximum plus 2000, and the x
    // cell is (spot + 150000) / 2000, truncated. Size 10 at 0 gives spots -5 and 1995, cells 74
    // and 75, as 3995 is past 2005. Size 4000 gives -2000, 0, 2000 and 4000, the last exactly on
    // the limit, so cell 77 is included. Size 1999 stops at 1000.5, in cell 75.
    const Case cases[] = {
        {{0, 0, 0}, {10, 10, 10}, {74, 75}, {2, 3}, {74, 75}},              // small box: 8 zones
        {{0, 0, 0}, {4000, 10, 10}, {74, 75, 76, 77}, {2, 3}, {74, 75}},    // end lands on max + cell
        {{1000, 1000, 1000}, {10, 10, 10}, {75, 76}, {3, 4}, {75, 76}},
        {{-150495, 0, 0}, {10, 10, 10}, {0}, {2, 3}, {74, 75}},             // 500 below the grid: cell 0
        {{0, -8750, 0}, {10, 500, 10}, {74, 75}, {0}, {74, 75}},            // y -9000..-8500 via -7000
        {{0, 29495, 0}, {10, 990, 10}, {74, 75}, {17}, {74, 75}},           // top row only
        {{149995, 0, -149995}, {10, 10, 10}, {149}, {2, 3}, {0, 1}},        // world edges
        {{1000, 0, 0}, {2000, 10, 10}, {75, 76, 77}, {2, 3}, {74, 75}},     // min on a boundary
        {{0, 0, 0}, {1999, 10, 10}, {74, 75}, {2, 3}, {74, 75}},
    };
    for (const Case& c : cases) {
        Server_Entity* e = File(4, c.pos, c.size);
        const std::vector<oracle::Cell> cells = CellsOfRecords(e);
        EXPECT_EQ(Axis(cells, &oracle::Cell::x), c.x) << c.pos.x << " size " << c.size.x;
        EXPECT_EQ(Axis(cells, &oracle::Cell::y), c.y) << c.pos.y << " size " << c.size.y;
        EXPECT_EQ(Axis(cells, &oracle::Cell::z), c.z) << c.pos.z << " size " << c.size.z;
        EXPECT_TRUE(gridcheck::FiledAsCovered(m_grid, e, e->m_zoneLinks, false));
    }
    // The boxes are all still filed at this point, so the tree is checked with entities sharing
    // zones.
    EXPECT_TRUE(gridcheck::TreeIsConsistent(m_grid));
}

// Boxes with no place, or far outside the grid: filing ends at once and matches the cover.
TEST_F(ZoneGridTest, HostileBoxesTerminateAndMatchTheCover) {
    // The first five rows have a NaN or infinite coordinate and must stay first, because the last
    // loop of the test picks them by index. The large finite rows are about stepping: near 4e10
    // neighbouring floats are 4096 apart, so adding 2000 rounds back to the same value and a plain
    // stepping loop would not advance.
    const ZUMVector cases[][2] = {
        {{kNaN, 0, 0}, {10, 10, 10}},      {{0, 0, 0}, {10, kNaN, 10}},      {{kInf, 0, 0}, {10, 10, 10}},
        {{-kInf, 0, 0}, {10, 10, 10}},     {{0, 0, 0}, {kInf, 10, 10}},      {{1e30f, 0, 0}, {10, 10, 10}},
        {{-1e30f, 0, 0}, {10, 10, 10}},    {{0, 0, 0}, {1e30f, 10, 10}},     {{0, 0, 3.4e38f}, {10, 10, 3.4e38f}},
        {{-1e7f, 0, 0}, {10, 10, 10}},     {{-3e6f, 0, 0}, {6e6f, 10, 10}},  {{-160000.5f, 0, 0}, {100, 10, 10}},
        {{0, -1e9f, 0}, {10, 2e9f, 10}},   {{0, -11000, 0}, {10, 500, 10}},  {{4e10f, 0, 0}, {1, 1, 1}},
        {{0, 0, -4e10f}, {10, 10, 8e10f}},
    };
    for (const auto& c : cases) {
        Server_Entity* e = File(4, c[0], c[1]);
        EXPECT_TRUE(gridcheck::FiledAsCovered(m_grid, e, e->m_zoneLinks, false))
            << c[0].x << "," << c[0].y << "," << c[0].z << " size " << c[1].x << "," << c[1].y << "," << c[1].z;
    }
    EXPECT_TRUE(gridcheck::TreeIsConsistent(m_grid));
    // m_filed follows the order of the table, so indices 0 to 4 are the rows without a finite box.
    // They are filed without error but get no records.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(CellsOfRecords(m_filed[i]).empty()) << "case " << i;  // no place
}

TEST_F(ZoneGridTest, RandomBoxesMatchTheCover) {
    std::mt19937 rng(20240);
    std::uniform_real_distribution<float> pos(-165000.0f, 165000.0f), size(0.0f, 9000.0f);
    std::uniform_int_distribution<int> cellPos(-80, 80), snap(0, 3);
    ZUM_Grid client{kClientGridBounds};
    // Each list is held by pointer so that it keeps its address when the vector grows.
    std::vector<std::unique_ptr<ZFAE_InfoList>> clientLinks;
    for (int i = 0; i < 400; ++i) {
        ZUMVector p{pos(rng), pos(rng) / 5.0f, pos(rng)};
        ZUMVector s{size(rng), size(rng), size(rng)};
        if (snap(rng) == 0) {  // boxes whose faces sit on cell boundaries
            // About one box in four takes this path. Centres on x and z are multiples of 1000 and
            // half sizes are too, so faces often meet the 2000 grid exactly: centre 1000 with size
            // 2000 has faces at 0 and 2000.
            p = {cellPos(rng) * 1000.0f, cellPos(rng) * 250.0f, cellPos(rng) * 1000.0f};
            s = {snap(rng) * 2000.0f, snap(rng) * 2000.0f + 2000.0f, 4000.0f};
        }
        Server_Entity* e = File(4, p, s);
        ASSERT_TRUE(gridcheck::FiledAsCovered(m_grid, e, e->m_zoneLinks, false))
            << p.x << "," << p.y << "," << p.z << " size " << s.x << "," << s.y << "," << s.z;
        // The same box in a client's coarse grid, all-entities list only.
        clientLinks.push_back(std::make_unique<ZFAE_InfoList>(1));
        // The entity's own link list holds its records in the world grid, so the client grid needs
        // a separate list for the same entity.
        client.AddEntity(e, *clientLinks.back(), true);
        ASSERT_TRUE(gridcheck::FiledAsCovered(client, e, *clientLinks.back(), true));
    }
    EXPECT_TRUE(gridcheck::TreeIsConsistent(m_grid));
    EXPECT_TRUE(gridcheck::TreeIsConsistent(client));
    // Takes the client records out before the client grid goes out of scope. No entity is passed;
    // the list alone is enough to find the zones, and the grid must end up empty.
    for (auto& links : clientLinks) ZL_RemoveEntityFromZonesOnly(nullptr, *links);
    EXPECT_EQ(client.m_pMapStack, nullptr);
}

// The lists of each kind; a client's grid keeps only the all-entities list.
TEST_F(ZoneGridTest, KindsGoToTheirLists) {
    struct Case {
        uint8_t type;
        bool playerBuilt, moving, allOnly;
        std::vector<uint8_t> lists;
    };
    // The lists are in the order the records are added, so type 10 expects 5 before 4. List 4
    // takes built pads and type 10 cubes, and drops both while they move. With allOnly set, list 0
    // is the single one left whatever the state.
    const Case cases[] = {
        {6, false, false, false, {0}},         {1, false, false, false, {0, 1}},
        {4, false, false, false, {0, 2}},      {4, true, false, false, {0, 2, 4}},
        {4, true, true, false, {0, 2}},        {8, false, false, false, {0, 3}},
        {9, false, false, false, {0, 3}},      {10, false, false, false, {0, 5, 4}},
        {10, false, true, false, {0, 5}},      {11, false, false, false, {0, 6}},
        {12, false, false, false, {0, 7}},     {2, false, false, false, {0}},
        {4, true, false, true, {0}},           {10, false, false, true, {0}},
    };
    for (const Case& c : cases) {
        Server_Entity* e = m_entities.Make(c.type, {0, 0, 0}, {10, 10, 10});
        m_entities.SetPlayerBuilt(e, c.playerBuilt);
        m_entities.SetMoving(e, c.moving);
        // State is set before this call because the lists are chosen at filing time.
        m_grid.AddEntity(e, e->m_zoneLinks, c.allOnly);
        m_filed.push_back(e);
        const ZFAE_InfoList& records = e->m_zoneLinks;
        // A box of size 10 at the origin lies in two cells per axis, so 8 zones: a built pad at
        // rest has 8 * 3 = 24 records. The loop below indexes the records, so a wrong count has to
        // stop the test here.
        ASSERT_EQ(records.Count(), 8 * c.lists.size()) << "type " << int(c.type);
        // The first zone's records, in the order they were added.
        std::vector<uint8_t> lists;
        for (uint32_t i = 0; i < c.lists.size(); ++i)
            lists.push_back(gridcheck::ListIdOf(records[i]->array->Owner(), records[i]->array));
        EXPECT_EQ(lists, c.lists) << "type " << int(c.type);
        EXPECT_TRUE(gridcheck::FiledAsCovered(m_grid, e, records, c.allOnly));
    }
}

// A rotated pad is filed by the box of its turned corners; kinds that ignore rotation are not.
TEST_F(ZoneGridTest, RotatedPadsAreFiledByTheirTurnedBox) {
    Server_Entity* pad = m_entities.Make(4, {0, 0, 2030}, {100, 10, 10});
    Server_Entity* cube = m_entities.Make(8, {0, 0, 2030}, {100, 10, 10});
    // A quarter turn swaps the x and z extents of the pad, 100 by 10 becoming 10 by 100. The cube
    // gets the same yaw to show that it is ignored.
    for (Server_Entity* e : {pad, cube}) m_entities.SetYaw(e, 1.5707964f);
    ZUMVector lo, hi;
    ASSERT_TRUE(ZUM_Grid::EntityBox(pad, lo, hi));
    // Compared with a tolerance because the turned corners come from rounded sines and cosines;
    // the cube's extents involve no rotation and match exactly.
    EXPECT_NEAR(hi.x - lo.x, 10.0f, 0.01f);
    EXPECT_NEAR(hi.z - lo.z, 100.0f, 0.01f);
    ASSERT_TRUE(ZUM_Grid::EntityBox(cube, lo, hi));
    EXPECT_EQ(hi.x - lo.x, 100.0f);
    EXPECT_EQ(hi.z - lo.z, 10.0f);
    for (Server_Entity* e : {pad, cube}) {
        m_grid.AddEntity(e, e->m_zoneLinks, false);
        m_filed.push_back(e);
    }
    // The turned pad starts at z 1980 (cell 75), the cube at 2025 (cell 76).
    EXPECT_EQ(Axis(CellsOfRecords(pad), &oracle::Cell::z), (std::vector<uint32_t>{75, 76}));
    // Each box also reaches the cell one step further: the pad from 1980 to 3980, cell 76, and the
    // cube from 2025 to 4025, cell 77.
    EXPECT_EQ(Axis(CellsOfRecords(cube), &oracle::Cell::z), (std::vector<uint32_t>{76, 77}));
    EXPECT_TRUE(gridcheck::FiledAsCovered(m_grid, pad, pad->m_zoneLinks, false));
    EXPECT_TRUE(gridcheck::FiledAsCovered(m_grid, cube, cube->m_zoneLinks, false));
}

// Random filing and unfiling keeps the tree consistent and prunes it back to nothing.
TEST_F(ZoneGridTest, PruningKeepsTheTreeConsistent) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-20000.0f, 20000.0f), size(1.0f, 5000.0f);
    // Types run from 0 to 12, which includes codes without a list of their own. A coin of 0
    // unfiles, so about one step in three removes something once entities are filed.
    std::uniform_int_distribution<int> type(0, 12), coin(0, 2);
    for (int step = 0; step < 600; ++step) {
        if (!m_filed.empty() && coin(rng) == 0) {
            Forget(m_filed[std::uniform_int_distribution<size_t>(0, m_filed.size() - 1)(rng)]);
        } else {
            File(static_cast<uint8_t>(type(rng)), {pos(rng), pos(rng) / 4.0f, pos(rng)}, {size(rng), size(rng), size(rng)},
                 coin(rng) == 1);
        }
        if (step % 50 == 0) {
            ASSERT_TRUE(gridcheck::TreeIsConsistent(m_grid)) << "step " << step;
        }
    }
    ASSERT_TRUE(gridcheck::TreeIsConsistent(m_grid));
    while (!m_filed.empty()) Forget(m_filed.back());
    // With the last entity gone the root pointer must be null too, not just the zones.
    EXPECT_EQ(m_grid.m_pMapStack, nullptr);
    EXPECT_EQ(m_grid.CountZones(), 0u);
}

TEST_F(ZoneGridTest, PruningTheLastZoneOfALineKeepsItsNeighbours) {
    Server_Entity* a = File(4, {-150000 + 1000, 1000, 0}, {10, 10, 10});  // x 0..1, one line with b
    Server_Entity* b = File(4, {-150000 + 9000, 1000, 0}, {10, 10, 10});  // x 4..5
    // The pointer is kept across Forget(a), which is valid because b still has zones on this line.
    // It must not be read after Forget(b), when the whole tree is pruned.
    const ZUM_ZoneLine* line = m_grid.ZoneAt(0, 3, 74)->m_pParent;
    // Cells 0 and 1 from a, 4 and 5 from b, all at y 3 and z 74; cells 2 and 3 were not created.
    EXPECT_EQ(line->GetZoneCount(), 4u);
    Forget(a);
    EXPECT_EQ(m_grid.ZoneAt(0, 3, 74), nullptr);
    EXPECT_EQ(m_grid.ZoneAt(4, 3, 74)->m_pParent, line);
    EXPECT_EQ(line->GetZoneCount(), 2u);
    EXPECT_TRUE(gridcheck::TreeIsConsistent(m_grid));
    Forget(b);
    EXPECT_EQ(m_grid.m_pMapStack, nullptr);
}

// ---- walks

ZoneLooperBox Box(float x0, float x1, float y0, float y1, float z0, float z1, float step = 2000.0f) {
    // The struct is filled with the y pair first, while this helper takes x, y, z; keep the swap
    // when changing either side.
    return ZoneLooperBox{y0, y1, x0, x1, z0, z1, step, step, step};
}

TEST_F(ZoneGridTest, WalkOfAnEmptyGridFindsNothing) {
    EXPECT_TRUE(Walk(Box(-1e6f, 1e6f, -1e6f, 1e6f, -1e6f, 1e6f)).empty());
}

TEST_F(ZoneGridTest, WalkMeetsZonesInOrderOnceEach) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> pos(-40000.0f, 40000.0f), size(1.0f, 6000.0f);
    for (int i = 0; i < 150; ++i) File(4, {pos(rng), pos(rng) / 4.0f, pos(rng)}, {size(rng), size(rng), size(rng)});
    const std::vector<oracle::Cell> all = Walk(Box(-1e6f, 1e6f, -1e6f, 1e6f, -1e6f, 1e6f));
    EXPECT_EQ(all, oracle::ExistingZones(m_grid));  // every zone, in y, z, x order
    EXPECT_TRUE(std::is_sorted(all.begin(), all.end()));
    // Comparing neighbours is enough to find any repeated cell, because the line above has shown
    // the list to be sorted.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());

    std::uniform_real_distribution<float> span(0.0f, 30000.0f);
    std::uniform_int_distribution<int> steps(1, 3);
    for (int i = 0; i < 300; ++i) {
        const float x = pos(rng), y = pos(rng) / 4.0f, z = pos(rng);
        ZoneLooperBox box = Box(x, x + span(rng), y, y + span(rng) / 2.0f, z, z + span(rng));
        // With the default step of 2000, one cell, the walk cannot skip a cell, so it must agree
        // with the cell-by-cell answer.
        ASSERT_EQ(Walk(box), oracle::WalkByCells(m_grid, box)) << "box " << i;
        box.xStep = 2000.0f * steps(rng);  // wider steps: only the literal walk says
        box.zStep = 2000.0f * steps(rng);
        std::vector<oracle::Cell> literal;
        ASSERT_TRUE(oracle::LiteralWalk(m_grid, box, literal));
        ASSERT_EQ(Walk(box), literal) << "box " << i << " steps " << box.xStep << "," << box.zStep;
    }
}

// An entity in several zones of a box is met once per zone.
TEST_F(ZoneGridTest, WalkMeetsAWideEntityInEachOfItsZones) {
    Server_Entity* wide = File(4, {0, 0, 0}, {5000, 10, 10});
    int meetings = 0;
    ForEachZoneInBox(m_grid, Box(-3000, 5000, -2000, 2000, -2000, 2000), [&](ZUM_Zone* zone) {
        const ZUMFastArray_Entity& pads = zone->List(kZoneList_Pads);
        // The comparison adds 0 or 1, so the total counts zones of the box whose pad list holds
        // this entity.
        for (uint32_t i = 0; i < pads.Count(); ++i) meetings += pads.GetEntity(i) == static_cast<Entity*>(wide);
    });
    EXPECT_EQ(meetings, 4 * 2 * 2);  // x cells 73..76 (-2500, -500, 1500, 3500), y 2..3, z 74..75
}

// Query boxes from the edges of the world to infinity end, and agree with the clamped walk.
TEST_F(ZoneGridTest, HostileWalksTerminate) {
    File(4, {-149000, -5000, -149000}, {10, 10, 10});
    File(4, {149000, 29000, 149000}, {10, 10, 10});
    File(4, {0, 0, 0}, {10, 10, 10});
    const ZoneLooperBox boxes[] = {
        Box(-kInf, kInf, -kInf, kInf, -kInf, kInf),   Box(-1e30f, 1e30f, -1e30f, 1e30f, -1e30f, 1e30f),
        Box(kNaN, 1e30f, -1e30f, 1e30f, -1e30f, 1e30f), Box(-1e30f, 1e30f, -1e30f, kNaN, -1e30f, 1e30f),
        Box(1e30f, kInf, 0, 2000, 0, 2000),           Box(-kInf, -1e30f, -kInf, kInf, -kInf, kInf),
        Box(-1e30f, 1e30f, -1e30f, 1e30f, -1e30f, 1e30f, kNaN),
        Box(-1e30f, 1e30f, -1e30f, 1e30f, -1e30f, 1e30f, 0.0f),
        Box(-1e30f, 1e30f, -1e30f, 1e30f, -1e30f, 1e30f, -2000.0f),
        Box(-1e30f, 1e30f, -1e30f, 1e30f, -1e30f, 1e30f, 1e-30f),
        Box(-200000, 200000, -10000, 40000, -200000, 200000),
    };
    const std::vector<oracle::Cell> everything = oracle::ExistingZones(m_grid);
    // Matches the boxes by index. A NaN bound, or a range wholly outside the grid, finds nothing,
    // whereas a NaN, zero, negative or tiny step still finds every zone, as the normal step would.
    const size_t expected[] = {everything.size(), everything.size(), 0, 0, 0, 0, everything.size(),
                               everything.size(), everything.size(), everything.size(), everything.size()};
    for (size_t i = 0; i < std::size(boxes); ++i) {
        const std::vector<oracle::Cell> walked = Walk(boxes[i]);
        EXPECT_EQ(walked.size(), expected[i]) << "box " << i;
        if (expected[i] == everything.size()) {
            EXPECT_EQ(walked, everything) << "box " << i;
        }
    }
}

// The two edges of the grid: filing truncates toward zero, walks raise the spot to the minimum.
TEST_F(ZoneGridTest, WalkRaisesItsSpotToTheGridMinimum) {
    File(4, {-150495, 1000, 0}, {10, 10, 10});  // min x -150500, cell 0 only
    File(4, {-147000, 1000, 0}, {10, 10, 10});  // x cells 1..2
    // From -151500 the spot is raised to -150000, so the walk meets cell 1 only from -148000 on.
    EXPECT_EQ(Axis(Walk(Box(-151500, -148000, 0, 4000, -2000, 2000)), &oracle::Cell::x),
              (std::vector<uint32_t>{0, 1}));
    // The raised spots are -150000 and -148000, and the second is now past the maximum. Unlike
    // filing, a walk does not go one cell beyond its maximum. Without the raise the spots would be
    // -151500 and -149500, and cell 1 would be missed in the first box too.
    EXPECT_EQ(Axis(Walk(Box(-151500, -148001, 0, 4000, -2000, 2000)), &oracle::Cell::x),
              (std::vector<uint32_t>{0}));
}

}  // namespace
