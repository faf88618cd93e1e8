#pragma once
// A brute-force answer to "what does a box moving along one axis run into first", worked out
// independently of the sweep's code: every entity of the world is looked at (no zones),
// in double precision, by sampling the move and bisecting the first overlap of the interiors
// (separating-axis test for turned boxes). Touching is not overlapping, a box already overlapping
// the mover is ignored, and only the kinds that block are candidates (not fire blocks); only pads
// are turned boxes. Contacts the sweep finds by corner rays are met exactly only where a corner
// leads (vertex against face), so turned cases are chosen that way.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "world/Server_Entity.h"
#include "world/World.h"

namespace sweep_oracle {

struct Box {
    double c[3];
    double h[3];
    double axis[3][3];  // the box's own unit axes in world coordinates
};

// The axes of R = Rz(roll) Rx(pitch) Ry(yaw) (turned by the yaw first), built by multiplying the
// three matrices rather than from a closed form.
inline void TurnedAxes(double yaw, double pitch, double roll, double out[3][3]) {
    const double ry[3][3] = {{std::cos(yaw), 0, std::sin(yaw)}, {0, 1, 0}, {-std::sin(yaw), 0, std::cos(yaw)}};
    const double rx[3][3] = {{1, 0, 0}, {0, std::cos(pitch), -std::sin(pitch)}, {0, std::sin(pitch), std::cos(pitch)}};
    const double rz[3][3] = {{std::cos(roll), -std::sin(roll), 0}, {std::sin(roll), std::cos(roll), 0}, {0, 0, 1}};
    double zx[3][3] = {}, r[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) zx[i][j] += rz[i][k] * rx[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) r[i][j] += zx[i][k] * ry[k][j];
    for (int a = 0; a < 3; ++a)
        for (int i = 0; i < 3; ++i) out[a][i] = r[i][a];  // column a is the image of axis a
}

inline Box BoxOf(const Server_Entity* e, bool turned) {
    Box b{};
    const double c[3] = {e->m_vPosition.x, e->m_vPosition.y, e->m_vPosition.z};
    const double s[3] = {e->m_vSize.x, e->m_vSize.y, e->m_vSize.z};
    for (int i = 0; i < 3; ++i) {
        b.c[i] = c[i];
        b.h[i] = s[i] / 2.0;
    }
    if (turned && e->IsRotated()) {
        TurnedAxes(e->GetYaw(), e->GetPitch(), e->GetRoll(), b.axis);
    } else {
        for (int a = 0; a < 3; ++a)
            for (int i = 0; i < 3; ++i) b.axis[a][i] = a == i ? 1.0 : 0.0;
    }
    return b;
}

inline double Dot(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// The interiors overlap: no separating axis among the 15 candidates.
inline bool Overlap(const Box& a, const Box& b) {
    const double t[3] = {b.c[0] - a.c[0], b.c[1] - a.c[1], b.c[2] - a.c[2]};
    auto separates = [&](const double* l) {
        const double len2 = Dot(l, l);
        if (len2 < 1e-18) return false;  // parallel edges: no axis
        double ra = 0, rb = 0;
        for (int i = 0; i < 3; ++i) {
            ra += a.h[i] * std::fabs(Dot(a.axis[i], l));
            rb += b.h[i] * std::fabs(Dot(b.axis[i], l));
        }
        return std::fabs(Dot(t, l)) >= (ra + rb) * (1.0 - 1e-12);
    };
    for (int i = 0; i < 3; ++i)
        if (separates(a.axis[i]) || separates(b.axis[i])) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double* u = a.axis[i];
            const double* v = b.axis[j];
            const double l[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
            if (separates(l)) return false;
        }
    return true;
}

inline bool IsCandidateKind(uint8_t type) {
    return type == kType_Player || type == kType_NormalPad || type == kType_LumabelCube ||
           type == kType_SerafindeCube || type == kType_KestroCube || type == kType_PalaceCube ||
           type == kType_GrumboldCube;
}

struct Hit {
    const Server_Entity* entity = nullptr;
    double t = 1.0;  // fraction of the move; 1 when nothing is hit
};

// The first moment the mover, moving by d along the axis, overlaps the candidate; none when it
// starts inside it or never gets inside within the move.
inline bool FirstContact(Box mover, int axis, double d, const Box& cand, double& tOut) {
    if (Overlap(mover, cand)) return false;
    const double start = mover.c[axis];
    auto at = [&](double t) {
        mover.c[axis] = start + d * t;
        return Overlap(mover, cand);
    };
    double thinnest = 1e300;
    for (int i = 0; i < 3; ++i) thinnest = std::min({thinnest, 2 * mover.h[i], 2 * cand.h[i]});
    const int samples = static_cast<int>(std::clamp(8.0 * std::fabs(d) / thinnest, 64.0, 400000.0));
    double lo = 0.0;
    for (int i = 1; i <= samples; ++i) {
        const double hi = static_cast<double>(i) / samples;
        if (!at(hi)) {
            lo = hi;
            continue;
        }
        double h = hi;
        for (int k = 0; k < 60; ++k) {
            const double mid = (lo + h) / 2;
            (at(mid) ? h : lo) = mid;
        }
        tOut = lo;
        return true;
    }
    return false;
}

// The earliest contact over every entity of the world; equal times keep the first found.
inline Hit Sweep(const World& world, const Server_Entity* mover, int axis, double d) {
    Hit best;
    if (d == 0.0) return best;
    const Box m = BoxOf(mover, false);
    const ZUMFastArray_Entity& all = world.Group(kGroup_All);
    for (uint32_t i = 0; i < all.Count(); ++i) {
        const Server_Entity* e = all.EntityAs<Server_Entity>(i);
        if (e == mover || !IsCandidateKind(e->GetTypeCode())) continue;
        double t;
        if (FirstContact(m, axis, d, BoxOf(e, e->GetTypeCode() == kType_NormalPad), t) && t < best.t) {
            best.entity = e;
            best.t = t;
        }
    }
    return best;
}

}  // namespace sweep_oracle
