#pragma once
// The transport's settings that the game side changes at run time: read by the network thread
// whenever it uses them, so both are atomic.
#include <atomic>
#include <cstdint>

constexpr uint32_t kDefaultUdpSendBufferLimit = 6;
constexpr uint32_t kMinLoadedUdpSendBufferLimit = 6;    // a stored 5 or less loads as 6
constexpr uint32_t kMaxWindowSafeSendLimit = 126;       // more in flight would outrun the peer's 129-id window
constexpr uint32_t kWindowBreakingLimitLoadsAs = 16;    // the command's own maximum

// Unacknowledged datagrams allowed per channel, and the normal-update gate of a client.
extern std::atomic<uint32_t> g_uiUdpSendBufferLimit;
// While on, the network thread also runs a pass by itself every 33 ms.
extern std::atomic<bool> g_bUDPThreadMode;

// The limit a world file's stored value loads as: 5 or less gives 6, a value that would break
// the receive window (above 126) gives 16, anything else is kept.
uint32_t UdpSendBufferLimitFromSave(uint32_t stored);

// The limit as the network thread applies it: never above what the receive window allows,
// whoever stored it.
inline uint32_t EffectiveUdpSendBufferLimit() {
    const uint32_t limit = g_uiUdpSendBufferLimit.load(std::memory_order_relaxed);
    return limit > kMaxWindowSafeSendLimit ? kMaxWindowSafeSendLimit : limit;
}
