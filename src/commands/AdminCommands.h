#pragma once
// The administrator commands for players (AdminPlayerCommands.cpp), for the tunable settings
// (SettingsCommands.cpp, whose rows come from the settings table) and for statistics, diagnostics
// and saving (StatisticsCommands.cpp). Each file holds its rows of the administrator table; every
// reply comes from kServerLabel unless said otherwise.
//
// Main thread only, inside the server tick under the server lock.
#include <cstdint>
#include <string>

#include "commands/Server_AdminControl.h"

CommandTable AdminPlayerCommandRows();
CommandTable SettingsCommandRows();
CommandTable StatisticsCommandRows();

constexpr float kConflictRaise = 10000.0f;  // how far a player touching something is lifted

// Every player touching another entity is lifted by kConflictRaise once per entity it touches,
// walking the every-entity group in its stored order, each test seeing the lifts before it.
// Returns the number of lifts. O(players x entities).
uint32_t AC_RaiseConflictedPlayers(Server& server);

// The statistics text; first sorts the every-entity group by address and gives every entity
// with a negative size component size 16 on each axis (zones and clients follow).
std::string AC_StatsText(Server& server);
