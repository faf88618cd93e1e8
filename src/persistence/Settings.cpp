#include "persistence/Settings.h"

bool g_bCompactSaveMode = false;
