/*
 * Inspects a client record without changing it and returns at the first broken rule, with a
 * message that names it. RecordIsConsistent checks the id list first, then the entities' rows,
 * then the removal queues, and last the ids against the mirrors found. The sets of handles and
 * mirrors are filled along the way and shared by rows and queues, which is how a mirror named in
 * two places comes to light.
 */
#pragma once
// Invariant checks for a client record and the entities it knows, as gtest assertion results:
//   EXPECT_TRUE(clientcheck::RecordIsConsistent(*client, entities));
// `entities` must hold every entity whose row for the client's slot may be set.
//
// What is checked: the id list holds each of the 256 ids once with matching links both ways and
// correct ends; owners and ids name each other; handles are non-zero and unique among live
// mirrors; the last selected mirror holds the newest id; an entity is tracked exactly when it has
// a mirror or is pending; backlog entities are pending and not filed; every cell names its own
// place in the queue it claims; the removal queues hold no mirror a row still names.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "replication/Server_Client.h"
#include "world/Server_Entity.h"

namespace clientcheck {

using EntityQueue = ZUMFastArray_WithLinkBacks<Server_Entity*>;
using MirrorQueue = ZUMFastArray_WithLinkBacks<Server_Client_Entity*>;

// A queue entry and its cell point at each other: the cell holds the entry's index and the queue
// keeps the cell's address. If the cell says 3, place 3 must refer back to this very cell and hold
// this entity. The range test comes before the two lookups, so a stale index is reported without
// reading past the entries.
inline bool CellIsPlaceIn(const EntityQueue* queue, const uint32_t* cell, const Server_Entity* e) {
    return queue != nullptr && *cell < queue->Count() && queue->CellAt(*cell) == cell && (*queue)[*cell] == e;
}

// Walks from the oldest link to the newest and checks each link on the way. A record without an id
// array passes when both ends are null too.
inline ::testing::AssertionResult IdsAreConsistent(const Server_Client& c) {
    if (c.m_pIds == nullptr) {
        if (c.m_pNewestId != nullptr || c.m_pOldestId != nullptr) return ::testing::AssertionFailure() << "ends without ids";
        return ::testing::AssertionSuccess();
    }
    std::set<uint8_t> seen;
    const IndexLink* previous = nullptr;
    uint32_t count = 0;
    for (const IndexLink* link = c.m_pOldestId; link != nullptr; link = link->m_pNewer) {
        // Counting before anything else bounds the walk: a cycle is reported at the 257th step and
        // does not loop forever.
        if (++count > kEntityIdCount) return ::testing::AssertionFailure() << "id list longer than 256 (a cycle?)";
        // The oldest link must have no older neighbour, which this also covers because previous
        // starts as null.
        if (link->m_pOlder != previous) return ::testing::AssertionFailure() << "id " << int(link->m_ucId) << ": older link";
        if (link < &c.m_pIds[0] || link >= &c.m_pIds[kEntityIdCount])
            return ::testing::AssertionFailure() << "a link not of this client";
        // An id is one byte, so 256 links without a repeat hold every value from 0 to 255 exactly
        // once.
        if (!seen.insert(link->m_ucId).second) return ::testing::AssertionFailure() << "id " << int(link->m_ucId) << " twice";
        // A free id has no owner. An owned one must be the id its owner holds, or a select would
        // address the wrong mirror.
        if (link->m_pOwner != nullptr && link->m_pOwner->m_pId != link)
            return ::testing::AssertionFailure() << "id " << int(link->m_ucId) << ": its owner holds another id";
        previous = link;
    }
    if (count != kEntityIdCount) return ::testing::AssertionFailure() << "id list holds " << count << " links";
    // The walk has stopped at the link without a newer neighbour, and the record's newest end must
    // be that link.
    if (previous != c.m_pNewestId) return ::testing::AssertionFailure() << "newest end";
    return ::testing::AssertionSuccess();
}

// Adds the mirror to the caller's two sets as it checks it, so the sets must be the same ones for
// all mirrors of a client and start empty.
inline ::testing::AssertionResult MirrorIsConsistent(const Server_Client_Entity* m, std::set<uint32_t>& handles,
                                                     std::set<const Server_Client_Entity*>& mirrors) {
    if (m->m_uiHandle == 0) return ::testing::AssertionFailure() << "handle 0";
    if (!handles.insert(m->m_uiHandle).second) return ::testing::AssertionFailure() << "handle " << m->m_uiHandle << " twice";
    if (!mirrors.insert(m).second) return ::testing::AssertionFailure() << "a mirror named twice";
    // A mirror without an id is valid: it may not have been selected yet, or another mirror may
    // have taken its id.
    if (m->m_pId != nullptr && m->m_pId->m_pOwner != m) return ::testing::AssertionFailure() << "mirror's id owned by another";
    return ::testing::AssertionSuccess();
}

inline ::testing::AssertionResult RecordIsConsistent(const Server_Client& c, const std::vector<Server_Entity*>& entities) {
    if (auto ids = IdsAreConsistent(c); !ids) return ids;
    if (!c.IsPreparedForLogin()) {
        if (c.m_pZoneGrid || c.m_pPendingPlayers || c.m_pPendingNonPlayers || c.m_pBacklog || c.m_pTracked ||
            c.m_pRemovedMirrors || c.m_pRemovedFireBlockMirrors || c.m_pIds)
            return ::testing::AssertionFailure() << "login memory without a login";
        if (c.m_pSlot == nullptr) return ::testing::AssertionSuccess();  // the slot comes with the login
        // The slot number can be read only once the null slot has been ruled out above.
        const uint32_t slot = c.SlotNumber();
        for (const Server_Entity* e : entities) {
            const ClientSlotEntry& row = e->ClientSlot(slot);
            if (row.m_pMirror || row.m_pPendingUpdateCell || row.m_pBacklogCell || row.m_pTrackedCell || row.m_pClientZoneLinks)
                return ::testing::AssertionFailure() << "a row is set before login";
        }
        return ::testing::AssertionSuccess();
    }
    if (c.m_pSlot == nullptr) return ::testing::AssertionFailure() << "login memory without a slot";
    const uint32_t slot = c.SlotNumber();

    std::set<uint32_t> handles;
    std::set<const Server_Client_Entity*> mirrors;
    uint32_t pending = 0, backlog = 0, tracked = 0;
    for (const Server_Entity* e : entities) {
        const ClientSlotEntry& row = e->ClientSlot(slot);
        if (row.m_pMirror != nullptr) {
            if (auto m = MirrorIsConsistent(row.m_pMirror, handles, mirrors); !m) return m;
        }
        const bool isPending = row.m_pPendingUpdateCell != nullptr;
        const bool isTracked = row.m_pTrackedCell != nullptr;
        // The test works in both directions: a mirrored or pending entity that is not tracked
        // fails, and so does a tracked one that is neither.
        if (isTracked != (row.m_pMirror != nullptr || isPending))
            return ::testing::AssertionFailure() << "tracked is not (mirrored or pending)";
        if (isPending) {
            ++pending;
            // Players and other entities wait in separate queues, so the type code decides in
            // which one the cell has to be found.
            const EntityQueue* queue = e->GetTypeCode() == kType_Player ? c.m_pPendingPlayers.get() : c.m_pPendingNonPlayers.get();
            if (!CellIsPlaceIn(queue, row.m_pPendingUpdateCell, e)) return ::testing::AssertionFailure() << "pending cell";
        }
        if (row.m_pBacklogCell != nullptr) {
            ++backlog;
            if (!isPending) return ::testing::AssertionFailure() << "in the backlog but not pending";
            if (!CellIsPlaceIn(c.m_pBacklog.get(), row.m_pBacklogCell, e)) return ::testing::AssertionFailure() << "backlog cell";
            // The list of zone links may exist and be empty, so only its count tells whether the
            // entity is filed.
            if (row.m_pClientZoneLinks != nullptr && row.m_pClientZoneLinks->Count() != 0)
                return ::testing::AssertionFailure() << "in the backlog and filed in the grid";
        }
        if (isTracked) {
            ++tracked;
            if (!CellIsPlaceIn(c.m_pTracked.get(), row.m_pTrackedCell, e)) return ::testing::AssertionFailure() << "tracked cell";
        } else if (row.m_pClientZoneLinks != nullptr && row.m_pClientZoneLinks->Count() != 0) {
            return ::testing::AssertionFailure() << "filed in the grid but not tracked";
        }
    }
    // The loop above went from rows to queues; equal counts close the other direction. If three
    // rows are pending but the queues hold four entries, one entry belongs to an entity that is
    // not in the list or whose row has lost its cell.
    if (pending != c.PendingCount() || backlog != c.BacklogCount() || tracked != c.TrackedCount())
        return ::testing::AssertionFailure() << "queue counts differ from the rows (an entity not listed?)";

    for (const MirrorQueue* queue : {c.m_pRemovedMirrors.get(), c.m_pRemovedFireBlockMirrors.get()}) {
        const bool fireBlocks = queue == c.m_pRemovedFireBlockMirrors.get();
        for (uint32_t i = 0; i < queue->Count(); ++i) {
            const Server_Client_Entity* m = (*queue)[i];
            // In these queues too, the cell kept for place i must hold i, or a later removal
            // through that cell would hit another entry.
            if (*queue->CellAt(i) != i) return ::testing::AssertionFailure() << "removal queue cell";
            // Comparing both truth values catches a fire-block mirror in the general queue as well
            // as another type in the fire-block queue.
            if ((m->GetTypeCode() == kType_FireBlock) != fireBlocks) return ::testing::AssertionFailure() << "wrong removal queue";
            if (auto r = MirrorIsConsistent(m, handles, mirrors); !r)
                return r << " (a removal queue's mirror is still named by a row, or queued twice)";
        }
    }

    // Counts the relation from both sides: mirrors that hold an id and ids that have an owner.
    // Mirrors waiting for removal are included, because they may keep their id until the removal
    // is written.
    uint32_t bound = 0;
    for (const Server_Client_Entity* m : mirrors)
        if (m->m_pId != nullptr) ++bound;
    uint32_t owned = 0;
    for (uint32_t i = 0; i < kEntityIdCount; ++i)
        if (c.m_pIds[i].m_pOwner != nullptr) {
            ++owned;
            // The owner has to be a mirror that some row or removal queue named above.
            if (mirrors.count(c.m_pIds[i].m_pOwner) == 0) return ::testing::AssertionFailure() << "an id owned by a dead mirror";
        }
    if (owned != bound) return ::testing::AssertionFailure() << "bound mirrors " << bound << ", owned ids " << owned;

    if (c.m_pLastSelected != nullptr) {
        if (mirrors.count(c.m_pLastSelected) == 0) return ::testing::AssertionFailure() << "last selected is not a live mirror";
        // Selecting makes an id the newest, so the last selected mirror must hold that end of the
        // list. A last selected mirror without an id fails here as well.
        if (c.m_pLastSelected->m_pId != c.m_pNewestId) return ::testing::AssertionFailure() << "last selected does not hold the newest id";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace clientcheck
