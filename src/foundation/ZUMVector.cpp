#include "foundation/ZUMVector.h"

#include "foundation/Rotation.h"

void ZUMVector::MoveWRTRotation(float ox, float oy, float oz, const Rotation* rotation) {
    if (!rotation || (rotation->yaw == 0.0f && rotation->pitch == 0.0f && rotation->roll == 0.0f)) {
        x += ox;
        y += oy;
        z += oz;
        return;
    }
    // R x offset is the sum of the axis images weighted by the offset's components.
    const RotationAxes r = ComputeRotationAxes(*rotation);
    x += ox * r.x.x + oy * r.y.x + oz * r.z.x;
    y += ox * r.x.y + oy * r.y.y + oz * r.z.y;
    z += ox * r.x.z + oy * r.y.z + oz * r.z.z;
}

void ZUMVector::MoveWRTRotation(const ZUMVector* offset, const Rotation* rotation) {
    MoveWRTRotation(offset->x, offset->y, offset->z, rotation);
}
