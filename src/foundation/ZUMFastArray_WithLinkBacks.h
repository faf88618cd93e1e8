#pragma once
// An unordered array whose every element sits beside a pooled 4-byte cell holding its index.
// The element's owner keeps the cell that Add returns, so it can find and remove the element
// without searching; removal moves the last element into the hole and renumbers its cell.
//
// Invariant: for every i < Count(), *CellAt(i) == i.
// One thread at a time; no locks. Cells come from g_ZumHeap_ZFA_LinkBacks (through the thread's
// stock, on the game tick's workers).
#include <algorithm>
#include <cstdint>
#include <new>

#include "foundation/ZUMFastArray.h"
#include "foundation/ZUMHeap.h"
#include "platform/VirtualMemory.h"

template <class T>
class ZUMFastArray_WithLinkBacks {
public:
    explicit ZUMFastArray_WithLinkBacks(uint32_t initialCapacity)
        : m_pItems(new T[initialCapacity]),
          m_ppCells(new uint32_t*[initialCapacity]),
          m_uiCount(0),
          m_uiCapacity(initialCapacity) {}
    // Ends the program at once when elements are left.
    virtual ~ZUMFastArray_WithLinkBacks() {
        if (m_uiCount != 0) ZFA_Fatal();
        delete[] m_pItems;
        delete[] m_ppCells;
    }
    ZUMFastArray_WithLinkBacks(const ZUMFastArray_WithLinkBacks&) = delete;
    ZUMFastArray_WithLinkBacks& operator=(const ZUMFastArray_WithLinkBacks&) = delete;

    // Appends the element and returns its new cell; the caller stores it with the element's owner.
    uint32_t* Add(T element) {
        const uint32_t index = m_uiCount++;
        m_uiHighWater = std::max(m_uiHighWater, m_uiCount);
        if (m_uiCount >= m_uiCapacity) Resize(ZFA_GrownCapacity(m_uiCapacity, m_uiCount), index);
        void* slot = ZumHeap::AllocateFor(g_ZumHeap_ZFA_LinkBacks, sizeof(uint32_t));
        uint32_t* cell = new (slot) uint32_t(index);
        m_pItems[index] = element;
        m_ppCells[index] = cell;
        return cell;
    }

    // Removes the element whose cell this is and gives the cell back to its pool; the caller
    // clears its stored cell pointer.
    void Remove(uint32_t* cell) {
        const uint32_t i = *cell;
        if (i >= m_uiCount || m_ppCells[i] != cell) ZFA_Fatal();
        const uint32_t last = m_uiCount - 1;
        m_pItems[i] = m_pItems[last];
        *m_ppCells[last] = i;
        m_ppCells[i] = m_ppCells[last];
        ZumHeap::FreeFor(g_ZumHeap_ZFA_LinkBacks, cell);
        if (--m_uiCount == 0 && m_uiHighWater >= kReleaseAtPlaces) ReleaseWrittenPages();
    }

    // Removes every element and gives every cell back to its pool, in index order; the owners
    // clear their stored cell pointers (for an array emptied whole, without a search per owner).
    void RemoveEveryElement() {
        for (uint32_t i = 0; i < m_uiCount; ++i) ZumHeap::FreeFor(g_ZumHeap_ZFA_LinkBacks, m_ppCells[i]);
        m_uiCount = 0;
    }

    // Doubles the capacity of both arrays, keeping the elements.
    void Grow() { Resize(ZFA_GrownCapacity(m_uiCapacity, m_uiCount), m_uiCount); }

    // Makes room for n more elements: when fewer than n places are free, grows both arrays to
    // exactly count + n places; otherwise does nothing.
    void ReserveEnoughFor(uint32_t n) {
        if (m_uiCapacity - m_uiCount >= n) return;
        const uint64_t wanted = static_cast<uint64_t>(m_uiCount) + n;
        if (wanted > UINT32_MAX) ZFA_Fatal();
        Resize(static_cast<uint32_t>(wanted), m_uiCount);
    }

    uint32_t Count() const { return m_uiCount; }
    uint32_t Capacity() const { return m_uiCapacity; }
    // The most elements held since the array last gave its pages back.
    uint32_t HighWater() const { return m_uiHighWater; }
    // Emptied after holding at least this many, the array gives its pages back.
    static constexpr uint32_t kReleaseAtPlaces = 4096;
    const T& operator[](uint32_t i) const { return m_pItems[i]; }
    uint32_t* CellAt(uint32_t i) const { return m_ppCells[i]; }

private:
    // The whole pages within the places written since the last release.
    void ReleaseWrittenPages() {
        platform::DecommitPages(m_pItems, sizeof(T) * size_t{m_uiHighWater});
        platform::DecommitPages(m_ppCells, sizeof(uint32_t*) * size_t{m_uiHighWater});
        m_uiHighWater = 0;
    }

    // Keeps the first `keep` places.
    void Resize(uint32_t capacity, uint32_t keep) {
        ZFA_Reallocate(m_pItems, keep, capacity);
        ZFA_Reallocate(m_ppCells, keep, capacity);
        m_uiCapacity = capacity;
    }

    T* m_pItems;
    uint32_t** m_ppCells;
    uint32_t m_uiCount;
    uint32_t m_uiCapacity;
    uint32_t m_uiHighWater = 0;
};
