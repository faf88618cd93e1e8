// The zones an entity's box touches, as the walks over one entity (the in-the-way test, fire-block
// hits, powerup spawns) take them.
#include <gtest/gtest.h>

#include "game/Game.h"
#include "support/WorldBuilder.h"
#include "world/EntityKinds.h"

namespace {

// Pads from earlier cases stay in the shared game; the box is worked out from the one entity
// passed in, so they don't affect later cases.
TEST(ZoneBoxTest, FacesTruncateTowardZeroEachMaximumGainsACellAndTheFloorBoundsTheBottom) {
    struct Case {
        const char* name;
        ZUMVector at, size;
        // Listed y first, then x and z, unlike the x, y, z order of the position and size.
        float yMin, yMax, xMin, xMax, zMin, zMax;
    };
    constexpr float kCell = Game::kZoneStep;
    // In the second case z spans -1.2 to -0.2, which truncates to -1 and 0; rounding down would
    // give -2 and -1.
    const Case cases[] = {
        {"whole faces", {1000, 100, -1000}, {200, 200, 200}, 0, 200 + kCell, 900, 1100 + kCell, -1100, -900 + kCell},
        {"fractional faces on both sides of zero", {0.7f, 50, -0.7f}, {1, 1, 1}, 49, 50 + kCell, 0, 1 + kCell, -1,
         0 + kCell},
        {"a box reaching below the floor", {0, 5, 0}, {100, 100, 100}, 0, 55 + kCell, -50, 50 + kCell, -50, 50 + kCell},
    };
    // Declared before the game so that it is destroyed after it.
    testsupport::ScopedWorldPools pools;
    Game game;
    testsupport::WorldBuilder build(game);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ZoneLooperBox box = Game::ZonesTouchedBy(build.Pad(c.at, c.size));
        EXPECT_EQ(box.yMin, c.yMin);
        EXPECT_EQ(box.yMax, c.yMax);
        EXPECT_EQ(box.xMin, c.xMin);
        EXPECT_EQ(box.xMax, c.xMax);
        EXPECT_EQ(box.zMin, c.zMin);
        EXPECT_EQ(box.zMax, c.zMax);
        EXPECT_EQ(box.xStep, kCell);
        EXPECT_EQ(box.yStep, kCell);
        EXPECT_EQ(box.zStep, kCell);
    }
}

}  // namespace
