/*
 * Defines the mod library's hook pointers, which start out null.
 */
#include "game/ModHooks.h"

ModCallAtEveryTick QAX_ORIGINAL_CallAtEveryTick = nullptr;
ModCallWhenPlayerDefeatsLumabelCube QAX_ORIGINAL_CallWhenPlayerDefeatsLumabelCube = nullptr;
