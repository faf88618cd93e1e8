// Vector helpers, the rotation convention and the object matrices.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "foundation/Rotation.h"
#include "foundation/ZUMMatrix.h"
#include "foundation/ZUMVector.h"

namespace {

// A quarter turn is pi/2 and a half turn is pi, both in radians and rounded to f32.
constexpr float kQuarter = std::numbers::pi_v<float> / 2;
constexpr float kHalf = std::numbers::pi_v<float>;
constexpr double kTolerance = 2e-6;  // f32 rounding of a few products of unit-sized values

// ---------------------------------------------------------------- double-precision oracle

struct M3 {
    // Indexed as row, then column, with the image of each axis in a column. ZUMMatrix keeps those
    // images in consecutive elements instead, so the two layouts must not be compared index by
    // index.
    double a[3][3];
};
// With column vectors the right factor acts first: Mul(p, q) turns by q and then by p. The result
// must start at zero because the loop adds into it.
M3 Mul(const M3& p, const M3& q) {
    M3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r.a[i][j] += p.a[i][k] * q.a[k][j];
    return r;
}
// Right-handed turns acting on column vectors.
M3 Ry(double t) { return {{{std::cos(t), 0, std::sin(t)}, {0, 1, 0}, {-std::sin(t), 0, std::cos(t)}}}; }
// A positive quarter pitch takes y to z: the middle column becomes (0, cos, sin) = (0, 0, 1).
M3 Rx(double t) { return {{{1, 0, 0}, {0, std::cos(t), -std::sin(t)}, {0, std::sin(t), std::cos(t)}}}; }
// A positive quarter roll takes x to y: the first column becomes (0, 1, 0).
M3 Rz(double t) { return {{{std::cos(t), -std::sin(t), 0}, {std::sin(t), std::cos(t), 0}, {0, 0, 1}}}; }
// Yaw first, then pitch, then roll.
M3 Oracle(const Rotation& r) { return Mul(Rz(r.roll), Mul(Rx(r.pitch), Ry(r.yaw))); }

// Column c is where the unit vector of axis c lands, narrowed to f32 for comparison.
ZUMVector Column(const M3& m, int c) {
    return ZUMVector{float(m.a[0][c]), float(m.a[1][c]), float(m.a[2][c])};
}
// The tolerance is absolute for each component, so callers with larger coordinates have to pass a
// wider one.
void ExpectNear(const ZUMVector& got, double x, double y, double z, double tol = kTolerance) {
    EXPECT_NEAR(got.x, x, tol);
    EXPECT_NEAR(got.y, y, tol);
    EXPECT_NEAR(got.z, z, tol);
}
void ExpectNear(const ZUMVector& got, const ZUMVector& want, double tol = kTolerance) {
    ExpectNear(got, want.x, want.y, want.z, tol);
}
// Stricter than comparing floats: 0.0 and -0.0 are equal as numbers but differ here.
bool SameBits(const ZUMMatrix& a, const ZUMMatrix& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

// Goes through the setters and not the fields, because a record holds a rotated flag beside its
// angles.
Rotation Turn(float yaw, float pitch, float roll) {
    Rotation r;
    r.SetYaw(yaw);
    r.SetPitch(pitch);
    r.SetRoll(roll);
    return r;
}

// Shared by the loops below, so a new entry is tried against the axes, the moves and the matrices
// at once. It mixes no turn, turns about a single axis, combined turns, and angles that are tiny
// but not zero. Entries have to stay within the fixed tolerances of those tests.
const Rotation kAngleTable[] = {
    Turn(0, 0, 0),
    Turn(kQuarter, 0, 0),
    Turn(0, kQuarter, 0),
    Turn(0, 0, kQuarter),
    Turn(-kQuarter, 0, 0),
    Turn(kHalf, 0, 0),
    Turn(0.3f, 0, 0),
    Turn(0, -0.7f, 0),
    Turn(0, 0, 1.1f),
    Turn(0.3f, -0.7f, 1.1f),
    Turn(kQuarter, kQuarter, kQuarter),
    Turn(2.5f, 0.024543693f, -3.0f),
    Turn(1e-6f, -1e-6f, 1e-6f),
};

// ---------------------------------------------------------------- vector

TEST(VectorMath, SizeReachIsHalfTheDiagonal) {
    struct Case {
        ZUMVector size;
        float reach;
    };
    const Case cases[] = {
        {{2, 2, 1}, 1.5f},
        {{-2, -2, -1}, 1.5f},
        {{0, 0, 0}, 0.0f},
        {{6, 0, 8}, 5.0f},
    };
    // The sizes give exact f32 results, so equality is fair: {2, 2, 1} halves to 1, 1 and 0.5, and
    // the root of 2.25 is 1.5. Squaring removes the signs, so the negated size has the same reach.
    for (const Case& c : cases) EXPECT_EQ(c.size.SizeReach(), c.reach);
    // Any size: the formula exactly as written, in f32.
    const ZUMVector v{123.4f, -0.7f, 9876.5f};
    // Halving before squaring and adding in x, y, z order matter, since another grouping could
    // round differently and break the exact comparison.
    const float hx = v.x / 2, hy = v.y / 2, hz = v.z / 2;
    EXPECT_EQ(v.SizeReach(), std::sqrt(hx * hx + hy * hy + hz * hz));
}

TEST(VectorMath, MoveWithoutATurnAddsTheOffsetUnchanged) {
    const ZUMVector start{1e7f, -3.25f, 0.1f};
    const ZUMVector offset{0.3f, 1e-9f, -1234.5f};
    // Negative zero must count as no turn.
    const Rotation zero = Turn(0, 0, -0.0f);
    // A null record and a record without a turn must give the same result. The cast gives both
    // list entries one type, without which the loop's list type could not be deduced.
    for (const Rotation* r : {static_cast<const Rotation*>(nullptr), &zero}) {
        ZUMVector v = start;
        v.MoveWRTRotation(&offset, r);
        // Exact equality demands a plain f32 addition. Sending the offset through a turn first
        // could change its last bits.
        EXPECT_EQ(v, start + offset);
    }
}

TEST(VectorMath, MoveTurnsTheOffset) {
    const Rotation yaw = Turn(kQuarter, 0, 0);
    ZUMVector v{10, 20, 30};
    v.MoveWRTRotation(1, 0, 0, &yaw);
    // A quarter yaw takes x to -z, so the offset moves z from 30 to 29. Only x gets a tolerance,
    // because the f32 cosine of the angle is not quite 0.
    EXPECT_NEAR(v.x, 10, 1e-6);
    EXPECT_EQ(v.y, 20);
    EXPECT_EQ(v.z, 29);

    // Both forms agree with the oracle, bit for bit with each other.
    for (const Rotation& r : kAngleTable) {
        // Only z is nonzero, so the expected move is the third column of the oracle times 15.9.
        const ZUMVector offset{0, 0, 15.9f};
        ZUMVector a{1, 2, 3}, b{1, 2, 3};
        a.MoveWRTRotation(&offset, &r);
        b.MoveWRTRotation(offset.x, offset.y, offset.z, &r);
        EXPECT_EQ(a, b);
        const M3 m = Oracle(r);
        ExpectNear(a, 1 + m.a[0][2] * 15.9, 2 + m.a[1][2] * 15.9, 3 + m.a[2][2] * 15.9, 1e-5);
    }
}

// ---------------------------------------------------------------- rotation convention

TEST(RotationMath, AxisImagesMatchTheComposedTurns) {
    for (const Rotation& r : kAngleTable) {
        SCOPED_TRACE(testing::Message() << r.yaw << " " << r.pitch << " " << r.roll);
        // Each result is the image of one unit axis, which is why it is compared with a column of
        // the double-precision matrix.
        const RotationAxes axes = ComputeRotationAxes(r);
        const M3 m = Oracle(r);
        ExpectNear(axes.x, Column(m, 0));
        ExpectNear(axes.y, Column(m, 1));
        ExpectNear(axes.z, Column(m, 2));
    }
}

// At quarter turns the sines round to exactly 1; only cos(pi/2) in f32 is not quite 0.
TEST(RotationMath, QuarterTurnsMapAxesOntoAxes) {
    struct Case {
        Rotation r;
        ZUMVector x, y, z;
    };
    // The last entry fixes the order of turns. Its z axis goes to x by yaw, stays there under
    // pitch and ends at y by roll, while another order would land elsewhere.
    const Case cases[] = {
        {Turn(kQuarter, 0, 0), {0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
        {Turn(0, kQuarter, 0), {1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {Turn(0, 0, kQuarter), {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}},
        {Turn(kHalf, 0, 0), {-1, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        // Yaw, then pitch, then roll: x -> -z -> y -> -x.
        {Turn(kQuarter, kQuarter, kQuarter), {-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r.yaw << " " << c.r.pitch << " " << c.r.roll);
        const RotationAxes a = ComputeRotationAxes(c.r);
        const ZUMVector got[] = {a.x, a.y, a.z};
        const ZUMVector want[] = {c.x, c.y, c.z};
        for (int i = 0; i < 3; ++i) {
            // Every component has to be close, and then the ones expected to be 1 or -1 have to
            // match exactly. Expected zeros are left out of the exact check, as they may hold the
            // small cosine remainder.
            ExpectNear(got[i], want[i], 3e-7);
            for (float ZUMVector::*f : {&ZUMVector::x, &ZUMVector::y, &ZUMVector::z})
                if (want[i].*f != 0) {
                    EXPECT_EQ(got[i].*f, want[i].*f) << "axis " << i;
                }
        }
    }
    // The one inexact entry is exactly the f32 cosine of the f32 angle.
    EXPECT_EQ(ComputeRotationAxes(Turn(kQuarter, 0, 0)).x.x,
              static_cast<float>(std::cos(static_cast<double>(kQuarter))));
}

TEST(RotationMath, RecordUpkeep) {
    Rotation* record = nullptr;
    // A missing record reads as no turn, so callers need not create one to ask for an angle.
    EXPECT_EQ(GetRotationYaw(record), 0.0f);
    EXPECT_EQ(GetRotationRoll(record), 0.0f);

    SetRotationPitch(record, 0.0f);  // setting makes the record even for 0
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->rotated, 0);

    SetRotationYaw(record, 0.5f);
    // Setting one angle to negative zero must neither count as a turn nor clear the flag that yaw
    // has just set.
    SetRotationRoll(record, -0.0f);
    EXPECT_EQ(record->rotated, 1);
    EXPECT_EQ(GetRotationYaw(record), 0.5f);
    // Frees the record only when its flag is clear, and sets the caller's pointer to null when it
    // does.
    TryDeallocRotation(record);
    ASSERT_NE(record, nullptr) << "a record still rotated stays";

    SetRotationYaw(record, -0.0f);  // every angle back to zero clears the flag
    EXPECT_EQ(record->rotated, 0);
    TryDeallocRotation(record);
    EXPECT_EQ(record, nullptr);
    // A second call on the pointer that is now null has to do nothing.
    TryDeallocRotation(record);
    EXPECT_EQ(record, nullptr);
}

// ---------------------------------------------------------------- matrices

TEST(MatrixMath, ObjectMatrixHoldsAxisImagesThenPosition) {
    const ZUMVector pos{100, 50, -200};
    for (const Rotation& r : kAngleTable) {
        ZUMMatrix m;
        MakeObjectMatrix(pos, &r, m);
        const RotationAxes a = ComputeRotationAxes(r);
        // Elements 0-2, 4-6 and 8-10 hold the images of x, y and z, and 12-14 the position.
        // Elements 3, 7 and 11 are 0 and element 15 is 1.
        const float want[16] = {a.x.x, a.x.y, a.x.z, 0, a.y.x, a.y.y, a.y.z, 0,
                                a.z.x, a.z.y, a.z.z, 0, pos.x, pos.y, pos.z, 1};
        // Compares bits, so the fixed zeros must be positive zero and the axis images must be
        // stored without further rounding.
        EXPECT_EQ(std::memcmp(m.m, want, sizeof want), 0);
        // A point of the entity's frame lands at R p + position.
        const ZUMVector p{3, -4, 5};
        const M3 o = Oracle(r);
        // The point (3, -4, 5) becomes 3 times the first column, minus 4 times the second, plus 5
        // times the third, plus the position. The wider tolerance is needed because neighbouring
        // f32 values near 200 are already about 1.5e-5 apart.
        ExpectNear(m.TransformPoint(p), 100 + o.a[0][0] * 3 - o.a[0][1] * 4 + o.a[0][2] * 5,
                   50 + o.a[1][0] * 3 - o.a[1][1] * 4 + o.a[1][2] * 5,
                   -200 + o.a[2][0] * 3 - o.a[2][1] * 4 + o.a[2][2] * 5, 2e-5);
    }
}

TEST(MatrixMath, NoRotationIsIdentityAndTheInverseOnlySubtractsThePosition) {
    const ZUMVector pos{100.5f, -7, 3e4f};
    ZUMMatrix object, inverse;
    MakeObjectAndIObjectMatrix(pos, nullptr, object, inverse);
    const ZUMMatrix id = ZUMMatrix::Identity();
    // The first twelve elements are the rotation part. The position follows them and is tested
    // through TransformPoint below.
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(object.m[i], id.m[i]);
        EXPECT_EQ(inverse.m[i], id.m[i]);
    }
    // Including the position itself checks that the inverse maps it to exactly zero.
    for (const ZUMVector p : {ZUMVector{0, 0, 0}, ZUMVector{1e5f, -0.25f, 17}, pos}) {
        EXPECT_EQ(inverse.TransformPoint(p), p - pos);
        EXPECT_EQ(object.TransformPoint(p), p + pos);
    }
}

TEST(MatrixMath, InverseUndoesTheObjectMatrix) {
    const ZUMVector pos{1500, 250, -4000};
    for (const Rotation& r : kAngleTable) {
        SCOPED_TRACE(testing::Message() << r.yaw << " " << r.pitch << " " << r.roll);
        ZUMMatrix object, inverse;
        MakeObjectMatrix(pos, &r, object);
        MakeIObjectMatrix(pos, &r, inverse);
        // The left factor is applied first, so this goes from the object's frame to the world and
        // back.
        const ZUMMatrix product = ZUMMatrix::Multiply(object, inverse);
        const ZUMMatrix id = ZUMMatrix::Identity();
        for (int i = 0; i < 12; ++i) EXPECT_NEAR(product.m[i], id.m[i], kTolerance) << i;
        // The position cancels only after being multiplied by rounded sines and cosines. At a
        // coordinate of 4000 neighbouring f32 values are about 2.4e-4 apart, so the error can be
        // far larger than in the rotation part.
        for (int i = 12; i < 15; ++i) EXPECT_NEAR(product.m[i], 0, 2e-3) << i;  // world-sized values
        EXPECT_EQ(product.m[15], 1.0f);
        const ZUMVector p{10, -20, 30};
        ExpectNear(inverse.TransformPoint(object.TransformPoint(p)), p, 2e-3);
    }
}

TEST(MatrixMath, BuildersAgreeBitForBit) {
    const ZUMVector pos{-812.25f, 66, 1e4f};
    const ZUMVector offset{0, -3.5f, 0.125f};
    for (const Rotation& r : kAngleTable) {
        ZUMMatrix object, inverse, bothObject, bothInverse, offsetInverse, movedInverse;
        MakeObjectMatrix(pos, &r, object);
        MakeIObjectMatrix(pos, &r, inverse);
        MakeObjectAndIObjectMatrix(pos, &r, bothObject, bothInverse);
        // Bit equality means a caller can switch between the separate builders and the combined
        // one without a change in results.
        EXPECT_TRUE(SameBits(object, bothObject));
        EXPECT_TRUE(SameBits(inverse, bothInverse));
        MakeIObjectMatrix_WithPosOffset(pos, &r, offset, offsetInverse);
        // The offset is added to the position as it stands, not turned with the object. These sums
        // are exact in f32, for example 66 - 3.5 = 62.5, so no rounding of the moved position
        // blurs the comparison.
        MakeIObjectMatrix(pos + offset, &r, movedInverse);
        EXPECT_TRUE(SameBits(offsetInverse, movedInverse));
        // An offset may affect only the translation in elements 12-14.
        for (int i = 0; i < 12; ++i) EXPECT_EQ(offsetInverse.m[i], inverse.m[i]) << "rotation unchanged";
    }
}

TEST(MatrixMath, CompositeMapsAsFirstThenSecond) {
    ZUMMatrix a, b;
    const Rotation ra = Turn(0.3f, -0.7f, 1.1f), rb = Turn(2.5f, 0.1f, -3.0f);
    MakeObjectMatrix(ZUMVector{10, 20, 30}, &ra, a);
    // Pairs an object matrix with an inverse built from a different pose, so nothing cancels and
    // swapped factors would show.
    MakeIObjectMatrix(ZUMVector{-5, 7, 1}, &rb, b);
    const ZUMMatrix ab = ZUMMatrix::Multiply(a, b);
    for (const ZUMVector p : {ZUMVector{0, 0, 0}, ZUMVector{1, 2, 3}, ZUMVector{-50, 8, 0.5f}})
        ExpectNear(ab.TransformPoint(p), b.TransformPoint(a.TransformPoint(p)), 1e-4);
    // Multiplying two matrices of this form must keep the fixed elements exact: 0 at 3, 7 and 11,
    // and 1 at 15. Otherwise the product could not be chained like its factors.
    EXPECT_EQ(ab.m[3], 0.0f);
    EXPECT_EQ(ab.m[7], 0.0f);
    EXPECT_EQ(ab.m[11], 0.0f);
    EXPECT_EQ(ab.m[15], 1.0f);
}

} // namespace
