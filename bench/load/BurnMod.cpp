// A mod library for load runs whose tick hook keeps the CPU busy for a fixed time on every call
// (TW_BURN_MS milliseconds, 20 when unset): what a slow mod costs the game tick rate.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "server/ZumServer_Mod_Abi.h"

namespace {

std::chrono::nanoseconds g_burn = std::chrono::milliseconds(20);

}  // namespace

extern "C" {

__attribute__((visibility("default"))) void Server_TellDLLWhatYouSupport(const char*) {
    if (const char* ms = std::getenv("TW_BURN_MS")) g_burn = std::chrono::milliseconds(std::atoi(ms));
}

__attribute__((visibility("default"))) int Server_FindOutIfDLLSupportsThis(const char* name) {
    return name != nullptr && std::strcmp(name, kZumModInterfaceName) == 0 ? 1 : 0;
}

__attribute__((visibility("default"))) void Server_GiveFunctionPointerToDLL(int32_t, void*) {}

__attribute__((visibility("default"))) void QAX_ORIGINAL_CallAtEveryTick() {
    const auto until = std::chrono::steady_clock::now() + g_burn;
    volatile uint64_t spins = 0;
    while (std::chrono::steady_clock::now() < until) spins = spins + 1;
}

}  // extern "C"
