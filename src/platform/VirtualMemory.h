#pragma once
// Reserved address space: reserve, commit, decommit and release pages.
#include <cstddef>

namespace platform {

constexpr size_t kPageSize = 4096;

// Reserves size bytes of address space (nothing committed); nullptr on failure.
void* ReserveAddressSpace(size_t size);
// Makes the pages usable. Pages are committed by the kernel on first touch, so this only checks
// the range; it never splits the mapping page by page.
bool CommitPages(void* address, size_t size);
// Gives the pages' memory back to the kernel; the range stays reserved and reads as zero.
void DecommitPages(void* address, size_t size);
void ReleaseAddressSpace(void* address, size_t size);
// Gives what the general heap holds free back to the kernel.
void ReturnFreeHeapMemory();

} // namespace platform
