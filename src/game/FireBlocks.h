#pragma once
// What the shooting and hit rules of fire blocks share: a player's shot as it is made, and the
// small helpers of the hit handlers.
//
// Main thread only.
#include <cstdint>

#include "world/EntityKinds.h"

class Game;
class Server_Player;

// A player's shot, normal and under giant fire.
struct FireBlockShot {
    int16_t cooldown;       // action cooldown after the shot, ticks
    float sizeShare;        // of the player's size, on each axis
    float velocityShare;    // of the player's velocity, as the start velocity
    uint16_t life;          // ticks
};
inline constexpr FireBlockShot kNormalShot{2, 0.5f, 1.0f, 15};
inline constexpr FireBlockShot kGiantShot{4, 5.0f, 0.5f, 25};  // ten times the normal size
inline constexpr float kMuzzleSpeed = 15.9f;     // added along the facing
inline constexpr uint16_t kShotStrength = 20;

// A new shot enters the world: filed in its groups and zones, and told to the clients.
void FileShot(Game& game, Server_FireBlock* fb);

namespace firehits {

inline constexpr uint16_t kBuildingBlockTexture = 42;  // a player-built pad with it is a BuildingBlock
inline constexpr uint32_t kCookieHitPointsCap = 9999;
inline constexpr uint32_t kIceCreamHitPointsCap = 20000;
inline constexpr uint32_t kPlainHitPointsCap = 5000;

// The block's owner when it is a player, else null (no owner, or a cube).
Server_Player* OwnerPlayer(const Server_FireBlock* fb);
// Hit points at most the cap of the player's effects: cookie, else ice cream, else plain.
uint32_t CapHitPoints(const Server_Player& p, uint32_t hitPoints);
inline uint32_t AddHitPoints(uint32_t hitPoints, uint32_t gain) {
    return hitPoints > UINT32_MAX - gain ? UINT32_MAX : hitPoints + gain;
}

}  // namespace firehits
