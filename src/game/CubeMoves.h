#pragma once
// What every kind of moving cube does alike after its collision move. Main thread only.
#include "foundation/ZUMVector.h"
#include "game/Game.h"
#include "world/Server_Entity.h"

namespace cube_moves {

constexpr float kGroundClearance = 0.01f;  // a cube set back on the floor rests this far above it

inline bool AnyNonZero(const ZUMVector& v) { return v.x != 0.0f || v.y != 0.0f || v.z != 0.0f; }

// A cube whose middle sank to half its height or lower is stood on the floor again and marked
// changed; true when it had sunk, so the caller can stop its fall its own way.
inline bool PutBackOnFloor(Server_Entity* cube) {
    const float half = cube->m_vSize.y / 2.0f;
    if (cube->m_vPosition.y > half) return false;
    cube->m_vPosition.y = half + kGroundClearance;
    cube->SetChanged(true);
    return true;
}

// A cube changed by its tick is shown to the clients and refiled at the end of the tick.
inline void PublishIfChanged(Game& game, Server_Entity* cube) {
    if (!cube->IsChanged()) return;
    game.InformClients_EntityUpdated(cube);
    game.QueueForUpdate(cube);
}

}  // namespace cube_moves
