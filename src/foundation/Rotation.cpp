/*
 * Turns three angles into the images of the unit axes, and manages the heap record that holds an
 * owner's angles. The setters share Ensure, which fills the owner's null pointer with an all-zero
 * record, so even setting an angle to 0 allocates; giving a zeroed record back takes a separate
 * TryDeallocRotation call.
 */
#include "foundation/Rotation.h"

#include <cmath>

RotationAxes ComputeRotationAxes(const Rotation& r) {
    // Extended precision for the trigonometry only; the products below are f32.
    const float ca = static_cast<float>(std::cos(static_cast<double>(r.yaw)));
    const float sa = static_cast<float>(std::sin(static_cast<double>(r.yaw)));
    const float cb = static_cast<float>(std::cos(static_cast<double>(r.pitch)));
    const float sb = static_cast<float>(std::sin(static_cast<double>(r.pitch)));
    const float cg = static_cast<float>(std::cos(static_cast<double>(r.roll)));
    const float sg = static_cast<float>(std::sin(static_cast<double>(r.roll)));

    // A yaw of a quarter turn alone (sa = 1, ca near 0, cb = cg = 1) gives x near (0, 0, -1) and z
    // near (1, 0, 0).
    RotationAxes a;
    a.x = ZUMVector{ca * cg - sa * sb * sg, ca * sg + sa * sb * cg, -sa * cb};
    a.y = ZUMVector{-sg * cb, cb * cg, sb};
    a.z = ZUMVector{sa * cg + ca * sb * sg, sa * sg - ca * sb * cg, ca * cb};
    return a;
}

namespace {

Rotation*& Ensure(Rotation*& record) {
    if (!record) record = new Rotation();
    return record;
}

} // namespace

void SetRotationYaw(Rotation*& record, float yaw) { Ensure(record)->SetYaw(yaw); }
void SetRotationPitch(Rotation*& record, float pitch) { Ensure(record)->SetPitch(pitch); }
void SetRotationRoll(Rotation*& record, float roll) { Ensure(record)->SetRoll(roll); }

void TryDeallocRotation(Rotation*& record) {
    if (record && record->rotated == 0) {
        delete record;
        record = nullptr;
    }
}
