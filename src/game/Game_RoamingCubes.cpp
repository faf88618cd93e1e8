// The roaming cubes: the first kind hops about in random directions under gravity and can be
// ridden, driven and made drunk; the second kind glides at its hover height on a heading that
// changes every few ticks. Both move on server passes within a time budget, each at most once
// per game tick (the tick-due mark), and only one tick in (tick-skip + 1) unless ridden.
#include <cmath>

#include "foundation/Timer.h"
#include "game/BudgetedPass.h"
#include "game/CubeMoves.h"
#include "game/Game.h"
#include "game/MoverSettings.h"
#include "game/Server_Player.h"
#include "world/EntityKinds.h"

namespace {

constexpr float kLMCPassSeconds = 0.004166667f;  // 1/240 s of each pass for unridden first-kind cubes
constexpr float kSFCPassSeconds = 0.008333334f;  // 1/120 s for the second kind
constexpr float kHeadingStep = 0.09817477f;      // pi/32: one of 64 headings
constexpr uint32_t kHeadings = 64;
constexpr float kCubeGravity = 0.4f;
constexpr float kShove = 5.0f;                   // a standing cube's hop, along its heading
constexpr float kStandingSpeed = 0.001f;         // slower vertical speed: the cube stands
constexpr float kRunawaySpeed = 1000.0f;         // a faster move is undone
constexpr float kBorder = 100000.0f;             // the playable square
constexpr float kDrivenBounce = 20.0f;           // a driven cube at the border is sent back in
constexpr float kLMCCeiling = 20000.0f;
constexpr float kSFCCeiling = 10000.0f;
constexpr float kHoverStep = 5.0f;               // a second-kind cube's climb or sink per move
constexpr double kLMCFriction = 0.6;             // sideways speed a standing first-kind cube keeps
constexpr double kSFCFriction = 0.7;             // sideways speed a second-kind cube keeps per move
constexpr int8_t kHeadingTicks = 2;              // ticks between a second-kind cube's headings
// The drunk wobble: a random offset of -6..7 on x and z, and now and then a leap.
constexpr uint32_t kWobbleRange = 14;
constexpr float kWobbleCentre = 6.0f;
constexpr uint32_t kLeapOdds = 100;
constexpr uint32_t kLeapDraw = 50;
constexpr float kLeap = 15.0f;

bool Standing(float verticalSpeed) {
    return std::fabs(static_cast<double>(verticalSpeed)) < static_cast<double>(kStandingSpeed);
}
bool AnyFaster(const ZUMVector& v, float limit) {
    return std::fabs(v.x) > limit || std::fabs(v.y) > limit || std::fabs(v.z) > limit;
}
float RandomHeading() { return static_cast<float>(Timer::GetRandom(kHeadings)) * kHeadingStep; }

// What a first-kind cube does at the border of the playable square: a driven one is turned back
// in, an undriven one jumps home. True when it was at the border.
bool KeepInsideBorder(Server_LumabelCube* cube, bool driven) {
    ZUMVector& p = cube->m_vPosition;
    const ZUMVector half{cube->m_vSize.x / 2.0f, cube->m_vSize.y / 2.0f, cube->m_vSize.z / 2.0f};
    const bool beyondX = p.x + half.x > kBorder, belowX = p.x - half.x < -kBorder;
    const bool beyondZ = p.z + half.z > kBorder, belowZ = p.z - half.z < -kBorder;
    if (!(beyondX || belowX || beyondZ || belowZ)) return false;
    if (!driven) {
        p = cube->m_vHome;
        cube->m_vVelocity = ZUMVector{0.0f, 0.0f, 0.0f};
        return true;
    }
    if (beyondX) cube->m_vVelocity.x = -kDrivenBounce;
    else if (belowX) cube->m_vVelocity.x = kDrivenBounce;
    if (beyondZ) cube->m_vVelocity.z = -kDrivenBounce;
    else if (belowZ) cube->m_vVelocity.z = kDrivenBounce;
    return true;
}

// The skip counter's reset after a move: the cube waits the tick-skip before its next one.
int16_t SkipAfterMove(uint32_t tickSkip) { return static_cast<int16_t>(ClampRoamingTickSkip(tickSkip) + 1); }

}  // namespace

// Ridden cubes go first and outside the budget, so a rider is never left standing still; the
// rest take turns from where the last pass stopped. Every unmarked cube met counts down the
// remaining, so a pass ends once it has gone round the group.
void Game::Tick_LMCs() {
    ZUMFastArray_Entity& cubes = m_groups[kGroup_LumabelCubes];
    if (cubes.Count() == 0) return;

    for (uint32_t i = 0; i < cubes.Count(); ++i) {
        Server_LumabelCube* cube = cubes.EntityAs<Server_LumabelCube>(i);
        if (cube->IsTickDue() && !cube->m_riders.empty()) Tick_One_LMC(cube);
    }

    uint32_t remaining = cubes.Count();
    const int64_t budget = Timer::TicksForSeconds(kLMCPassSeconds);
    const int64_t start = platform::QueryCounter();
    while (remaining != 0) {
        if (platform::QueryCounter() - start > budget) return;
        if (++m_uiLMCPosition >= cubes.Count()) m_uiLMCPosition = 0;  // the group may have shrunk
        Server_LumabelCube* cube = cubes.EntityAs<Server_LumabelCube>(m_uiLMCPosition);
        if (!cube->IsTickDue()) --remaining;
        else Tick_One_LMC(cube);
    }
}

void Game::Tick_One_LMC(Server_LumabelCube* cube) {
    if (!cube->IsTickDue()) return;
    cube->SetTickDue(false);
    cube->SetChanged(false);

    ZUMVector& v = cube->m_vVelocity;
    ZUMVector& p = cube->m_vPosition;
    ZUMVector acceleration{0.0f, -kCubeGravity, 0.0f};
    if (cube->m_sHitCooldown > 0) --cube->m_sHitCooldown;
    if (Standing(v.y)) {  // a hop: only from standing, in one of 64 headings
        m_LMCKeptRotation.SetYaw(RandomHeading());
        acceleration.MoveWRTRotation(0.0f, 0.0f, kShove, &m_LMCKeptRotation);
    }

    bool driven = false;
    for (Server_Player* rider : cube->m_riders) {
        if (!rider->m_bDriving) continue;
        rider->DetermineDrivenLumabelVelocity(cube);
        cube->m_pLastPusher = nullptr;
        v.y += acceleration.y;  // each driver adds its own fall, as it always has
        driven = true;
    }
    if (!driven) v += acceleration;

    if (cube->m_bDrunk) {  // the wobble turns by the heading last drawn by any cube of the kind
        const uint32_t a = Timer::GetRandom(kWobbleRange);
        const uint32_t b = Timer::GetRandom(kWobbleRange);
        v.MoveWRTRotation(static_cast<float>(b) - kWobbleCentre, 0.0f, static_cast<float>(a) - kWobbleCentre,
                          &m_LMCKeptRotation);
        if (Timer::GetRandom(kLeapOdds) == kLeapDraw) v.y += kLeap;
    }

    --cube->m_sSkipCounter;
    if (cube->m_bDrunk || !cube->m_riders.empty()) cube->m_sSkipCounter = 0;
    if (cube->m_sSkipCounter > 0) return;  // waits; its velocity keeps what it gathered
    cube->m_sSkipCounter = SkipAfterMove(m_uiRoamingTickSkip);

    m_pVC_Mover = cube;
    VC_LMC();

    if (AnyFaster(v, kRunawaySpeed)) {
        p -= v;
        v = ZUMVector{0.0f, 0.0f, 0.0f};
    }
    if (cube_moves::AnyNonZero(v)) cube->SetChanged(true);
    if (cube_moves::PutBackOnFloor(cube)) {
        if (v.y < 0.0f) v.y = 0.0f;
        cube->SetOnGround(true);
    }
    if (p.y > kLMCCeiling) {
        p.y = kLMCCeiling;
        v.y = 0.0f;
        cube->SetChanged(true);
    }
    if (KeepInsideBorder(cube, driven)) cube->SetChanged(true);
    if (!driven && Standing(v.y)) {
        v.x = static_cast<float>(static_cast<double>(v.x) * kLMCFriction);
        v.z = static_cast<float>(static_cast<double>(v.z) * kLMCFriction);
    }
    cube_moves::PublishIfChanged(*this, cube);
}

// A cube pushes along its heading on every tick, also the ticks it waits, so its speed builds
// up between moves. The pass stops at the first cube that already had its tick.
void Game::Tick_SFCs() {
    BudgetedPass pass(m_groups[kGroup_SerafindeCubes], m_uiSFCPosition, kSFCPassSeconds);
    while (Server_SerafindeCube* cube = pass.Next<Server_SerafindeCube>()) {
        cube->SetChanged(false);
        cube->SetTickDue(false);

        ZUMVector& v = cube->m_vVelocity;
        ZUMVector& p = cube->m_vPosition;
        if (cube->m_cHeadingCounter > 0) --cube->m_cHeadingCounter;
        if (cube->m_cHeadingCounter == 0) {
            cube->m_cHeadingCounter = kHeadingTicks;
            cube->m_fHeading = RandomHeading();
        }
        m_SFCKeptRotation.SetYaw(cube->m_fHeading);
        ZUMVector acceleration{0.0f, 0.0f, 0.0f};
        acceleration.MoveWRTRotation(0.0f, 0.0f, kShove, &m_SFCKeptRotation);
        v += acceleration;

        --cube->m_sSkipCounter;
        if (!cube->m_riders.empty()) cube->m_sSkipCounter = 0;
        if (cube->m_sSkipCounter >= 1) continue;
        cube->m_sSkipCounter = SkipAfterMove(m_uiRoamingTickSkip);

        v.y = p.y > cube->m_fHoverHeight ? -kHoverStep : (p.y < cube->m_fHoverHeight ? kHoverStep : 0.0f);
        m_pVC_Mover = cube;
        VC_SFC_Feb_01_2003();
        if (cube_moves::AnyNonZero(v)) cube->SetChanged(true);
        if (cube_moves::PutBackOnFloor(cube)) v.y = 0.0f;
        if (p.y > kSFCCeiling) {
            p.y = kSFCCeiling;
            cube->SetChanged(true);
        }
        if (p.x > kBorder || p.x < -kBorder || p.z > kBorder || p.z < -kBorder) {
            p = cube->m_vHome;
            v = ZUMVector{0.0f, 0.0f, 0.0f};
            cube->SetChanged(true);
        }
        v.x = static_cast<float>(static_cast<double>(v.x) * kSFCFriction);
        v.z = static_cast<float>(static_cast<double>(v.z) * kSFCFriction);
        cube_moves::PublishIfChanged(*this, cube);
    }
}
