/*
 * Hands each request of the player tick straight to the Game held by reference, with the arguments
 * in the order they came. Nothing is checked, kept or caught on the way, so what holds for the
 * player pointer is decided in Game, and the Game must outlive this object. The bodies sit here
 * because the header only forward-declares Game.
 */
#include "game/PlayerActions.h"

#include "game/Game.h"

void GameRulesActions::Tick_Player_Admin(Server_Player* player) { m_game.Tick_Player_Admin(player); }
void GameRulesActions::Tick_Player_ShootFireBlock(Server_Player* player) { m_game.Tick_Player_ShootFireBlock(player); }
void GameRulesActions::Tick_Player_OfflineShootFireBlock(Server_Player* player) {
    m_game.Tick_Player_OfflineShootFireBlock(player);
}
void GameRulesActions::Tick_NonMovingPlayers_OfflineShootFireBlock() { m_game.Tick_NonMovingPlayers_OfflineShootFireBlock(); }
void GameRulesActions::Tick_Player_BuildBlock(Server_Player* player) { m_game.Tick_Player_BuildBlock(player); }
void GameRulesActions::Tick_Player_BuildKestro(Server_Player* player) { m_game.Tick_Player_BuildKestro(player); }
// The three sizes and the cost share one type, so swapping two of them would still compile. The
// cost is 32 bits wide while the price constants are 64: the 5000 coins of a stone block fit.
void GameRulesActions::Tick_Player_BuildStoneBlock(Server_Player* player, uint32_t sizeX, uint32_t sizeY,
                                                   uint32_t sizeZ, uint32_t cost, bool flat) {
    m_game.Tick_Player_BuildStoneBlock(player, sizeX, sizeY, sizeZ, cost, flat);
}
void GameRulesActions::Tick_Player_BuildIRS(Server_Player* player) { m_game.Tick_Player_BuildIRS(player); }
void GameRulesActions::Tick_Player_LocateNearestEnemyBuildingBlock(Server_Player* player) {
    m_game.Tick_Player_LocateNearestEnemyBuildingBlock(player);
}
void GameRulesActions::Tick_Player_LocateNumberOneEnemyBuildingBlock(Server_Player* player) {
    m_game.Tick_Player_LocateNumberOneEnemyBuildingBlock(player);
}
void GameRulesActions::Tick_Player_LocateNearestOwnBuildingBlock(Server_Player* player) {
    m_game.Tick_Player_LocateNearestOwnBuildingBlock(player);
}
void GameRulesActions::Tick_Player_LocateNearestMillionairePlayer(Server_Player* player) {
    m_game.Tick_Player_LocateNearestMillionairePlayer(player);
}
void GameRulesActions::SetKestroNearList(Server_Player* player) { m_game.SetKestroNearList(player); }
