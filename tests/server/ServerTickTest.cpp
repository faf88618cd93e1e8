// One pass of the server: update scheduling with channel-0 backlogs, the adaptive game tick rate,
// the economy's timed jobs and the per-client steps that only look at clients with a player.
#include <gtest/gtest.h>

#include <vector>

#include "game/ModHooks.h"
#include "server/ServerFixture.h"

namespace {

using servertest::ServerFixture;

int64_t g_iSlowTickTicks = 0;  // how long the fake game tick takes
void SlowGameTick() { platform::AdvanceFakeCounter(g_iSlowTickTicks); }

class ServerTickTest : public ServerFixture {
protected:
    ~ServerTickTest() override { QAX_ORIGINAL_CallAtEveryTick = nullptr; }

    // Ready clients whose packets the fake network thread takes after every pass.
    std::vector<Server_Client*> ReadyClients(int n) {
        std::vector<Server_Client*> clients;
        for (int i = 0; i < n; ++i) {
            clients.push_back(Connect());
            clients.back()->m_bReady = 1;
        }
        return clients;
    }
    // Lets the game tick timer run out, so the next pass runs a game tick.
    void LetGameTickFall() { platform::AdvanceFakeCounter(m_server->m_gameTickTimer.m_iInterval + 1); }
    // The index of the one client whose tick-seen flag a pass cleared, or -1.
    static int NormalPacketGoesTo(const std::vector<Server_Client*>& clients, const std::vector<uint8_t>& seenBefore) {
        int to = -1;
        for (size_t i = 0; i < clients.size(); ++i)
            if (seenBefore[i] && !clients[i]->m_bTickSeen) {
                EXPECT_EQ(to, -1) << "two normal packets in one pass";
                to = static_cast<int>(i);
            }
        return to;
    }
    static std::vector<uint8_t> TickSeen(const std::vector<Server_Client*>& clients) {
        std::vector<uint8_t> seen;
        for (Server_Client* c : clients) seen.push_back(c->m_bTickSeen);
        return seen;
    }
};

TEST_F(ServerTickTest, WithNoClientsThePositionsStayWhereTheyAre) {
    m_server->m_uiNormalUpdatePosition = 3;
    m_server->m_uiExtraUpdatePosition = 5;
    m_server->m_uiZoneRefreshPosition = 7;
    Tick();
    EXPECT_EQ(m_server->m_uiNormalUpdatePosition, 3u);
    EXPECT_EQ(m_server->m_uiExtraUpdatePosition, 5u);
    EXPECT_EQ(m_server->m_uiZoneRefreshPosition, 7u);
}

// One normal packet per pass, round robin from the client after the last one served, each
// client at most once per game tick.
TEST_F(ServerTickTest, NormalPacketsGoRoundRobinOncePerGameTick) {
    std::vector<Server_Client*> clients = ReadyClients(3);
    std::vector<int> order;
    for (int pass = 0; pass < 4; ++pass) {
        const std::vector<uint8_t> before = TickSeen(clients);
        Tick();
        order.push_back(NormalPacketGoesTo(clients, before));
        for (Server_Client* c : clients) TakeAllSent(c, 0);
    }
    EXPECT_EQ(order, (std::vector<int>{1, 2, 0, -1}));  // the fourth pass: nobody saw a new tick

    // The fourth pass looked at all three and left the position on client 1; this one looks at
    // all three again, ending on client 2, and then runs the game tick, which marks them all.
    LetGameTickFall();
    Tick();
    for (Server_Client* c : clients) EXPECT_EQ(c->m_bTickSeen, 1);
    const std::vector<uint8_t> before = TickSeen(clients);
    Tick();
    EXPECT_EQ(NormalPacketGoesTo(clients, before), 0);
}

TEST_F(ServerTickTest, AClientMustBeReadyAndHaveRoomOnChannelZero) {
    struct Case {
        uint8_t ready;
        uint32_t queued;  // packets waiting on channel 0
        bool served;
    };
    const Case cases[] = {{1, 0, true}, {1, 5, true}, {1, 6, false}, {1, 9, false}, {0, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "ready " << int(c.ready) << ", queued " << c.queued);
        Server_Client* client = Connect();
        client->m_bReady = c.ready;
        for (uint32_t i = 0; i < c.queued; ++i) client->m_pipe.QueueToSend(0, new Packet());
        m_server->UpdateClientsWithWorldUpdates();
        EXPECT_EQ(client->m_bTickSeen == 0, c.served);
        TakeAllSent(client, 0);
        EndConnection(client);
        m_server->DeleteInactiveClients();
        m_server->GradualDeleteClients();
    }
}

// Unacknowledged datagrams count like queued packets.
TEST_F(ServerTickTest, ThreeClientsWaitingForAcknowledgementsGetNothing) {
    std::vector<Server_Client*> clients = ReadyClients(3);
    for (Server_Client* c : clients) c->m_pipe.SetPending(0, 6);
    for (int pass = 0; pass < 3; ++pass) Tick();
    for (Server_Client* c : clients) {
        EXPECT_EQ(c->m_bTickSeen, 1);
        EXPECT_EQ(c->m_pipe.SendBacklog(0), 6u);  // no extra packet either
    }
    clients[2]->m_pipe.SetPending(0, 5);
    Tick();
    EXPECT_EQ(clients[2]->m_bTickSeen, 0);
}

// The scheduling alone: what an extra packet then holds (nothing, for a client without a
// player) is the packet builder's business.
TEST_F(ServerTickTest, ExtraPacketsGoToAnyReadyClientWhileChannelZeroHoldsAtMostOne) {
    std::vector<Server_Client*> built;
    m_server->m_buildExtraPacket = [&](Server_Client* client) { built.push_back(client); };
    Server_Client* unready = Connect();
    Server_Client* noPlayer = Connect();
    Server_Client* withPlayer = Connect();
    noPlayer->m_bReady = 1;
    withPlayer->m_bReady = 1;
    LogIn(withPlayer, "Ann");
    for (int pass = 0; pass < 4; ++pass) m_server->UpdateClients_Extra();
    EXPECT_EQ(built, (std::vector<Server_Client*>{noPlayer, withPlayer, noPlayer, withPlayer}));
    EXPECT_EQ(unready->m_pipe.SendBacklog(0), 0u);

    // The client in turn with more than one packet on channel 0 holds the pass: nobody gets one.
    const struct {
        uint32_t queued;  // packets waiting on channel 0
        uint32_t inFlight;
        bool built;
    } cases[] = {{0, 0, true}, {1, 0, true}, {0, 1, true}, {2, 0, false}, {1, 1, false}, {6, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "queued " << c.queued << ", in flight " << c.inFlight);
        for (uint32_t i = 0; i < c.queued; ++i) noPlayer->m_pipe.QueueToSend(0, new Packet());
        noPlayer->m_pipe.SetPending(0, c.inFlight);
        m_server->m_uiExtraUpdatePosition = 0;  // the next in turn is noPlayer
        built.clear();
        m_server->UpdateClients_Extra();
        EXPECT_EQ(built, c.built ? std::vector<Server_Client*>{noPlayer} : std::vector<Server_Client*>{});
        EXPECT_EQ(m_server->m_uiExtraUpdatePosition, 1u);
        TakeAllSent(noPlayer, 0);
        noPlayer->m_pipe.SetPending(0, 0);
    }
}

TEST_F(ServerTickTest, SlowTicksLowerTheRateToFifteenAndIdlePassesRaiseItToThirty) {
    QAX_ORIGINAL_CallAtEveryTick = &SlowGameTick;
    std::vector<int32_t> rates;
    for (int pass = 0; pass < 20; ++pass) {
        // Just over three quarters of the interval is slow; exactly three quarters is not.
        const int64_t interval = m_server->m_gameTickTimer.m_iInterval;
        g_iSlowTickTicks = pass == 0 ? interval * 3 / 4 : interval * 3 / 4 + 1;
        LetGameTickFall();
        Tick();
        rates.push_back(m_server->m_iGameTickRate);
    }
    EXPECT_EQ(rates[0], 30);
    for (int pass = 1; pass < 16; ++pass) EXPECT_EQ(rates[pass], 30 - pass);
    for (int pass = 16; pass < 20; ++pass) EXPECT_EQ(rates[pass], 15);
    EXPECT_EQ(m_server->m_gameTickTimer.m_iInterval, 1'000'000'000 / 15);

    QAX_ORIGINAL_CallAtEveryTick = nullptr;
    const int64_t start = m_server->m_gameTickTimer.m_iStart;
    Tick();  // no game tick due
    EXPECT_EQ(m_server->m_iGameTickRate, 16);
    EXPECT_EQ(m_server->m_gameTickTimer.m_iInterval, 62'500'000);
    EXPECT_EQ(m_server->m_gameTickTimer.m_iStart, start);  // the new interval keeps the start
    for (int pass = 0; pass < 20; ++pass) Tick();
    EXPECT_EQ(m_server->m_iGameTickRate, 30);
    EXPECT_EQ(m_server->m_gameTickTimer.m_iInterval, 33'333'333);
}

// Every 60-second timer that falls is one minute; the sixtieth levies the tax.
TEST_F(ServerTickTest, TheSixtiethMinuteLeviesTheTaxAndRestartsTheCountdown) {
    for (int minute = 1; minute <= 61; ++minute) {
        platform::AdvanceFakeSeconds(60.0);
        Tick();
        const int32_t expected = minute < 60 ? 108000 - 1800 * minute : minute == 60 ? 108000 : 108000 - 1800;
        ASSERT_EQ(m_server->m_iMeanTaxCountdown, expected) << "minute " << minute;
    }
}

// The inner timers are tested only when the one around them falls: the 5- and 60-second timers
// have run out, but nothing happens until the 1-second timer falls as well.
TEST_F(ServerTickTest, InnerTimersAreTestedOnlyWhenTheOuterOneFalls) {
    platform::AdvanceFakeSeconds(60.5);
    m_server->m_oneSecondTimer.Restart();
    platform::AdvanceFakeSeconds(0.5);
    Tick();  // a game tick, and the outer timer has not fallen
    EXPECT_EQ(m_server->m_iMeanTaxCountdown, 108000);
    platform::AdvanceFakeSeconds(0.6);
    Tick();
    EXPECT_EQ(m_server->m_iMeanTaxCountdown, 108000 - 1800);
}

TEST_F(ServerTickTest, ZoneRefreshLooksOnlyAtTheClientInTurnAndOnlyWhenItHasAPlayer) {
    Server_Client* a = Connect();
    Server_Client* b = Connect();
    Server_Client* c = Connect();
    LogIn(b, "bob");
    LogIn(c, "carol");
    Tick();  // position 1: bob
    EXPECT_EQ(a->m_bZonesReady, 0);
    EXPECT_EQ(b->m_bZonesReady, 1);
    EXPECT_EQ(c->m_bZonesReady, 0);
    Tick();  // position 2: carol
    EXPECT_EQ(c->m_bZonesReady, 1);
    Tick();  // position 0: no player, nothing done, no search for a later client
    EXPECT_EQ(a->m_bZonesReady, 0);
}

TEST_F(ServerTickTest, AnEndedConnectionIsMovedAndRetiredInOnePass) {
    Server_Client* a = Connect();
    Connect();
    EndConnection(a);
    Tick();
    EXPECT_EQ(m_server->m_clients.Count(), 1u);
    EXPECT_TRUE(m_server->m_clientsBeingDeleted.IsEmpty());
}

} // namespace
