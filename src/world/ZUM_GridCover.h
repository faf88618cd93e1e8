#pragma once
// The cells a box covers in a zone grid, as a first and last cell index per axis. A cover the
// grid cannot state that way (no cell on an axis, or a gap that float rounding left in a walk)
// is none, and none equals no cover, not even another none: a caller that compares covers to skip
// work then always does the work.
#include <cstdint>

struct ZUM_GridCover {
    uint16_t first[3] = {1, 1, 1};  // x, y, z; first above last on x: none
    uint16_t last[3] = {0, 0, 0};

    bool IsNone() const { return first[0] > last[0]; }
    // Zones of the cover (one per cell of the box of cells).
    uint64_t ZoneCount() const {
        if (IsNone()) return 0;
        uint64_t count = 1;
        for (int axis = 0; axis < 3; ++axis) count *= static_cast<uint64_t>(last[axis] - first[axis]) + 1;
        return count;
    }
    // The cell lies inside the cover (never inside none).
    bool Holds(uint32_t x, uint32_t y, uint32_t z) const {
        const uint32_t at[3] = {x, y, z};
        if (IsNone()) return false;
        for (int axis = 0; axis < 3; ++axis)
            if (at[axis] < first[axis] || at[axis] > last[axis]) return false;
        return true;
    }
    // Both are covers (not none) of the same cells.
    bool SameCellsAs(const ZUM_GridCover& other) const {
        if (IsNone() || other.IsNone()) return false;
        for (int axis = 0; axis < 3; ++axis)
            if (first[axis] != other.first[axis] || last[axis] != other.last[axis]) return false;
        return true;
    }
};
