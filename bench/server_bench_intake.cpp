// The message intake over a mixed stream of key and movement messages (messages per second), the
// cost of one login's password hash and of its verification at the production setting, and a
// burst of 64 new logins at that setting through the intake: passes until every one is answered,
// the longest pass (the main thread's share: the hashes run on the password pool) and logins per
// second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/ChatLog.h"
#include "foundation/Packet.h"
#include "foundation/ZUMHeap.h"
#include "game/Server_Player.h"
#include "replication/STC_Writers.h"
#include "replication/Server_Client.h"
#include "foundation/PasswordCredential.h"
#include "server/Server.h"
#include "transport/ClientServerPipe.h"
#include "world/World.h"

namespace {

constexpr int kClients = 16;
constexpr int kPacketsPerClient = 32;   // per measured batch: far below the pipe's queue caps
constexpr int kMessagesPerPacket = 10;


// Appends the value's bytes in the machine's own order. Callers name T because it sets the width
// on the wire: a bare 0x0011 would be deduced as int and take 4 bytes instead of 2.
template <typename T>
void Put(std::vector<uint8_t>& b, T v) {
    uint8_t raw[sizeof(T)];
    std::memcpy(raw, &v, sizeof(T));
    b.insert(b.end(), raw, raw + sizeof(T));
}

// Ten messages as a moving client sends them: keys, extra keys, keys with movement (echoed), the
// movement sequence and whole client-side moves.
std::vector<uint8_t> MixedPacket() {
    // Each round writes five messages, so 10 / 5 gives two rounds. They lie back to back with no
    // separator, of 3, 2, 14, 2 and 30 bytes: 51 a round, 102 in the packet. A field of the wrong
    // width would shift every message after it.
    std::vector<uint8_t> b;
    for (int i = 0; i < kMessagesPerPacket / 5; ++i) {
        b.push_back(1);
        Put<uint16_t>(b, 0x0011);
        b.push_back(11);
        b.push_back(0);
        b.push_back(23);
        Put<uint16_t>(b, 0x0001);
        Put<uint16_t>(b, 0);
        Put<float>(b, 0.5f);
        Put<float>(b, 1.0f);
        b.push_back(128);
        b.push_back(29);
        b.push_back(0);
        b.push_back(24);
        b.push_back(0);
        // Position (100, 20, -300), yaw 0.25 and velocity (1, 0, 2), in that order.
        for (float v : {100.0f, 20.0f, -300.0f, 0.25f, 1.0f, 0.0f, 2.0f}) Put<float>(b, v);
    }
    return b;
}

void BM_IntakeMixedStream(benchmark::State& state) {
    EnsureServerPools();
    SetChatLogSink([](const std::string&) {});
    auto* server = new Server();
    std::vector<Server_Client*> clients;
    server->TakeServerLock();
    for (int i = 0; i < kClients; ++i) server->CreateClientServerPipe();
    // Players are attached and the ready flags set by hand, so no login or zone filing runs before
    // the stream.
    for (Server_Client* client : server->m_clients) {
        auto* player = new Server_Player();
        player->m_strName = "bench" + std::to_string(clients.size());
        player->m_bOnline = 1;
        server->AddEntityToZonesAndGroups(player);
        client->m_pPlayer = player;
        client->m_bZonesReady = 1;
        client->m_bNearZonesSent = 1;
        player->m_ucMovementHold = 0;
        clients.push_back(client);
    }
    const std::vector<uint8_t> bytes = MixedPacket();

    for (auto _ : state) {
        state.PauseTiming();
        // Echoes of the previous batch are dropped before the new one is queued, outside the
        // timing; otherwise they would pile up on channel 0 from iteration to iteration.
        for (Server_Client* client : clients) {
            while (Packet* echo = client->m_pipe.TakeToSend(0)) delete echo;
            for (int p = 0; p < kPacketsPerClient; ++p) {
                auto* packet = new Packet();
                packet->Append(bytes.data(), bytes.size());
                client->m_pipe.AddReceived(0, packet);
            }
        }
        state.ResumeTiming();
        // All the work is in the condition: PIC is called again until it returns false.
        while (server->PIC()) {
        }
    }
    // 16 clients times 32 packets times 10 messages is 5,120 items an iteration. This holds only
    // while MixedPacket really writes kMessagesPerPacket messages.
    state.SetItemsProcessed(state.iterations() * kClients * kPacketsPerClient * kMessagesPerPacket);
    for (Server_Client* client : clients)
        while (Packet* echo = client->m_pipe.TakeToSend(0)) delete echo;
    server->ReleaseServerLock();
    delete server;
    SetChatLogSink({});
}
BENCHMARK(BM_IntakeMixedStream)->Unit(benchmark::kMicrosecond);

void BM_LoginHash(benchmark::State& state) {
    std::string stored;
    for (auto _ : state) benchmark::DoNotOptimize(credential::MakeCredential("a password of sorts", stored));
}
BENCHMARK(BM_LoginHash)->Unit(benchmark::kMillisecond);

// The credential is made once before the loop, so only the check is timed, and with the matching
// password.
void BM_LoginVerify(benchmark::State& state) {
    std::string stored;
    credential::MakeCredential("a password of sorts", stored);
    for (auto _ : state) benchmark::DoNotOptimize(credential::VerifyCredential("a password of sorts", stored));
}
BENCHMARK(BM_LoginVerify)->Unit(benchmark::kMillisecond);

// Code 5, then name and password, each as a 32-bit length and its characters without a terminator.
// "burst7" with the 19-character password gives 1 + 4 + 6 + 4 + 19 = 34 bytes.
std::vector<uint8_t> NewLoginPacket(const std::string& name, const std::string& password) {
    std::vector<uint8_t> b{5};
    for (const std::string* text : {&name, &password}) {
        Put<uint32_t>(b, static_cast<uint32_t>(text->size()));
        b.insert(b.end(), text->begin(), text->end());
    }
    return b;
}

void BM_LoginBurst(benchmark::State& state) {
    constexpr int kLogins = 64;
    EnsureServerPools();
    SetChatLogSink([](const std::string&) {});
    // Both run across all iterations: passes is averaged at the end, while the longest pass is the
    // maximum over the whole run.
    double passes = 0.0, longestPassMs = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* server = new Server();
        server->TakeServerLock();
        for (int i = 0; i < kLogins; ++i) server->CreateClientServerPipe();
        int index = 0;
        for (Server_Client* client : server->m_clients) {
            // Set directly, as the login packet built here carries no version.
            client->m_uiClientVersion = stc::kLowestClientVersion;
            const std::vector<uint8_t> bytes = NewLoginPacket("burst" + std::to_string(index++), "a password of sorts");
            auto* packet = new Packet();
            packet->Append(bytes.data(), bytes.size());
            client->m_pipe.AddReceived(0, packet);
        }
        state.ResumeTiming();
        // The test comes last because the logins are still unread packets before the first pass.
        // The loop doesn't sleep while the password pool hashes, so passes that find nothing to do
        // are counted too, and their number depends on how fast the pool is.
        do {
            const auto start = std::chrono::steady_clock::now();
            while (server->PIC()) {
            }
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            longestPassMs = std::max(longestPassMs, ms);
            ++passes;
        } while (server->LoginsWaiting() > 0);
        state.PauseTiming();
        for (Server_Client* client : server->m_clients)
            while (Packet* reply = client->m_pipe.TakeToSend(0)) delete reply;
        server->ReleaseServerLock();
        delete server;
        state.ResumeTiming();
    }
    state.counters["passes"] = benchmark::Counter(passes, benchmark::Counter::kAvgIterations);
    state.counters["longest_pass_ms"] = longestPassMs;
    // Scaled by the iterations and divided by the elapsed time: a burst that takes 2 s gives 32
    // logins per second.
    state.counters["logins_per_s"] = benchmark::Counter(double(kLogins), benchmark::Counter::kIsIterationInvariantRate);
    SetChatLogSink({});
}
// Wall-clock time is needed because the hashes run on other threads, whose CPU time the default
// measure of the main thread leaves out.
BENCHMARK(BM_LoginBurst)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
