#include "persistence/Settings.h"

uint32_t g_uiRewardHittingGrumbold = kDefaultRewardHittingGrumbold;
float g_fKestroShrinkPerHit = kDefaultKestroShrinkPerHit;
float g_fStoneBlockShrinkPerHit = kDefaultStoneBlockShrinkPerHit;
float g_fBuildingBlockShrinkPerHit = kDefaultBuildingBlockShrinkPerHit;
int32_t g_iKestroCoinsStolenPerHit = kDefaultKestroCoinsStolenPerHit;
bool g_bCompactSaveMode = false;
