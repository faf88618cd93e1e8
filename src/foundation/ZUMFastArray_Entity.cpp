#include "foundation/ZUMFastArray_Entity.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {
constexpr int kFastArrayFatalStatus = 3;  // the same status as every other broken invariant
}

void ZFA_Fatal() {
    std::fflush(nullptr);  // keep what was already written; add nothing
    std::_Exit(kFastArrayFatalStatus);
}

ZUMFastArray_Entity::~ZUMFastArray_Entity() {
    if (m_uiCount != 0) ZFA_Fatal();
    delete[] m_pItems;
}

void ZUMFastArray_Entity::AddEntity(Entity* entity, ZFAE_InfoList& records) {
    AddEntity(entity, records, new ZFAE_Info{});
}

void ZUMFastArray_Entity::AddEntity(Entity* entity, ZFAE_InfoList& records, ZFAE_Info* record) {
    const uint32_t index = m_uiCount++;
    if (m_uiCount >= m_uiCapacity) {
        // Absent items are allocated straight at the grown capacity.
        const uint32_t grown = ZFA_GrownCapacity(m_uiCapacity, m_uiCount);
        if (m_pItems) ZFA_Reallocate(m_pItems, index, grown);
        else m_pItems = new Item[grown];
        m_uiCapacity = grown;
    } else if (!m_pItems) {
        m_pItems = new Item[m_uiCapacity];
    }
    *record = ZFAE_Info{this, index};
    m_pItems[index] = Item{entity, record};
    records.Append(record);
    CountChange();
}

void ZUMFastArray_Entity::RawRemoveItem(uint32_t i) { delete RemoveItemKeepRecord(i); }

ZFAE_Info* ZUMFastArray_Entity::RemoveItemKeepRecord(uint32_t i) {
    if (i >= m_uiCount) ZFA_Fatal();
    const uint32_t last = m_uiCount - 1;
    ZFAE_Info* removed = m_pItems[i].info;
    m_pItems[last].info->index = i;
    m_pItems[i] = m_pItems[last];
    --m_uiCount;
    CountChange();
    if (m_uiCount == 0) {
        delete[] m_pItems;
        m_pItems = nullptr;
        m_uiChanges = 0;
    }
    return removed;
}

void ZUMFastArray_Entity::MoveItemToEnd(uint32_t i) {
    // The entries appended later stay behind the end the move sees.
    const uint32_t count = m_uiCount - m_uiLaterAppends;
    if (i >= count) ZFA_Fatal();
    const uint32_t last = count - 1;
    std::swap(m_pItems[i], m_pItems[last]);
    m_pItems[i].info->index = i;
    m_pItems[last].info->index = last;
    // The two changes of a removal and an add; a removal that empties the array starts it afresh,
    // and each later append counts one on top.
    if (count == 1) {
        m_uiChanges = static_cast<uint8_t>(std::min<uint32_t>(kChangesCap, 1 + m_uiLaterAppends));
        return;
    }
    CountChange();
    CountChange();
}

void ZUMFastArray_Entity::DropEveryEntry() {
    delete[] m_pItems;
    m_pItems = nullptr;
    m_uiCount = 0;
    m_uiChanges = 0;
}

void ZUMFastArray_Entity::SortByAddresses() {
    if (!m_pItems || m_uiChanges < kChangesBeforeSort) return;
    m_uiChanges = 0;
    // std::less gives a total order on pointers; equal entities compare equivalent.
    std::sort(m_pItems, m_pItems + m_uiCount,
              [](const Item& a, const Item& b) { return std::less<Entity*>()(a.entity, b.entity); });
    for (uint32_t i = 0; i < m_uiCount; ++i) m_pItems[i].info->index = i;
}
