// The player's own physics for one tick, and the drive a rider gives the roaming cube it drives.
//
// Everything is single precision in the order written: the rules and the clients compare these
// values exactly, so no step may be merged, reordered or widened.
#include <cmath>

#include "game/Server_Player.h"

namespace {

// Units per tick at 30 ticks per second.
constexpr float kWalkingSpeed = 7.5f;
constexpr float kFlyingSpeed = 24.0f;
constexpr float kHyperSpeedFactor = 1.5f;     // every online player has hyper play
constexpr float kWalkingJumpBase = 8.0f;
constexpr float kFlyingJumpBase = 24.0f;
constexpr float kJumpFactor = 1.5f;
constexpr float kHyperJumpFactor = 2.25f;
constexpr float kGravity = 1.2f;              // offline players never online this run keep it
constexpr float kHyperGravity = 1.8f;
constexpr float kMoonGravity = 0.02f;         // only while falling
constexpr float kFlyingLift = 2.6f;
constexpr float kFlyingLiftBelow = 8.0f;      // the climb rate flying tops out at
constexpr float kHoverLift = 2.6f;
constexpr float kHoverLiftBelow = 4.0f;
constexpr float kHyperHoverLiftBelow = 6.0f;
constexpr float kDamping = 0.75f;
constexpr float kStopSquaredSpeed = 0.0001f;  // a crawl below this is a stop
constexpr float kStopVerticalSpeed = 0.01f;   // likewise for the vertical speed
constexpr float kDriveFactor = 1.5f;
constexpr float kDriveHopWithJump = 36.0f;
constexpr float kDriveHop = 4.0f;             // keeps a driven cube bouncing along

// The f32 angle's sine and cosine, taken in double and rounded once, as the rotations do.
float Sin(float angle) { return static_cast<float>(std::sin(static_cast<double>(angle))); }
float Cos(float angle) { return static_cast<float>(std::cos(static_cast<double>(angle))); }

}  // namespace

void Server_Player::DetermineNewVelocity() {
    const bool driving = m_bDriving && m_pStoodOn != nullptr && !m_bPlusKey &&
                         m_pStoodOn->GetTypeCode() == kType_LumabelCube;
    ZUMVector added{0.0f, 0.0f, 0.0f};

    if (m_bOnline) {
        // A frozen player (a window waits for ENTER) adds no walking velocity.
        float speed = m_bFlying ? kFlyingSpeed : kWalkingSpeed;
        if (!m_bWaitingForEnter) {
            if (m_bHyperPlay) speed *= kHyperSpeedFactor;
            speed *= m_fThrottle;
            if (!driving) added = {Sin(m_fHeading) * speed, Sin(m_fSlope) * speed, Cos(m_fHeading) * speed};
        }

        if (m_bFlyKey && !m_bWaitingForEnter) {
            if (m_bFlyingAllowed) {
                if (m_fVerticalSpeed < 0.0f) m_fVerticalSpeed = 0.0f;
                if (m_fVerticalSpeed < kFlyingLiftBelow) m_fVerticalSpeed += kFlyingLift;
                m_bFlying = 1;
            } else if (m_bHoverWings) {
                if (m_fVerticalSpeed < 0.0f) m_fVerticalSpeed = 0.0f;
                if (m_fVerticalSpeed < (m_bHyperPlay ? kHyperHoverLiftBelow : kHoverLiftBelow))
                    m_fVerticalSpeed += kHoverLift;
                m_bFlying = 0;
            }
        }

        if (m_bJumpKey && !driving && !m_bOnDamagePad && (IsOnGround() || m_bOnFloor)) {
            const float base = m_bFlying ? kFlyingJumpBase : kWalkingJumpBase;
            m_fVerticalSpeed += (base + m_fJumpBoost) * (m_bHyperPlay ? kHyperJumpFactor : kJumpFactor);
        }
    } else {
        m_bUpKey = m_bDownKey = m_bLeftKey = m_bRightKey = 0;
    }
    m_vVelocity += added;

    if (m_bMoonGravity && m_fVerticalSpeed < 0.0f && !m_bMinusKey) {
        m_fVerticalSpeed -= kMoonGravity;
    } else {
        m_fVerticalSpeed -= m_bHyperPlay ? kHyperGravity : kGravity;
    }

    const ZUMVector& v = m_vVelocity;
    if (v.x * v.x + v.y * v.y + v.z * v.z < kStopSquaredSpeed) m_vVelocity = {0.0f, 0.0f, 0.0f};

    if (m_bKeepMomentum) {
        m_bKeepMomentum = 0;  // a knockback carries in full for one tick
    } else {
        m_vVelocity *= kDamping;
    }

    SetOnGround(false);
    m_bOnDamagePad = 0;

    if (std::fabs(m_fVerticalSpeed) < kStopVerticalSpeed) {
        m_fVerticalSpeed = 0.0f;
        return;
    }
    m_bOnFloor = 0;
    const float halfHeight = m_vSize.y / 2.0f;
    if (m_vPosition.y + m_fVerticalSpeed <= halfHeight) {
        // Land on the world floor exactly: the move ends at half the height.
        m_fVerticalSpeed = halfHeight - m_vPosition.y;
        if (std::fabs(m_fVerticalSpeed) < kStopVerticalSpeed) m_fVerticalSpeed = 0.0f;
        m_bOnFloor = 1;
        m_bFlying = 0;
    }
}

void Server_Player::DetermineDrivenLumabelVelocity(Server_Entity* cube) {
    if (m_bPlusKey) return;
    const float speed = m_fThrottle * kDriveFactor;
    cube->m_vVelocity.x += Sin(m_fHeading) * speed;
    cube->m_vVelocity.z += Cos(m_fHeading) * speed;
    if (cube->IsOnGround()) {
        cube->m_vVelocity.y += m_bJumpKey ? kDriveHopWithJump : kDriveHop;
        cube->SetOnGround(false);
    }
}
