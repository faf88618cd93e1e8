// Falling pads: what stands or rests on a removed or moved entity starts to move, and the moving
// pads fall under gravity, a few per game tick, until they rest again.
#include <cmath>

#include "game/Game.h"
#include "game/MoverSettings.h"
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
constexpr float kPadStopSpeedXZ = 0.01f;    // slower sideways or floor-step speeds are dropped
constexpr float kPadStopSpeedY = 0.001f;    // slower vertical speed: the pad is standing
constexpr float kPadStandingFriction = 0.3f;  // sideways speed kept by a standing pad
constexpr uint8_t kQuietMovesToRest = 2;    // moves in a row without change before a pad rests

// The cut-offs compare the float constants widened to double.
bool Below(float speed, float cut) { return std::fabs(static_cast<double>(speed)) < static_cast<double>(cut); }

}  // namespace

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
    ZUMVector& v = pad->m_vVelocity;
    ZUMVector& p = pad->m_vPosition;
    const float half = pad->m_vSize.y / 2.0f;

    v.y -= kPadGravity;
    pad->SetChanged(false);
    if (v.y + p.y <= half) {  // stop on the floor rather than fall through it
        v.y = half + kGroundClearance - p.y;
        if (Below(v.y, kPadStopSpeedXZ)) v.y = 0.0f;
    }

    g.m_pVC_Mover = pad;
    g.VC_NP();

    if (p.y <= half) {
        pad->SetChanged(true);
        p.y = half + kGroundClearance;
        v.y = 0.0f;
    }
    if (Below(v.x, kPadStopSpeedXZ)) v.x = 0.0f;
    if (Below(v.y, kPadStopSpeedY)) {
        v.y = 0.0f;
        v.x *= kPadStandingFriction;
        v.z *= kPadStandingFriction;
    }
    if (Below(v.z, kPadStopSpeedXZ)) v.z = 0.0f;
    if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) pad->SetChanged(true);
    pad->ClipToOuterInvisibleBoundaries();
    return pad->IsChanged();
}

}  // namespace

// Each moving pad moves on one game tick in G (its place in the group picks the phase), and no
// more than M move per tick, so a collapse costs a bounded number of sweeps per tick.
void Game::Tick_Moving_NPs() {
    const uint32_t groups = static_cast<uint32_t>(ClampPropertyMovingGroups(g_iPropertyMovingGroups));
    const uint32_t maxMoves = static_cast<uint32_t>(ClampPropertyMovePerTick(g_iMaxPropertyMovePerTick));

    ++m_uiMovingPadPhase;
    if (m_uiMovingPadPhase > groups - 1) m_uiMovingPadPhase = 0;

    // Pads only queue themselves here; the group changes when the tick regroups them.
    ZUMFastArray_Entity& moving = m_groups[kGroup_MovingPads];
    uint32_t moved = 0;
    for (uint32_t i = 0; i < moving.Count() && moved < maxMoves; ++i) {
        const uint32_t k = i + 1;
        if (k % groups != m_uiMovingPadPhase) continue;
        ++moved;
        Server_Entity* pad = moving.EntityAs<Server_Entity>(i);
        if (!FallOnce(*this, pad)) {
            if (++pad->m_ucRestCounter >= kQuietMovesToRest) {
                pad->SetMovingBit(false);
                pad->m_ucRestCounter = 0;
                QueueForUpdate(pad);
            }
            continue;
        }
        pad->m_ucRestCounter = 0;
        InformClients_EntityUpdated(pad);
        QueueForUpdate(pad);
        SetAboveNearbyEntitiesAsMoving(pad);
    }
}
