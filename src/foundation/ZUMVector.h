#pragma once
// Three-component vector of the world: positions (box centres), sizes (full extents), velocities
// (units per tick) and offsets; y is up. Stays a plain aggregate of three floats (12 bytes, no
// padding) because packets and save files copy it as it lies.
//
// Every operation works component by component in f32, in the order written, so results are the
// same bit for bit wherever they are computed (rules compare floats exactly).
#include <cmath>

struct Rotation;

struct ZUMVector {
    float x, y, z;

    // Half the diagonal of a box of this size: sqrt((x/2)^2 + (y/2)^2 + (z/2)^2).
    float SizeReach() const {
        const float hx = x / 2.0f;
        const float hy = y / 2.0f;
        const float hz = z / 2.0f;
        return std::sqrt(hx * hx + hy * hy + hz * hz);
    }
    // Euclidean length, in f32.
    float Length() const { return std::sqrt(x * x + y * y + z * z); }

    // Adds the offset turned by the rotation (R x offset, R as in Rotation.h). A null rotation
    // or one whose angles are all 0 adds the offset unchanged.
    void MoveWRTRotation(const ZUMVector* offset, const Rotation* rotation);
    void MoveWRTRotation(float offsetX, float offsetY, float offsetZ, const Rotation* rotation);

    ZUMVector& operator+=(const ZUMVector& o) { x += o.x; y += o.y; z += o.z; return *this; }
    ZUMVector& operator-=(const ZUMVector& o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
    ZUMVector& operator*=(float s) { x *= s; y *= s; z *= s; return *this; }

    bool operator==(const ZUMVector&) const = default;
};

static_assert(sizeof(ZUMVector) == 12, "a vector is three packed floats");

inline ZUMVector operator+(ZUMVector a, const ZUMVector& b) { return a += b; }
inline ZUMVector operator-(ZUMVector a, const ZUMVector& b) { return a -= b; }
inline ZUMVector operator*(ZUMVector a, float s) { return a *= s; }
inline ZUMVector operator-(const ZUMVector& a) { return ZUMVector{-a.x, -a.y, -a.z}; }
