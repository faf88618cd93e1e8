// What stands or rests on a removed or moved entity starts to move.
#include <cmath>

#include "game/Game.h"
#include "game/Server_Player.h"

namespace {

constexpr float kQueryMargin = 5.0f;      // beyond the truncated faces
constexpr float kLateralReach = 10.0f;    // beside the entity, before the margin
constexpr float kRestingBottomHigh = 0.4f;  // a resting thing's bottom lies within
constexpr float kRestingBottomLow = 0.6f;   // [y - 0.6 h, y - 0.4 h] of the top it rested on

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
