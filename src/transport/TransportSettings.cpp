/*
 * Holds the two run-time settings and maps a saved send limit to a usable one: 126 stays, 127
 * becomes 16.
 */
#include "transport/TransportSettings.h"

std::atomic<uint32_t> g_uiUdpSendBufferLimit{kDefaultUdpSendBufferLimit};
std::atomic<bool> g_bUDPThreadMode{true};

uint32_t UdpSendBufferLimitFromSave(uint32_t stored) {
    if (stored < kMinLoadedUdpSendBufferLimit) return kMinLoadedUdpSendBufferLimit;
    if (stored > kMaxWindowSafeSendLimit) return kWindowBreakingLimitLoadsAs;
    return stored;
}
