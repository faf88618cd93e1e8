#pragma once
// The world's invariants at the end of a game tick, as one gtest assertion result:
//   EXPECT_TRUE(testsupport::WorldInvariantsHold(game));
// - every entity is in exactly the groups its kind and state say (WorldCheck.h);
// - every entity is in exactly the zones its box covers, in the lists of its kind, and the zone
//   tree is consistent, with no list entry that is not an entity of the world;
// - riders and stood-on entities point at each other;
// - both queues are empty and no entity carries a queue mark.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "game/Game.h"
#include "game/Server_Player.h"
#include "support/GridCheck.h"
#include "support/WorldCheck.h"

namespace testsupport {

// What may lag behind the state because the rule leaves it to a later filing (both for the fuzz
// targets, which cannot tell when an entity was last filed).
struct FilingLags {
    // A NormalPad that got lift data since its last filing may still lack the lift group.
    bool liftData = false;
    // These entities may have turned since their last filing (the rotation commands do not refile):
    // their zone records must be sound, but may name the cells of an earlier box.
    const std::set<const Entity*>* turned = nullptr;
};

inline ::testing::AssertionResult ZonesMatchCover(const World& world, const FilingLags& lags = {}) {
    if (auto tree = gridcheck::TreeIsConsistent(world.m_grid); !tree) return tree;
    const ZUMFastArray_Entity& all = world.m_groups[kGroup_All];
    uint64_t records = 0;
    for (uint32_t i = 0; i < all.Count(); ++i) {
        const auto* e = all.EntityAs<const Server_Entity>(i);
        const bool mayLag = lags.turned != nullptr && lags.turned->count(e) != 0;
        if (auto filed = gridcheck::FiledAsCovered(world.m_grid, e, e->m_zoneLinks, false, mayLag); !filed)
            return filed << " (entity " << e << ", type " << int(e->GetTypeCode()) << ")";
        records += e->m_zoneLinks.Count();
    }
    // Every list entry is some entity's record, so the entries add up to the records.
    uint64_t entries = 0;
    for (const oracle::Cell& c : oracle::ExistingZones(world.m_grid))
        entries += world.m_grid.ZoneAt(c.x, c.y, c.z)->m_uiLinkCount;
    if (entries != records)
        return ::testing::AssertionFailure() << "zones hold " << entries << " entries, entities " << records << " records";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult RidersArePaired(const World& world) {
    const ZUMFastArray_Entity& all = world.m_groups[kGroup_All];
    std::set<const Entity*> alive;
    for (uint32_t i = 0; i < all.Count(); ++i) alive.insert(all.GetEntity(i));
    for (uint32_t i = 0; i < all.Count(); ++i) {
        const auto* e = all.EntityAs<const Server_Entity>(i);
        for (const Server_Player* rider : e->m_riders)
            if (rider->m_pStoodOn != e) return ::testing::AssertionFailure() << "a rider stands elsewhere";
        if (e->GetTypeCode() != kType_Player) continue;
        const auto* p = static_cast<const Server_Player*>(e);
        if (p->m_pStoodOn != nullptr && (!alive.count(p->m_pStoodOn) || !p->m_pStoodOn->HasRider(p)))
            return ::testing::AssertionFailure() << "a player stands on something that does not carry it";
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult QueuesDrained(const Game& game) {
    if (!game.m_updateList.IsEmpty()) return ::testing::AssertionFailure() << "the update list is not empty";
    if (!game.m_removalList.IsEmpty()) return ::testing::AssertionFailure() << "the removal list is not empty";
    const ZUMFastArray_Entity& all = game.m_groups[kGroup_All];
    for (uint32_t i = 0; i < all.Count(); ++i) {
        const auto* e = all.EntityAs<const Server_Entity>(i);
        if (e->IsUpdateQueued() || e->IsRemovalQueued())
            return ::testing::AssertionFailure() << "entity " << e << " still carries a queue mark";
    }
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult WorldInvariantsHold(const Game& game, const FilingLags& lags = {}) {
    if (auto r = GroupsMatchFilingRule(game, lags.liftData); !r) return r;
    if (auto r = ZonesMatchCover(game, lags); !r) return r;
    if (auto r = RidersArePaired(game); !r) return r;
    return QueuesDrained(game);
}

}  // namespace testsupport
