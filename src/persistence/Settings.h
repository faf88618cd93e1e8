#pragma once
// Tunable settings that administrators change with commands and that the world file saves.
// Each starts at its default when the program starts. Main thread only.
//
// Declared elsewhere and saved too: g_uiUdpSendBufferLimit (transport/TransportSettings.h),
// g_uiGrumboldTexture (world/EntityKinds.h), g_iPropertyMovingGroups and g_iMaxPropertyMovePerTick
// (game/MoverSettings.h), g_bImprovedCTSResponse (server/Server.h), the server's byte budget and
// the game's roaming tick-skip and IRS building switch.
#include <cstdint>

#include "game/MoverSettings.h"  // the moving pads' two settings

constexpr uint32_t kDefaultRewardHittingGrumbold = 1000;
constexpr float kDefaultKestroShrinkPerHit = 0.02f;
constexpr float kDefaultStoneBlockShrinkPerHit = 0.007f;
constexpr float kDefaultBuildingBlockShrinkPerHit = 0.06f;
constexpr int32_t kDefaultKestroCoinsStolenPerHit = 1;

extern uint32_t g_uiRewardHittingGrumbold;     // coins for hitting a chasing cube with a fire block
extern float g_fKestroShrinkPerHit;            // height a defender cube loses per hit
extern float g_fStoneBlockShrinkPerHit;        // height a stone block loses per hit
extern float g_fBuildingBlockShrinkPerHit;     // size a BuildingBlock loses per hit
extern int32_t g_iKestroCoinsStolenPerHit;     // coins a defender cube's shot takes
extern bool g_bCompactSaveMode;                // save extension records in their compact form
