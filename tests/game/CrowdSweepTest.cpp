// A crowd walking, hopping and bumping over a floor of equal-topped pads laid across cell edges:
// the sweeps, which pass over the zones beyond each mover's reach, must leave every player exactly
// where sweeping every zone of the box leaves it, ties between pads and players moved earlier in
// the same tick (still filed where they were) included.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "foundation/ChatLog.h"
#include "game/Game.h"
#include "game/Server_Player.h"
#include "support/RecordingInformer.h"
#include "support/TickDriver.h"
#include "support/WorldBuilder.h"
#include "world/CoreVelocityClipping_2.h"

namespace {

constexpr int kPlayers = 80;
constexpr int kTicks = 80;
constexpr float kTile = 250.0f;  // floor tiles meet on the cell edges at -2000, 0 and 2000

// The reactions the sweeps report, with what each mover hit, for the crowd ticking now.
struct Reaction {
    std::string name;
    const Server_Entity* mover;
    const Server_Entity* hit;
};
std::vector<Reaction>* g_pReactions = nullptr;

struct Crowd {
    explicit Crowd(uint32_t seed) {
        game.SetClientInformer(&informer);
        std::mt19937 random(seed);
        for (float x = -2250.0f; x <= 2250.0f; x += kTile) {
            for (float z = -2250.0f; z <= 2250.0f; z += kTile) {
                pads.push_back(build.Place(kType_NormalPad, {x, 50.0f, z}, {kTile, 100.0f, kTile}));
            }
        }
        std::uniform_real_distribution<float> place(-2100.0f, 2100.0f), turn(-0.2f, 0.2f);
        for (int i = 0; i < 30; ++i) {  // walls to bump into, some right on a cell edge
            const float x = (i % 3 == 0) ? 0.0f : place(random);
            pads.push_back(build.Place(kType_NormalPad, {x, 150.0f, place(random)}, {40.0f, 100.0f, 300.0f}));
        }
        for (int i = 0; i < kPlayers; ++i) {
            const float y = 108.01f + float(i % 5) * 40.0f;  // some start in the air
            auto* p = build.Place<Server_Player>(kType_Player, {place(random), y, place(random)}, {16, 16, 16},
                                                 [&](Server_Entity* e) {
                                                     auto* pl = static_cast<Server_Player*>(e);
                                                     pl->m_strName = "Walker" + std::to_string(i);
                                                     pl->m_bOnline = 1;
                                                     pl->m_bMoving = 1;
                                                 });
            p->m_fThrottle = 1.0f;
            p->m_fHeading = place(random);
            p->m_bJumpKey = (i % 3) == 0;
            players.push_back(p);
            turns.push_back(turn(random));
        }
    }
    ~Crowd() { SetChatLogSink({}); }

    void Tick(bool everyZone) {
        for (size_t i = 0; i < players.size(); ++i) players[i]->m_fHeading += turns[i];
        reactions.clear();
        g_pReactions = &reactions;
        vc::g_pfnReactionProbe = [](Game& g, const char* name) {
            g_pReactions->push_back({name, g.m_pVC_Mover, g.m_pVC_Hit});
        };
        vc::g_bSweepEveryZone = everyZone;
        game.Game_Tick();
        vc::g_bSweepEveryZone = false;
        vc::g_pfnReactionProbe = nullptr;
        g_pReactions = nullptr;
    }
    int IndexOf(const Server_Entity* e) const {
        for (size_t i = 0; i < pads.size(); ++i)
            if (pads[i] == e) return int(i);
        for (size_t i = 0; i < players.size(); ++i)
            if (players[i] == e) return int(pads.size() + i);
        return -1;
    }

    testsupport::RecordingInformer informer;
    Game game;
    testsupport::WorldBuilder build{game};
    std::vector<Server_Entity*> pads;
    std::vector<Server_Player*> players;
    std::vector<float> turns;
    std::vector<Reaction> reactions;  // of the last tick
};

TEST(CrowdSweepTest, PassingOverUnreachableZonesChangesNoMove) {
    testsupport::ScopedFakeCounter clock{15};
    testsupport::ScopedWorldPools pools;
    for (uint32_t seed : {1u, 2u, 3u}) {
        Crowd reduced(seed), full(seed);
        int hitsOfPads = 0, hitsOfPlayers = 0;
        for (int t = 0; t < kTicks; ++t) {
            reduced.Tick(false);
            full.Tick(true);
            const std::string at = "seed " + std::to_string(seed) + " tick " + std::to_string(t);
            for (int i = 0; i < kPlayers; ++i) {
                ASSERT_EQ(reduced.players[i]->m_vPosition, full.players[i]->m_vPosition) << at << " player " << i;
                ASSERT_EQ(reduced.players[i]->m_vVelocity, full.players[i]->m_vVelocity) << at << " player " << i;
            }
            ASSERT_EQ(reduced.reactions.size(), full.reactions.size()) << at;
            for (size_t r = 0; r < full.reactions.size(); ++r) {
                const Reaction &a = reduced.reactions[r], &b = full.reactions[r];
                ASSERT_EQ(a.name, b.name) << at;
                ASSERT_EQ(reduced.IndexOf(a.mover), full.IndexOf(b.mover)) << at << " " << b.name;
                ASSERT_EQ(reduced.IndexOf(a.hit), full.IndexOf(b.hit)) << at << " " << b.name;
                if (b.hit != nullptr) ++(b.hit->GetTypeCode() == kType_Player ? hitsOfPlayers : hitsOfPads);
            }
        }
        // The crowd shows what it is for: landings and bumps on pads, and players meeting players.
        EXPECT_GT(hitsOfPads, kPlayers * kTicks / 2) << "seed " << seed;
        EXPECT_GT(hitsOfPlayers, 0) << "seed " << seed;
    }
}

}  // namespace
