// Two of the heaviest lines a player or an administrator can type: a chat line fanned out to 500
// logged-in clients whose players each ignore 256 others (none of them the speaker, so every list
// is read to its end), and "/dapc" taking 65,000 palace cubes out of a world that 200 online
// clients were sent. Both run under the server lock, so their time is time no other pass gets.
#include <benchmark/benchmark.h>

#include "BenchOnlineClients.h"

#include <chrono>
#include <string>
#include <vector>

#include "foundation/Packet.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "transport/ClientServerPipe.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

constexpr uint8_t kChatRoom = 1;

// A server under its lock with logged-in clients whose players stand in a row from the origin.
struct Online {
    Server* server = nullptr;
    std::vector<Server_Client*> clients;

    explicit Online(int count, float spacing) {
        EnsureQuietServerPools();
        server = new Server();
        server->TakeServerLock();
        for (int i = 0; i < count; ++i) server->CreateClientServerPipe();
        for (Server_Client* client : server->m_clients) {
            LogInPlayer(*server, client, "Player" + std::to_string(clients.size()),
                        {spacing * static_cast<float>(clients.size()), 8.01f, 0.0f});
            client->m_ucChatRoom = kChatRoom;
            clients.push_back(client);
        }
    }
    ~Online() {
        server->ReleaseServerLock();
        delete server;
    }
    void SendEverything(int passes) { ::SendEverything(*server, clients, passes); }
};

void BM_ChatLineToClientsWithFullIgnoreLists(benchmark::State& state) {
    const int clientCount = static_cast<int>(state.range(0));
    Online online(clientCount, 100.0f);
    for (Server_Client* client : online.clients)
        for (int i = 0; i < 256; ++i) client->m_pPlayer->m_ignoreList.Append(new std::string("STRANGER" + std::to_string(i)));
    Server_Client* speaker = online.clients.front();
    for (auto _ : state) {
        speaker->m_iChatAllowanceFullAt = 0;  // the flood limit is not what is measured
        Packet line;
        line.AppendText("the ferry leaves from the north pier at dusk");
        online.server->PIC_Chat(speaker, line);
        state.PauseTiming();
        for (Server_Client* client : online.clients) DrainSent(client);
        state.ResumeTiming();
    }
    state.counters["clients"] = clientCount;
}
BENCHMARK(BM_ChatLineToClientsWithFullIgnoreLists)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_DestroyAllPalaceCubes(benchmark::State& state) {
    const int cubeCount = static_cast<int>(state.range(0));
    const int clientCount = static_cast<int>(state.range(1));
    Online online(clientCount, 400.0f);
    Server_Client* admin = online.clients.front();
    admin->m_pPlayer->m_sAdminLevel = Server_Player::kMasterAdminLevel;
    double seconds = 0.0;
    for (auto _ : state) {
        state.PauseTiming();
        // A grid of cubes around the players, every one told to every client that holds it.
        for (int i = 0; i < cubeCount; ++i) {
            auto* cube = new Server_PalaceCube();
            cube->m_vPosition = {static_cast<float>(i % 256) * 600.0f, 300.0f, static_cast<float>(i / 256) * 600.0f};
            cube->m_vSize = {600.0f, 600.0f, 600.0f};
            online.server->AddEntityToZonesAndGroups(cube);
            online.server->InformClients_EntityUpdated(cube);
        }
        online.SendEverything(3);
        admin->m_iChatAllowanceFullAt = 0;
        Packet command;
        command.AppendText("/dapc");
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        online.server->PIC_Chat(admin, command);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

        state.PauseTiming();
        online.SendEverything(2);  // the removals reach the clients before the next round
        state.ResumeTiming();
    }
    state.counters["lock_held_ms"] = 1000.0 * seconds / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DestroyAllPalaceCubes)
    ->ArgNames({"cubes", "clients"})
    ->Args({65000, 200})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
