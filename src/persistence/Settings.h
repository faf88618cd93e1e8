#pragma once
// Tunable settings that administrators change with commands and that the world file saves.
// Each starts at its default when the program starts. Main thread only.
//
// Declared elsewhere and saved too: g_uiUdpSendBufferLimit (transport/TransportSettings.h),
// g_uiGrumboldTexture (world/EntityKinds.h), g_bImprovedCTSResponse (server/Server.h), the
// server's byte budget and the game's roaming tick-skip and IRS building switch.
#include <cstdint>

#include "game/GameSettings.h"  // the settings the game rules read

constexpr int32_t kDefaultPropertyMovingGroups = 8;
constexpr int32_t kDefaultMaxPropertyMovePerTick = 5;

extern int32_t g_iPropertyMovingGroups;        // phases over which moving pads are spread
extern int32_t g_iMaxPropertyMovePerTick;      // moving-pad collision moves per game tick
extern bool g_bCompactSaveMode;                // save extension records in their compact form
