#pragma once
// The two command tables the server's dispatchers read, joined from the rows of each theme's file.
// Spellings are unique across both tables, so the order of the rows does not matter.
#include "commands/Server_AdminControl.h"

CommandTable PlayerCommandRows();
// The world's commands, then the players', settings' and statistics'.
CommandTable AdminCommandRows();
