#pragma once
// The optional per-rule exports of the mod library, as the game calls them. The mod loader fills
// them in when the library has them; null means no library or no such export.
class Server_Player;
class Server_LumabelCube;

using ModCallAtEveryTick = void (*)();
using ModCallWhenPlayerDefeatsLumabelCube = void (*)(Server_Player* player, Server_LumabelCube* cube);

// Called once per game tick, after the defender cubes' step.
extern ModCallAtEveryTick QAX_ORIGINAL_CallAtEveryTick;
// Called instead of the player's own reward when a player's fire block defeats a roaming cube.
extern ModCallWhenPlayerDefeatsLumabelCube QAX_ORIGINAL_CallWhenPlayerDefeatsLumabelCube;
