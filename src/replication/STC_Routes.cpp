/*
 * Looks up the channel and resend rate of each server-to-client packet kind in one constant table
 * indexed by the route's numeric value. A sender gets a packet from NewStcPacket, fills it, then
 * passes it to QueueStcPacket with the same route. The rate is fixed at creation, but the channel
 * is chosen only at queueing, from the client's multi-channel flag.
 */
#include "replication/STC_Routes.h"

#include <array>
#include <cstddef>

#include "foundation/Packet.h"
#include "replication/Server_Client.h"

namespace {

constexpr float kSlowRate = 0.5f;    // windows and announcements: large, and nothing waits on them
constexpr float kChatRate = 1.0f;    // chat and the cost chart
constexpr float kNormalRate = 2.0f;  // everything the game state waits on

constexpr std::array<STC_RouteRow, static_cast<size_t>(STC_Route::kCount)> kRoutes = {{
    //  route                              multi single rate
    {STC_Route::kUpdatePacket,              0,    0,     kNormalRate},
    {STC_Route::kTickEnd,                   4,    0,     kNormalRate},
    {STC_Route::kChatLine,                  1,    0,     kChatRate},
    {STC_Route::kWindow,                    2,    0,     kSlowRate},
    {STC_Route::kPleaseWaitWindow,          2,    0,     kNormalRate},
    {STC_Route::kScrollerWindow,            0,    0,     kNormalRate},
    {STC_Route::kTextureAnnounce,           3,    0,     kSlowRate},
    {STC_Route::kTextureChunk,              3,    0,     kNormalRate},
    {STC_Route::kTextureReadyOnMatch,       0,    0,     kSlowRate},
    {STC_Route::kQueryExtensionAnswer,      0,    0,     kSlowRate},
    {STC_Route::kCostChart,                 0,    0,     kChatRate},
    {STC_Route::kKeysReply,                 5,    0,     kNormalRate},
    {STC_Route::kLogin,                     0,    0,     kNormalRate},
}};

// Also catches a missing row: the array zero-fills its tail, so with 12 rows for the 13 routes,
// entry 12 would hold route 0 and fail the comparison.
constexpr bool RowsInRouteOrder() {
    for (size_t i = 0; i < kRoutes.size(); ++i)
        if (static_cast<size_t>(kRoutes[i].route) != i) return false;
    return true;
}
static_assert(RowsInRouteOrder(), "one row per route, in the order of STC_Route");

}  // namespace

// The index is not range-checked, so kCount must never be passed.
const STC_RouteRow& StcRouteRow(STC_Route route) { return kRoutes[static_cast<size_t>(route)]; }

uint32_t StcChannel(STC_Route route, bool multiChannel) {
    const STC_RouteRow& row = StcRouteRow(route);
    return multiChannel ? row.multiChannel : row.singleChannel;
}

uint32_t StcChannel(STC_Route route, const Server_Client& client) {
    return StcChannel(route, client.m_bMultiChannel != 0);
}

float StcResendRate(STC_Route route) { return StcRouteRow(route).resendRate; }

Packet* NewStcPacket(STC_Route route) {
    auto* packet = new Packet();
    packet->m_fResendRate = StcResendRate(route);
    return packet;
}

// The caller must not touch the packet after this call, since an empty one is already deleted on
// return.
void QueueStcPacket(Server_Client& client, STC_Route route, Packet* packet) {
    if (packet->Size() == 0) {
        delete packet;
        return;
    }
    client.m_pipe.QueueToSend(StcChannel(route, client), packet);
}
