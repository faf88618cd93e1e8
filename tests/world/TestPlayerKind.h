#pragma once
// A stand-in for the player kind, which lives above the world: just the flags and links the
// world reads, plugged into the world through PlayerKindHooks for a test's lifetime.
#include <algorithm>
#include <vector>

#include "world/EntityKinds.h"

namespace testsupport {

class TestPlayer : public Server_Entity {
public:
    ZUM_GENERAL_HEAP_NEW_DELETE

    TestPlayer() {
        ApplyEntityKindDefaults(this, *FindEntityKindDefaults(kType_Player));
        m_vSize = {16.0f, 16.0f, 16.0f};
    }
    ~TestPlayer() override = default;

    bool m_bOnline = false;
    bool m_bMoving = false;
    Server_Entity* m_pStoodOn = nullptr;
    std::vector<Server_Entity*> m_nearKestros;
};

class ScopedTestPlayerKind {
public:
    ScopedTestPlayerKind() : m_saved(GetPlayerKindHooks()) {
        PlayerKindHooks hooks;
        hooks.make = [] { return static_cast<Server_Entity*>(new TestPlayer()); };
        hooks.isOnline = [](const Server_Entity* p) { return static_cast<const TestPlayer*>(p)->m_bOnline; };
        hooks.isMoving = [](const Server_Entity* p) { return static_cast<const TestPlayer*>(p)->m_bMoving; };
        hooks.clearStoodOn = [](Server_Player* p) { Cast(p)->m_pStoodOn = nullptr; };
        hooks.removeNearKestro = [](Server_Player* p, Server_Entity* k) {
            auto& list = Cast(p)->m_nearKestros;
            list.erase(std::remove(list.begin(), list.end(), k), list.end());
        };
        SetPlayerKindHooks(hooks);
    }
    ~ScopedTestPlayerKind() { SetPlayerKindHooks(m_saved); }

    // Server_Player is only declared in the world; the test kind stands in for it.
    static Server_Player* AsPlayer(TestPlayer* p) { return reinterpret_cast<Server_Player*>(p); }
    static TestPlayer* Cast(Server_Player* p) { return reinterpret_cast<TestPlayer*>(p); }

private:
    PlayerKindHooks m_saved;
};

}  // namespace testsupport
