// Falling pads: what stands or rests on a removed or moved entity starts to move, and the moving
// pads fall under gravity, a few per game tick, until they rest again.
#include <cmath>

#include "game/Game.h"
#include "game/MoverSettings.h"
#include "game/MovingGroups.h"
#include "game/Server_Player.h"

int32_t g_iPropertyMovingGroups = kDefaultPropertyMovingGroups;
int32_t g_iMaxPropertyMovePerTick = kDefaultMaxPropertyMovePerTick;

namespace {

constexpr float kQueryMargin = 5.0f;      // beyond the truncated faces
constexpr float kLateralReach = 10.0f;    // beside the entity, before the margin
constexpr float kRestingBottomHigh = 0.4f;  // a resting thing's bottom lies within
constexpr float kRestingBottomLow = 0.6f;   // [y - 0.6 h, y - 0.4 h] of the top it rested on

constexpr float kPadGravity = 0.4f;         // units per tick, per tick
constexpr float kGroundClearance = 0.01f;   // a pad rests this far above the floor

using movinggroups::Below;
using movinggroups::kStopSpeedXZ;
using movinggroups::kStopSpeedY;

}  // namespace

namespace movinggroups {

void BeginFall(Server_Entity* e) {
    ZUMVector& v = e->m_vVelocity;
    const ZUMVector& p = e->m_vPosition;
    const float half = e->m_vSize.y / 2.0f;
    v.y -= kPadGravity;
    e->SetChanged(false);
    if (v.y + p.y <= half) {  // stop on the floor rather than fall through it
        v.y = half + kGroundClearance - p.y;
        if (Below(v.y, kStopSpeedXZ)) v.y = 0.0f;
    }
}

void LandOnFloor(Server_Entity* e) {
    const float half = e->m_vSize.y / 2.0f;
    if (e->m_vPosition.y <= half) {
        e->SetChanged(true);
        e->m_vPosition.y = half + kGroundClearance;
        e->m_vVelocity.y = 0.0f;
    }
}

}  // namespace movinggroups

void Game::SetAboveNearbyEntitiesAsMoving(Server_Entity* entity) {
    const ZUMVector& c = entity->m_vPosition;
    const ZUMVector half{entity->m_vSize.x / 2.0f, entity->m_vSize.y / 2.0f, entity->m_vSize.z / 2.0f};
    const float top = c.y + half.y;
    const float bottom = c.y - half.y;

    ZoneLooperBox box{};
    box.yMin = std::trunc(bottom) - kQueryMargin;
    if (box.yMin < 0.0f) box.yMin = 0.0f;
    box.yMax = std::trunc(top) + kQueryMargin + kZoneStep;
    box.xMin = std::trunc(c.x - half.x - kLateralReach) - kQueryMargin;
    box.xMax = std::trunc(c.x + half.x + kLateralReach) + kQueryMargin + kZoneStep;
    box.zMin = std::trunc(c.z - half.z - kLateralReach) - kQueryMargin;
    box.zMax = std::trunc(c.z + half.z + kLateralReach) + kQueryMargin + kZoneStep;
    box.xStep = box.yStep = box.zStep = kZoneStep;

    // No lateral test: whatever the zones hold above the top is woken; the movers sort it out.
    ForEachZoneInBox(m_grid, box, [&](ZUM_Zone* zone) {
        const ZUMFastArray_Entity& players = zone->List(kZoneList_Players);
        for (uint32_t i = 0; i < players.Count(); ++i) {
            Server_Player* player = players.EntityAs<Server_Player>(i);
            if (player->m_vPosition.y >= top) {
                player->m_bMoving = true;
                player->m_sStillCounter = 0;
                QueueForUpdate(player);
            }
        }
        const ZUMFastArray_Entity& resting = zone->List(kZoneList_RestingBuilt);
        for (uint32_t i = 0; i < resting.Count(); ++i) {
            Server_Entity* thing = resting.EntityAs<Server_Entity>(i);
            if (thing == entity) continue;
            const float y = thing->m_vPosition.y;
            const float height = thing->m_vSize.y;
            if (y - kRestingBottomHigh * height >= top && y - kRestingBottomLow * height <= top) {
                thing->SetMovingBit(true);
                thing->m_ucRestCounter = 0;
                QueueForUpdate(thing);
            }
        }
    });
}

namespace {

// One moving pad's fall; true when it changed (moved, or was clamped).
bool FallOnce(Game& g, Server_Entity* pad) {
    movinggroups::BeginFall(pad);
    g.m_pVC_Mover = pad;
    g.VC_NP();
    movinggroups::LandOnFloor(pad);

    ZUMVector& v = pad->m_vVelocity;
    if (Below(v.x, kStopSpeedXZ)) v.x = 0.0f;
    if (Below(v.y, kStopSpeedY)) {
        v.y = 0.0f;
        v.x *= movinggroups::kStandingFriction;
        v.z *= movinggroups::kStandingFriction;
    }
    if (Below(v.z, kStopSpeedXZ)) v.z = 0.0f;
    if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) pad->SetChanged(true);
    pad->ClipToOuterInvisibleBoundaries();
    return pad->IsChanged();
}

}  // namespace

// A collapse costs a bounded number of sweeps per tick.
void Game::Tick_Moving_NPs() {
    movinggroups::DriveMovingGroup(
        *this, m_groups[kGroup_MovingPads], m_uiMovingPadPhase, [this](Server_Entity* pad) { return FallOnce(*this, pad); },
        [](Server_Entity*) {});
}
