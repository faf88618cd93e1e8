#pragma once
// Unordered arrays of entities that an entity can leave without any search.
//
// Each entry pairs the entity with a pooled link-back record {array, index}. The same record is
// appended to a record list that the entity owns (a ZFAE_InfoList: one for its group memberships,
// one for its zone memberships, one per client grid), so the entity can walk its list and leave
// every array it is in. Removal moves the last entry into the hole and renumbers its record.
//
// How an entity type plugs in: it derives from the (forward-declared) Entity and owns its record
// lists as members, e.g. `ZFAE_InfoList m_groupLinks{8};`. It joins an array with
// `array.AddEntity(this, m_groupLinks)`, leaves them all with `ZFAE_LeaveEveryArray(m_groupLinks)`
// and reads entries back with `array.EntityAs<Server_Entity>(i)`. Its lists must be emptied that
// way before it is destroyed; a record list itself never frees the records it lists.
//
// Main thread only; no locks.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/ZUMFastArray.h"
#include "foundation/ZUMHeap.h"

class Entity;
class ZUM_Zone;
class ZUMFastArray_Entity;

// Where one entity sits in one ZUMFastArray_Entity. Pooled in g_ZumHeap_ZFAE_Info.
struct ZFAE_Info {
    ZUMFastArray_Entity* array;
    uint32_t index;

    ZUM_POOLED_NEW_DELETE(g_ZumHeap_ZFAE_Info)
};

// An entity's own list of its link-back records.
using ZFAE_InfoList = ZUMFastArray<ZFAE_Info*>;

// Records kept for reuse instead of going back to their pool, so entities that leave arrays and
// join them again and again (a client's grid) take the same memory back. Keeps at most kMost;
// deletes what it keeps when it goes.
class ZFAE_SpareRecords {
public:
    static constexpr size_t kMost = 4096;

    ZFAE_SpareRecords() = default;
    ~ZFAE_SpareRecords() {
        for (ZFAE_Info* record : m_records) delete record;
    }
    ZFAE_SpareRecords(const ZFAE_SpareRecords&) = delete;
    ZFAE_SpareRecords& operator=(const ZFAE_SpareRecords&) = delete;

    ZFAE_Info* Take() {
        if (m_records.empty()) return new ZFAE_Info{};
        ZFAE_Info* record = m_records.back();
        m_records.pop_back();
        return record;
    }
    void Give(ZFAE_Info* record) {
        if (m_records.size() >= kMost) {
            delete record;
            return;
        }
        m_records.push_back(record);
    }
    size_t Count() const { return m_records.size(); }

private:
    std::vector<ZFAE_Info*> m_records;
};

class ZUMFastArray_Entity {
public:
    struct Item {
        Entity* entity;
        ZFAE_Info* info;
    };

    static constexpr uint8_t kChangesCap = 64;      // the change counter saturates here
    static constexpr uint8_t kChangesBeforeSort = 32; // fewer changes than this: a sort is skipped

    // Nothing is allocated until the first add; owner is the zone holding the array, or null.
    ZUMFastArray_Entity(ZUM_Zone* owner, uint32_t initialCapacity)
        : m_pOwner(owner), m_uiCount(0), m_uiCapacity(initialCapacity), m_uiChanges(0), m_pItems(nullptr) {}
    // Ends the program at once when entries are left.
    virtual ~ZUMFastArray_Entity();
    ZUMFastArray_Entity(const ZUMFastArray_Entity&) = delete;
    ZUMFastArray_Entity& operator=(const ZUMFastArray_Entity&) = delete;

    // Appends the entity with a new record {this, its index}, also appended to records.
    void AddEntity(Entity* entity, ZFAE_InfoList& records);
    // The same with a record made elsewhere (its fields are set here).
    void AddEntity(Entity* entity, ZFAE_InfoList& records, ZFAE_Info* record);
    // Moves the last entry into place i and returns the removed entry's record to its pool. The
    // freed record is still listed in its entity's record list: the caller empties that list
    // (ZFAE_LeaveEveryArray does both).
    void RawRemoveItem(uint32_t i);
    // The same, except that the removed entry's record is handed back instead of freed.
    ZFAE_Info* RemoveItemKeepRecord(uint32_t i);
    // Leaves the entries as RawRemoveItem(i) and then adding the same entity again would (the
    // last entry in place i, entry i last), renumbering both records, but keeps the record: an
    // entity filed again in the same cell costs no record freed and made.
    // With later appends set, the move is made as it would have been before the last that many
    // entries were appended (they keep their places, the move ends before them): a move noted
    // earlier and made after those appends.
    void MoveItemToEnd(uint32_t i);
    // Asks for entry i's memory ahead of its use (i may be stale: nothing is read).
    void PrefetchItem(uint32_t i) const {
        if (i < m_uiCount) __builtin_prefetch(&m_pItems[i]);
    }
    // The place the next append writes.
    void PrefetchAppend() const {
        if (m_pItems != nullptr && m_uiCount < m_uiCapacity) __builtin_prefetch(&m_pItems[m_uiCount], 1);
    }
    // Puts the entries in ascending entity address order and renumbers their records, but only
    // after 32 or more changes since the last sort; otherwise leaves the order as it is.
    void SortByAddresses();
    // Empties the array without touching its records or giving them back: they stay listed in
    // their entities' record lists, whose owners free them (for a grid going whole).
    void DropEveryEntry();

    uint32_t Count() const { return m_uiCount; }
    Entity* GetEntity(uint32_t i) const { return m_pItems[i].entity; }
    template <class E>
    E* EntityAs(uint32_t i) const { return static_cast<E*>(m_pItems[i].entity); }
    const Item& ItemAt(uint32_t i) const { return m_pItems[i]; }

    ZUM_Zone* Owner() const { return m_pOwner; }
    uint32_t Capacity() const { return m_uiCapacity; }
    uint8_t Changes() const { return m_uiChanges; }
    bool HasItems() const { return m_pItems != nullptr; }

    // One more, or one fewer, of the last entries was appended after moves noted and still to be
    // made (MoveItemToEnd); back at 0 once they are made. Whatever else changes the array makes
    // those moves first.
    void CountLaterAppend() { ++m_uiLaterAppends; }
    void EndLaterAppend() { --m_uiLaterAppends; }

private:
    void CountChange() {
        if (m_uiChanges < kChangesCap) ++m_uiChanges;
    }

    ZUM_Zone* m_pOwner;
    uint32_t m_uiCount;
    uint32_t m_uiCapacity;
    uint8_t m_uiChanges;
    uint32_t m_uiLaterAppends = 0;  // see CountLaterAppend
    Item* m_pItems;  // absent while empty
};

// Takes the entity out of every array its record list names, in list order, and empties the list.
// afterEach(array) runs after each removal (the zone grid counts memberships of the owner zone).
template <class AfterEach>
void ZFAE_LeaveEveryArray(ZFAE_InfoList& records, AfterEach afterEach) {
    for (ZFAE_Info* record : records) {
        ZUMFastArray_Entity* array = record->array;
        array->RawRemoveItem(record->index);  // frees record
        afterEach(array);
    }
    records.Empty();
}
inline void ZFAE_LeaveEveryArray(ZFAE_InfoList& records) {
    ZFAE_LeaveEveryArray(records, [](ZUMFastArray_Entity*) {});
}
