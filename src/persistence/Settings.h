#pragma once
// Tunable settings that administrators change with commands and that the world file saves.
// Each starts at its default when the program starts. Main thread only.
//
// Declared elsewhere and saved too: g_uiUdpSendBufferLimit (transport/TransportSettings.h),
// g_uiGrumboldTexture (world/EntityKinds.h), g_iPropertyMovingGroups and g_iMaxPropertyMovePerTick
// (game/MoverSettings.h), g_bImprovedCTSResponse (server/Server.h), the server's byte budget and
// the game's roaming tick-skip and IRS building switch.
#include <cstdint>

#include "game/GameSettings.h"   // the settings the game rules read
#include "game/MoverSettings.h"  // the moving pads' two settings

extern bool g_bCompactSaveMode;                // save extension records in their compact form
