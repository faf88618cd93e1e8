// Steps of the game whose rules are not written yet. Each keeps its place in the tick (or in the
// server pass) and does nothing; the rule that fills it in moves it to its own file.
#include "game/Game.h"
#include "game/Server_Player.h"

void Game::Tick_GrumboldCubes() {}
void Game::Tick_FBs() {}
void Game::Tick_Moving_NPs() {}
void Game::Tick_Moving_Kestros() {}
void Game::Tick_Kestros() {}
void Game::Tick_LMCs() {}
void Game::Tick_SFCs() {}
void Game::Tick_Lifts() {}
void Game::DoTagPadRewards() {}
void Game::DeterminePlayerRankings() {}
void Game::MatchKestrosWithPlayers() {}
void Game::RewardPlayersWhoHaveBBlocks() {}
void Game::DoMeanTaxWarrior() {}

// ---- called by the player tick

void Game::Tick_Player_Admin(Server_Player*) {}
void Game::Tick_Player_ShootFireBlock(Server_Player*) {}
void Game::Tick_Player_OfflineShootFireBlock(Server_Player*) {}
void Game::Tick_NonMovingPlayers_OfflineShootFireBlock() {}
void Game::Tick_Player_BuildBlock(Server_Player*) {}
void Game::Tick_Player_BuildKestro(Server_Player*) {}
void Game::Tick_Player_BuildStoneBlock(Server_Player*, uint32_t, uint32_t, uint32_t, uint32_t, bool) {}
void Game::Tick_Player_BuildIRS(Server_Player*) {}
void Game::Tick_Player_LocateNearestEnemyBuildingBlock(Server_Player*) {}
void Game::Tick_Player_LocateNumberOneEnemyBuildingBlock(Server_Player*) {}
void Game::Tick_Player_LocateNearestOwnBuildingBlock(Server_Player*) {}
void Game::Tick_Player_LocateNearestMillionairePlayer(Server_Player*) {}
void Game::SetKestroNearList(Server_Player*) {}
void Game::Tick_Player_BuildPalace(Server_Player*) {}  // pending: built by its own rule
void Server_Player::RemoveCola() {}                     // pending: built by its own rule
