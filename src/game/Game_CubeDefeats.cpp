// How the roaming cubes are defeated. They never die: a defeat sends a cube home, and the player
// behind it is rewarded (or the mod library is told, when it wants to reward them itself).
#include "game/Game.h"
#include "game/ModHooks.h"
#include "game/Server_Player.h"
#include "world/EntityKinds.h"

namespace {

// A second-kind cube loses this much on each axis when a first-kind cube bumps it, and goes home
// restored once it is this small.
constexpr float kBumpShrink = 100.0f;
constexpr float kDefeatedHeight = 200.0f;
constexpr float kLowHover = 100.0f;             // a hover at or below this follows the shrinking cube
constexpr float kHoverDrop = 100.0f;            // a higher one sinks by at most this per bump
constexpr float kSFCRestoredSize = 1000.0f;
constexpr float kSFCRestoredHover = 1100.0f;

// A first-kind cube shot down falls back from high above its home, smaller and sober, and is
// spared the strong shots for a while.
constexpr float kLMCDefeatHeight = 8000.0f;
constexpr float kLMCRestoredSize = 500.0f;
constexpr int16_t kLMCDefeatCooldown = 150;     // ticks

Server_Player* AsPlayer(Server_Entity* entity) {
    return entity != nullptr && entity->GetTypeCode() == kType_Player ? static_cast<Server_Player*>(entity) : nullptr;
}

}  // namespace

void Game::Tick_LMC_HandleConflict_SFC() {
    auto* bumped = static_cast<Server_SerafindeCube*>(m_pVC_Hit);
    ZUMVector& size = bumped->m_vSize;
    size = ZUMVector{size.x - kBumpShrink, size.y - kBumpShrink, size.z - kBumpShrink};
    InformClients_EntityUpdated(bumped);

    float& hover = bumped->m_fHoverHeight;
    if (hover <= kLowHover) hover = size.y / 2.0f;
    else if (size.y / 2.0f < hover - kHoverDrop) hover = hover - kHoverDrop;

    if (size.y <= kDefeatedHeight) {
        bumped->m_vPosition = bumped->m_vHome;
        size = ZUMVector{kSFCRestoredSize, kSFCRestoredSize, kSFCRestoredSize};
        bumped->m_fHoverHeight = kSFCRestoredHover;
        Server_Entity* pusher = m_pVC_Mover->GetTypeCode() == kType_LumabelCube
                                    ? static_cast<Server_LumabelCube*>(m_pVC_Mover)->m_pLastPusher
                                    : nullptr;
        if (Server_Player* player = AsPlayer(pusher)) {
            InformClients_EntityUpdated(player);
            player->HandleSerafindeCubeDefeat(bumped);
        }
    }
    // Its box changed (and it may have gone home): it is filed again at the end of the tick.
    QueueForUpdate(bumped);
}

void Game::DefeatLumabelCube(Server_LumabelCube* cube, Server_Entity* shooter) {
    cube->m_vPosition = ZUMVector{cube->m_vHome.x, kLMCDefeatHeight, cube->m_vHome.z};
    cube->m_vSize = ZUMVector{kLMCRestoredSize, kLMCRestoredSize, kLMCRestoredSize};
    cube->m_bDrunk = 0;
    cube->m_sHitCooldown = kLMCDefeatCooldown;
    QueueForUpdate(cube);
    Server_Player* player = AsPlayer(shooter);
    if (player == nullptr) return;
    InformClients_EntityUpdated(cube);
    if (QAX_ORIGINAL_CallWhenPlayerDefeatsLumabelCube != nullptr) {
        QAX_ORIGINAL_CallWhenPlayerDefeatsLumabelCube(player, cube);
    } else {
        player->HandleLumabelCubeDefeat(cube);
    }
}
