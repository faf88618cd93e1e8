#pragma once
// Where a lift is on its path. A straight lift runs between its points A and B, a spline lift
// along a chain of cubic Bezier segments; both ping-pong between the ends of the path, the
// progress t running from 0 (the start) to 1 (the end).
//
// A lift whose data cannot give a defined position (a straight lift with equal or non-finite end
// points, a speed that is not a positive number, a non-finite progress, a spline with fewer than
// four control points) stays where it is.
#include "foundation/ZUMVector.h"
#include "world/Server_Entity.h"

// One step along the path: advances the progress and direction and gives the point the lift
// moves to. False, with nothing changed, for a lift that stays where it is (an unfinished spline
// included).
bool StepLiftAlongPath(LiftStuff& lift, ZUMVector& target);

// The progress of a straight lift standing at the position: its projection on A-B, within
// [0, 1]; 0 when the end points do not make a path. The progress is not saved, so a loaded lift
// takes it from its saved position and goes on from there.
float StraightLiftProgressAt(const LiftStuff& lift, const ZUMVector& position);
