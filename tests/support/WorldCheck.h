#pragma once
// Invariant checker of the world's groups: every entity is in exactly the groups its kind and
// state say (the filing rule, written out here on its own), with one link record per group that
// names the right array and index, and no group holds an entity that group 0 lacks.
//
// The rule reads the state at the moment of filing, so check after a filing or a regroup, not
// between a flag change and the entity's regroup.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <vector>

#include "world/World.h"

namespace testsupport {

inline std::set<int> ExpectedGroups(const Server_Entity* e) {
    const PlayerKindHooks& hooks = GetPlayerKindHooks();
    std::set<int> g{kGroup_All};
    switch (e->GetTypeCode()) {
    case kType_Player: {
        const bool online = hooks.isOnline && hooks.isOnline(e);
        const bool moving = hooks.isMoving && hooks.isMoving(e);
        g.insert(kGroup_Players);
        if (online) g.insert(kGroup_OnlinePlayers);
        g.insert(online || moving ? kGroup_ActivePlayers : kGroup_RestingOfflinePlayers);
        break;
    }
    case kType_NormalPad:
        g.insert(kGroup_NormalPads);
        if (e->HasMovingBit()) g.insert(kGroup_MovingPads);
        if (!e->HasMovingBit() && e->m_pLift != nullptr) g.insert(kGroup_Lifts);
        if (e->IsPlayerBuilt()) g.insert(kGroup_PlayerBuiltPads);
        if (!e->IsPlayerBuilt() && e->IsTagPad()) g.insert(kGroup_WorldTagPads);
        break;
    case kType_FireBlock: g.insert(kGroup_FireBlocks); break;
    case kType_LumabelCube: g.insert(kGroup_LumabelCubes); break;
    case kType_SerafindeCube: g.insert(kGroup_SerafindeCubes); break;
    case kType_PalaceCube: g.insert(kGroup_PalaceCubes); break;
    case kType_GrumboldCube: g.insert(kGroup_GrumboldCubes); break;
    case kType_KestroCube: {
        g.insert(kGroup_KestroCubes);
        if (e->HasMovingBit()) g.insert(kGroup_MovingKestros);
        const auto* k = dynamic_cast<const Server_KestroCube*>(e);
        if (k != nullptr && !k->m_nearPlayers.IsEmpty()) g.insert(kGroup_AttackingKestros);
        break;
    }
    default: break;
    }
    return g;
}

// The groups the entity's link records say it is in (a group named twice appears twice).
inline std::vector<int> LinkedGroups(const World& world, const Server_Entity* e) {
    std::vector<int> out;
    for (const ZFAE_Info* info : e->m_groupLinks) {
        for (int id = 0; id < kGroupCount; ++id) {
            if (info->array == &world.m_groups[id]) out.push_back(id);
        }
    }
    return out;
}

// liftDataMayLag: a NormalPad that got lift data since its last filing (the commands that set a
// lift's end or speed make the data but leave the regroup to a later command or load) may still lack
// the lift group.
inline ::testing::AssertionResult GroupsMatchFilingRule(const World& world, bool liftDataMayLag = false) {
    std::ostringstream faults;
    const ZUMFastArray_Entity& all = world.m_groups[kGroup_All];
    std::set<const Entity*> inAll;
    uint32_t expectedMemberships = 0;
    for (uint32_t i = 0; i < all.Count(); ++i) {
        const auto* e = dynamic_cast<const Server_Entity*>(all.GetEntity(i));
        if (e == nullptr) {
            faults << "group 0 entry " << i << " is not a Server_Entity; ";
            continue;
        }
        inAll.insert(e);
        for (const ZFAE_Info* info : e->m_groupLinks) {
            if (info->index >= info->array->Count() || info->array->GetEntity(info->index) != e)
                faults << "entity " << e << ": a record names the wrong place; ";
        }
        std::vector<int> linked = LinkedGroups(world, e);
        std::sort(linked.begin(), linked.end());
        std::set<int> expected = ExpectedGroups(e);
        if (liftDataMayLag && expected.count(kGroup_Lifts) &&
            std::find(linked.begin(), linked.end(), kGroup_Lifts) == linked.end())
            expected.erase(kGroup_Lifts);
        if (linked != std::vector<int>(expected.begin(), expected.end())) {
            faults << "entity " << e << " (type " << int(e->GetTypeCode()) << ") in {";
            for (int g : linked) faults << g << ' ';
            faults << "}, expected {";
            for (int g : expected) faults << g << ' ';
            faults << "}; ";
        }
        if (e->m_groupLinks.Count() != linked.size()) faults << "entity " << e << ": a record outside the groups; ";
        expectedMemberships += static_cast<uint32_t>(expected.size());
    }
    uint32_t memberships = 0;
    for (int id = 0; id < kGroupCount; ++id) {
        const ZUMFastArray_Entity& group = world.m_groups[id];
        memberships += group.Count();
        for (uint32_t i = 0; i < group.Count(); ++i) {
            if (!inAll.count(group.GetEntity(i))) faults << "group " << id << " holds an entity group 0 lacks; ";
        }
    }
    if (memberships != expectedMemberships) faults << memberships << " memberships, expected " << expectedMemberships;
    if (faults.str().empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << faults.str();
}

}  // namespace testsupport
