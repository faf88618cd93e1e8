// The index of a crowded zone list gives every entry a sweep can reach (by the sweep's own test on
// x and z), in list order, and keeps doing so as entries move, grow, leave the finite numbers, or the
// grid changes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "support/WorldBuilder.h"
#include "world/SweepCrowdIndex.h"
#include "world/World.h"

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

class SweepCrowdIndexTest : public ::testing::Test {
protected:
    // N pads scattered in the cell of (0..2000, 0..2000, 0..2000).
    void Crowd(int n, uint32_t seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> place(100.0f, 1900.0f), size(4.0f, 40.0f);
        for (int i = 0; i < n; ++i) {
            const float s = size(random);
            entries.push_back(build.Place(kType_NormalPad, {place(random), 1000.0f, place(random)}, {s, s, s}));
        }
    }
    const ZUMFastArray_Entity& List() const {
        return world.m_grid.ZoneAt(75, 3, 75)->List(kZoneList_Pads);  // the cell holding (1000, 1000, 1000)
    }
    // The sweep's own test: out of reach on x or z.
    static bool OutOnXOrZ(const Server_Entity* e, const ZUMVector& centre, const ZUMVector& half) {
        const float reach = SweepCrowdIndex::ReachOf(e);
        return std::fabs(e->m_vPosition.x - centre.x) > reach + half.x ||
               std::fabs(e->m_vPosition.z - centre.z) > reach + half.z;
    }
    // Every entry within reach is given, in increasing list order.
    static void ExpectCoversReach(SweepCrowdIndex& index, const ZUMFastArray_Entity& list, const ZUMVector& centre,
                                  const ZUMVector& half) {
        std::vector<uint32_t> given;
        ASSERT_TRUE(index.Candidates(list, centre, half, given));
        for (size_t k = 1; k < given.size(); ++k) ASSERT_LT(given[k - 1], given[k]);
        size_t next = 0;
        for (uint32_t i = 0; i < list.Count(); ++i) {
            const bool isGiven = next < given.size() && given[next] == i;
            if (isGiven) ++next;
            else ASSERT_TRUE(OutOnXOrZ(list.EntityAs<Server_Entity>(i), centre, half))
                     << "entry " << i << " left out at " << centre.x << ", " << centre.z << " half " << half.x;
        }
        EXPECT_EQ(next, given.size());
    }
    void ExpectCoversReach(float x, float z, float half) {
        ExpectCoversReach(index, List(), {x, 1000.0f, z}, {half, half, half});
    }
    // Reads enough to have the list indexed.
    void Warm() {
        std::vector<uint32_t> given;
        for (uint32_t r = 0; r < SweepCrowdIndex::kReadsBeforeIndex; ++r) index.Candidates(List(), {}, {1, 1, 1}, given);
    }

    testsupport::ScopedWorldPools pools;
    World world;
    testsupport::WorldBuilder build{world};
    SweepCrowdIndex& index = world.m_sweepIndex;
    std::vector<Server_Entity*> entries;
};

TEST_F(SweepCrowdIndexTest, ListsAreReadWholeUntilIndexedWithinBeginAndEnd) {
    Crowd(200, 1);
    std::vector<uint32_t> given;
    EXPECT_FALSE(index.Candidates(List(), {1000, 1000, 1000}, {50, 50, 50}, given)) << "before Begin";
    index.Begin();
    for (uint32_t r = 1; r < SweepCrowdIndex::kReadsBeforeIndex; ++r)
        EXPECT_FALSE(index.Candidates(List(), {1000, 1000, 1000}, {50, 50, 50}, given)) << "read " << r;
    EXPECT_TRUE(index.Candidates(List(), {1000, 1000, 1000}, {50, 50, 50}, given));
    EXPECT_LT(given.size(), 100u);  // the point of it
    index.SetMinimum(201);
    EXPECT_FALSE(index.Candidates(List(), {1000, 1000, 1000}, {50, 50, 50}, given)) << "a list shorter than the minimum";
    index.SetMinimum(SweepCrowdIndex::kDefaultMinimum);
    for (float bad : {kNaN, kInf})
        for (const ZUMVector& centre : {ZUMVector{bad, 0, 0}, ZUMVector{0, 0, bad}})
            EXPECT_FALSE(index.Candidates(List(), centre, {50, 50, 50}, given)) << "a span that is not finite";
    index.End();
    EXPECT_FALSE(index.Candidates(List(), {1000, 1000, 1000}, {50, 50, 50}, given)) << "after End";
}

TEST_F(SweepCrowdIndexTest, GivesEveryEntryInReachAsEntriesMove) {
    Crowd(300, 2);
    index.Begin();
    Warm();
    std::mt19937 random(7);
    std::uniform_real_distribution<float> centre(-100.0f, 2100.0f), half(0.0f, 120.0f), step(-60.0f, 60.0f);
    std::uniform_int_distribution<size_t> pick(0, entries.size() - 1);
    for (int round = 0; round < 200; ++round) {
        for (int q = 0; q < 5; ++q) ExpectCoversReach(centre(random), centre(random), half(random));
        // One entry changes as one mover would: a step, a jump far away, a bigger box, or values
        // that are not finite (and back).
        Server_Entity* e = entries[pick(random)];
        switch (round % 6) {
            case 0: e->m_vPosition.x += step(random); break;
            case 1: e->m_vPosition.z += step(random); break;
            case 2: e->m_vPosition = {centre(random), e->m_vPosition.y, centre(random)}; break;
            case 3: e->m_vSize = e->m_vSize * 1.5f; break;
            case 4: ((round % 12 == 4) ? e->m_vPosition.x : e->m_vPosition.z) = (round % 24 < 12) ? kNaN : kInf; break;
            default:
                e->m_vPosition = {centre(random), e->m_vPosition.y, centre(random)};
                e->m_vSize.y = (round % 12 == 5) ? kNaN : 10.0f;
                break;
        }
        index.Moved(e);
    }
    index.End();
}

TEST_F(SweepCrowdIndexTest, FarCoordinatesKeepTheSweepsRounding) {
    // Far from the origin a float step is 1/64: the span must still cover what the sweep's
    // rounding lets in.
    for (int i = 0; i < 200; ++i)
        entries.push_back(build.Place(kType_NormalPad, {149000.0f + float(i) * 3.3f, 1000.0f, 149500.0f}, {16, 16, 16}));
    index.Begin();
    const ZUMFastArray_Entity& far = world.m_grid.ZoneAt(149, 3, 149)->List(kZoneList_Pads);
    std::vector<uint32_t> given;
    for (uint32_t r = 0; r < SweepCrowdIndex::kReadsBeforeIndex; ++r) index.Candidates(far, {}, {1, 1, 1}, given);
    for (float c = 148990.0f; c < 149700.0f; c += 0.37f)
        ExpectCoversReach(index, far, {c, 1000.0f, 149500.0f + (c - 149300.0f) / 64.0f}, {9, 9, 9});
    index.End();
}

TEST_F(SweepCrowdIndexTest, AChangedGridIsIndexedAgain) {
    Crowd(150, 3);
    index.Begin();
    Warm();
    build.Place(kType_NormalPad, {1000.0f, 1000.0f, 1000.0f}, {16, 16, 16});
    Warm();
    ExpectCoversReach(1000.0f, 1000.0f, 10.0f);
    world.ProperDestroy(entries[0]);
    entries.erase(entries.begin());
    Warm();
    ExpectCoversReach(1000.0f, 1000.0f, 10.0f);
    ExpectCoversReach(entries[0]->m_vPosition.x, entries[0]->m_vPosition.z, 1.0f);
    index.End();
}

}  // namespace
