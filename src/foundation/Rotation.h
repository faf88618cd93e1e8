#pragma once
// Orientation of an entity: three angles in radians, right-handed, y up.
//
// A vector is turned first about y by the yaw, then about x by the pitch, then about z by the
// roll: R = Rz(roll) Rx(pitch) Ry(yaw) acting on column vectors. The images of the unit axes
// (the columns of R), with c/s the cos/sin of yaw a, pitch b and roll g:
//   x axis   ( ca cg - sa sb sg,  ca sg + sa sb cg,  -sa cb )
//   y axis   ( -sg cb,            cb cg,             sb     )
//   z axis   ( sa cg + ca sb sg,  sa sg - ca sb cg,  ca cb  )
// The sines and cosines are taken in double from the f32 angles and rounded to f32; each entry is
// then formed in f32 from left to right as written.
//
// An owner holds a record only while rotated; no record means every angle is 0.
#include <cstdint>

#include "foundation/ZUMVector.h"

struct Rotation {
    float yaw = 0.0f;    // about y
    float pitch = 0.0f;  // about x
    float roll = 0.0f;   // about z
    uint8_t rotated = 0; // 1 while any angle is non-zero (-0 counts as zero)

    void RefreshRotated() { rotated = (yaw != 0.0f || pitch != 0.0f || roll != 0.0f) ? 1 : 0; }
    void SetYaw(float a) { yaw = a; RefreshRotated(); }
    void SetPitch(float a) { pitch = a; RefreshRotated(); }
    void SetRoll(float a) { roll = a; RefreshRotated(); }
};

// The images of the x, y and z unit axes under R (the columns of R, see above).
struct RotationAxes {
    ZUMVector x, y, z;
};
RotationAxes ComputeRotationAxes(const Rotation& rotation);

// Record upkeep for an owner that keeps a heap record only while rotated (null: all angles 0).
// Setting an angle makes the record when missing (all angles 0) and refreshes the rotated flag;
// reading from no record gives 0; TryDeallocRotation frees a record whose flag is clear.
void SetRotationYaw(Rotation*& record, float yaw);
void SetRotationPitch(Rotation*& record, float pitch);
void SetRotationRoll(Rotation*& record, float roll);
inline float GetRotationYaw(const Rotation* record) { return record ? record->yaw : 0.0f; }
inline float GetRotationPitch(const Rotation* record) { return record ? record->pitch : 0.0f; }
inline float GetRotationRoll(const Rotation* record) { return record ? record->roll : 0.0f; }
void TryDeallocRotation(Rotation*& record);
