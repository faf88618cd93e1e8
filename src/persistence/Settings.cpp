#include "persistence/Settings.h"

int32_t g_iPropertyMovingGroups = kDefaultPropertyMovingGroups;
int32_t g_iMaxPropertyMovePerTick = kDefaultMaxPropertyMovePerTick;
bool g_bCompactSaveMode = false;
