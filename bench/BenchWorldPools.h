/*
 * Builds the heaps behind the world's global pool pointers when constructed, and deletes them when
 * destroyed, so an instance must outlive everything allocated from those pools. Make fills one
 * global and records where it lives, and the destructor works from that record alone.
 */
#pragma once
// The world's global pools for one benchmark run, sized for large worlds; their deletion lines
// go nowhere. Tests and the server build theirs elsewhere.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ChatLog.h"
#include "foundation/ZUMHeap.h"
#include "world/World.h"

class BenchWorldPools {
public:
    explicit BenchWorldPools(uint32_t entitySlots = 65536) {
        SetChatLogSink([](const std::string&) {});
        GlobalPoolSizes sizes;
        FillWorldPoolSizes(sizes);
        Make(g_ZumHeap_ServerEntity, sizes.serverEntity, entitySlots, "bench_ServerEntity");
        Make(g_ZumHeap_ServerKestroCube, sizes.serverKestroCube, 65536, "bench_ServerKestroCube");
        Make(g_ZumHeap_ServerPalaceCube, sizes.serverPalaceCube, 65536, "bench_ServerPalaceCube");
        Make(g_ZumHeap_ZFAE_Info, sizes.zfaeInfo, 4194304, "bench_ZFAE_Info");
        Make(g_ZumHeap_ZumZone, sizes.zumZone, 131072, "bench_ZumZone");
        Make(g_ZumHeap_ZumZoneLine, sizes.zumZoneLine, 16384, "bench_ZumZoneLine");
        Make(g_ZumHeap_Links, sizes.links, 2097152, "bench_Links");
        Make(g_ZumHeap_ZFA_LinkBacks, sizes.zfaLinkBacks, 2097152, "bench_ZFA_LinkBacks");
    }
    ~BenchWorldPools() {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
            delete **it;
            **it = nullptr;
        }
    }
    // A copy would hold the same global addresses, and its destructor would delete the heaps while
    // the original still stood for them.
    BenchWorldPools(const BenchWorldPools&) = delete;
    BenchWorldPools& operator=(const BenchWorldPools&) = delete;

private:
    void Make(ZumHeap*& global, uint32_t size, uint32_t slots, const char* name) {
        global = new ZumHeap(size, slots, name);
        m_made.push_back(&global);
    }
    // Holds the addresses of the globals rather than the heaps, so the destructor can also null
    // each global after deleting its heap.
    std::vector<ZumHeap**> m_made;
};
