#pragma once
// What the moving pads and the moving defender cubes share: the start and the floor of a fall,
// the speed cut-offs, and the driver that moves a few of a moving group per game tick and lets
// each come to rest after two quiet moves.
//
// Main thread only, inside the game tick.
#include <cmath>
#include <cstdint>

#include "game/Game.h"
#include "game/MoverSettings.h"

namespace movinggroups {

constexpr float kStopSpeedXZ = 0.01f;     // slower sideways or floor-step speeds are dropped
constexpr float kStopSpeedY = 0.001f;     // slower vertical speed: the thing is standing
constexpr float kStandingFriction = 0.3f; // sideways speed kept by a standing thing
constexpr uint8_t kQuietMovesToRest = 2;  // moves in a row without change before it rests

// The cut-offs compare the float constants widened to double.
inline bool Below(float speed, float cut) { return std::fabs(static_cast<double>(speed)) < static_cast<double>(cut); }

// Gravity, the changed bit cleared, and a fall that would pass the floor stopped on it.
void BeginFall(Server_Entity* e);
// After the mover: a thing on or below the floor stands on it (and has changed).
void LandOnFloor(Server_Entity* e);

// Each member of the group moves on one game tick in G (its place in the group picks the phase),
// and no more than M move per tick. move(e) makes one move and returns whether e changed;
// afterMove(e) runs for a changed e after it is informed and queued, before what rests on it is
// woken. Members only queue themselves: the group changes when the tick regroups them.
template <class Move, class AfterMove>
void DriveMovingGroup(Game& game, ZUMFastArray_Entity& moving, uint32_t& phase, Move move, AfterMove afterMove) {
    const uint32_t groups = static_cast<uint32_t>(ClampPropertyMovingGroups(g_iPropertyMovingGroups));
    const uint32_t maxMoves = static_cast<uint32_t>(ClampPropertyMovePerTick(g_iMaxPropertyMovePerTick));

    ++phase;
    if (phase > groups - 1) phase = 0;

    uint32_t moved = 0;
    for (uint32_t i = 0; i < moving.Count() && moved < maxMoves; ++i) {
        const uint32_t k = i + 1;
        if (k % groups != phase) continue;
        ++moved;
        Server_Entity* e = moving.EntityAs<Server_Entity>(i);
        if (!move(e)) {
            if (++e->m_ucRestCounter >= kQuietMovesToRest) {
                e->SetMovingBit(false);
                e->m_ucRestCounter = 0;
                game.QueueForUpdate(e);
            }
            continue;
        }
        e->m_ucRestCounter = 0;
        game.InformClients_EntityUpdated(e);
        game.QueueForUpdate(e);
        afterMove(e);
        game.SetAboveNearbyEntitiesAsMoving(e);
    }
}

}  // namespace movinggroups
