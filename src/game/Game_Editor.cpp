// The administrators' in-world editor.
#include <cstdint>

#include "game/Game.h"
#include "world/Server_Entity.h"

void Game::Admin_GoToCertainTexture(Server_Entity* entity, int texture) {
    if (texture < 0 || texture > UINT16_MAX) return;
    entity->m_usTexture = static_cast<uint16_t>(texture);
    InformClients_EntityUpdated(entity);
    QueueForUpdate(entity);
}
