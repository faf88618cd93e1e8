#pragma once
// A small world for the movers' tests: a game with a recording informer, the fake counter frozen
// at 0 (so every Timer::GetRandom draw is 0 and no time budget runs out), and the builder.
//
// Pass() is one server pass after a game tick's signal, without the game tick itself (the player
// tick would take riders off what they ride, which these tests set up by hand): the tick-due
// marks, the per-pass steps, then the end-of-tick drain.
#include <gtest/gtest.h>

#include "game/Game.h"
#include "game/MoverSettings.h"
#include "game/Server_Player.h"
#include "support/RecordingInformer.h"
#include "support/TickDriver.h"
#include "support/WorldBuilder.h"

namespace testsupport {

class MoverTest : public ::testing::Test {
protected:
    MoverTest() { m_game.SetClientInformer(&m_informer); }
    ~MoverTest() override {
        g_iPropertyMovingGroups = kDefaultPropertyMovingGroups;
        g_iMaxPropertyMovePerTick = kDefaultMaxPropertyMovePerTick;
    }

    void Pass() {
        m_game.Tick_Signal_LMCs_SFCs_Lifts();
        RunServerPassSteps(m_game);
        m_game.ProcessUpdatesAndRemoves();
    }
    Server_Player* Player(ZUMVector pos) { return m_build.Place<Server_Player>(kType_Player, pos, {16, 16, 16}); }
    // A player standing on the entity, as a landing leaves it.
    Server_Player* RiderOn(Server_Entity* e) {
        Server_Player* p = Player({e->m_vPosition.x, e->m_vPosition.y + e->m_vSize.y / 2.0f + 8.0f, e->m_vPosition.z});
        e->AddRider(p);
        p->m_pStoodOn = e;
        return p;
    }
    bool InGroup(const Server_Entity* e, WorldGroupId id) const {
        for (int g : LinkedGroups(m_game, e))
            if (g == id) return true;
        return false;
    }
    uint32_t Count(WorldGroupId id) const { return m_game.m_groups[id].Count(); }

    ScopedFakeCounter m_clock;
    ScopedWorldPools m_pools;
    RecordingInformer m_informer;
    Game m_game;
    WorldBuilder m_build{m_game};
};

}  // namespace testsupport
