// A crowd walking, hopping and bumping over a floor of equal-topped pads laid across cell edges:
// the sweeps, which pass over the zones beyond each mover's reach, must leave every player exactly
// where sweeping every zone of the box leaves it, ties between pads and players moved earlier in
// the same tick (still filed where they were) included.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "world/SweepCrowdIndex.h"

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

// What both crowds share: their world, their entities in the order made, and a tick that records
// the sweeps' reactions.
struct CrowdWorld {
    CrowdWorld() { game.SetClientInformer(&informer); }
    ~CrowdWorld() { SetChatLogSink({}); }

    // One game tick; with passSteps, the server pass's steps after it, as the server runs them.
    void RecordedTick(bool everyZone, bool passSteps) {
        reactions.clear();
        g_pReactions = &reactions;
        vc::g_pfnReactionProbe = [](Game& g, const char* name) {
            g_pReactions->push_back({name, g.m_pVC_Mover, g.m_pVC_Hit});
        };
        vc::g_bSweepEveryZone = everyZone;
        game.Game_Tick();
        if (passSteps) testsupport::RunServerPassSteps(game);
        vc::g_bSweepEveryZone = false;
        vc::g_pfnReactionProbe = nullptr;
        g_pReactions = nullptr;
    }
    // Entities by their place in the crowd's own lists, so two crowds can be compared.
    int IndexOf(const Server_Entity* e) const {
        for (size_t i = 0; i < pads.size(); ++i)
            if (pads[i] == e) return int(i);
        for (size_t i = 0; i < players.size(); ++i)
            if (players[i] == e) return int(pads.size() + i);
        return e == nullptr ? -1 : -2;
    }

    testsupport::RecordingInformer informer;
    Game game;
    testsupport::WorldBuilder build{game};
    std::vector<Server_Entity*> pads;
    std::vector<Server_Player*> players;
    std::vector<float> turns;
    std::vector<Reaction> reactions;  // of the last tick
};

struct Crowd : CrowdWorld {
    explicit Crowd(uint32_t seed) {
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

    void Tick(bool everyZone) {
        for (size_t i = 0; i < players.size(); ++i) players[i]->m_fHeading += turns[i];
        RecordedTick(everyZone, false);
    }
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

// A crowd packed into one cell, as at a spawn point, with a lift crossing it: the sweeps of the
// moving players find their candidates in the crowded lists by the index. Every hit and every
// place must be those of reading every list whole, while players join, leave, teleport, change
// size and ride the lift. The same events, drawn from one seed, happen to both crowds between ticks.
struct PackedCrowd : CrowdWorld {
    static constexpr int kPlayers = 240;

    PackedCrowd(uint32_t seed, uint32_t minimum) : random(seed) {
        game.m_sweepIndex.SetMinimum(minimum);
        // Some floor tiles are goal pads sending their users back into the crowd: an offline
        // player goes at once, in the middle of the moving players' pass.
        for (float x = 125.0f; x < 2000.0f; x += kTile)
            for (float z = 125.0f; z < 2000.0f; z += kTile) {
                const bool goal = pads.size() % 5 == 2;
                const ZUMVector warp{Spot(), 108.01f, Spot()};
                pads.push_back(build.Place(kType_NormalPad, {x, 50.0f, z}, {kTile, 100.0f, kTile}, [&](Server_Entity* e) {
                    if (!goal) return;
                    e->m_pGoalPad = new GoalPadStuff();
                    e->m_pGoalPad->m_vWarpPoint = warp;
                }));
            }
        for (int i = 0; i < 12; ++i)
            pads.push_back(build.Place(kType_NormalPad, {Spot(), 150.0f, Spot()}, {40.0f, 100.0f, 300.0f}));
        lift = build.Lift({1000.0f, 110.0f, 300.0f}, {300.0f, 20.0f, 300.0f}, {1000.0f, 110.0f, 300.0f},
                          {1000.0f, 110.0f, 1700.0f}, 15.0f);
        lift->m_pLift->m_ucDirection = 1;
        pads.push_back(lift);
        for (int i = 0; i < kPlayers; ++i) Join(108.01f + float(i % 5) * 40.0f);
        for (int i = 0; i < 6; ++i) {  // riders from the start
            Server_Player* p = players[size_t(i)];
            p->m_vPosition = {900.0f + 40.0f * float(i), 128.01f, 300.0f};
            game.UpdateZonesEntityIsIn(p);
            lift->AddRider(p);
            p->m_pStoodOn = lift;
        }
    }

    float Spot() { return std::uniform_real_distribution<float>(300.0f, 1700.0f)(random); }
    void Join(float y) {
        const int n = int(players.size());
        auto* p = build.Place<Server_Player>(kType_Player, {Spot(), y, Spot()}, {16, 16, 16}, [&](Server_Entity* e) {
            auto* pl = static_cast<Server_Player*>(e);
            pl->m_strName = "Packed" + std::to_string(n);
            pl->m_bOnline = n % 6 != 2;
            pl->m_bMoving = 1;
        });
        p->m_fThrottle = 1.0f;
        p->m_fHeading = Spot();
        p->m_bJumpKey = (n % 3) == 0;
        players.push_back(p);
        turns.push_back(std::uniform_real_distribution<float>(-0.2f, 0.2f)(random));
    }
    Server_Player* Pick() { return players[std::uniform_int_distribution<size_t>(0, players.size() - 1)(random)]; }

    // What happens between ticks; t decides which, the seed decides to whom.
    void Between(int t) {
        if (t % 9 == 3) Join(108.01f);
        if (t % 11 == 5) {
            Server_Player* gone = Pick();
            players.erase(std::find(players.begin(), players.end(), gone));
            game.DestroyAtOnce(gone);
        }
        if (t % 7 == 2) {  // back to a start point elsewhere in the crowd, within the tick
            Server_Player* p = Pick();
            p->m_vStartPoint = {Spot(), 108.01f, Spot()};
            p->m_bResetRequest = 1;
        }
        if (t % 5 == 1) {
            Server_Player* p = Pick();
            p->m_vSize = t % 10 == 1 ? ZUMVector{30, 30, 30} : ZUMVector{10, 10, 10};
            game.UpdateZonesEntityIsIn(p);
        }
    }
    void Tick(bool plain, int t) {
        Between(t);
        for (Server_Player* p : players)
            if (p->m_bOnline && p->m_bWaitingForEnter) p->HandleEnterKey();
        for (size_t i = 0; i < players.size(); ++i) players[i]->m_fHeading += turns[i % turns.size()];
        RecordedTick(plain, true);
    }

    std::mt19937 random;
    Server_Entity* lift = nullptr;
};

TEST(CrowdSweepTest, TheCrowdIndexChangesNoHitAndNoMove) {
    testsupport::ScopedFakeCounter clock{15};
    testsupport::ScopedWorldPools pools;
    // The default minimum indexes the players' lists; a minimum of 1 indexes the pads' as well.
    const struct {
        uint32_t minimum, seed;
    } runs[] = {{SweepCrowdIndex::kDefaultMinimum, 4}, {1, 5}};
    for (const auto& [minimum, seed] : runs) {
        {
            PackedCrowd indexed(seed, minimum), plain(seed, minimum);
            int hitsOfPlayers = 0, hitsOfLift = 0, goalLandings = 0;
            for (int t = 0; t < 45; ++t) {
                indexed.Tick(false, t);
                plain.Tick(true, t);
                const std::string at = "minimum " + std::to_string(minimum) + " seed " + std::to_string(seed) +
                                       " tick " + std::to_string(t);
                ASSERT_EQ(indexed.players.size(), plain.players.size()) << at;
                for (size_t i = 0; i < plain.players.size(); ++i) {
                    ASSERT_EQ(indexed.players[i]->m_vPosition, plain.players[i]->m_vPosition) << at << " player " << i;
                    ASSERT_EQ(indexed.players[i]->m_vVelocity, plain.players[i]->m_vVelocity) << at << " player " << i;
                }
                ASSERT_EQ(indexed.lift->m_vPosition, plain.lift->m_vPosition) << at;
                ASSERT_EQ(indexed.reactions.size(), plain.reactions.size()) << at;
                for (size_t r = 0; r < plain.reactions.size(); ++r) {
                    const Reaction &a = indexed.reactions[r], &b = plain.reactions[r];
                    ASSERT_EQ(a.name, b.name) << at;
                    ASSERT_EQ(indexed.IndexOf(a.mover), plain.IndexOf(b.mover)) << at << " " << b.name;
                    ASSERT_EQ(indexed.IndexOf(a.hit), plain.IndexOf(b.hit)) << at << " " << b.name;
                    if (b.hit != nullptr && b.hit->GetTypeCode() == kType_Player) ++hitsOfPlayers;
                    if (b.hit == plain.lift) ++hitsOfLift;
                    if (b.hit != nullptr && b.hit->m_pGoalPad != nullptr && b.name == "Player_ReactToLanding")
                        ++goalLandings;
                }
            }
            const std::string run = "minimum " + std::to_string(minimum) + " seed " + std::to_string(seed);
            EXPECT_GT(indexed.game.m_sweepIndex.ListsIndexed(), 0u) << run;
            EXPECT_EQ(plain.game.m_sweepIndex.ListsIndexed(), 0u) << run;
            EXPECT_GT(hitsOfPlayers, 100) << run;
            EXPECT_GT(hitsOfLift, 0) << run;
            EXPECT_GT(goalLandings, 0) << run;
        }
    }
}

// Inside the moving players' pass an offline player sent on by a goal pad's window goes at once:
// a player falling on the spot later in the same pass lands on it, as reading the whole list finds.
TEST(CrowdSweepTest, APlayerSentOnWithinThePassIsMetWhereItWent) {
    testsupport::ScopedFakeCounter clock{15};
    testsupport::ScopedWorldPools pools;
    constexpr ZUMVector kSpot{1200.0f, 8.01f, 1200.0f};  // its sweeps reach no cell but this one
    for (bool plain : {false, true}) {
        testsupport::RecordingInformer informer;
        Game game;
        game.SetClientInformer(&informer);
        testsupport::WorldBuilder build{game};
        auto player = [&](ZUMVector at, bool online, bool moving) {
            return build.Place<Server_Player>(kType_Player, at, {16, 16, 16}, [&](Server_Entity* e) {
                auto* p = static_cast<Server_Player*>(e);
                p->m_bOnline = online ? 1 : 0;
                p->m_bMoving = moving ? 1 : 0;
            });
        };
        for (int i = 0; i < 200; ++i)  // the crowd, standing
            player({200.0f + 6.0f * float(i % 100), 8.01f, 200.0f + 40.0f * float(i / 100)}, false, false);
        // Three that move, given their parts in the order the pass moves them: the first one's
        // sweeps have the list indexed, the second is sent on, the third falls on the spot.
        player({}, true, true);
        player({}, false, true);
        player({}, true, true);
        const ZUMFastArray_Entity& moving = game.m_groups[kGroup_ActivePlayers];
        ASSERT_EQ(moving.Count(), 3u);
        Server_Player* first = moving.EntityAs<Server_Player>(0);
        Server_Player* sent = moving.EntityAs<Server_Player>(1);
        Server_Player* faller = moving.EntityAs<Server_Player>(2);
        ASSERT_TRUE(first->m_bOnline && !sent->m_bOnline && faller->m_bOnline);
        first->m_vPosition = {300.0f, 8.01f, 900.0f};
        sent->m_vPosition = {600.0f, 8.01f, 900.0f};
        sent->m_bWaitingForEnter = 1;
        sent->m_vWarpTarget = kSpot;
        faller->m_vPosition = {kSpot.x + 3.0f, kSpot.y + 16.5f, kSpot.z};
        for (Server_Player* p : {first, sent, faller}) game.UpdateZonesEntityIsIn(p);

        std::vector<Reaction> reactions;
        g_pReactions = &reactions;
        vc::g_pfnReactionProbe = [](Game& g, const char* name) {
            g_pReactions->push_back({name, g.m_pVC_Mover, g.m_pVC_Hit});
        };
        vc::g_bSweepEveryZone = plain;
        game.Game_Tick();
        vc::g_bSweepEveryZone = false;
        vc::g_pfnReactionProbe = nullptr;
        g_pReactions = nullptr;

        const auto landedOnSent = std::count_if(reactions.begin(), reactions.end(), [&](const Reaction& r) {
            return r.mover == faller && r.hit == sent && r.name == "Player_ReactToLanding";
        });
        EXPECT_GT(landedOnSent, 0) << (plain ? "reading whole lists" : "by the index");
        EXPECT_GT(faller->m_vPosition.y, sent->m_vPosition.y + 15.0f) << (plain ? "reading whole lists" : "by the index");
        if (!plain) {
            EXPECT_GT(game.m_sweepIndex.ListsIndexed(), 0u);
        }
    }
}

}  // namespace
