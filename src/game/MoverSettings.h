#pragma once
// The tunable settings of the moving things that the world file carries, and the ranges they are
// used in. A value read from a file or typed by an administrator is clamped by the settings table
// (persistence/Settings.h) when it is stored, and again here where it is used, so no value can
// divide by zero or overflow a counter.
//
// Main thread only.
#include <cstdint>

constexpr int32_t kDefaultPropertyMovingGroups = 8;
constexpr int32_t kDefaultMaxPropertyMovePerTick = 5;
constexpr int32_t kMinPropertyMovingGroups = 1;     // the phase is taken modulo the groups
constexpr int32_t kMinPropertyMovePerTick = 0;      // 0 stops the moving pads
constexpr uint32_t kMaxRoamingTickSkip = 64;        // the cubes' i16 skip counters count up to it

extern int32_t g_iPropertyMovingGroups;    // phases over which moving pads are spread
extern int32_t g_iMaxPropertyMovePerTick;  // moving-pad collision moves per game tick

inline int32_t ClampPropertyMovingGroups(int32_t groups) {
    return groups < kMinPropertyMovingGroups ? kMinPropertyMovingGroups : groups;
}
inline int32_t ClampPropertyMovePerTick(int32_t moves) {
    return moves < kMinPropertyMovePerTick ? kMinPropertyMovePerTick : moves;
}
inline uint32_t ClampRoamingTickSkip(uint32_t skip) { return skip > kMaxRoamingTickSkip ? kMaxRoamingTickSkip : skip; }
