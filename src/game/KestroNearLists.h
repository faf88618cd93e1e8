#pragma once
// The mirrored near lists of defender cubes and players: a player is in a cube's list exactly as
// often as the cube is in the player's (one entry per zone in which the two met).
//
// The player tick rebuilds every online player's list every tick, so taking a player out of its
// cubes' lists must not walk those lists: each player keeps the node of each of its entries in
// the cubes' lists and unlinks it directly. Every change to either list goes through these
// helpers so that the nodes stay exactly the player's entries.
//
// Main thread only.
#include "game/Server_Player.h"

namespace kestronear {

// One entry on each side: the player at the head of the cube's list, the cube at the head of the
// player's.
void Pair(Server_KestroCube* cube, Server_Player* player);
// Takes every entry of the player out of its cubes' lists, calling visit(cube) for each entry
// (a cube listed twice is visited twice), then empties the player's list.
template <class Visit>
void UnpairPlayer(Server_Player* player, Visit visit) {
    for (const NearKestroEntry& entry : player->m_nearKestroEntries) {
        entry.cube->m_nearPlayers.Remove(entry.node);
        visit(entry.cube);
    }
    player->m_nearKestroEntries.clear();
    while (!player->m_nearKestros.IsEmpty()) player->m_nearKestros.Remove(player->m_nearKestros.Head());
}
// Every entry of the cube goes from the player's list; the cube's own list is the caller's.
void DropCubeFromPlayer(Server_Player* player, const Server_Entity* cube);
// Every entry of the cube goes from its players' lists, then its own list is emptied.
void UnpairCube(Server_KestroCube* cube);

}  // namespace kestronear
