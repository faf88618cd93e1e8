/*
 * Turns a mover's centre, half size and move along one axis into whole-number bounds: c 3.5, h 1,
 * d 0.2 spans 3 to 4.
 */
#include "world/CoreVelocityClipping_2.h"

#include <cmath>


namespace vc {

ReactionProbe g_pfnReactionProbe = nullptr;
bool g_bSweepEveryZone = false;

AxisSpan MoveAxisSpan(float c, float h, float d) {
    if (d > 0.0f) return {std::trunc(c), std::trunc(c + h + d)};
    if (d < 0.0f) return {std::floor(c - h + d), std::trunc(c)};
    return {std::trunc(c), std::trunc(c)};
}

AxisSpan LateralAxisSpan(float c, float h) { return {std::floor(c - h), std::trunc(c + h)}; }

}  // namespace vc
