// The game tick's per-client work shared out over threads: the same seeded load (a crowd of
// players moving every tick and sending their own moves mixed with other messages, pads changing,
// moving, removed and added, chat lines, logins and logouts) run with one worker and with several
// gives every client the very same packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/ChatLog.h"
#include "foundation/PasswordCredential.h"
#include "foundation/Packet.h"
#include "foundation/ZUMHeap.h"
#include "game/ModHooks.h"
#include "game/Server_Player.h"
#include "persistence/Settings.h"
#include "platform/Clock.h"
#include "replication/STC_Writers.h"
#include "replication/Server_Client.h"
#include "server/IntakeHelpers.h"
#include "server/Server.h"
#include "transport/DatagramCode.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

constexpr uint32_t kFirstSlotLength = 32;  // g_uiAllocatedClientUINs of a fresh program
constexpr uint32_t kSlotLength = 128;      // room for every login of the load
constexpr int kPlayers = 40;
constexpr int kFirstOnline = 24;
constexpr int kIntakeLogins = 4;  // players in the world from the start, logged in through the intake
constexpr int kIntakeLoginTicks[kIntakeLogins] = {15, 35, 55, 75};
constexpr const char* kPassword = "crowd-pw";
constexpr int kPads = 90;
constexpr int kPadsLater = 20;  // made up front, put in the world during the load
constexpr int kTicks = 120;
constexpr float kCrowdAt = 20000.0f;

// Everything one run makes and sees. Entities are made before the first pass and used in address
// order, so the orders the server takes from addresses name the same entities in every run.
struct Load {
    Server* server = nullptr;
    std::mt19937 random{27};
    std::vector<Server_Player*> players;  // by address
    std::vector<uint8_t> playerInWorld;
    std::vector<Server_Entity*> pads;     // by address; null once removed
    std::vector<uint8_t> padInWorld;
    std::vector<Server_Client*> clients;  // by login; null once gone
    std::vector<std::string> sent;        // per login: every packet, channel and length first

    float Spread(float half) { return std::uniform_real_distribution<float>(-half, half)(random); }
    bool Chance(double p) { return std::bernoulli_distribution(p)(random); }
};

Load* g_pLoad = nullptr;  // the run the tick hook drives

// Inside the game tick: what players and pads do this tick.
void ChangeTheWorld() {
    Load& load = *g_pLoad;
    Server& server = *load.server;
    for (Server_Player* player : load.players) {
        if (!player->m_bOnline) continue;
        player->m_vPosition += ZUMVector{load.Spread(30.0f), 0.0f, load.Spread(30.0f)};
        server.QueueForUpdate(player);
        server.InformClients_EntityUpdated(player);
        if (load.Chance(0.02)) {  // a jump over the grid's cells and back, informed at each end
            const ZUMVector jump{load.Spread(9000.0f), 0.0f, load.Spread(9000.0f)};
            player->m_vPosition += jump;
            server.InformClients_EntityUpdated(player);
            player->m_vPosition -= jump;
            server.InformClients_EntityUpdated(player);
        }
    }
    for (size_t i = 0; i < load.pads.size(); ++i) {
        Server_Entity* pad = load.pads[i];
        if (pad == nullptr || !load.padInWorld[i]) continue;
        if (load.Chance(0.08)) {
            pad->m_usTexture = static_cast<uint16_t>(2 + load.random() % 50);
            server.InformClients_EntityUpdated(pad);
        }
        if (load.Chance(0.05)) {
            pad->m_vPosition += ZUMVector{load.Spread(7000.0f), 0.0f, load.Spread(7000.0f)};
            server.QueueForUpdate(pad);
            server.InformClients_EntityUpdated(pad);
            if (load.Chance(0.3)) server.InformClients_EntityUpdated(pad);  // twice in a tick
            if (load.Chance(0.3)) {                                       // and on again
                pad->m_vPosition += ZUMVector{load.Spread(7000.0f), 0.0f, load.Spread(7000.0f)};
                server.InformClients_EntityUpdated(pad);
            }
        }
        if (load.Chance(0.01)) {
            server.InformClients_EntityUpdated(pad);  // logged, then removed in the same tick
            server.QueueForRemoval(pad);
            load.pads[i] = nullptr;
        }
    }
    for (size_t i = 0; i < load.pads.size(); ++i) {
        if (load.pads[i] == nullptr || load.padInWorld[i] || !load.Chance(0.1)) continue;
        server.AddEntityToZonesAndGroups(load.pads[i]);
        load.padInWorld[i] = 1;
        server.InformClients_EntityUpdated(load.pads[i]);
        load.pads[i]->m_vPosition += ZUMVector{load.Spread(7000.0f), 0.0f, load.Spread(7000.0f)};
        server.QueueForUpdate(load.pads[i]);
        server.InformClients_EntityUpdated(load.pads[i]);  // first filed, then moved, in one tick
        break;
    }
    if (load.Chance(0.1)) server.SendChatMessageToAll("Crowd", "tick " + std::to_string(load.random() % 1000));
}

void LogIn(Load& load, Server_Player* player) {
    Server& server = *load.server;
    Server_Client* client = intaketest::ConnectPeer(server);
    ASSERT_NE(client, nullptr);
    server.GiveClientASlot(client);
    player->m_bOnline = 1;
    server.AddEntityToZonesAndGroups(player);
    load.playerInWorld[std::find(load.players.begin(), load.players.end(), player) - load.players.begin()] = 1;
    client->m_strLoginName = player->m_strName;
    client->m_pPlayer = player;
    client->m_uiPacketSizeLimit = load.clients.size() % 3 == 0 ? 1400 : 250;
    server.InformClients_EntityUpdated(player);
    server.AddAlmostAllEntitiesToNewClient(client);
    client->m_bReady = 1;
    load.clients.push_back(client);
    load.sent.emplace_back();
}

void TakeSent(Load& load) {
    for (size_t c = 0; c < load.clients.size(); ++c) {
        Server_Client* client = load.clients[c];
        if (client == nullptr) continue;
        for (uint32_t channel = 0; channel < kChannelCount; ++channel) {
            while (Packet* p = client->m_pipe.TakeToSend(channel)) {
                std::string& out = load.sent[c];
                out += "#" + std::to_string(channel) + ":" + std::to_string(p->Size()) + ":";
                out.append(reinterpret_cast<const char*>(p->Data()), p->Size());
                delete p;
            }
        }
    }
}

// Before a pass: some clients send their own player's moves, mixed with other messages, a few
// messages to a packet on any channel. Returns the clients whose player has a client position.
std::vector<std::pair<Server_Player*, ZUMVector>> SendMoves(Load& load) {
    using intaketest::Wire;
    std::vector<std::pair<Server_Player*, ZUMVector>> before;
    for (Server_Client* client : load.clients) {
        if (client == nullptr || client->m_pPlayer == nullptr || !load.Chance(0.2)) continue;
        Server_Player* player = client->m_pPlayer;
        before.emplace_back(player, player->m_vClientPosition);
        Wire w;
        const int messages = 1 + static_cast<int>(load.random() % 4);
        for (int m = 0; m < messages; ++m) {
            const float reach = load.Chance(0.05) ? 9000.0f : 40.0f;  // now and then over the cells
            const ZUMVector at = player->m_vPosition + ZUMVector{load.Spread(reach), 0.0f, load.Spread(reach)};
            const float yaw = load.Spread(3.0f);
            switch (load.random() % 12) {
            case 0: case 1: case 2: case 3:
                w.U8(24).U8(client->m_ucMovementSequenceSent).Vec(at.x, at.y, at.z).F32(yaw);
                w.Vec(load.Spread(5.0f), 0.0f, 1.0f);
                break;
            case 4: w.U8(26).Vec(at.x, at.y, at.z); break;
            case 5: w.U8(27).F32(yaw); break;
            case 6: w.U8(28).Vec(load.Spread(5.0f), 0.0f, load.Spread(5.0f)); break;
            case 7:
                w.U8(23).U16(0).U16(0).F32(yaw).F32(load.Spread(3.0f)).U8(static_cast<uint8_t>(load.random()));
                break;
            case 8: w.U8(8).Text("move " + std::to_string(load.random() % 100)); break;  // a chat line
            case 9: w.U8(11).U8(0); break;                                                   // extra keys
            case 10: w.U8(25).U8(static_cast<uint8_t>(load.random() % 2)); break;             // the fly key
            default: w.U8(29).U8(client->m_ucMovementSequenceSent); break;
            }
        }
        intaketest::Deliver(client, w, load.random() % kChannelCount);
    }
    return before;
}

struct RunResult {
    std::vector<std::string> sent;
    uint64_t shared = 0;  // logs filed by more than one thread
    uint64_t movesTaken = 0;  // passes in which a client's sent position became its player's
};

RunResult RunLoad(uint32_t workers) {
    EnsureServerPools();
    credential::SetHashCostForTests(1, 8192);  // the scheme's cheapest cost keeps the logins quick
    platform::UseFakeCounter(1'000'000'000'000);
    g_uiAllocatedClientUINs = kSlotLength;  // entities made before they are in the world miss a doubling
    g_uiTickWorkers = workers;
    SetChatLogSink([](const std::string&) {});

    Load load;
    load.server = new Server();
    Server& server = *load.server;
    server.m_uiInformsWorthSharing = 1;  // share out every log, however small

    for (int i = 0; i < kPlayers + kIntakeLogins; ++i) load.players.push_back(new Server_Player());
    std::sort(load.players.begin(), load.players.end());
    load.playerInWorld.assign(load.players.size(), 0);
    for (int i = 0; i < kPlayers + kIntakeLogins; ++i) {
        Server_Player* player = load.players[i];
        player->m_strName = "Crowd" + std::to_string(i);
        player->m_vPosition = {kCrowdAt + load.Spread(2500.0f), 100.0f, kCrowdAt + load.Spread(2500.0f)};
        if (i < kPlayers) continue;
        EXPECT_TRUE(credential::MakeCredential(kPassword, player->m_strPassword));
        server.AddEntityToZonesAndGroups(player);  // offline, waiting for its login
        load.playerInWorld[i] = 1;
    }
    for (int i = 0; i < kPads + kPadsLater; ++i) load.pads.push_back(MakeEntityByType(kType_NormalPad));
    std::sort(load.pads.begin(), load.pads.end());
    load.padInWorld.assign(load.pads.size(), 0);
    for (int i = 0; i < kPads + kPadsLater; ++i) {
        Server_Entity* pad = load.pads[i];
        const bool far = i % 15 == 0;  // some far from the crowd, a few outside every client's grid
        const float reach = far ? 400000.0f : 4000.0f;
        pad->m_vPosition = {kCrowdAt + load.Spread(reach), 50.0f + load.Spread(40.0f), kCrowdAt + load.Spread(reach)};
        pad->m_vSize = {100.0f + load.Spread(60.0f), 10.0f, 100.0f + load.Spread(60.0f)};
        pad->m_usTexture = 3;
        if (i < kPads) {
            server.AddEntityToZonesAndGroups(pad);
            load.padInWorld[i] = 1;
        }
    }

    int nextPlayer = 0;
    for (; nextPlayer < kFirstOnline; ++nextPlayer) LogIn(load, load.players[nextPlayer]);

    g_pLoad = &load;
    QAX_ORIGINAL_CallAtEveryTick = ChangeTheWorld;
    const int64_t tickCounts = platform::CounterFrequency() / 30 + 1;
    uint64_t movesTaken = 0;
    int intakeLogins = 0;
    for (int tick = 0; tick < kTicks; ++tick) {
        platform::AdvanceFakeCounter(tickCounts);
        g_bImprovedCTSResponse = tick % 40 < 30;  // and some passes taking one packet only
        // A game tick, then passes enough for a normal packet to every client (one a pass).
        for (size_t p = 0; p <= load.clients.size(); ++p) {
            const auto before = SendMoves(load);
            // A login in the same pass as other clients' moves, its own moves sent behind it.
            if (p == 1 && intakeLogins < kIntakeLogins && tick == kIntakeLoginTicks[intakeLogins]) {
                Server_Client* client = intaketest::ConnectPeer(server);
                if (client == nullptr) break;  // found missing by the online test below
                const Server_Player* player = load.players[kPlayers + intakeLogins++];
                intaketest::Deliver(client, intaketest::Wire()
                                                .Then(intaketest::Version(stc::kLowestClientVersion))
                                                .U8(10).U32(intakeLogins % 2 == 0 ? 1400 : 250)
                                                .Then(intaketest::ExistingLogin(player->m_strName, kPassword))
                                                .Then(intaketest::Ready())
                                                .U8(26).Vec(kCrowdAt, 100.0f, kCrowdAt));
                load.clients.push_back(client);
                load.sent.emplace_back();
            }
            // The login completes in the first pass after its password work: the same pass every run.
            if (server.LoginsWaiting() > 0) server.WaitForPasswordWorkForTests();
            server.TakeServerLock();
            server.Tick();
            server.ReleaseServerLock();
            TakeSent(load);
            for (const auto& [player, at] : before) movesTaken += !(player->m_vClientPosition == at);
        }
        if (nextPlayer < kPlayers && load.Chance(0.15)) LogIn(load, load.players[nextPlayer++]);
        if (load.Chance(0.06)) {
            const size_t c = load.random() % load.clients.size();
            if (Server_Client* client = load.clients[c]) {
                client->m_pipe.ClearConnectionAlive();
                load.clients[c] = nullptr;  // its packets end here; retiring it follows in later passes
            }
        }
    }
    QAX_ORIGINAL_CallAtEveryTick = nullptr;
    g_pLoad = nullptr;

    g_bImprovedCTSResponse = true;
    EXPECT_EQ(server.LoginsWaiting(), 0u);
    for (int i = 0; i < kIntakeLogins; ++i)
        EXPECT_TRUE(load.players[kPlayers + i]->m_bOnline) << load.players[kPlayers + i]->m_strName;
    RunResult result{load.sent, server.m_uiInformLogsShared, movesTaken};
    for (size_t i = 0; i < load.pads.size(); ++i)
        if (load.pads[i] != nullptr && !load.padInWorld[i]) delete load.pads[i];
    for (size_t i = 0; i < load.players.size(); ++i)
        if (!load.playerInWorld[i]) delete load.players[i];
    delete load.server;
    SetChatLogSink({});
    platform::UseRealCounter();
    g_uiAllocatedClientUINs = kFirstSlotLength;
    g_uiTickWorkers = 0;
    credential::RestoreHashCost();
    return result;
}

// The first place where two runs part, for a readable failure.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return "logins: " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
    for (size_t c = 0; c < a.size(); ++c) {
        if (a[c] == b[c]) continue;
        const auto at = std::mismatch(a[c].begin(), a[c].end(), b[c].begin(), b[c].end());
        return "login " + std::to_string(c) + " at byte " + std::to_string(at.first - a[c].begin()) + " of " +
               std::to_string(a[c].size()) + " / " + std::to_string(b[c].size());
    }
    return "";
}

TEST(TickWorkersTest, EveryClientGetsTheSamePacketsWithOneWorkerAndWithSeveral) {
    const RunResult one = RunLoad(1);
    EXPECT_EQ(one.shared, 0u);  // one worker files every change at once, on the main thread
    size_t bytes = 0;
    for (const std::string& s : one.sent) bytes += s.size();
    ASSERT_GT(one.sent.size(), size_t(kFirstOnline));  // logins happened during the load
    ASSERT_GT(bytes, size_t(100000));
    ASSERT_GT(one.movesTaken, uint64_t(200));  // the clients' own moves went through the intake

    for (uint32_t workers : {2u, 5u}) {
        SCOPED_TRACE(workers);
        const RunResult many = RunLoad(workers);
        EXPECT_GT(many.shared, uint64_t(kTicks / 2));
        EXPECT_EQ(FirstDifference(one.sent, many.sent), "");
    }
}

// A new player is informed to every client in the login handler, before its own client is filled
// with the world: with workers its client ends as with one.
std::string NewPlayerLogsIn(uint32_t workers) {
    EnsureServerPools();
    credential::SetHashCostForTests(1, 8192);
    platform::UseFakeCounter(1'000'000'000'000);
    g_uiTickWorkers = workers;
    SetChatLogSink([](const std::string&) {});
    auto* server = new Server();
    server->m_uiInformsWorthSharing = 1;
    Server_Client* client = intaketest::ConnectPeer(*server);
    std::string sent;
    if (client != nullptr) {
        intaketest::Deliver(client, intaketest::Wire()
                                        .Then(intaketest::Version(stc::kLowestClientVersion))
                                        .Then(intaketest::NewLogin("Newcomer", kPassword))
                                        .Then(intaketest::Ready()));
        for (int pass = 0; pass < 40; ++pass) {
            platform::AdvanceFakeCounter(platform::CounterFrequency() / 30 + 1);
            if (server->LoginsWaiting() > 0) server->WaitForPasswordWorkForTests();
            server->TakeServerLock();
            server->Tick();
            server->ReleaseServerLock();
            for (uint32_t channel = 0; channel < kChannelCount; ++channel)
                while (Packet* p = client->m_pipe.TakeToSend(channel)) {
                    sent += "#" + std::to_string(channel) + ":";
                    sent.append(reinterpret_cast<const char*>(p->Data()), p->Size());
                    delete p;
                }
        }
        EXPECT_NE(client->m_pPlayer, nullptr);
    }
    delete server;
    SetChatLogSink({});
    platform::UseRealCounter();
    g_uiTickWorkers = 0;
    credential::RestoreHashCost();
    return sent;
}

TEST(TickWorkersTest, ANewPlayerGetsTheSamePacketsWithOneWorkerAndWithSeveral) {
    const std::string one = NewPlayerLogsIn(1);
    ASSERT_GT(one.size(), size_t(100));
    EXPECT_EQ(NewPlayerLogsIn(3), one);
}

}  // namespace
