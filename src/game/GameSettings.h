#pragma once
// Tunable settings the game rules read, which administrators change with commands and the world
// file saves. Each starts at its default when the program starts; its range, commands and save
// record are its row of the settings table (persistence/Settings.h). Main thread only.
#include <cstdint>

constexpr uint32_t kDefaultRewardHittingGrumbold = 1000;
constexpr float kDefaultKestroShrinkPerHit = 0.02f;
constexpr float kDefaultStoneBlockShrinkPerHit = 0.007f;
constexpr float kDefaultBuildingBlockShrinkPerHit = 0.06f;
constexpr int32_t kDefaultKestroCoinsStolenPerHit = 1;

extern uint32_t g_uiRewardHittingGrumbold;     // coins for hitting a chasing cube with a fire block
extern float g_fKestroShrinkPerHit;            // height a defender cube loses per hit
extern float g_fStoneBlockShrinkPerHit;        // height a stone block loses per hit
extern float g_fBuildingBlockShrinkPerHit;     // size a BuildingBlock loses per hit
extern int32_t g_iKestroCoinsStolenPerHit;     // stored coins a hit takes out of a defender cube
