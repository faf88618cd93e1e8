// The chasing cubes: each runs after the last player who hit it, hopping as it goes, and shoots
// at that player every few ticks. They move inside the game tick, all of them every tick.
#include <cmath>

#include "game/CubeMoves.h"
#include "game/Game.h"
#include "game/Server_Player.h"
#include "world/EntityKinds.h"

namespace {

constexpr float kChaserSize = 100.0f;           // on each axis, whatever it was given
constexpr float kChaseSpeed = 16.0f;            // units per tick towards the target
constexpr float kChaserGravity = 0.4f;
constexpr float kChaserHop = 8.0f;              // upward speed when it leaves the ground
constexpr uint16_t kShotInterval = 5;           // ticks between shots
constexpr float kShotSize = 32.0f;              // on each axis, also its texture size
constexpr uint16_t kShotTexture = 3;
constexpr uint8_t kShotDrawMode = 1;
constexpr uint16_t kShotStrength = 2000;
constexpr uint16_t kShotLife = 15;              // ticks
constexpr float kShotSpeed = 32.0f;             // over the distance before the cube moved
constexpr float kShotHeightAboveBottom = 50.0f; // the shot leaves from the cube's middle

// A shot at the target from where the cube now stands. The speed divides by the distance the
// cube had before its move, so it is not exactly kShotSpeed; players know its feel.
void Shoot(Game& g, Server_GrumboldCube* cube, const Server_Player* target, float distanceBefore) {
    auto* shot = new Server_FireBlock();
    shot->m_usTexture = kShotTexture;
    shot->SetDrawMode(kShotDrawMode);
    shot->SetRotationIgnored(true);
    shot->m_vTextureSize = ZUMVector{kShotSize, kShotSize, kShotSize};
    shot->m_vSize = ZUMVector{kShotSize, kShotSize, kShotSize};
    shot->m_pOwner = cube;
    shot->m_usStrength = kShotStrength;
    shot->m_usLife = kShotLife;
    shot->m_bKnockback = 1;
    shot->m_bCubeShot = 1;
    shot->m_vPosition = cube->m_vPosition;
    shot->m_vPosition.y = cube->m_vPosition.y - cube->m_vSize.y / 2.0f + kShotHeightAboveBottom;
    const ZUMVector towards = target->m_vPosition - cube->m_vPosition;
    shot->m_vVelocity = ZUMVector{towards.x * kShotSpeed / distanceBefore, towards.y * kShotSpeed / distanceBefore,
                                  towards.z * kShotSpeed / distanceBefore};
    g.AddEntityToZonesAndGroups(shot);
    g.InformClients_EntityUpdated(shot);
}

}  // namespace

// Without a target a cube stands and hops where it is; its shot countdown runs down to 0 and
// waits there, so it fires at once when it first gets a target.
void Game::Tick_GrumboldCubes() {
    ZUMFastArray_Entity& cubes = m_groups[kGroup_GrumboldCubes];
    for (uint32_t i = 0; i < cubes.Count(); ++i) {
        Server_GrumboldCube* cube = cubes.EntityAs<Server_GrumboldCube>(i);
        ZUMVector& v = cube->m_vVelocity;
        ZUMVector& p = cube->m_vPosition;
        cube->m_vSize = ZUMVector{kChaserSize, kChaserSize, kChaserSize};

        const Server_Player* target = cube->m_pTarget;
        ZUMVector direction{0.0f, 0.0f, 0.0f};
        float distance = 0.0f;
        if (target != nullptr) {
            const ZUMVector towards = target->m_vPosition - p;
            distance = towards.Length();
            if (distance != 0.0f) {  // in three dimensions: a target above slows the chase
                direction = ZUMVector{towards.x / distance * kChaseSpeed, towards.y / distance * kChaseSpeed,
                                      towards.z / distance * kChaseSpeed};
            }
        }
        v.x = direction.x;
        v.z = direction.z;
        v.y -= kChaserGravity;
        m_pVC_Mover = cube;
        cube->SetOnGround(false);
        const float yaw = std::atan2(direction.x, direction.z);
        if (yaw != 0.0f || cube->m_pRotation != nullptr) {  // no record while it faces straight on
            cube->SetYaw(yaw);
            cube->TryDeallocRotation();
        }

        VC_LMC();

        if (cube_moves::AnyNonZero(v)) cube->SetChanged(true);
        if (cube_moves::PutBackOnFloor(cube)) {
            if (v.y < 0.0f) v.y = 0.0f;
            cube->SetOnGround(true);
        }
        if (cube->IsOnGround()) v.y = kChaserHop;
        cube->ClipToOuterInvisibleBoundaries();
        cube_moves::PublishIfChanged(*this, cube);

        const bool ready = cube->m_usShootCountdown == 0 || --cube->m_usShootCountdown == 0;
        if (ready && target != nullptr && distance != 0.0f) {
            cube->m_usShootCountdown = kShotInterval;
            Shoot(*this, cube, target, distance);
        }
    }
}
