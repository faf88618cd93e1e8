#pragma once
// Swept-box collision: how every moving entity of the world moves.
//
// A move is split into passes along single axes. Each pass sweeps the mover's box along one
// axis against the boxes of the entities in the zones the sweep touches, takes the earliest time
// of impact (a fraction of the move), lets the mover's kind react to what it hit, and shortens
// the move to 0.01 of the move before the impact. A mover that already overlaps a box moves out
// of it freely; boxes exactly flush on a side do not block each other. Rotated pads are tested as
// turned boxes by rays from corners; every other entity is an axis-aligned box, turned or not.
//
// The movers and the sweep are members of Game (game/Game.h, game/Game_Collision.cpp): a mover
// routine sets the scratch members (m_pVC_Mover, m_vVC_Move, the leading face), calls
// Game::VC_ClipAll_2 and reads m_fVC_EarliestTime and m_pVC_Hit back. The scratch is shared, so nothing may start a sweep
// while a pass is still reading its result (the reactions never do).
//
// Main thread only, inside the game tick or the per-pass cube and lift ticks.
#include <cstdint>

class Game;

namespace vc {

inline constexpr float kBackOff = 0.01f;         // of the move, not a distance
inline constexpr float kVerticalSpeedCut = 0.01f;  // a smaller vertical speed after a pass stops
inline constexpr float kSlopeNudge = 0.01f;      // lifts a player hitting a slope sideways in z
inline constexpr uint8_t kRiderMovementHold = 5; // packets before a carried player's client may move it

// The part of the zone box for one axis: centre c, half size h, move component d.
struct AxisSpan {
    float min, max;
};
// The move axis (d != 0): from the centre to the leading face swept by the move, as whole numbers.
// d > 0 spans [trunc(c), trunc(c + h + d)]; d < 0 spans [floor(c - h + d), trunc(c)] (floor, so a
// sweep ending just below a cell edge at a negative coordinate still reaches that cell).
AxisSpan MoveAxisSpan(float c, float h, float d);
// An axis the pass does not move on: the mover's whole width [floor(c - h), trunc(c + h)], so a
// wide mover whose box reaches into the cell below its centre's sees what lies there.
AxisSpan LateralAxisSpan(float c, float h);

// Every reaction reports its call here first (null: nothing), so tests can watch which pass
// reacted to what, with the scratch as the reaction found it.
using ReactionProbe = void (*)(Game& game, const char* reaction);
extern ReactionProbe g_pfnReactionProbe;

// The sweep passes over the zones of its box that lie past the mover's reach (same candidates in
// the same order); tests set this to walk every zone of the box and compare.
extern bool g_bSweepEveryZone;

}  // namespace vc
