// Steps of the game whose rules are not written yet. Each keeps its place in the tick (or in the
// server pass) and does nothing; the rule that fills it in moves it to its own file.
#include "game/Game.h"
#include "game/Server_Player.h"

void Game::Tick_Moving_Kestros() {}
void Game::Tick_Kestros() {}
void Game::MatchKestrosWithPlayers() {}

// ---- called by the player tick

void Game::Tick_Player_Admin(Server_Player*) {}
void Game::SetKestroNearList(Server_Player*) {}
