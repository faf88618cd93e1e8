// Lifts: pads with lift data that travel their path, one step per game tick each, on every
// server pass within a time budget, carrying their riders and shoving what is in the way.
#include <cmath>

#include "game/BudgetedPass.h"
#include "game/Game.h"
#include "game/LiftPath.h"

namespace {

constexpr float kLiftPassSeconds = 0.008333334f;  // 1/120 s of each server pass
constexpr float kSplineSpeedUnit = 0.001f;        // a spline's speed is thousandths of its path
constexpr uint32_t kSplineSegmentPoints = 3;      // each segment adds three points to the first

// Moves t by step towards its direction's end and turns at the end. t is kept within [0, 1], so
// a damaged progress cannot send the lift off its path.
void Advance(LiftStuff& lift, float step) {
    float& t = lift.m_fProgress;
    if (t < 0.0f) t = 0.0f;
    if (t > 1.0f) t = 1.0f;
    if (lift.m_ucDirection == 1) {
        t += step;
        if (t >= 1.0f) {
            t = 1.0f;
            lift.m_ucDirection = 0;
        }
    } else {
        t -= step;
        if (t <= 0.0f) {
            t = 0.0f;
            lift.m_ucDirection = 1;
        }
    }
}

// The point at u of the cubic segment starting at control point 3s; the weights in double.
ZUMVector BezierPoint(const LiftStuff& lift, uint32_t s, float u) {
    const ZUMVector& p0 = *lift.m_controlPoints[3 * s];
    const ZUMVector& p1 = *lift.m_controlPoints[3 * s + 1];
    const ZUMVector& p2 = *lift.m_controlPoints[3 * s + 2];
    const ZUMVector& p3 = *lift.m_controlPoints[3 * s + 3];
    const double du = u;
    const double w = 1.0 - du;
    const double b0 = w * w * w, b1 = 3.0 * du * w * w, b2 = 3.0 * du * du * w, b3 = du * du * du;
    auto mix = [&](float a, float b, float c, float d) {
        return static_cast<float>(b0 * a + b1 * b + b2 * c + b3 * d);
    };
    return ZUMVector{mix(p0.x, p1.x, p2.x, p3.x), mix(p0.y, p1.y, p2.y, p3.y), mix(p0.z, p1.z, p2.z, p3.z)};
}

bool StepSpline(LiftStuff& lift, ZUMVector& target) {
    if (!lift.m_ucFinalized) return false;
    const uint32_t count = lift.m_controlPoints.Count();
    if (count < kSplineSegmentPoints + 1) return false;
    Advance(lift, lift.m_fSpeed * kSplineSpeedUnit);
    const uint32_t n = (count - 1) / kSplineSegmentPoints;
    const float nt = static_cast<float>(n) * lift.m_fProgress;
    uint32_t s = static_cast<uint32_t>(std::floor(nt));
    if (s > n - 1) s = n - 1;
    target = BezierPoint(lift, s, nt - static_cast<float>(s));
    return true;
}

bool StepStraight(LiftStuff& lift, ZUMVector& target) {
    const ZUMVector path = lift.m_vPointB - lift.m_vPointA;
    const float length = path.Length();  // finite only when both end points are
    if (!(length > 0.0f) || !std::isfinite(length)) return false;
    Advance(lift, lift.m_fSpeed / length);
    target = lift.m_vPointA + path * lift.m_fProgress;
    return true;
}

}  // namespace

bool StepLiftAlongPath(LiftStuff& lift, ZUMVector& target) {
    if (!(lift.m_fSpeed > 0.0f) || !std::isfinite(lift.m_fSpeed) || !std::isfinite(lift.m_fProgress)) return false;
    return lift.m_ucSpline ? StepSpline(lift, target) : StepStraight(lift, target);
}

float StraightLiftProgressAt(const LiftStuff& lift, const ZUMVector& position) {
    const ZUMVector path = lift.m_vPointB - lift.m_vPointA;
    const ZUMVector offset = position - lift.m_vPointA;
    const double lengthSquared = double(path.x) * path.x + double(path.y) * path.y + double(path.z) * path.z;
    if (!(lengthSquared > 0.0) || !std::isfinite(lengthSquared)) return 0.0f;
    const double t = (double(offset.x) * path.x + double(offset.y) * path.y + double(offset.z) * path.z) / lengthSquared;
    if (!(t > 0.0)) return 0.0f;  // NaN too
    return t < 1.0 ? static_cast<float>(t) : 1.0f;
}

// Resumes after the lift last moved and stops at the first lift that already had its step this
// game tick, so the lifts take turns when they do not all fit in one pass's budget.
void Game::Tick_Lifts() {
    BudgetedPass pass(m_groups[kGroup_Lifts], m_uiLiftPosition, kLiftPassSeconds);
    while (Server_Entity* lift = pass.Next<Server_Entity>()) {
        lift->SetTickDue(false);

        ZUMVector target;
        if (!StepLiftAlongPath(*lift->m_pLift, target)) continue;
        // Collisions shape what the lift pushes and how far its riders go, never where it goes.
        lift->m_vVelocity = target - lift->m_vPosition;
        m_pVC_Mover = lift;
        VC_NP();
        lift->m_vPosition = target;
        InformClients_EntityUpdated(lift);
        QueueForUpdate(lift);
    }
}
