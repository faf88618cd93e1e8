// The update stream: encoding one entity against its mirror (unchanged, and changed as it changes
// in play), and building one normal update packet for a client with 100 moving players nearby in
// a world of 10,000 or 100,000 pads that it already knows. Counters: bytes written per operation.
// The packet's cost should not depend on the entities elsewhere. Last, a login's backlog of 10,000
// pads filed into the new client's grid: the work spread over the passes after a login.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchOnlineClients.h"
#include "foundation/ZUMHeap.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "world/EntityKinds.h"
#include "world/Server_Entity.h"
#include "world/World.h"

namespace {

// A logged-in client, its player and the entities it knows of.
class Scene {
public:
    Scene() {
        EnsureQuietServerPools();
        m_slot.m_uiNumber = 1;
        m_client = std::make_unique<Server_Client>();
        m_client->m_pSlot = &m_slot;
        m_player = Add<Server_Player>(kType_Player, {30000, 100, 30000});
        m_player->m_strName = "Bench";
        m_player->m_bOnline = 1;
        m_client->m_pPlayer = m_player;
        m_client->PrepareForLogin();
        m_client->m_bReady = 1;
        m_client->m_bZonesReady = 1;
    }
    ~Scene() {
        for (Server_Entity* e : m_entities) m_client->RetireEntity(e);
        m_client.reset();
        for (auto it = m_entities.rbegin(); it != m_entities.rend(); ++it) delete *it;
    }

    template <class Kind = Server_Entity>
    Kind* Add(uint8_t type, ZUMVector position, ZUMVector size = {10, 10, 10}) {
        Server_Entity* e = MakeEntityByType(type);
        e->m_vPosition = position;
        e->m_vSize = size;
        m_entities.push_back(e);
        return static_cast<Kind*>(e);
    }
    void Inform(Server_Entity* e) {
        m_client->AddPending(e);
        m_client->AddTracked(e);
        m_client->RemoveFromBacklog(e);
        m_client->FileInZoneGrid(e);
    }
    // Drops what the client was sent; returns the bytes.
    size_t Drain() {
        size_t bytes = 0;
        for (uint32_t channel = 0; channel < 5; ++channel)
            while (Packet* p = m_client->m_pipe.TakeToSend(channel)) {
                bytes += p->Size();
                delete p;
            }
        return bytes;
    }
    // Sends everything pending in large packets, as after the login has settled.
    void Settle() {
        const uint32_t limit = m_client->m_uiPacketSizeLimit;
        m_client->m_uiPacketSizeLimit = 32768;
        for (uint32_t tick = 1; m_client->PendingCount() > 0 && tick < 100000; ++tick) {
            m_client->UpdateClient_NormalPacket(m_tick++);
            Drain();
        }
        m_client->m_uiPacketSizeLimit = limit;
    }

    Server_WeirdLink m_slot;
    std::unique_ptr<Server_Client> m_client;
    Server_Player* m_player = nullptr;
    std::vector<Server_Entity*> m_entities;
    uint32_t m_tick = 1;
};

// Encodes the entity against its mirror once per iteration; `change` moves it first.
template <class Change>
void EncodeLoop(benchmark::State& state, Scene& scene, Server_Entity* e, Change change) {
    Server_Client& c = *scene.m_client;
    c.m_pUpdatePacket = new Packet();
    const Packet empty;
    size_t bytes = 0;
    for (auto _ : state) {
        change(*e);
        c.m_pCurrentEntity = e;
        c.m_pCurrentMirror = c.MirrorOf(e);
        c.m_pLastSelected = nullptr;  // as when another entity came between
        c.UC_ProcessUpdate();
        bytes += c.m_pUpdatePacket->Size();
        *c.m_pUpdatePacket = empty;  // keeps its storage
    }
    delete c.m_pUpdatePacket;
    c.m_pUpdatePacket = nullptr;
    state.counters["bytes"] = benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
}

enum EncodeKind { kPadUnchanged, kPlayerUnchanged, kCubeMoving, kPlayerMoving, kLiftSteady };

void BM_EncodeOneEntity(benchmark::State& state) {
    Scene scene;
    const auto kind = static_cast<EncodeKind>(state.range(0));
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> jitter(-1.5f, 1.5f);
    Server_Entity* e = nullptr;
    switch (kind) {
        case kPadUnchanged: e = scene.Add(kType_NormalPad, {30100, 100, 30000}); e->SetLabel("Bench's block"); break;
        case kCubeMoving: e = scene.Add(kType_GrumboldCube, {30100, 100, 30000}); break;
        case kLiftSteady:
            e = scene.Add(kType_NormalPad, {30100, 100, 30000});
            e->m_pLift = new LiftStuff();
            break;
        case kPlayerUnchanged:
        case kPlayerMoving: e = scene.Add<Server_Player>(kType_Player, {30100, 100, 30000}); break;
    }
    scene.Inform(e);
    scene.Settle();
    switch (kind) {
        case kPadUnchanged:
        case kPlayerUnchanged: EncodeLoop(state, scene, e, [](Server_Entity&) {}); break;
        case kLiftSteady:
            EncodeLoop(state, scene, e, [](Server_Entity& x) {
                x.m_vPosition.y = x.m_vPosition.y < 10000.0f ? x.m_vPosition.y + 2.0f : 100.0f;  // up, then back down
            });
            break;
        case kCubeMoving:
        case kPlayerMoving:
            EncodeLoop(state, scene, e, [&](Server_Entity& x) {
                x.m_vPosition += ZUMVector{jitter(rng), 0.0f, jitter(rng)};
                x.SetYaw(x.GetYaw() + 0.05f * jitter(rng));
            });
            break;
    }
}
BENCHMARK(BM_EncodeOneEntity)
    ->ArgName("kind")  // 0 pad unchanged, 1 player unchanged, 2 chasing cube moving, 3 player moving, 4 lift steady
    ->DenseRange(0, 4);

// One normal packet per iteration: the 100 players and the own player move and are informed
// (not timed), then the packet is built and queued (timed).
void BM_NormalUpdatePacket(benchmark::State& state) {
    Scene scene;
    const auto worldPads = static_cast<uint32_t>(state.range(0));
    scene.m_client->m_uiPacketSizeLimit = static_cast<uint32_t>(state.range(1));
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> world(-140000.0f, 140000.0f), near(-3000.0f, 3000.0f), step(-2.0f, 2.0f);
    for (uint32_t i = 0; i < worldPads; ++i) scene.Inform(scene.Add(kType_NormalPad, {world(rng), 100, world(rng)}));
    std::vector<Server_Player*> players;
    for (int i = 0; i < 100; ++i) {
        auto* p = scene.Add<Server_Player>(kType_Player, {30000 + near(rng), 100, 30000 + near(rng)});
        p->m_strName = "Player" + std::to_string(i);
        p->m_bOnline = 1;
        players.push_back(p);
        scene.Inform(p);
    }
    scene.Inform(scene.m_player);
    scene.Settle();
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (Server_Player* p : players) {
            p->m_vPosition += ZUMVector{step(rng), 0.0f, step(rng)};
            scene.Inform(p);
        }
        scene.m_player->m_vPosition.x += (scene.m_tick & 1) ? 1.0f : -1.0f;  // stays where the others are
        scene.Inform(scene.m_player);
        state.ResumeTiming();
        scene.m_client->UpdateClient_NormalPacket(scene.m_tick++);
        state.PauseTiming();
        bytes += scene.Drain();
        state.ResumeTiming();
    }
    state.counters["bytes"] = benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
    state.counters["pending"] = double(scene.m_client->PendingCount());
}

// One iteration: the client is queued the pads as a login queues the world (not timed), then
// files the whole backlog into its grid (timed, over as many calls as it takes).
void BM_FileLoginBacklog(benchmark::State& state) {
    Scene scene;
    const auto pads = static_cast<uint32_t>(state.range(0));
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> spread(-20000.0f, 20000.0f), height(0.0f, 3000.0f), side(20.0f, 400.0f);
    std::vector<Server_Entity*> world;
    for (uint32_t i = 0; i < pads; ++i)
        world.push_back(scene.Add(kType_NormalPad, {spread(rng), height(rng), spread(rng)}, {side(rng), side(rng), side(rng)}));
    Server_Client& client = *scene.m_client;
    uint32_t calls = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (Server_Entity* e : world) client.RetireEntity(e);
        for (Server_Entity* e : world) {
            client.AddPending(e);
            client.AddToBacklog(e);
            client.AddTracked(e);
        }
        client.m_bZonesReady = 0;
        state.ResumeTiming();
        while (!client.m_bZonesReady) {
            client.HandleZonesBeUpdatedThingy();
            ++calls;
        }
    }
    state.counters["calls"] = benchmark::Counter(double(calls), benchmark::Counter::kAvgIterations);
    state.counters["ns_per_pad"] = benchmark::Counter(double(pads), benchmark::Counter::kIsIterationInvariantRate |
                                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_FileLoginBacklog)->Arg(10000)->Unit(benchmark::kMillisecond);

BENCHMARK(BM_NormalUpdatePacket)
    ->ArgNames({"pads", "limit"})
    ->Args({10000, 100})
    ->Args({100000, 100})
    ->Args({10000, 1400})
    ->Args({100000, 1400})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
