// Where one client's memory goes: a client logs in to a world of pads with a few clients online,
// has the world queued, filed in its grid and sent. At each of those stages the counters give
// the bytes the client holds by structure: pooled slots by pool (live slots times slot size),
// the queues' arrays (capacity; and as far as used), its rows, its mirrors and their player
// parts, its zone link lists, the label cache, the ids, and the general heap and resident
// memory as a whole. Bytes per client, from the state before its pipe was made.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchOnlineClients.h"
#include "foundation/ZUMHeap.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

// Walks the chain of heaps from the given head, since a pool may consist of several linked through
// Next. Slots in use are counted, not the memory reserved for free ones: 3 live slots of 64 bytes
// add 192. A null head gives 0.
double PoolBytes(const ZumHeap* pool) {
    double bytes = 0;
    for (const ZumHeap* p = pool; p != nullptr; p = p->Next()) bytes += double(p->Live()) * p->ElementSize();
    return bytes;
}

// hblkhd is added because glibc serves large requests by mmap and leaves those blocks out of
// uordblks. The sum covers the whole process, so only the difference between two calls says
// anything about one client.
double HeapBytes() {
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks) + double(m.hblkhd);
}

// The second field of statm is the resident size in pages, taken here as 4096 bytes each, so 1000
// pages read as 4,096,000. If the file can't be read, both values stay 0.
double ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    size_t size = 0, resident = 0;
    statm >> size >> resident;
    return double(resident) * 4096.0;
}

struct Pools {
    double mirrors, players, records, zones, zoneLines, cells, clients, links;
};

// The values are matched to the fields by position alone. All are doubles, so a swapped pair would
// compile and report its bytes under the wrong counter.
Pools TakePools() {
    return {PoolBytes(g_ZumHeap_ServerClientEntity), PoolBytes(g_ZumHeap_SCEPlayer), PoolBytes(g_ZumHeap_ZFAE_Info),
            PoolBytes(g_ZumHeap_ZumZone),            PoolBytes(g_ZumHeap_ZumZoneLine), PoolBytes(g_ZumHeap_ZFA_LinkBacks),
            PoolBytes(g_ZumHeap_ServerClient),       PoolBytes(g_ZumHeap_Links)};
}

// Adds to the running totals, so the caller zeroes them first. A place is charged as its element
// plus one pointer: with 8-byte elements and pointers, capacity 1024 with 100 in use adds 16,384
// and 1,600. The element inside sizeof is never evaluated, so an empty queue is fine.
template <class Queue>
void AddQueue(const Queue* q, double& capacity, double& used) {
    if (q == nullptr) return;
    const double perPlace = sizeof((*q)[0]) + sizeof(uint32_t*);
    capacity += perPlace * q->Capacity();
    used += perPlace * q->Count();
}

// Counters of one stage, named "<stage>_<what>" in bytes.
void Account(benchmark::State& state, const char* stage, const Server_Client* client, const Pools& base,
             double heapBase, double residentBase) {
    // The pools are shared with the clients already online, so a stage is the growth since the
    // base snapshot, not a reading of this client's own slots.
    const Pools now = TakePools();
    auto set = [&](const char* what, double bytes) { state.counters[std::string(stage) + "_" + what] = bytes; };
    set("pool_mirrors", now.mirrors - base.mirrors);
    set("pool_player_parts", now.players - base.players);
    set("pool_zone_records", now.records - base.records);
    set("pool_zones", now.zones - base.zones);
    set("pool_zone_lines", now.zoneLines - base.zoneLines);
    set("pool_index_cells", now.cells - base.cells);
    set("pool_client_record", now.clients - base.clients);
    set("pool_list_links", now.links - base.links);
    double capacity = 0, used = 0;
    AddQueue(client->m_pPendingNonPlayers.get(), capacity, used);
    AddQueue(client->m_pPendingPlayers.get(), capacity, used);
    AddQueue(client->m_pRemovedMirrors.get(), capacity, used);
    AddQueue(client->m_pRemovedFireBlockMirrors.get(), capacity, used);
    AddQueue(client->m_pBacklog.get(), capacity, used);
    AddQueue(client->m_pTracked.get(), capacity, used);
    set("queues_capacity", capacity);
    set("queues_used", used);
    double rows = 0, links = 0, mirrors = 0;
    const uint32_t live = client->m_rows.LiveRows();
    // Rounds the live rows up to whole blocks of 1024 in integer arithmetic before converting:
    // 10,009 rows count as 10,240, and 0 stays 0.
    rows = double((live + 1023) / 1024 * 1024) * sizeof(ClientSlotEntry);
    if (client->m_pTracked)
        for (uint32_t i = 0; i < client->m_pTracked->Count(); ++i) {
            const ClientSlotEntry* row = client->FindRow((*client->m_pTracked)[i]);
            if (row == nullptr) continue;
            if (row->m_pMirror) ++mirrors;
            // Only the list and its pointer array are counted here; the records pointed to are
            // already in pool_zone_records.
            if (row->m_pClientZoneLinks)
                links += sizeof(ZFAE_InfoList) + double(row->m_pClientZoneLinks->Capacity()) * sizeof(ZFAE_Info*);
        }
    set("rows", rows);
    set("row_count", live);
    set("mirror_count", mirrors);
    set("zone_link_lists", links);
    set("later_filings", double(client->m_laterFilings.capacity()) * sizeof(LaterFiling));
    // A label of capacity 15 or less is taken to lie inside the string object. A longer one adds
    // its own buffer with the terminator: capacity 30 adds 31 bytes to sizeof(std::string).
    double labels = 0;
    for (const auto& label : client->m_apLabelCache)
        if (label) labels += sizeof(std::string) + (label->capacity() > 15 ? double(label->capacity()) + 1 : 0);
    set("label_cache", labels);
    set("ids", client->m_pIds ? double(kEntityIdCount * sizeof(IndexLink)) : 0);
    set("heap_total", HeapBytes() - heapBase);
    set("resident_total", ResidentBytes() - residentBase);
}

void BM_ClientMemoryAccount(benchmark::State& state) {
    const auto online = static_cast<uint32_t>(state.range(0));
    const auto pads = static_cast<uint32_t>(state.range(1));
    EnsureQuietServerPools();
    auto* server = new Server();
    server->TakeServerLock();
    std::mt19937 rng(26);
    ScatterPads(*server, pads, rng);
    std::uniform_real_distribution<float> spread(-20000.0f, 20000.0f);
    for (uint32_t i = 0; i < online; ++i) server->CreateClientServerPipe();
    LogInEveryClientFiled(*server, "Online", rng);

    for (auto _ : state) {
        // Taken after the pads and the online clients exist, so their memory cancels out in every
        // stage.
        const Pools base = TakePools();
        const double heapBase = HeapBytes(), residentBase = ResidentBytes();
        server->CreateClientServerPipe();
        Server_Client* client = server->m_clients[server->m_clients.Count() - 1];
        Account(state, "a_record", client, base, heapBase, residentBase);
        client->m_uiPacketSizeLimit = 1400;
        Server_Player* player = LogInPlayer(*server, client, "Newcomer", {spread(rng), 100.0f, spread(rng)});
        Account(state, "b_queued", client, base, heapBase, residentBase);
        while (!client->m_bZonesReady) client->HandleZonesBeUpdatedThingy();
        Account(state, "c_filed", client, base, heapBase, residentBase);
        uint32_t passes = 0;
        // The bound ends the loop even if the pending count never reaches 0. Adding passes to the
        // tick counter gives each normal packet a new tick, although the server itself doesn't
        // tick here.
        while (client->PendingCount() != 0 && passes < 100000) {
            client->UpdateClient_ExtraPacket();
            client->UpdateClient_NormalPacket(server->m_uiTickCounter + passes++);
            DrainSent(client);
        }
        Account(state, "d_sent", client, base, heapBase, residentBase);
        state.counters["passes"] = passes;
        // The client is retired while still in the list, then taken out and deleted, and its
        // player is destroyed last. The newcomer is still the last entry, so the same index finds
        // it.
        server->ProperlyDeleteClient(client);
        delete server->m_clients.Erase(server->m_clients.Count() - 1);
        server->ProperDestroy(player);
    }
    while (!server->m_clients.IsEmpty()) {
        server->ProperlyDeleteClient(server->m_clients[0]);
        delete server->m_clients.Erase(0);
    }
    server->ReleaseServerLock();
    delete server;
}
// One iteration is enough, as the stage counters are assigned, not summed: a further iteration
// would overwrite them.
BENCHMARK(BM_ClientMemoryAccount)->ArgNames({"online", "pads"})->Args({8, 10000})->Iterations(1);

}  // namespace
