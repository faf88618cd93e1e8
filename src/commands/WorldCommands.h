#pragma once
// The administrator commands for the world: the selected entity's geometry, look and surfaces,
// tag and goal pads (WorldCommands.cpp), lifts (LiftCommands.cpp), the powerup spawn table
// (PowerupCommands.cpp) and the cubes (CubeCommands.cpp). Each file holds its rows of the
// administrator table with their actions; every reply comes from kServerLabel.
//
// Main thread only, inside the server tick under the server lock.
#include <cstdint>

#include "commands/Server_AdminControl.h"

CommandTable WorldCommandRows();
CommandTable LiftCommandRows();
CommandTable PowerupCommandRows();
CommandTable CubeCommandRows();

// A size word as a size on an axis whose largest size is largest (kLargestEntitySize).
float ClampedEntitySize(int32_t size, float largest);
// Toward zero, saturated to the int range.
int TruncatedCoordinate(float value);
// A new NormalPad with the original's position, size, texture and draw mode (texture size 128,
// nothing else copied), filed in the world; the clients are informed.
Server_Entity* AC_ConvertToRoomHelper(Server& server, const Server_Entity* original);
