#include "platform/VirtualMemory.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace platform {
namespace {

size_t SystemPageSize() {
    static const size_t size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

} // namespace

// Read-write from the start with MAP_NORESERVE: the kernel commits a page when it is first
// touched, and the mapping is never split by per-page protection changes (vm.max_map_count).
void* ReserveAddressSpace(size_t size) {
    if (size == 0) return nullptr;
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

bool CommitPages(void* address, size_t size) {
    if (size == 0) return true;
    return address != nullptr && uintptr_t(address) % kPageSize == 0;
}

// Only whole system pages inside the range are given back, so no byte outside it is zeroed.
void DecommitPages(void* address, size_t size) {
    if (address == nullptr || size == 0) return;
    const size_t page = SystemPageSize();
    const uintptr_t begin = (uintptr_t(address) + page - 1) / page * page;
    const uintptr_t end = (uintptr_t(address) + size) / page * page;
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

void ReleaseAddressSpace(void* address, size_t size) {
    if (address != nullptr && size != 0) munmap(address, size);
}

void ReturnFreeHeapMemory() { malloc_trim(0); }

} // namespace platform
