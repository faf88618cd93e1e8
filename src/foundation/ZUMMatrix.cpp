/*
 * Builds the affine matrices that carry points between an entity's own frame and the world. Each
 * builder first turns its optional rotation into three axis images through AxesOf, then hands them
 * with the position to FillObject or FillInverse, which write all sixteen floats. Identity takes
 * the same path with no rotation and a zero position. Nothing is kept between calls.
 */
#include "foundation/ZUMMatrix.h"

#include <cmath>

namespace {

// A null rotation yields exact unit axes without evaluating a sine or cosine.
RotationAxes AxesOf(const Rotation* rotation) {
    if (rotation) return ComputeRotationAxes(*rotation);
    return RotationAxes{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
}

void SetGroup(float* g, float a, float b, float c, float d) {
    g[0] = a;
    g[1] = b;
    g[2] = c;
    g[3] = d;
}

void FillObject(const RotationAxes& r, const ZUMVector& p, ZUMMatrix& out) {
    SetGroup(out.m + 0, r.x.x, r.x.y, r.x.z, 0.0f);
    SetGroup(out.m + 4, r.y.x, r.y.y, r.y.z, 0.0f);
    SetGroup(out.m + 8, r.z.x, r.z.y, r.z.z, 0.0f);
    SetGroup(out.m + 12, p.x, p.y, p.z, 1.0f);
}

// Rotation part R-transpose: group k holds the k-th components of the three axis images.
// Translation -(p x R-transpose): component k is minus the image of axis k dotted with p.
void FillInverse(const RotationAxes& r, const ZUMVector& p, ZUMMatrix& out) {
    // With unit axes and p = (5, 0, 0) the translation's x comes out as -5, so the world point (5,
    // 0, 0) maps to the origin of the entity's frame.
    SetGroup(out.m + 0, r.x.x, r.y.x, r.z.x, 0.0f);
    SetGroup(out.m + 4, r.x.y, r.y.y, r.z.y, 0.0f);
    SetGroup(out.m + 8, r.x.z, r.y.z, r.z.z, 0.0f);
    SetGroup(out.m + 12,
             -(p.x * r.x.x + p.y * r.x.y + p.z * r.x.z),
             -(p.x * r.y.x + p.y * r.y.y + p.z * r.y.z),
             -(p.x * r.z.x + p.y * r.z.y + p.z * r.z.z),
             1.0f);
}

} // namespace

ZUMMatrix ZUMMatrix::Identity() {
    ZUMMatrix out;
    FillObject(AxesOf(nullptr), ZUMVector{0.0f, 0.0f, 0.0f}, out);
    return out;
}

ZUMVector ZUMMatrix::TransformPoint(const ZUMVector& p) const {
    // The last column is not read and there is no divide by a fourth component, so the result
    // holds only for affine matrices.
    return ZUMVector{p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                     p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                     p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

// The product is built in a local, so a caller may assign it back to either operand. Translations
// (1, 2, 3) and then (10, 0, 0): the loop leaves 1, 2, 3 in the last row, and adding b's
// translation gives 11, 2, 3.
ZUMMatrix ZUMMatrix::Multiply(const ZUMMatrix& a, const ZUMMatrix& b) {
    ZUMMatrix out;
    for (int row = 0; row < 4; ++row) {
        const float* ar = a.m + 4 * row;
        for (int col = 0; col < 3; ++col)
            out.m[4 * row + col] = ar[0] * b.m[col] + ar[1] * b.m[4 + col] + ar[2] * b.m[8 + col];
        out.m[4 * row + 3] = 0.0f;
    }
    // The translation row also picks up b's translation (a's row 4 ends in 1).
    for (int col = 0; col < 3; ++col) out.m[12 + col] += b.m[12 + col];
    out.m[15] = 1.0f;
    return out;
}

void MakeObjectMatrix(const ZUMVector& position, const Rotation* rotation, ZUMMatrix& object) {
    FillObject(AxesOf(rotation), position, object);
}

void MakeIObjectMatrix(const ZUMVector& position, const Rotation* rotation, ZUMMatrix& inverse) {
    FillInverse(AxesOf(rotation), position, inverse);
}

void MakeObjectAndIObjectMatrix(const ZUMVector& position, const Rotation* rotation,
                                ZUMMatrix& object, ZUMMatrix& inverse) {
    const RotationAxes axes = AxesOf(rotation);
    FillObject(axes, position, object);
    FillInverse(axes, position, inverse);
}

void MakeIObjectMatrix_WithPosOffset(const ZUMVector& position, const Rotation* rotation,
                                     const ZUMVector& offset, ZUMMatrix& inverse) {
    // The offset is added along the world axes, before the rotation is applied, so it is not
    // turned with the entity.
    FillInverse(AxesOf(rotation), position + offset, inverse);
}
