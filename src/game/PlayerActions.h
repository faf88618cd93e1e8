#pragma once
// What the player tick asks of the rules that act for a player: editing, shooting, building, the
// locate services, the scan of offline players and the near list. The game's own rules answer
// (GameRulesActions); a test installs a recorder in their place to see what the tick asked for,
// with which arguments and in which order, whatever those rules do.
//
// Main thread only, under the server lock.
#include <cstdint>

class Game;
class Server_Player;

class PlayerActions {
public:
    virtual ~PlayerActions() = default;

    virtual void Tick_Player_Admin(Server_Player* player) = 0;
    virtual void Tick_Player_ShootFireBlock(Server_Player* player) = 0;
    virtual void Tick_Player_OfflineShootFireBlock(Server_Player* player) = 0;
    virtual void Tick_NonMovingPlayers_OfflineShootFireBlock() = 0;
    virtual void Tick_Player_BuildBlock(Server_Player* player) = 0;
    virtual void Tick_Player_BuildKestro(Server_Player* player) = 0;
    virtual void Tick_Player_BuildStoneBlock(Server_Player* player, uint32_t sizeX, uint32_t sizeY, uint32_t sizeZ,
                                             uint32_t cost, bool flat) = 0;
    virtual void Tick_Player_BuildIRS(Server_Player* player) = 0;
    virtual void Tick_Player_LocateNearestEnemyBuildingBlock(Server_Player* player) = 0;
    virtual void Tick_Player_LocateNumberOneEnemyBuildingBlock(Server_Player* player) = 0;
    virtual void Tick_Player_LocateNearestOwnBuildingBlock(Server_Player* player) = 0;
    virtual void Tick_Player_LocateNearestMillionairePlayer(Server_Player* player) = 0;
    virtual void SetKestroNearList(Server_Player* player) = 0;
};

// The game's own rules: each call goes to the Game member of the same name.
class GameRulesActions final : public PlayerActions {
public:
    explicit GameRulesActions(Game& game) : m_game(game) {}

    void Tick_Player_Admin(Server_Player* player) override;
    void Tick_Player_ShootFireBlock(Server_Player* player) override;
    void Tick_Player_OfflineShootFireBlock(Server_Player* player) override;
    void Tick_NonMovingPlayers_OfflineShootFireBlock() override;
    void Tick_Player_BuildBlock(Server_Player* player) override;
    void Tick_Player_BuildKestro(Server_Player* player) override;
    void Tick_Player_BuildStoneBlock(Server_Player* player, uint32_t sizeX, uint32_t sizeY, uint32_t sizeZ,
                                     uint32_t cost, bool flat) override;
    void Tick_Player_BuildIRS(Server_Player* player) override;
    void Tick_Player_LocateNearestEnemyBuildingBlock(Server_Player* player) override;
    void Tick_Player_LocateNumberOneEnemyBuildingBlock(Server_Player* player) override;
    void Tick_Player_LocateNearestOwnBuildingBlock(Server_Player* player) override;
    void Tick_Player_LocateNearestMillionairePlayer(Server_Player* player) override;
    void SetKestroNearList(Server_Player* player) override;

private:
    Game& m_game;
};
