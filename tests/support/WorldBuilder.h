#pragma once
// Test fixtures for anything built on the world: the pools the world's pooled classes need, and
// a builder that places an entity of a kind at a position with a size in one line.
//
//   testsupport::ScopedWorldPools pools;   // before the World, so it outlives it
//   World world;
//   testsupport::WorldBuilder b(world);
//   Server_Entity* pad = b.Place(kType_NormalPad, {0, 0, 0}, {100, 10, 100});
//   auto* kestro = b.Place<Server_KestroCube>(kType_KestroCube, {0, 20, 0}, {40, 40, 40});
//   Server_Entity* built = b.Place(kType_NormalPad, {0, 50, 0}, {10, 10, 10},
//                                  [](Server_Entity* e) { e->SetPlayerBuilt(true); });
//
// The entity comes from the factory (the kind's defaults), gets its position and size, then the
// optional setup (flags that filing reads), and is filed in the world's groups and zones.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "foundation/ZUMFastArray_Entity.h"
#include "foundation/ZUMHeap.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace testsupport {

// Pools for the world's pooled classes, made for the fixture's lifetime when the program has
// none yet (a pool already in place is left alone). A pool still holding objects when the fixture
// ends stops the test program: a leak or a missing ProperDestroy.
class ScopedWorldPools {
public:
    static constexpr uint32_t kSlotsPerPool = 1u << 16;  // a full pool chains another

    ScopedWorldPools() {
        GlobalPoolSizes sizes;
        FillWorldPoolSizes(sizes);
        Provide(g_ZumHeap_ServerEntity, sizes.serverEntity, "test_ServerEntity");
        Provide(g_ZumHeap_ServerKestroCube, sizes.serverKestroCube, "test_ServerKestroCube");
        Provide(g_ZumHeap_ServerPalaceCube, sizes.serverPalaceCube, "test_ServerPalaceCube");
        Provide(g_ZumHeap_ZFAE_Info, sizes.zfaeInfo, "test_ZFAE_Info");
        Provide(g_ZumHeap_ZumZone, sizes.zumZone, "test_ZumZone");
        Provide(g_ZumHeap_ZumZoneLine, sizes.zumZoneLine, "test_ZumZoneLine");
        Provide(g_ZumHeap_Links, sizes.links, "test_Links");
        Provide(g_ZumHeap_ZFA_LinkBacks, sizes.zfaLinkBacks, "test_ZFA_LinkBacks");
    }
    ~ScopedWorldPools() {
        for (auto it = m_made.rbegin(); it != m_made.rend(); ++it) {
            delete **it;
            **it = nullptr;
        }
    }
    ScopedWorldPools(const ScopedWorldPools&) = delete;
    ScopedWorldPools& operator=(const ScopedWorldPools&) = delete;

private:
    void Provide(ZumHeap*& global, uint32_t elementSize, const char* name) {
        if (global != nullptr) return;
        global = new ZumHeap(elementSize, kSlotsPerPool, name);
        m_made.push_back(&global);
    }
    std::vector<ZumHeap**> m_made;  // in making order
};

class WorldBuilder {
public:
    using Setup = std::function<void(Server_Entity*)>;

    explicit WorldBuilder(World& world) : m_world(world) {}

    // A filed entity of the kind (null when the factory makes none, e.g. the player kind before
    // it is plugged in). Kind is the class the code makes; a mismatch fails the test.
    template <class Kind = Server_Entity>
    Kind* Place(uint8_t code, ZUMVector position, ZUMVector size, const Setup& setup = {}) {
        Server_Entity* entity = MakeEntityByType(code);
        if (entity == nullptr) return nullptr;
        entity->m_vPosition = position;
        entity->m_vSize = size;
        if (setup) setup(entity);
        m_world.AddEntityToZonesAndGroups(entity);
        Kind* typed = dynamic_cast<Kind*>(entity);
        EXPECT_NE(typed, nullptr) << "type code " << int(code) << " makes another class";
        return typed;
    }

    // Common shapes.
    Server_Entity* Pad(ZUMVector position, ZUMVector size, const Setup& setup = {}) {
        return Place(kType_NormalPad, position, size, setup);
    }
    // A resting lift between a and b (lift data made, moving bit clear).
    Server_Entity* Lift(ZUMVector position, ZUMVector size, ZUMVector a, ZUMVector b, float speed) {
        return Place(kType_NormalPad, position, size, [&](Server_Entity* e) {
            e->m_pLift = new LiftStuff();
            e->m_pLift->m_vPointA = a;
            e->m_pLift->m_vPointB = b;
            e->m_pLift->m_fSpeed = speed;
        });
    }

    World& GetWorld() { return m_world; }

private:
    World& m_world;
};

}  // namespace testsupport
