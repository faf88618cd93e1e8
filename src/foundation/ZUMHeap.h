#pragma once
// Object pools: a named pool of equal-sized slots over one reservation of address space, with
// pages committed while a slot on them is in use and given back once emptied (in batches, see
// MarkPagesUnused). A full pool chains a further pool of the same kind, so no pool has a hard
// limit.
//
// Hand-out order: the most recently freed slot first between tidies, the lowest free slot first
// after a tidy (L2_OptimizeFreeElementStack), and the slots above the high-water mark upwards.
//
// Pooled classes get class-level new and delete with ZUM_POOLED_NEW_DELETE(pool). A subclass of
// a pooled class that lives on the general heap must say so with ZUM_GENERAL_HEAP_NEW_DELETE, or
// the pooled operator new refuses its size and ends the program.
//
// No lock: a pool is used by one thread at a time (the caller's lock, if any, covers it); threads that
// allocate side by side each go through a ZumHeap_ThreadStock.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

// Free runs of slots below the high-water mark, as a stack of {highest slot, run length}; an entry
// covers highest, highest - 1, ... highest - (run - 1). Slots are indexes into the pool.
class ZumHeap_FreeElementStack {
public:
    struct Entry {
        uint32_t highest;  // index of the highest slot of the run
        uint32_t run;      // slots in the run; 0 once emptied, dropped when it reaches the top
    };

    ZumHeap_FreeElementStack(uint32_t elementCount, uint32_t elementSize);
    virtual ~ZumHeap_FreeElementStack();
    ZumHeap_FreeElementStack(const ZumHeap_FreeElementStack&) = delete;
    ZumHeap_FreeElementStack& operator=(const ZumHeap_FreeElementStack&) = delete;

    // Grows the top run when the slot continues it downwards, else pushes {slot, 1}.
    void Push(uint32_t slot);
    // Takes the lowest slot of the top run; false when empty.
    bool Pop(uint32_t& slot);
    // As Pop, without taking it.
    bool Peek(uint32_t& slot) {
        DropEmptiedEntries();
        if (m_uiEntryCount == 0) return false;
        slot = LowestOfRun(m_pEntries[m_uiEntryCount - 1]);
        return true;
    }
    // Takes the lowest slot of the top run, if any.
    void Pop() {
        uint32_t ignored;
        Pop(ignored);
    }
    // Joins runs that continue each other downwards (after RearrangeElementsIntoOrder).
    void CombineNeighbors();
    // Sorts by address descending, so the top entry holds the lowest free slots.
    void RearrangeElementsIntoOrder();
    // Sorts by address ascending, so the top entry holds the highest free slots.
    void RearrangeElementsIntoReverseOrder();

    // Decommits the entry pages above the ones in use.
    void DecommitSparePages();

    uint32_t EntryCount() const { return m_uiEntryCount; }  // emptied entries included
    uint32_t CommittedPages() const { return m_uiCommittedPages; }
    const Entry& EntryAt(uint32_t i) const { return m_pEntries[i]; }
    bool InOrder() const { return m_bInOrder != 0; }

    // Strict weak orderings: emptied entries after all others, equal addresses equivalent.
    static bool ZHFES_CompareElements(const Entry& a, const Entry& b);          // descending
    static bool ZHFES_CompareElements_Reverse(const Entry& a, const Entry& b);  // ascending

    static char m_debugBuffer[4096];

private:
    static constexpr uint32_t kEntriesPerPage = 4096 / sizeof(Entry);
    static constexpr uint32_t kSpareEntryPages = 256;  // 1 MiB of entries kept between tidies

    static uint32_t LowestOfRun(const Entry& e) { return e.highest - (e.run - 1); }
    // The slot just below a run, signed: a run that reaches slot 0 continues nowhere.
    static int64_t SlotBelowRun(const Entry& e) {
        return static_cast<int64_t>(e.highest) - static_cast<int64_t>(e.run);
    }
    void DropEmptiedEntries() {
        if (m_uiEntryCount != 0 && m_pEntries[m_uiEntryCount - 1].run == 0) DropEmptiedEntriesSlow();
    }
    void DropEmptiedEntriesSlow();
    void GrowOntoPageOf(uint32_t entryIndex) {
        if (entryIndex / kEntriesPerPage >= m_uiCommittedPages) CommitEntryPages(entryIndex / kEntriesPerPage);
    }
    void CommitEntryPages(uint32_t lastPage);
    uint32_t PagesNeeded() const { return (m_uiEntryCount + kEntriesPerPage - 1) / kEntriesPerPage; }
    // A stack that shrinks and grows again would fault its pages back in at once, so spare pages
    // go back at the tidy, or as soon as more than kSpareEntryPages of them are left.
    void ShrinkCommittedPages() {
        if (m_uiCommittedPages > PagesNeeded() + kSpareEntryPages) DecommitSparePages();
    }

    Entry* m_pEntries = nullptr;     // reservation of one entry per slot of the pool
    size_t m_reservedBytes = 0;
    uint32_t m_uiEntryCount = 0;
    uint8_t m_bInOrder = 1;          // entries known sorted by address descending
    uint32_t m_uiLastPushed = 0;     // most recently pushed slot, or the top entry after a sort
    uint32_t m_uiCommittedPages = 0; // entry pages committed, from the first
};

class ZumHeap {
public:
    static constexpr size_t kPageBytes = 4096;        // the unit of page accounting
    static constexpr int kFatalExitStatus = 3;        // a pool error ends the program with this
    static constexpr size_t kDecommitSlackPages = 4096; // emptied pages (16 MiB) kept before they go back

    // Reserves elementSize x elementCount bytes of address space; commits nothing yet.
    ZumHeap(uint32_t elementSize, uint32_t elementCount, const char* name);
    // Deletes the chain, logs the deletion, and ends the program when slots are still in use.
    virtual ~ZumHeap();
    ZumHeap(const ZumHeap&) = delete;
    ZumHeap& operator=(const ZumHeap&) = delete;

    // A slot of this pool or its chain (chaining a new pool when all are full). Not cleared.
    uint8_t* AllocateOne();
    // Gives a slot back to whichever pool of the chain owns it; a pointer that no pool handed out,
    // or a slot given back twice, ends the program.
    void FreeOne(void* slot);
    // Tidies the free stack of this pool and its chain: absorbs free slots at the high-water mark,
    // sorts so that the lowest free slot goes first, joins runs, and decommits emptied pages
    // (of the slots and of the free stack).
    void L2_OptimizeFreeElementStack();
    // Free-stack entries of this pool and its chain.
    uint32_t GetHolesInHeap() const;
    // True when no slot of this pool or its chain is in use.
    bool CanBeFreed() const;

    // Page accounting for the bytes of one slot: the first user of a page commits it; a page
    // whose last user leaves is decommitted at the next tidy, or at once when more than
    // kDecommitSlackPages such pages wait (giving a page back costs a system call and its next use
    // a page fault, so a page that empties and fills again soon is not given back in between).
    void MarkPagesUsed(uint8_t* p, uint32_t length);
    void MarkPagesUnused(uint8_t* p, uint32_t length);
    // Decommits every committed page whose use count is 0.
    void DecommitEmptyPages();
    bool IsPageCommitted(size_t page) const { return m_pPageCommitted[page] != 0; }

    // Class-level new and delete of pooled classes. A size other than the pool's element size is
    // a subclass that forgot to declare its own operator new: the program ends.
    static void* AllocateFor(ZumHeap* pool, size_t size);
    static void FreeFor(ZumHeap* pool, void* slot);

    const std::string& Name() const { return m_name; }
    uint32_t ElementSize() const { return m_uiElementSize; }
    uint32_t ElementCount() const { return m_uiElementCount; }
    uint32_t Live() const { return m_uiLive; }
    ZumHeap* Next() const { return m_pNext; }
    uint8_t* Base() const { return m_pBase; }
    uint8_t* Top() const { return SlotAddress(m_uiTop); }
    uint8_t* End() const { return m_pEnd; }
    size_t PageCount() const { return m_pageCount; }
    uint32_t PageUseCount(size_t page) const { return m_pPageUse[page]; }
    const ZumHeap_FreeElementStack& FreeStack() const { return m_freeStack; }

    static char m_debugBuffer[8192];

private:
    uint8_t* SlotAddress(uint32_t index) const {
        return m_pBase + static_cast<size_t>(index) * m_uiElementSize;
    }
    bool IsHandedOut(uint32_t index) const { return (m_pInUse[index >> 6] >> (index & 63)) & 1; }
    void FlipHandedOut(uint32_t index) { m_pInUse[index >> 6] ^= uint64_t{1} << (index & 63); }
    // The slot index of an offset into the reservation; false when it is not a slot's start.
    bool SlotIndex(size_t offset, uint32_t& index) const;
    uint8_t* HandOut(uint32_t index);
    // Pools hide use-after-free from the address sanitizer unless free slots are poisoned.
    void PoisonSlot(uint8_t* slot) const {
#if defined(__SANITIZE_ADDRESS__)
        if (m_uiElementSize % 8 == 0) ASAN_POISON_MEMORY_REGION(slot, m_uiElementSize);
#else
        (void)slot;
#endif
    }
    void UnpoisonSlot(uint8_t* slot) const {
#if defined(__SANITIZE_ADDRESS__)
        if (m_uiElementSize % 8 == 0) ASAN_UNPOISON_MEMORY_REGION(slot, m_uiElementSize);
#else
        (void)slot;
#endif
    }
    // A slot of this pool alone; null when it is full.
    uint8_t* AllocateHere();
    // Gives back the slot at this offset into this pool's reservation.
    void FreeHere(size_t offset);
    bool Holds(const void* slot) const {
        return reinterpret_cast<uintptr_t>(slot) - reinterpret_cast<uintptr_t>(m_pBase) < m_reservedBytes;
    }
    // The chain as one pool, walked from this one, as each pool passing the call on to the next
    // would; the two hints below spare the walk over full pools and the search for a slot's pool.
    uint8_t* AllocateFromChain();
    void FreeInChain(void* slot);
    void CommitPage(size_t page);
    [[noreturn]] void FailFree();

    std::string m_name;
    uint8_t* m_pBase = nullptr;
    ZumHeap* m_pNext = nullptr;
    // Of the chain walked from this pool: no chained pool before the first named is free of
    // being full (null: from the next one), and the pool the last free past this one went to
    // (null: none known). Both are only hints; any deletion in the chain clears them.
    ZumHeap* m_pFirstChainedWithRoom = nullptr;
    ZumHeap* m_pLastChainedFreed = nullptr;
    uint32_t m_uiChainIndex = 0;     // place in the chain: 0 for the first pool
    uint32_t m_uiElementSize;
    uint32_t m_uiElementCount;
    ZumHeap_FreeElementStack m_freeStack;
    uint32_t m_uiTop = 0;            // high-water mark as a slot index
    uint32_t m_uiHighestTop = 0;     // the highest the mark has been
    uint8_t* m_pEnd = nullptr;
    size_t m_reservedBytes = 0;
    uint32_t* m_pPageUse = nullptr;      // handed-out slots touching each page
    uint8_t* m_pPageCommitted = nullptr; // 1 from a page's commit to its decommit
    size_t m_pageCount = 0;
    size_t m_emptyCommittedPages = 0;    // committed pages whose use count is 0
    uint64_t* m_pInUse = nullptr;        // one bit a slot, in its own reservation
    size_t m_inUseBytes = 0;
    uint32_t m_uiLive = 0;
    int m_iSizeShift = -1;               // log2 of the element size when it is a power of two
    uint64_t m_uiDivideMagic = 0;        // for division by the element size without a divide
    bool m_bMagicDivide = false;         // the reservation is small enough for m_uiDivideMagic
};

// ---- hot paths, inline: no system call, no search, no general heap

inline bool ZumHeap_FreeElementStack::Pop(uint32_t& slot) {
    if (!Peek(slot)) return false;
    Entry& top = m_pEntries[m_uiEntryCount - 1];
    if (top.run > 1) {
        --top.run;
        return true;
    }
    --m_uiEntryCount;
    ShrinkCommittedPages();
    if (m_uiEntryCount > 0) m_uiLastPushed = m_pEntries[m_uiEntryCount - 1].highest;
    if (m_uiEntryCount < 2) m_bInOrder = 1;
    return true;
}

inline void ZumHeap_FreeElementStack::Push(uint32_t slot) {
    DropEmptiedEntries();
    if (m_uiEntryCount > 0) {
        Entry& top = m_pEntries[m_uiEntryCount - 1];
        if (SlotBelowRun(top) == static_cast<int64_t>(slot)) {
            ++top.run;
            return;
        }
    }
    GrowOntoPageOf(m_uiEntryCount);
    m_pEntries[m_uiEntryCount++] = Entry{slot, 1};
    if (m_uiEntryCount == 1) {
        m_bInOrder = 1;
    } else if (slot > m_uiLastPushed) {
        m_bInOrder = 0;
    }
    m_uiLastPushed = slot;
}

inline void ZumHeap::MarkPagesUsed(uint8_t* p, uint32_t length) {
    if (length == 0) return;
    const size_t offset = static_cast<size_t>(p - m_pBase);
    const size_t last = (offset + length - 1) / kPageBytes;
    for (size_t page = offset / kPageBytes; page <= last; ++page) {
        if (m_pPageUse[page]++ != 0) continue;
        if (m_pPageCommitted[page]) {
            --m_emptyCommittedPages;
        } else {
            CommitPage(page);
        }
    }
}

inline void ZumHeap::MarkPagesUnused(uint8_t* p, uint32_t length) {
    if (length == 0) return;
    const size_t offset = static_cast<size_t>(p - m_pBase);
    const size_t last = (offset + length - 1) / kPageBytes;
    for (size_t page = offset / kPageBytes; page <= last; ++page) {
        if (--m_pPageUse[page] == 0 && ++m_emptyCommittedPages > kDecommitSlackPages) DecommitEmptyPages();
    }
}

inline bool ZumHeap::SlotIndex(size_t offset, uint32_t& index) const {
    uint64_t quotient;
    if (m_iSizeShift >= 0) {
        quotient = offset >> m_iSizeShift;
    } else if (m_bMagicDivide) {
        quotient = static_cast<uint64_t>((static_cast<unsigned __int128>(m_uiDivideMagic) * offset) >> 64);
    } else {
        quotient = offset / m_uiElementSize;
    }
    index = static_cast<uint32_t>(quotient);
    return quotient * m_uiElementSize == offset;
}

inline uint8_t* ZumHeap::HandOut(uint32_t index) {
    uint8_t* slot = SlotAddress(index);
    MarkPagesUsed(slot, m_uiElementSize);
    FlipHandedOut(index);
    UnpoisonSlot(slot);
    ++m_uiLive;
    return slot;
}

inline uint8_t* ZumHeap::AllocateHere() {
    uint32_t index;
    if (!m_freeStack.Pop(index)) {
        if (m_uiTop == m_uiElementCount) return nullptr;
        index = m_uiTop++;
        if (m_uiTop > m_uiHighestTop) m_uiHighestTop = m_uiTop;
    }
    return HandOut(index);
}

inline uint8_t* ZumHeap::AllocateOne() {
    if (uint8_t* slot = AllocateHere()) return slot;
    return AllocateFromChain();
}

inline void ZumHeap::FreeHere(size_t offset) {
    uint32_t index;
    if (!SlotIndex(offset, index) || !IsHandedOut(index)) FailFree();
    FlipHandedOut(index);
    if (index + 1 == m_uiTop) {
        m_uiTop = index;
    } else {
        m_freeStack.Push(index);
    }
    --m_uiLive;
    MarkPagesUnused(m_pBase + offset, m_uiElementSize);
    PoisonSlot(m_pBase + offset);
}

inline void ZumHeap::FreeOne(void* pointer) {
    const size_t offset = reinterpret_cast<uintptr_t>(pointer) - reinterpret_cast<uintptr_t>(m_pBase);
    if (offset >= m_reservedBytes) {  // below base the difference wraps to a huge value
        FreeInChain(pointer);
        return;
    }
    FreeHere(offset);
}
// A thread's own stock of pooled slots, for threads that make and delete pooled objects side by
// side (the game tick's workers): while a stock is installed on a thread, AllocateFor and FreeFor
// on that thread take from and give to it, and it deals with its pools a batch at a time, under one
// lock shared by all stocks. Slots a stock holds count as in use in their pool. Which slot an
// object gets then depends on the threads' timing; nothing may depend on the addresses.
class ZumHeap_ThreadStock {
public:
    ZumHeap_ThreadStock() = default;
    // Gives back what it holds; it must not be installed on any thread by then.
    ~ZumHeap_ThreadStock() { GiveAllBack(); }
    ZumHeap_ThreadStock(const ZumHeap_ThreadStock&) = delete;
    ZumHeap_ThreadStock& operator=(const ZumHeap_ThreadStock&) = delete;

    // The calling thread's pooled allocations go to this stock until Uninstall.
    void Install();
    static void Uninstall();
    static ZumHeap_ThreadStock* Installed();

    void* Take(ZumHeap* pool);
    void Give(ZumHeap* pool, void* slot);
    // Every slot held goes back to its pool. Only while no thread has the stock installed.
    void GiveAllBack();
    // Slots held for the pool (tests).
    size_t Held(const ZumHeap* pool) const;

private:
    static constexpr size_t kBatch = 64;          // slots taken from a pool at once
    static constexpr size_t kMostHeld = 16 * kBatch; // past this a pool gets half its slots back

    struct Shelf {
        ZumHeap* pool;
        std::vector<void*> slots;
    };
    Shelf& ShelfOf(ZumHeap* pool);

    std::vector<Shelf> m_shelves;  // a few pools: a line search is quickest
};

// Prints the message, logs it under "ZumHeap" and ends the program at once, without unwinding.
[[noreturn]] void ZumHeapFatal(const char* message);

// Inside a class body: class-level new and delete on a pool (an expression giving ZumHeap*).
#define ZUM_POOLED_NEW_DELETE(poolPointer)                                                         \
    static void* operator new(std::size_t size) { return ZumHeap::AllocateFor((poolPointer), size); } \
    static void operator delete(void* slot) { ZumHeap::FreeFor((poolPointer), slot); }

// Inside the body of a subclass of a pooled class that lives on the general heap.
#define ZUM_GENERAL_HEAP_NEW_DELETE                                                              \
    static void* operator new(std::size_t size) { return ::operator new(size); }               \
    static void operator delete(void* p) { ::operator delete(p); }

// ---- The eleven global pools, built by CreateGlobalPools in this order and destroyed in reverse.
// Tests use pools of their own, or point one of these at a local pool for the test's duration.
extern ZumHeap* g_ZumHeap_ServerEntity;        // plain Server_Entity (NormalPads)
extern ZumHeap* g_ZumHeap_ServerKestroCube;    // Server_KestroCube
extern ZumHeap* g_ZumHeap_ServerPalaceCube;    // Server_PalaceCube
extern ZumHeap* g_ZumHeap_ServerClientEntity;  // Server_Client_Entity
extern ZumHeap* g_ZumHeap_Links;               // Link nodes of every LinkedList
extern ZumHeap* g_ZumHeap_ServerClient;        // Server_Client
extern ZumHeap* g_ZumHeap_SCEPlayer;           // SCE_Player
extern ZumHeap* g_ZumHeap_ZFAE_Info;           // ZFAE_Info link-back records
extern ZumHeap* g_ZumHeap_ZumZone;             // ZUM_Zone
extern ZumHeap* g_ZumHeap_ZumZoneLine;         // ZUM_ZoneLine
extern ZumHeap* g_ZumHeap_ZFA_LinkBacks;       // u32 index cells of the fast arrays

// Every Link node of foundation/LinkedList.h: prev, next, a pointer value, a padded count.
constexpr uint32_t kLinkNodeSize = 4 * sizeof(void*);

// Element size of each global pool: sizeof the type it serves. The program fills in the types
// that live above the foundation; a size left at 0 ends the program at CreateGlobalPools.
struct GlobalPoolSizes {
    uint32_t serverEntity = 0;
    uint32_t serverKestroCube = 0;
    uint32_t serverPalaceCube = 0;
    uint32_t serverClientEntity = 0;
    uint32_t links = kLinkNodeSize;
    uint32_t serverClient = 0;
    uint32_t scePlayer = 0;
    uint32_t zfaeInfo = 0;
    uint32_t zumZone = 0;
    uint32_t zumZoneLine = 0;
    uint32_t zfaLinkBacks = sizeof(uint32_t);
};

// Builds the eleven pools in table order. Call once, early in main, before any pooled object.
void CreateGlobalPools(const GlobalPoolSizes& sizes);
// Destroys them in reverse order (each logs its deletion; one that still holds objects ends the
// program). Call once, after the last pooled object is gone.
void DestroyGlobalPools();
