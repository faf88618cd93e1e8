// The swept-box movers of the game: each kind's move, axis by axis, through the world's zones.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "foundation/ZUMMatrix.h"
#include "game/Game.h"
#include "game/Server_Player.h"
#include "world/CoreVelocityClipping_2.h"
#include "world/ZUM_Grid.h"
#include "world/ZUM_Zone.h"


namespace {

enum Axis : uint8_t { kX = 0, kY = 1, kZ = 2 };

float& Component(ZUMVector& v, Axis a) { return a == kX ? v.x : (a == kY ? v.y : v.z); }
float Component(const ZUMVector& v, Axis a) { return a == kX ? v.x : (a == kY ? v.y : v.z); }

ZUMVector HalfSize(const Entity* e) {
    return ZUMVector{e->m_vSize.x / 2.0f, e->m_vSize.y / 2.0f, e->m_vSize.z / 2.0f};
}

// The zone lists a sweep searches, in this order: the order decides between equal times. The
// all-entities and resting lists are left out (fire blocks are never in the way; resting built
// things are in the pads and defender lists already).
constexpr ZoneListId kSweptLists[] = {kZoneList_Pads,    kZoneList_RoamingCubes, kZoneList_Players,
                                      kZoneList_Kestros, kZoneList_Palaces,      kZoneList_Grumbolds};

// The six face tests of an axis-aligned candidate, in order. A positive face (top, +x, +z) is
// met by the mover's opposite face moving down the axis, a negative face by its facing side
// moving up it; lateral1 and lateral2 are the axes on which the boxes must overlap strictly.
struct FaceTest {
    Axis axis;
    bool positiveFace;
    Axis lateral1, lateral2;
};
constexpr FaceTest kFaceTests[] = {
    {kY, true, kX, kZ},  {kY, false, kX, kZ},  // top, bottom
    {kX, true, kZ, kY},  {kX, false, kZ, kY},  // +x, -x sides
    {kZ, true, kX, kY},  {kZ, false, kX, kY},  // +z, -z sides
};

// Strict: boxes exactly flush on this axis do not overlap.
bool OverlapsStrictly(float p, float h, float q, float k) { return p - h < q + k && q - k < p + h; }

// The corners of a candidate's box, as signs of its half sizes, in the order the reverse test
// takes them.
constexpr float kBoxCornerSigns[8][3] = {
    {-1, -1, 1}, {1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {-1, -1, -1}, {1, -1, -1}, {-1, 1, -1}, {1, 1, -1},
};

// The other two axes of a clip plane, in the order the clip checks them.
constexpr Axis kClipLaterals[3][2] = {{kY, kZ}, {kX, kZ}, {kX, kY}};

// Every entity's stamp is cleared when the counter wraps, so that a stamp left from 2^32 sweeps
// ago (or the 0 of a new entity) never matches the counter of a live sweep.
void NextPassStamp(Game& g) {
    if (++g.m_uiVC_PassCounter != 0) return;
    ZUMFastArray_Entity& all = g.m_groups[kGroup_All];
    for (uint32_t i = 0; i < all.Count(); ++i) all.EntityAs<Server_Entity>(i)->m_uiCollisionPassStamp = 0;
    g.m_uiVC_PassCounter = 1;
}

// The six face tests of the mover against the candidate; true when a touching hit (t = 0) ends
// the sweep.
bool ClipAxisAligned(Game& g) {
    const Server_Entity* m = g.m_pVC_Mover;
    Server_Entity* c = g.m_pVC_Candidate;
    const ZUMVector& p = m->m_vPosition;
    const ZUMVector h = HalfSize(m);
    const ZUMVector& q = c->m_vPosition;
    const ZUMVector k = HalfSize(c);
    const ZUMVector& d = g.m_vVC_Move;

    for (const FaceTest& f : kFaceTests) {
        const float pa = Component(p, f.axis), ha = Component(h, f.axis), da = Component(d, f.axis);
        float plane, s, e;
        bool crossed;
        if (f.positiveFace) {
            plane = Component(q, f.axis) + Component(k, f.axis);
            s = pa - ha;
            e = pa + da - ha;
            crossed = e < plane && plane <= s;
        } else {
            plane = Component(q, f.axis) - Component(k, f.axis);
            s = pa + ha;
            e = pa + da + ha;
            crossed = s <= plane && plane < e;
        }
        if (!crossed) continue;
        const float t = (plane - s) / (e - s);
        if (!(t < g.m_fVC_EarliestTime)) continue;
        if (!OverlapsStrictly(Component(p, f.lateral1), Component(h, f.lateral1), Component(q, f.lateral1),
                              Component(k, f.lateral1)))
            continue;
        if (!OverlapsStrictly(Component(p, f.lateral2), Component(h, f.lateral2), Component(q, f.lateral2),
                              Component(k, f.lateral2)))
            continue;
        g.m_fVC_EarliestTime = t;
        g.m_pVC_Hit = c;
        if (t == 0.0f) return true;
    }
    return false;
}

// Rays from the starts along v against the box of half sizes k centred at the origin. Inclusive
// bounds, no negative times.
void ClipRays(Game& g, const ZUMVector* starts, int count, const ZUMVector& v, const ZUMVector& k) {
    for (Axis a : {kX, kY, kZ}) {
        const float va = Component(v, a);
        if (va == 0.0f) continue;
        const float plane = va > 0.0f ? -Component(k, a) : Component(k, a);
        const Axis u1 = kClipLaterals[a][0], u2 = kClipLaterals[a][1];
        for (int i = 0; i < count; ++i) {
            const ZUMVector& P = starts[i];
            const float t = (plane - Component(P, a)) / va;
            if (!(0.0f <= t && t < g.m_fVC_EarliestTime)) continue;
            const float w1 = Component(P, u1) + Component(v, u1) * t;
            if (!(-Component(k, u1) <= w1 && w1 <= Component(k, u1))) continue;
            const float w2 = Component(P, u2) + Component(v, u2) * t;
            if (!(-Component(k, u2) <= w2 && w2 <= Component(k, u2))) continue;
            g.m_fVC_EarliestTime = t;
            g.m_pVC_Hit = g.m_pVC_Candidate;
            if (t == 0.0f) return;
        }
    }
}

// ---- the pass scheme

// Step 1: a fresh pass moving by amount along the axis.
void BeginPass(Game& g, Axis a, float amount) {
    g.m_fVC_EarliestTime = 1.0f;
    g.m_vVC_Move = ZUMVector{0.0f, 0.0f, 0.0f};
    Component(g.m_vVC_Move, a) = amount;
    g.m_pVC_Hit = nullptr;
}

void SetMovingFace(Game& g, Axis a) {
    if (a == kX) g.VC_SetMovingFace_X();
    else if (a == kY) g.VC_SetMovingFace_Y();
    else g.VC_SetMovingFace_Z();
}

// Step 5: stop short of the impact.
void BackOff(Game& g) {
    if (g.m_fVC_EarliestTime < 1.0f) {
        g.m_fVC_EarliestTime = g.m_fVC_EarliestTime - vc::kBackOff;
        if (g.m_fVC_EarliestTime < 0.0f) g.m_fVC_EarliestTime = 0.0f;
    }
}

// Steps 5 and 6: a blocked mover loses what it could not use of the component.
void FinishPass(Game& g, Axis a) {
    BackOff(g);
    Server_Entity* m = g.m_pVC_Mover;
    float& v = Component(m->m_vVelocity, a);
    v *= g.m_fVC_EarliestTime;
    Component(m->m_vPosition, a) += v;
}

using Reaction = void (Game::*)();

// One whole pass along the axis by the mover's velocity; react (when given) to a hit.
void VelocityPass(Game& g, Axis a, Reaction react) {
    BeginPass(g, a, Component(g.m_pVC_Mover->m_vVelocity, a));
    SetMovingFace(g, a);
    g.VC_ClipAll_2();
    if (g.m_pVC_Hit != nullptr && react != nullptr) (g.*react)();
    FinishPass(g, a);
}

// ---- riders

void CarryRiders(Server_Entity* m, Axis a, float amount) {
    for (Server_Player* rider : m->m_riders) Component(rider->m_vPosition, a) += amount;
}

void SettleRiders(Game& g, bool holdMovement) {
    for (Server_Player* rider : g.m_pVC_Mover->m_riders) {
        g.InformClients_EntityUpdated(rider);
        rider->m_bMoving = 1;
        rider->m_sStillCounter = 0;
        if (holdMovement) rider->m_ucMovementHold = vc::kRiderMovementHold;
        g.QueueForUpdate(rider);
    }
}

// The passes of a moving pad or defender cube: x and z only when moving on them, y always and
// without reaction; riders carried by what the mover really moved, except upwards, where they go
// the whole way before the sweep.
void PadLikeMove(Game& g, bool holdRiders) {
    Server_Entity* m = g.m_pVC_Mover;
    g.m_vVC_SavedVelocity = m->m_vVelocity;

    if (m->m_vVelocity.x != 0.0f) VelocityPass(g, kX, &Game::NP_ReactToHit_General);
    CarryRiders(m, kX, m->m_vVelocity.x);

    BeginPass(g, kY, m->m_vVelocity.y);
    g.VC_SetMovingFace_Y();
    if (m->m_vVelocity.y > 0.0f) CarryRiders(m, kY, m->m_vVelocity.y);
    g.VC_ClipAll_2();
    FinishPass(g, kY);

    if (m->m_vVelocity.z != 0.0f) VelocityPass(g, kZ, &Game::NP_ReactToHit_General);
    CarryRiders(m, kZ, m->m_vVelocity.z);

    SettleRiders(g, holdRiders);
}

// The passes of a roaming or chasing cube: all three axes; a hit in the y pass grounds it.
void CubeMove(Game& g, Reaction react) {
    Server_Entity* m = g.m_pVC_Mover;

    VelocityPass(g, kX, react);
    CarryRiders(m, kX, m->m_vVelocity.x);

    BeginPass(g, kY, m->m_vVelocity.y);
    g.VC_SetMovingFace_Y();
    if (m->m_vVelocity.y > 0.0f) CarryRiders(m, kY, m->m_vVelocity.y);
    g.VC_ClipAll_2();
    if (g.m_pVC_Hit != nullptr && react != nullptr) {
        m->SetOnGround(true);
        (g.*react)();
    }
    FinishPass(g, kY);

    VelocityPass(g, kZ, react);
    CarryRiders(m, kZ, m->m_vVelocity.z);

    SettleRiders(g, false);
}

// ---- the player

float SlopeOf(const Server_Entity* hit) {
    const Rotation* r = hit->m_pRotation;
    return r != nullptr ? std::fabs(r->pitch) + std::fabs(r->roll) : 0.0f;
}

void FloorAtHalfHeight(Server_Player* p) {
    const float half = p->m_vSize.y / 2.0f;
    if (p->m_vPosition.y < half) p->m_vPosition.y = half;
}

// A velocity pass of the player: the hit sets the slope and gets the general reaction.
void PlayerVelocityPass(Game& g, Server_Player* p, Axis a) {
    BeginPass(g, a, Component(p->m_vVelocity, a));
    SetMovingFace(g, a);
    g.VC_ClipAll_2();
    if (g.m_pVC_Hit != nullptr) {
        p->m_fSlope = SlopeOf(g.m_pVC_Hit);
        g.Player_ReactToHit_General();
        if (a == kZ && p->m_fSlope != 0.0f) p->m_vPosition.y += vc::kSlopeNudge;
        g.m_pVC_Hit = nullptr;
    }
    FinishPass(g, a);
}

// The leading-face corners for a pass along the axis; f is the signed half size on that axis.
void SetFaceCorners(Game& g, Axis a, float f) {
    const ZUMVector h = HalfSize(g.m_pVC_Mover);
    ZUMVector* c = g.m_avVC_FaceCorners;
    if (a == kX) {
        c[0] = {f, h.y, -h.z};
        c[1] = {f, h.y, h.z};
        c[2] = {f, -h.y, -h.z};
        c[3] = {f, -h.y, h.z};
    } else if (a == kY) {
        c[0] = {h.x, f, -h.z};
        c[1] = {h.x, f, h.z};
        c[2] = {-h.x, f, -h.z};
        c[3] = {-h.x, f, h.z};
    } else {
        c[0] = {h.x, -h.y, f};
        c[1] = {h.x, h.y, f};
        c[2] = {-h.x, -h.y, f};
        c[3] = {-h.x, h.y, f};
    }
    g.m_vVC_FirstRayEnd = c[0] + g.m_vVC_Move;
}

float SignedHalf(float half, float signSource) { return signSource > 0.0f ? half : -half; }

}  // namespace

// ---- the leading face

void Game::VC_SetMovingFace_X() {
    SetFaceCorners(*this, kX, SignedHalf(m_pVC_Mover->m_vSize.x / 2.0f, m_pVC_Mover->m_vVelocity.x));
}

void Game::VC_SetMovingFace_Y() {
    SetFaceCorners(*this, kY, SignedHalf(m_pVC_Mover->m_vSize.y / 2.0f, m_pVC_Mover->m_vVelocity.y));
}

void Game::VC_SetMovingFace_Y_VelGravity(float verticalSpeed) {
    SetFaceCorners(*this, kY, SignedHalf(m_pVC_Mover->m_vSize.y / 2.0f, verticalSpeed));
}

void Game::VC_SetMovingFace_Z() {
    SetFaceCorners(*this, kZ, SignedHalf(m_pVC_Mover->m_vSize.z / 2.0f, m_pVC_Mover->m_vVelocity.z));
}

// ---- the sweep

void Game::VC_SetZoneLimits() {
    const ZUMVector& c = m_pVC_Mover->m_vPosition;
    const ZUMVector h = HalfSize(m_pVC_Mover);
    auto span = [](float centre, float half, float move) {
        return move != 0.0f ? vc::MoveAxisSpan(centre, half, move) : vc::LateralAxisSpan(centre, half);
    };
    const vc::AxisSpan y = span(c.y, h.y, m_vVC_Move.y);
    const vc::AxisSpan x = span(c.x, h.x, m_vVC_Move.x);
    const vc::AxisSpan z = span(c.z, h.z, m_vVC_Move.z);
    // One more cell up each axis, so the cell holding each maximum is walked whatever the alignment.
    m_VC_ZoneBox.yMin = y.min;
    m_VC_ZoneBox.yMax = y.max + kZoneStep;
    m_VC_ZoneBox.xMin = x.min;
    m_VC_ZoneBox.xMax = x.max + kZoneStep;
    m_VC_ZoneBox.zMin = z.min;
    m_VC_ZoneBox.zMax = z.max + kZoneStep;
}

namespace {

// What a sweep can reach: a candidate farther from the mover's centre on some axis than the
// mover's half size plus the move plus the candidate's reach cannot be hit, so it is passed over
// before anything else of it is read (most candidates of the zones are; reading them is what a
// sweep costs). A turned box reaches at most the sum of its half sizes along any axis, so the
// test holds for the turned tests too; the slack covers their rounding far from the origin.
struct SweepReach {
    ZUMVector centre;
    ZUMVector half;  // the mover's half sizes plus the move's magnitude plus slack
};

SweepReach MakeSweepReach(const Server_Entity* mover, const ZUMVector& move) {
    const ZUMVector& p = mover->m_vPosition;
    const float slack = 1.0f + 1.0e-4f * (std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z));
    return {p, ZUMVector{std::fabs(mover->m_vSize.x) / 2.0f + std::fabs(move.x) + slack,
                         std::fabs(mover->m_vSize.y) / 2.0f + std::fabs(move.y) + slack,
                         std::fabs(mover->m_vSize.z) / 2.0f + std::fabs(move.z) + slack}};
}

bool OutOfReach(const SweepReach& r, const Server_Entity* candidate) {
    const ZUMVector& q = candidate->m_vPosition;
    const ZUMVector& s = candidate->m_vSize;
    const float reach = (std::fabs(s.x) + std::fabs(s.y) + std::fabs(s.z)) / 2.0f;
    return std::fabs(q.x - r.centre.x) > reach + r.half.x || std::fabs(q.y - r.centre.y) > reach + r.half.y ||
           std::fabs(q.z - r.centre.z) > reach + r.half.z;
}

// The last cell on each axis that holds a candidate the sweep can hit. The walk meets every
// entity first in the lowest cell it shares with the walk's box on each axis, and an entity the
// mover can reach starts at or below the reach, so the cells past it only repeat entities already
// met or hold ones out of reach: passing them over changes neither what is hit nor the order in
// which candidates are tried.
// Entities moved earlier in the same tick are filed where they were until the tick regroups
// them; the cells are widened by this much so one that moved less than it since is still met.
constexpr float kRefileLag = 500.0f;

struct LastReachableCells {
    uint32_t x, y, z;
};

uint32_t LastReachableCell(const ZUM_GridAxis& axis, float reachMax) {
    const double q = (double(reachMax) - double(axis.minimum)) / double(axis.cell);
    if (!(q < 4294967295.0)) return UINT32_MAX;  // NaN or beyond the grid: nothing passed over
    return q < 0.0 ? 0u : static_cast<uint32_t>(q);  // a grid's cells start at 0 (trunc, as filed)
}

LastReachableCells MakeLastReachableCells(const ZUM_Grid& grid, const SweepReach& r) {
    const ZUMVector top = r.centre + r.half + ZUMVector{kRefileLag, kRefileLag, kRefileLag};
    return {LastReachableCell(grid.AxisX(), top.x), LastReachableCell(grid.AxisY(), top.y),
            LastReachableCell(grid.AxisZ(), top.z)};
}

bool PastReach(const LastReachableCells& last, const ZUM_Zone* zone) {
    const ZUM_ZoneLine* line = zone->m_pParent;
    return zone->m_uiIndexInLine > last.x || line->m_uiIndexInMap > last.z || line->m_pMap->m_uiIndexInStack > last.y;
}

// Candidates are scattered in memory and most are passed over after one look, so the sweep waits
// on memory unless it asks for the next ones early.
constexpr uint32_t kPrefetchAhead = 16;

#ifndef NDEBUG
// The index may leave out only entries that reading the whole list would pass over unread: out of
// reach, or the mover itself (whose entry may lag behind its own passes).
void CheckLeftOutAreOutOfReach(const ZUMFastArray_Entity& list, const std::vector<uint32_t>& given,
                               const SweepReach& reach, const Server_Entity* mover) {
    size_t next = 0;
    for (uint32_t i = 0; i < list.Count(); ++i) {
        if (next < given.size() && given[next] == i) {
            ++next;
            continue;
        }
        const Server_Entity* e = list.EntityAs<Server_Entity>(i);
        if (e != mover && !OutOfReach(reach, e)) {
            std::fprintf(stderr, "sweep index left out entry %u within reach\n", i);
            std::abort();
        }
    }
}
#endif

}  // namespace

void Game::VC_ClipAll_2() {
    VC_SetZoneLimits();
    ZoneLooper looper(&m_grid, &m_VC_ZoneBox);
    ZUM_Zone* zone = looper.GetFirst();
    if (zone == nullptr) return;

    NextPassStamp(*this);
    const Server_Entity* mover = m_pVC_Mover;
    MakeObjectAndIObjectMatrix(mover->m_vPosition, mover->m_pRotation, m_VC_MoverMatrix, m_VC_MoverInverse);
    MakeIObjectMatrix_WithPosOffset(mover->m_vPosition, mover->m_pRotation, m_vVC_Move, m_VC_MoverInverseMoved);

    const SweepReach reach = MakeSweepReach(mover, m_vVC_Move);
    const LastReachableCells last = MakeLastReachableCells(m_grid, reach);
    // True when the candidate's test ends the sweep (a touching hit).
    auto test = [&](ZoneListId id, Server_Entity* candidate) {
        if (OutOfReach(reach, candidate)) return false;
        if (candidate == mover || candidate->m_uiCollisionPassStamp == m_uiVC_PassCounter) return false;
        candidate->m_uiCollisionPassStamp = m_uiVC_PassCounter;
        m_pVC_Candidate = candidate;
        if (id == kZoneList_Pads && candidate->IsRotated()) {
            VC_Player_ClipRotatedObject();
            return m_fVC_EarliestTime == 0.0f;
        }
        return ClipAxisAligned(*this);
    };
    const bool mayUseIndex = !vc::g_bSweepEveryZone && m_sweepIndex.Active();
    for (; zone != nullptr; zone = looper.GetNext()) {
        if (!vc::g_bSweepEveryZone && PastReach(last, zone)) continue;
        for (ZoneListId id : kSweptLists) {
            const ZUMFastArray_Entity& list = zone->List(id);
            if (mayUseIndex && m_sweepIndex.Candidates(list, reach.centre, reach.half, m_VC_IndexedItems)) {
#ifndef NDEBUG
                CheckLeftOutAreOutOfReach(list, m_VC_IndexedItems, reach, mover);
#endif
                for (uint32_t i : m_VC_IndexedItems)
                    if (test(id, list.EntityAs<Server_Entity>(i))) return;
                continue;
            }
            const uint32_t count = list.Count();
            for (uint32_t i = 0; i < count; ++i) {
                if (i + kPrefetchAhead < count) __builtin_prefetch(&list.GetEntity(i + kPrefetchAhead)->m_vPosition);
                if (test(id, list.EntityAs<Server_Entity>(i))) return;
            }
        }
    }
}

void Game::VC_Player_ClipRotatedObject() {
    const Server_Entity* c = m_pVC_Candidate;
    ZUMMatrix object, inverse;
    MakeObjectAndIObjectMatrix(c->m_vPosition, c->m_pRotation, object, inverse);

    // Forward: the mover's leading face into the pad's frame, moving by the move as seen there.
    const ZUMMatrix moverToPad = ZUMMatrix::Multiply(m_VC_MoverMatrix, inverse);
    for (int i = 0; i < 4; ++i) m_avVC_FaceCornersCandidate[i] = moverToPad.TransformPoint(m_avVC_FaceCorners[i]);
    m_vVC_FirstRayEndCandidate = moverToPad.TransformPoint(m_vVC_FirstRayEnd);
    m_vVC_RayDirection = m_vVC_FirstRayEndCandidate - m_avVC_FaceCornersCandidate[0];
    GoogaClip();
    if (m_fVC_EarliestTime == 0.0f) return;

    // Reverse: the pad's corners into the mover's frame, moving by minus the move.
    const ZUMVector k = HalfSize(c);
    const ZUMMatrix padToMover = ZUMMatrix::Multiply(object, m_VC_MoverInverse);
    const ZUMMatrix padToMoverMoved = ZUMMatrix::Multiply(object, m_VC_MoverInverseMoved);
    for (int i = 0; i < 8; ++i) {
        const ZUMVector corner{kBoxCornerSigns[i][0] * k.x, kBoxCornerSigns[i][1] * k.y, kBoxCornerSigns[i][2] * k.z};
        m_avVC_CandidateCornersMover[i] = padToMover.TransformPoint(corner);
        if (i == 0) m_vVC_ReverseRayEnd = padToMoverMoved.TransformPoint(corner);
    }
    m_vVC_RayDirection = m_vVC_ReverseRayEnd - m_avVC_CandidateCornersMover[0];
    GoogaReverseClip();
}

void Game::GoogaClip() {
    ClipRays(*this, m_avVC_FaceCornersCandidate, 4, m_vVC_RayDirection, HalfSize(m_pVC_Candidate));
}

void Game::GoogaReverseClip() {
    ClipRays(*this, m_avVC_CandidateCornersMover, 8, m_vVC_RayDirection, HalfSize(m_pVC_Mover));
}

// ---- the movers

void Game::VC_NP() { PadLikeMove(*this, true); }

void Game::VC_Kestro() { PadLikeMove(*this, false); }

void Game::VC_LMC() {
    m_vVC_SavedVelocity = m_pVC_Mover->m_vVelocity;
    CubeMove(*this, &Game::LMC_ReactToHit_General);
}

// No reactions, and the saved velocity is left as it was (only the first-kind reaction reads it).
void Game::VC_SFC_Feb_01_2003() { CubeMove(*this, nullptr); }

void Game::VC_Player() {
    Server_Player* p = static_cast<Server_Player*>(m_pVC_Mover);

    p->m_bBuildingAllowed = 1;  // a landing may take it away
    if (p->m_pStoodOn != nullptr) {
        while (p->m_pStoodOn->RemoveRider(p)) {
        }
        p->m_pStoodOn = nullptr;
    }

    // The player moves as an axis-aligned box: its record is set aside for the move (no record
    // means every angle 0) and comes back only when it was rotated; a record a reaction made
    // meanwhile gives way to the saved angles.
    Rotation* savedRotation = p->m_pRotation;
    p->m_pRotation = nullptr;

    m_vVC_SavedVelocity = p->m_vVelocity;

    // The player's own vertical motion first: landing is told apart from bumping.
    BeginPass(*this, kY, p->m_fVerticalSpeed);
    VC_SetMovingFace_Y_VelGravity(p->m_fVerticalSpeed);
    VC_ClipAll_2();
    if (m_pVC_Hit == nullptr) {
        p->m_fSlope = 0.0f;
    } else {
        p->SetOnGround(true);
        p->m_bOnDamagePad = 0;
        p->m_fSlope = SlopeOf(m_pVC_Hit);
        if (p->m_fVerticalSpeed < 0.0f) Player_ReactToLanding();
        m_pVC_Hit = nullptr;
    }
    BackOff(*this);
    p->m_fVerticalSpeed *= m_fVC_EarliestTime;
    if (std::fabs(static_cast<double>(p->m_fVerticalSpeed)) < static_cast<double>(vc::kVerticalSpeedCut))
        p->m_fVerticalSpeed = 0.0f;
    p->m_vPosition.y += p->m_fVerticalSpeed;
    FloorAtHalfHeight(p);

    PlayerVelocityPass(*this, p, kY);
    FloorAtHalfHeight(p);
    PlayerVelocityPass(*this, p, kZ);
    PlayerVelocityPass(*this, p, kX);

    if (p->m_pRotation != nullptr) delete p->m_pRotation;
    p->m_pRotation = nullptr;
    if (savedRotation != nullptr && savedRotation->rotated != 0) p->m_pRotation = savedRotation;
    else delete savedRotation;
}
