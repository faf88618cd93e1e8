// One pass of the server: client messages, update scheduling, the adaptive game tick with the
// economy's timed jobs, the per-pass movers, one client's zone refresh, retiring ended
// connections and the position resets. A pass never waits.
#include <cstdint>

#include "foundation/ZUMHeap.h"
#include "platform/Clock.h"
#include "platform/VirtualMemory.h"
#include "server/RoundRobin.h"
#include "server/Server.h"
#include "transport/ClientServerPipe.h"
#include "transport/TransportSettings.h"

namespace {

// Strictly more than three quarters of the interval, exactly in integers.
bool TookMoreThanThreeQuarters(int64_t elapsed, int64_t interval) { return 4 * elapsed > 3 * interval; }

// The pools tidied once a minute, in this order.
ZumHeap** const kPoolsToTidy[] = {
    &g_ZumHeap_ServerEntity,   &g_ZumHeap_ServerKestroCube, &g_ZumHeap_ServerPalaceCube,
    &g_ZumHeap_ServerClientEntity, &g_ZumHeap_Links,        &g_ZumHeap_ZFA_LinkBacks,
    &g_ZumHeap_ServerClient,   &g_ZumHeap_SCEPlayer,        &g_ZumHeap_ZFAE_Info,
    &g_ZumHeap_ZumZone,        &g_ZumHeap_ZumZoneLine,
};

} // namespace

void Server::Tick() {
    // The players' own moves inform every client; they are logged like the game tick's changes.
    OpenInformLog();
    if (g_bImprovedCTSResponse) {
        while (PIC()) {
        }
    } else {
        PIC();
    }
    CloseInformLog();

    UpdateClientsWithWorldUpdates();
    UpdateClients_Extra();

    OpenInformLog();
    if (m_gameTickTimer.IsDue()) {
        Game_Tick();
        for (Server_Client* client : m_clients) client->m_bTickSeen = 1;
        RunTimedJobs();

        // Measured from the moment this game tick began (the due test restarted the timer).
        const int64_t elapsed = platform::QueryCounter() - m_gameTickTimer.m_iStart;
        if (TookMoreThanThreeQuarters(elapsed, m_gameTickTimer.m_iInterval) && m_iGameTickRate > kSlowestGameTickRate)
            SetGameTickRate(m_iGameTickRate - 1);
    } else if (m_iGameTickRate < kFastestGameTickRate) {
        SetGameTickRate(m_iGameTickRate + 1);
    }

    if (m_bRoamingCubesOn) {
        Tick_LMCs();
        Tick_SFCs();
    }
    if (m_bLiftsOn) Tick_Lifts();
    CloseInformLog();

    RefreshZonesOfNextClient();
    DeleteInactiveClients();
    GradualDeleteClients();
    ServeResetPositionRequests();
    SilenceSettledKicks();
}

void Server::UpdateClientsWithWorldUpdates() {
    GiveNextTurn(m_clients, m_uiNormalUpdatePosition, [this](Server_Client* client) {
        if (!client->m_bTickSeen || !client->m_bReady ||
            client->m_pipe.SendBacklog(kUpdateChannel) >= g_uiUdpSendBufferLimit.load(std::memory_order_relaxed))
            return false;
        client->m_bTickSeen = 0;
        client->UpdateClient_NormalPacket(m_uiTickCounter);
        return true;
    });
}

void Server::UpdateClients_Extra() {
    GiveNextTurn(m_clients, m_uiExtraUpdatePosition, [this](Server_Client* client) {
        if (!client->m_bReady) return false;
        if (client->m_bMultiChannel) client->SendServerTextures_Channel3();
        if (client->m_pipe.SendBacklog(kUpdateChannel) <= kExtraPacketBacklog) m_buildExtraPacket(client);
        return true;
    });
}

// Nested: each inner timer is tested only when the one around it was due.
void Server::RunTimedJobs() {
    if (!m_oneSecondTimer.IsDue()) return;
    DoTagPadRewards();
    if (!m_fiveSecondTimer.IsDue()) return;
    DeterminePlayerRankings();
    // What a login's fill freed (its grid's lists, link lists and records) goes back to the
    // system, not only to the allocator and the pools, so a client's memory falls once its world
    // is sent. Pages that empty and fill again within five seconds are kept.
    platform::ReturnFreeHeapMemory();
    for (ZumHeap** pool : kPoolsToTidy)
        for (ZumHeap* p = *pool; p != nullptr; p = p->Next()) p->DecommitEmptyPages();
    if (!m_sixtySecondTimer.IsDue()) return;

    // One minute in sixty levies the tax instead of paying the building-block reward.
    m_iMeanTaxCountdown -= kMeanTaxTicksPerMinute;
    if (m_iMeanTaxCountdown <= 0) {
        DoMeanTaxWarrior();
        m_iMeanTaxCountdown = kMeanTaxTicks;
    } else {
        RewardPlayersWhoHaveBBlocks();
    }
    for (ZumHeap** pool : kPoolsToTidy)
        if (*pool != nullptr) (*pool)->L2_OptimizeFreeElementStack();  // null: a program without that pool
}

// The new interval keeps the timer's start, so the tick under way is not moved.
void Server::SetGameTickRate(int32_t rate) {
    m_iGameTickRate = rate;
    m_gameTickTimer.SetRateKeepStart(static_cast<float>(rate));
}

// Only the client at the position is looked at; no search for a later one.
void Server::RefreshZonesOfNextClient() {
    const uint32_t count = m_clients.Count();
    if (count == 0) return;
    m_uiZoneRefreshPosition = NextRoundRobin(m_uiZoneRefreshPosition, count);
    Server_Client* client = m_clients[m_uiZoneRefreshPosition];
    if (client->HasPlayer() && !client->m_bZonesReady) client->HandleZonesBeUpdatedThingy();
}

// Every pass, not only when the client's packets are taken: a kicked client that sends nothing
// but acknowledgements has no packets to take, yet must be silenced all the same.
void Server::SilenceSettledKicks() {
    for (Server_Client* client : m_clients)
        if (client->m_bKicked) client->DisconnectWhenKickSettled();
}

void Server::ServeResetPositionRequests() {
    for (Server_Client* client : m_clients)
        if (client->HasPlayer() && client->m_bResetPending) PIC_IfResetPositionTimerActive(client);
}
