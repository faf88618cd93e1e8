#pragma once
// A small world for the reactions and pad rules: a player, the things it touches, and a direct
// call of a reaction with the collision scratch set as a mover's pass would leave it.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "game/Game.h"
#include "game/Server_Player.h"
#include "support/RecordingInformer.h"
#include "support/TickDriver.h"
#include "support/WorldBuilder.h"

namespace testsupport {

class PadsFixture : public ::testing::Test {
protected:
    using Setup = std::function<void(Server_Entity*)>;

    PadsFixture() { m_game.SetClientInformer(&m_informer); }

    // An online player standing still, in the world.
    Server_Player* Player(ZUMVector pos = {0, 108, 0}, const std::string& name = "Tester") {
        return m_build.Place<Server_Player>(kType_Player, pos, {16, 16, 16}, [&](Server_Entity* e) {
            auto* p = static_cast<Server_Player*>(e);
            p->m_strName = name;
            p->m_bOnline = 1;
            p->m_bMoving = 1;
            p->m_uiHitPoints = 5000;
        });
    }
    Server_Entity* Pad(const Setup& setup = {}, ZUMVector pos = {0, 50, 0}, ZUMVector size = {100, 100, 100}) {
        return m_build.Pad(pos, size, setup);
    }
    template <class Kind = Server_Entity>
    Kind* Thing(uint8_t type, const Setup& setup = {}, ZUMVector pos = {300, 50, 0}, ZUMVector size = {100, 100, 100}) {
        return m_build.Place<Kind>(type, pos, size, setup);
    }

    // The reaction as the mover's pass calls it when mover hit hit.
    void React(void (Game::*reaction)(), Server_Entity* mover, Server_Entity* hit) {
        m_game.m_pVC_Mover = mover;
        m_game.m_pVC_Hit = hit;
        m_game.m_vVC_SavedVelocity = mover->m_vVelocity;
        (m_game.*reaction)();
    }

    testsupport::ScopedFakeCounter m_clock{15};
    testsupport::ScopedWorldPools m_pools;
    RecordingInformer m_informer;
    Game m_game;
    testsupport::WorldBuilder m_build{m_game};
};

// A goal record on a pad (kind 0: a goal pad).
inline GoalPadStuff& MakeGoal(Server_Entity* pad, uint16_t kind = 0) {
    if (pad->m_pGoalPad == nullptr) pad->m_pGoalPad = new GoalPadStuff();
    pad->m_pGoalPad->m_usKind = kind;
    return *pad->m_pGoalPad;
}

}  // namespace testsupport
