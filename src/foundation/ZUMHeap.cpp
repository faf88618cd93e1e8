/*
 * Serves pooled objects from fixed-size slots in address space that is reserved whole and
 * committed by page. AllocateFor and FreeFor go to the calling thread's stock when one is
 * installed, which trades slots with the pools in batches under one lock, and otherwise straight
 * to the pool. A full pool grows a chain of equal pools, whose empty tail is deleted again on
 * free. Free slots are kept as runs in a stack, which L2_OptimizeFreeElementStack sorts and trims.
 * The global pools must exist before the first pooled object and outlive the last; failed checks
 * end the program through ZumHeapFatal.
 */
#include "foundation/ZUMHeap.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <mutex>
#include <thread>

#include "foundation/ChatLog.h"
#include "platform/Console.h"
#include "platform/Process.h"
#include "platform/VirtualMemory.h"

// Both classes compute byte ranges with kPageBytes and pass them to the platform's commit and
// decommit calls, so a different page size there would make the page counts wrong.
static_assert(ZumHeap::kPageBytes == platform::kPageSize, "page accounting matches the platform's pages");

// Shared by all pools, so a text lasts only until the next one is formatted; each is passed on
// right after it is written.
char ZumHeap::m_debugBuffer[8192];
char ZumHeap_FreeElementStack::m_debugBuffer[4096];

[[noreturn]] void ZumHeapFatal(const char* message) {
    // The message goes through %s because it can contain a pool's name, and a percent sign in that
    // must not be read as a format.
    platform::ConsolePrintf("%s\n", message);
    LogChat("ZumHeap", message);
    platform::ExitProcess(ZumHeap::kFatalExitStatus);  // flushes and restores the console, no unwinding
}

// ---------------------------------------------------------------- free stack

// Entries are slot numbers, so the element size does not enter the stack's own layout.
ZumHeap_FreeElementStack::ZumHeap_FreeElementStack(uint32_t elementCount, uint32_t /*elementSize*/) {
    // One entry per slot is the worst case, when no two free slots share a run, so the stack
    // cannot outgrow this range. The minimum of one keeps the reservation above zero bytes.
    m_reservedBytes = std::max<size_t>(1, elementCount) * sizeof(Entry);
    m_pEntries = static_cast<Entry*>(platform::ReserveAddressSpace(m_reservedBytes));
    if (m_pEntries == nullptr) {
        std::snprintf(m_debugBuffer, sizeof m_debugBuffer,
                      "ZumHeap_FreeElementStack: Could not reserve addressing space..");
        ZumHeapFatal(m_debugBuffer);
    }
}

ZumHeap_FreeElementStack::~ZumHeap_FreeElementStack() {
    platform::ReleaseAddressSpace(m_pEntries, m_reservedBytes);
}

// Sort order with the highest run first and emptied entries (run 0) last: 4, emptied, 9 becomes 9,
// 4, emptied. The end of the array is the top of the stack, so the lowest slots are taken first.
// Two emptied entries compare as equal, which std::sort needs.
bool ZumHeap_FreeElementStack::ZHFES_CompareElements(const Entry& a, const Entry& b) {
    if ((a.run == 0) != (b.run == 0)) return b.run == 0;
    return a.run != 0 && a.highest > b.highest;
}

// The mirror order, lowest run first, which brings the highest free slot to the top. Emptied
// entries still sort last, so they can be dropped from the top in either order.
bool ZumHeap_FreeElementStack::ZHFES_CompareElements_Reverse(const Entry& a, const Entry& b) {
    if ((a.run == 0) != (b.run == 0)) return b.run == 0;
    return a.run != 0 && a.highest < b.highest;
}

// Commits from the first uncommitted page up to and including lastPage: with 2 pages committed and
// lastPage 4, pages 2 to 4 are added and the count becomes 5. lastPage must not lie below the
// committed pages, or the unsigned length would wrap.
void ZumHeap_FreeElementStack::CommitEntryPages(uint32_t lastPage) {
    const size_t from = static_cast<size_t>(m_uiCommittedPages) * ZumHeap::kPageBytes;
    const size_t to = static_cast<size_t>(lastPage + 1) * ZumHeap::kPageBytes;
    if (!platform::CommitPages(reinterpret_cast<uint8_t*>(m_pEntries) + from, to - from)) {
        std::snprintf(m_debugBuffer, sizeof m_debugBuffer,
                      "ZumHeap_FreeElementStack: Could not commit memory..");
        ZumHeapFatal(m_debugBuffer);
    }
    m_uiCommittedPages = lastPage + 1;
}

void ZumHeap_FreeElementStack::DecommitSparePages() {
    const uint32_t keep = PagesNeeded();
    if (m_uiCommittedPages <= keep) return;
    const size_t from = static_cast<size_t>(keep) * ZumHeap::kPageBytes;
    const size_t to = static_cast<size_t>(m_uiCommittedPages) * ZumHeap::kPageBytes;
    platform::DecommitPages(reinterpret_cast<uint8_t*>(m_pEntries) + from, to - from);
    m_uiCommittedPages = keep;
}

// Drops emptied entries from the top only; one lying under a live entry stays until it surfaces or
// a sort moves it up.
void ZumHeap_FreeElementStack::DropEmptiedEntriesSlow() {
    while (m_uiEntryCount > 0 && m_pEntries[m_uiEntryCount - 1].run == 0) --m_uiEntryCount;
    ShrinkCommittedPages();
}

// Joins runs that touch, and counts on the descending order. A run of 3 with highest slot 9 covers
// 9, 8 and 7; if the next entry's highest is 6, its run is added and that entry is left with run
// 0.
void ZumHeap_FreeElementStack::CombineNeighbors() {
    DropEmptiedEntries();
    for (uint32_t i = 0; i < m_uiEntryCount; ++i) {
        Entry& into = m_pEntries[i];
        if (into.run == 0) continue;
        for (uint32_t j = i + 1; j < m_uiEntryCount; ++j) {
            Entry& next = m_pEntries[j];
            if (next.run == 0) continue;
            // In descending order the entries after a gap lie lower still, so none of them can
            // touch this run. The signed compare covers a run that reaches down to slot 0, where
            // the slot below is -1.
            if (static_cast<int64_t>(next.highest) != SlotBelowRun(into)) break;
            into.run += next.run;
            next.run = 0;
        }
    }
}

void ZumHeap_FreeElementStack::RearrangeElementsIntoOrder() {
    DropEmptiedEntries();
    if (m_bInOrder) return;
    std::sort(m_pEntries, m_pEntries + m_uiEntryCount, ZHFES_CompareElements);
    m_bInOrder = 1;
    DropEmptiedEntries();  // the sort put every emptied entry on top
    // The sort changed which entry is on top, so the remembered slot is taken from the new one.
    if (m_uiEntryCount > 0) m_uiLastPushed = m_pEntries[m_uiEntryCount - 1].highest;
}

void ZumHeap_FreeElementStack::RearrangeElementsIntoReverseOrder() {
    DropEmptiedEntries();
    // A single entry is in both orders at once, so the flag can stay as it is.
    if (m_uiEntryCount < 2) return;
    // Cleared so that the next RearrangeElementsIntoOrder really sorts instead of returning early.
    m_bInOrder = 0;
    std::sort(m_pEntries, m_pEntries + m_uiEntryCount, ZHFES_CompareElements_Reverse);
    DropEmptiedEntries();
}

// ---------------------------------------------------------------- pool

ZumHeap::ZumHeap(uint32_t elementSize, uint32_t elementCount, const char* name)
    : m_name(name ? name : ""),
      m_uiElementSize(elementSize),
      m_uiElementCount(elementCount),
      m_freeStack(elementCount, elementSize) {
    // Widened before multiplying, since the product can pass 32 bits. If either factor is 0,
    // nothing is reserved, m_pBase stays null and the check below ends the program.
    m_reservedBytes = static_cast<size_t>(elementSize) * elementCount;
    if (m_reservedBytes != 0) m_pBase = static_cast<uint8_t*>(platform::ReserveAddressSpace(m_reservedBytes));
    // One bit per slot, rounded up to whole 64-bit words: 65 slots take 2 words, 16 bytes.
    m_inUseBytes = ((static_cast<size_t>(elementCount) + 63) / 64) * sizeof(uint64_t);
    if (m_pBase != nullptr && m_inUseBytes != 0) {
        m_pInUse = static_cast<uint64_t*>(platform::ReserveAddressSpace(m_inUseBytes));
    }
    if (m_pBase == nullptr || m_pInUse == nullptr) {
        std::snprintf(m_debugBuffer, sizeof m_debugBuffer,
                      "Heap Creation Error: Out of virtual (reserved) addressing space %s..", m_name.c_str());
        ZumHeapFatal(m_debugBuffer);
    }
    m_pEnd = m_pBase + m_reservedBytes;
    m_pageCount = (m_reservedBytes + kPageBytes - 1) / kPageBytes;
    m_pPageUse = new uint32_t[m_pageCount]();
    m_pPageCommitted = new uint8_t[m_pageCount]();

    // Prepares a quick way from byte offset to slot number. A 16-byte element gets shift 4; a
    // 24-byte one gets the multiplier, provided each offset in the pool fits 32 bits; a larger
    // pool of such elements gets neither.
    if ((elementSize & (elementSize - 1)) == 0) {
        m_iSizeShift = std::countr_zero(elementSize);
    } else if (m_reservedBytes <= UINT32_MAX) {
        // floor(x / d) = high 64 bits of x * (2^64 / d + 1) for every 32-bit x
        m_uiDivideMagic = UINT64_MAX / elementSize + 1;
        m_bMagicDivide = true;
    }
}

ZumHeap::~ZumHeap() {
    // The chain goes first, from its far end back to this pool, and each pool makes its own check
    // for leftover objects.
    delete m_pNext;
    m_pNext = nullptr;
    std::snprintf(m_debugBuffer, sizeof m_debugBuffer, "DEBUG INFO: Deleted extra heap for %s objects",
                  m_name.c_str());
    LogChat("ZumHeap", m_debugBuffer);
    if (m_uiLive != 0) {
        std::snprintf(m_debugBuffer, sizeof m_debugBuffer, "Heap Deletion Error: Objects Left Over in %s..",
                      m_name.c_str());
        ZumHeapFatal(m_debugBuffer);
    }
    delete[] m_pPageUse;
    delete[] m_pPageCommitted;
#if defined(__SANITIZE_ADDRESS__)
    // The kernel may hand these addresses out again: leave no poison behind.
    ASAN_UNPOISON_MEMORY_REGION(m_pBase, static_cast<size_t>(m_uiHighestTop) * m_uiElementSize);
#endif
    platform::ReleaseAddressSpace(m_pInUse, m_inUseBytes);
    platform::ReleaseAddressSpace(m_pBase, m_reservedBytes);
}

// The first chained pool with room, as asking each pool in turn would find it: the pools before
// the hint are full, and only a free into one of them (which moves the hint back) changes that.
uint8_t* ZumHeap::AllocateFromChain() {
    // Must be the end of the chain when the loop is done, as the new pool is hung on it. Starting
    // at the hint still works, because the loop then walks on from there to the end.
    ZumHeap* last = this;
    for (ZumHeap* pool = m_pFirstChainedWithRoom != nullptr ? m_pFirstChainedWithRoom : m_pNext; pool != nullptr;
         pool = pool->m_pNext) {
        if (uint8_t* slot = pool->AllocateHere()) {
            m_pFirstChainedWithRoom = pool;
            return slot;
        }
        last = pool;
    }
    last->m_pNext = new ZumHeap(m_uiElementSize, m_uiElementCount, m_name.c_str());
    last->m_pNext->m_uiChainIndex = last->m_uiChainIndex + 1;
    std::snprintf(m_debugBuffer, sizeof m_debugBuffer, "DEBUG INFO: Additional heap created for %s objects.",
                  m_name.c_str());
    LogChat("ZumHeap", m_debugBuffer);
    m_pFirstChainedWithRoom = last->m_pNext;
    return last->m_pNext->AllocateHere();
}

// As each pool passing the free on to the next would: the pool that holds the slot takes it, and
// on the way back each pool deletes its next one when that one and all after it are empty. A
// pool left in use stops every deletion before it, so only a free that empties its pool looks.
void ZumHeap::FreeInChain(void* slot) {
    // Neighbouring frees often hit the same pool, so the last owner is tried before the walk. The
    // walk starts at m_pNext: a slot of this pool itself must be handled before coming here.
    ZumHeap* owner = m_pLastChainedFreed;
    if (owner == nullptr || !owner->Holds(slot)) {
        owner = m_pNext;
        while (owner != nullptr && !owner->Holds(slot)) owner = owner->m_pNext;
        if (owner == nullptr) FailFree();
        m_pLastChainedFreed = owner;
    }
    owner->FreeHere(reinterpret_cast<uintptr_t>(slot) - reinterpret_cast<uintptr_t>(owner->m_pBase));
    // Keeps the hint at the earliest chained pool with room: with the hint at pool 3, a free into
    // pool 1 moves it to 1.
    if (m_pFirstChainedWithRoom != nullptr && owner->m_uiChainIndex < m_pFirstChainedWithRoom->m_uiChainIndex)
        m_pFirstChainedWithRoom = owner;
    if (owner->m_uiLive != 0) return;

    std::vector<ZumHeap*> path;  // this pool to the owner's predecessor
    for (ZumHeap* pool = this; pool != owner; pool = pool->m_pNext) path.push_back(pool);
    // Runs from the owner's predecessor back to this pool. Say B, C and D are chained here, B is
    // in use, D is empty and C just became empty: B's next, C, is deleted along with D, then B
    // itself is kept. Had D been in use, C would stay too, as D hangs on it.
    for (size_t i = path.size(); i-- > 0;) {
        ZumHeap* next = path[i]->m_pNext;
        if (next == nullptr || next->m_uiLive != 0 || (next->m_pNext != nullptr && !next->m_pNext->CanBeFreed())) continue;
        delete next;
        path[i]->m_pNext = nullptr;
        // Either hint may point into the deleted part, so both are forgotten and found again by a
        // walk.
        m_pFirstChainedWithRoom = nullptr;
        m_pLastChainedFreed = nullptr;
    }
}

// Does not return, so callers carry on as if their check had passed.
void ZumHeap::FailFree() {
    std::snprintf(m_debugBuffer, sizeof m_debugBuffer, "Heap Free Error: Bad pointer or repeated free in %s..",
                  m_name.c_str());
    ZumHeapFatal(m_debugBuffer);
}

void ZumHeap::CommitPage(size_t page) {
    if (!platform::CommitPages(m_pBase + page * kPageBytes, kPageBytes)) {
        std::snprintf(m_debugBuffer, sizeof m_debugBuffer, "Heap Commit Error: Out of memory in %s..",
                      m_name.c_str());
        ZumHeapFatal(m_debugBuffer);
    }
    m_pPageCommitted[page] = 1;
}

// Stops as soon as no empty committed page is left to find, which spares a walk over the whole
// reservation.
void ZumHeap::DecommitEmptyPages() {
    size_t runStart = 0, runLength = 0;  // neighbouring empty pages go back in one call
    auto flush = [&] {
        if (runLength != 0) platform::DecommitPages(m_pBase + runStart * kPageBytes, runLength * kPageBytes);
        runLength = 0;
    };
    for (size_t page = 0; page < m_pageCount && m_emptyCommittedPages != 0; ++page) {
        if (!m_pPageCommitted[page] || m_pPageUse[page] != 0) {
            flush();
            continue;
        }
        m_pPageCommitted[page] = 0;
        --m_emptyCommittedPages;
        if (runLength == 0) runStart = page;
        ++runLength;
    }
    // The loop can end with a run still open, at the last page or when the count reaches 0.
    flush();
}

// The order of steps matters. With the highest free slots on top, those at the end of the used
// range are peeled off: with m_uiTop 10 and slots 9, 8 and 4 free, 9 and 8 go, m_uiTop becomes 8
// and 4 stays. Then the low-first order is restored, which CombineNeighbors needs, and only after
// that are spare pages given back.
void ZumHeap::L2_OptimizeFreeElementStack() {
    m_freeStack.RearrangeElementsIntoReverseOrder();
    uint32_t slot;
    while (m_uiTop > 0 && m_freeStack.Peek(slot) && slot == m_uiTop - 1) {
        m_freeStack.Pop();
        --m_uiTop;
    }
    m_freeStack.RearrangeElementsIntoOrder();
    m_freeStack.CombineNeighbors();
    m_freeStack.DecommitSparePages();
    DecommitEmptyPages();
    if (m_pNext != nullptr) m_pNext->L2_OptimizeFreeElementStack();
}

// Counts stack entries, not slots, over the whole chain: five free neighbours held as one run add
// 1.
uint32_t ZumHeap::GetHolesInHeap() const {
    return m_freeStack.EntryCount() + (m_pNext != nullptr ? m_pNext->GetHolesInHeap() : 0);
}

bool ZumHeap::CanBeFreed() const {
    return m_uiLive == 0 && (m_pNext == nullptr || m_pNext->CanBeFreed());
}

namespace {

// Null means this thread goes to the pools directly and without g_stockLock, so it must not do
// that while other threads' stocks trade with the same pools.
thread_local ZumHeap_ThreadStock* t_pStock = nullptr;

// The pools' own lock while stocks are in use. Held for one batch at a time, microseconds: a
// thread that finds it taken spins rather than sleeps, which would cost more than the wait.
class StockLock {
public:
    void lock() {
        // The inner loop only reads, so waiting threads do not keep pulling the cache line away
        // from the holder; the exchange is retried once the lock looks free.
        while (m_taken.exchange(true, std::memory_order_acquire))
            while (m_taken.load(std::memory_order_relaxed)) std::this_thread::yield();
    }
    void unlock() { m_taken.store(false, std::memory_order_release); }

private:
    std::atomic<bool> m_taken{false};
};
StockLock g_stockLock;

// A slot on a shelf is free to the program: the address sanitizer should say so.
void PoisonShelved(const ZumHeap* pool, void* slot) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer tracks memory in 8-byte units. Two 4-byte cells can share one, so poisoning a
    // shelved cell would also hit a neighbour in use.
    if (pool->ElementSize() % 8 == 0) ASAN_POISON_MEMORY_REGION(slot, pool->ElementSize());
#else
    (void)pool;
    (void)slot;
#endif
}

void UnpoisonShelved(const ZumHeap* pool, void* slot) {
#if defined(__SANITIZE_ADDRESS__)
    if (pool->ElementSize() % 8 == 0) ASAN_UNPOISON_MEMORY_REGION(slot, pool->ElementSize());
#else
    (void)pool;
    (void)slot;
#endif
}

}  // namespace

void ZumHeap_ThreadStock::Install() { t_pStock = this; }
// Only clears the pointer: slots on the shelves stay there until GiveAllBack.
void ZumHeap_ThreadStock::Uninstall() { t_pStock = nullptr; }
ZumHeap_ThreadStock* ZumHeap_ThreadStock::Installed() { return t_pStock; }

ZumHeap_ThreadStock::Shelf& ZumHeap_ThreadStock::ShelfOf(ZumHeap* pool) {
    for (Shelf& shelf : m_shelves)
        if (shelf.pool == pool) return shelf;
    m_shelves.push_back(Shelf{pool, {}});
    // Give appends before it checks the limit, so a shelf briefly holds one more than kMostHeld.
    m_shelves.back().slots.reserve(kMostHeld + 1);
    return m_shelves.back();
}

// An empty shelf is refilled with kBatch slots under a single lock. Slots leave from the back, so
// the one given last, whose memory is likeliest still in cache, is reused first.
void* ZumHeap_ThreadStock::Take(ZumHeap* pool) {
    Shelf& shelf = ShelfOf(pool);
    if (shelf.slots.empty()) {
        std::lock_guard<StockLock> lock(g_stockLock);
        for (size_t i = 0; i < kBatch; ++i) {
            void* slot = pool->AllocateOne();
            PoisonShelved(pool, slot);
            shelf.slots.push_back(slot);
        }
    }
    void* slot = shelf.slots.back();
    shelf.slots.pop_back();
    UnpoisonShelved(pool, slot);
    return slot;
}

void ZumHeap_ThreadStock::Give(ZumHeap* pool, void* slot) {
    Shelf& shelf = ShelfOf(pool);
    PoisonShelved(pool, slot);
    shelf.slots.push_back(slot);
    if (shelf.slots.size() <= kMostHeld) return;
    std::lock_guard<StockLock> lock(g_stockLock);
    // Goes down to half rather than just below the limit, so a thread hovering there does not lock
    // on each free. Were kMostHeld 100, the 101st slot would send 51 back at once.
    while (shelf.slots.size() > kMostHeld / 2) {
        UnpoisonShelved(pool, shelf.slots.back());
        pool->FreeOne(shelf.slots.back());
        shelf.slots.pop_back();
    }
}

// Shelved slots still count as live in their pools, so this has to run before a pool is deleted,
// or its destructor reports objects left over. The shelves themselves remain for reuse.
void ZumHeap_ThreadStock::GiveAllBack() {
    std::lock_guard<StockLock> lock(g_stockLock);
    for (Shelf& shelf : m_shelves) {
        for (void* slot : shelf.slots) {
            UnpoisonShelved(shelf.pool, slot);
            shelf.pool->FreeOne(slot);
        }
        shelf.slots.clear();
    }
}

size_t ZumHeap_ThreadStock::Held(const ZumHeap* pool) const {
    for (const Shelf& shelf : m_shelves)
        if (shelf.pool == pool) return shelf.slots.size();
    return 0;
}

void* ZumHeap::AllocateFor(ZumHeap* pool, size_t size) {
    if (pool == nullptr) ZumHeapFatal("Heap Allocation Error: A pooled object was made before its pool..");
    // The size must match exactly, smaller ones fail too: a subclass that inherits operator new
    // without having its own pool is caught here.
    if (size != pool->ElementSize()) {
        std::snprintf(m_debugBuffer, sizeof m_debugBuffer,
                      "Heap Allocation Error: %zu-byte object asked of %s, whose slots hold %" PRIu32
                      " bytes (a general-heap subclass needs its own operator new)..",
                      size, pool->Name().c_str(), pool->ElementSize());
        ZumHeapFatal(m_debugBuffer);
    }
    if (t_pStock != nullptr) return t_pStock->Take(pool);
    return pool->AllocateOne();
}

void ZumHeap::FreeFor(ZumHeap* pool, void* slot) {
    // Tested before the pool, so deleting a null pointer is fine even when the pools are gone.
    if (slot == nullptr) return;
    if (pool == nullptr) ZumHeapFatal("Heap Free Error: A pooled object was deleted after its pool..");
    if (t_pStock != nullptr) {
        t_pStock->Give(pool, slot);
        return;
    }
    pool->FreeOne(slot);
}

// ---------------------------------------------------------------- the global pools

ZumHeap* g_ZumHeap_ServerEntity = nullptr;
ZumHeap* g_ZumHeap_ServerKestroCube = nullptr;
ZumHeap* g_ZumHeap_ServerPalaceCube = nullptr;
ZumHeap* g_ZumHeap_ServerClientEntity = nullptr;
ZumHeap* g_ZumHeap_Links = nullptr;
ZumHeap* g_ZumHeap_ServerClient = nullptr;
ZumHeap* g_ZumHeap_SCEPlayer = nullptr;
ZumHeap* g_ZumHeap_ZFAE_Info = nullptr;
ZumHeap* g_ZumHeap_ZumZone = nullptr;
ZumHeap* g_ZumHeap_ZumZoneLine = nullptr;
ZumHeap* g_ZumHeap_ZFA_LinkBacks = nullptr;

namespace {

// Ties a global pool pointer to its slot count and to the GlobalPoolSizes field with its element
// size. Counts cost address space, not memory: 2097152 link-back cells of 4 bytes reserve 8 MiB,
// committed as pages are needed.
struct GlobalPoolEntry {
    ZumHeap** pool;
    const char* name;
    uint32_t count;  // slots per pool, and per chained pool
    uint32_t GlobalPoolSizes::*elementSize;
};

// Build order; destruction runs backwards.
const GlobalPoolEntry kGlobalPools[] = {
    {&g_ZumHeap_ServerEntity, "g_ZumHeap_ServerEntity", 65536, &GlobalPoolSizes::serverEntity},
    {&g_ZumHeap_ServerKestroCube, "g_ZumHeap_ServerKestroCube", 65536, &GlobalPoolSizes::serverKestroCube},
    {&g_ZumHeap_ServerPalaceCube, "g_ZumHeap_ServerPalaceCube", 65536, &GlobalPoolSizes::serverPalaceCube},
    {&g_ZumHeap_ServerClientEntity, "g_ZumHeap_ServerClientEntity", 1048576, &GlobalPoolSizes::serverClientEntity},
    {&g_ZumHeap_Links, "g_ZumHeap_Links", 2097152, &GlobalPoolSizes::links},
    {&g_ZumHeap_ServerClient, "g_ZumHeap_ServerClient", 128, &GlobalPoolSizes::serverClient},
    {&g_ZumHeap_SCEPlayer, "g_ZumHeap_SCEPlayer", 16384, &GlobalPoolSizes::scePlayer},
    {&g_ZumHeap_ZFAE_Info, "g_ZumHeap_ZFAE_Info", 4194304, &GlobalPoolSizes::zfaeInfo},
    {&g_ZumHeap_ZumZone, "g_ZumHeap_ZumZone", 131072, &GlobalPoolSizes::zumZone},
    {&g_ZumHeap_ZumZoneLine, "g_ZumHeap_ZumZoneLine", 16384, &GlobalPoolSizes::zumZoneLine},
    {&g_ZumHeap_ZFA_LinkBacks, "g_ZumHeap_ZFA_LinkBacks", 2097152, &GlobalPoolSizes::zfaLinkBacks},
};

} // namespace

void CreateGlobalPools(const GlobalPoolSizes& sizes) {
    for (const GlobalPoolEntry& entry : kGlobalPools) {
        const uint32_t elementSize = sizes.*entry.elementSize;
        if (*entry.pool != nullptr || elementSize == 0) {
            std::snprintf(ZumHeap::m_debugBuffer, sizeof ZumHeap::m_debugBuffer,
                          "Heap Creation Error: %s built twice or without an element size..", entry.name);
            ZumHeapFatal(ZumHeap::m_debugBuffer);
        }
        *entry.pool = new ZumHeap(elementSize, entry.count, entry.name);
    }
}

// Needs all pooled objects freed and all stocks given back. Pointers return to null, so a late
// FreeFor is reported and CreateGlobalPools can run again.
void DestroyGlobalPools() {
    for (auto it = std::rbegin(kGlobalPools); it != std::rend(kGlobalPools); ++it) {
        delete *it->pool;
        *it->pool = nullptr;
    }
}
