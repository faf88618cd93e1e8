// The Server object: its lock, client slots and their doubling, byte caps, and the life of a
// client from its creation to its retirement; the powerup spawn table it owns.
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "game/PowerupId.h"
#include "platform/Socket.h"
#include "server/ServerFixture.h"
#include "transport/UDPServerInterface.h"

namespace {

using servertest::ServerFixture;

// ---------------------------------------------------------------- the lock

using ServerLockDeathTest = ServerFixture;

TEST_F(ServerLockDeathTest, ASecondTakeByTheHolderEndsTheProgram) {
    EXPECT_DEATH(
        {
            m_server->TakeServerLock();
            m_server->TakeServerLock();
        },
        "");
}

TEST_F(ServerLockDeathTest, AReleaseWithoutATakeEndsTheProgram) {
    EXPECT_DEATH(m_server->ReleaseServerLock(), "");
}

TEST_F(ServerLockDeathTest, AReleaseByAThreadThatDoesNotHoldItEndsTheProgram) {
    EXPECT_DEATH(
        {
            m_server->TakeServerLock();
            std::thread([this] { m_server->ReleaseServerLock(); }).join();
        },
        "");
}

TEST_F(ServerFixture, TheLockPassesBetweenThreadsWhenUsedProperly) {
    m_server->TakeServerLock();
    EXPECT_TRUE(m_server->ServerLockHeldByThisThread());
    m_server->ReleaseServerLock();
    bool heldThere = false;
    std::thread([&] {
        m_server->TakeServerLock();
        heldThere = m_server->ServerLockHeldByThisThread();
        m_server->ReleaseServerLock();
    }).join();
    EXPECT_TRUE(heldThere);
    EXPECT_FALSE(m_server->ServerLockHeldByThisThread());
}

// ---------------------------------------------------------------- a new server

TEST_F(ServerFixture, StartsAtFullTickRateWithAnHourToTheTaxAndNoClients) {
    EXPECT_EQ(m_server->m_iGameTickRate, 30);
    EXPECT_EQ(m_server->m_iMeanTaxCountdown, 108000);
    EXPECT_EQ(m_server->m_uiByteBudget, 0u);
    EXPECT_EQ(m_server->m_gameTickTimer.m_iInterval, 33'333'335);      // the f32 nearest 1/30 s
    EXPECT_EQ(m_server->m_sixtySecondTimer.m_iInterval, 59'999'996'185); // the f32 nearest 60 s below it
    EXPECT_EQ(m_server->m_oneSecondTimer.m_iInterval, 1'000'000'000);
    EXPECT_EQ(m_server->m_fiveSecondTimer.m_iInterval, 5'000'000'000);
    EXPECT_TRUE(m_server->m_clients.IsEmpty());
    EXPECT_TRUE(m_server->IsIdle());
}

// ---------------------------------------------------------------- slots

TEST_F(ServerFixture, SlotRecordsAreDenseAndReusedLastReturnedFirst) {
    Server_WeirdLink* a = m_server->TakeACRNumber();
    Server_WeirdLink* b = m_server->TakeACRNumber();
    Server_WeirdLink* c = m_server->TakeACRNumber();
    EXPECT_EQ(a->m_uiNumber, 0u);
    EXPECT_EQ(b->m_uiNumber, 1u);
    EXPECT_EQ(c->m_uiNumber, 2u);
    m_server->ReturnACRNumber(a);
    m_server->ReturnACRNumber(c);
    EXPECT_EQ(m_server->TakeACRNumber(), c);
    EXPECT_EQ(m_server->TakeACRNumber(), a);
    Server_WeirdLink* d = m_server->TakeACRNumber();
    EXPECT_EQ(d->m_uiNumber, 3u);  // a new record: b is still out
    for (Server_WeirdLink* record : {a, b, c, d}) m_server->ReturnACRNumber(record);
    // Returned records are freed by the server's destructor (the leak checker sees to that).
}

TEST_F(ServerFixture, ARetiredClientsSlotGoesToTheNextNewClient) {
    std::vector<Server_Client*> clients;
    for (int i = 0; i < 3; ++i) clients.push_back(ConnectWithSlot());
    EndConnection(clients[0]);
    EndConnection(clients[2]);
    Tick();  // both move to the deletion list; the first is retired
    Tick();  // the second is retired
    EXPECT_TRUE(m_server->m_clientsBeingDeleted.IsEmpty());
    EXPECT_EQ(ConnectWithSlot()->SlotNumber(), 2u);
    EXPECT_EQ(ConnectWithSlot()->SlotNumber(), 0u);
    EXPECT_EQ(ConnectWithSlot()->SlotNumber(), 3u);
}

// Every entity's rows keep their entries when the 33rd client doubles them, and the new ones
// are zero.
TEST_F(ServerFixture, TheThirtyThirdClientDoublesEveryEntitysSlotRows) {
    std::vector<Server_Entity*> entities;
    for (int i = 0; i < 5; ++i) {
        Server_Entity* pad = m_server->ProperAddByType(4);
        ASSERT_NE(pad, nullptr);
        entities.push_back(pad);
    }
    // Markers in every slot of the first length: no real rows, reset before the end.
    auto marker = [](uint32_t i, uint32_t slot) { return 1000 * (i + 1) + slot; };
    for (uint32_t i = 0; i < entities.size(); ++i)
        for (uint32_t slot = 0; slot < 32; ++slot) entities[i]->SetClientRowNumber(slot, marker(i, slot));

    for (int i = 0; i < 40; ++i) Connect();  // peers that never log in take no slot
    for (int i = 0; i < 32; ++i) ConnectWithSlot();
    EXPECT_EQ(g_uiAllocatedClientUINs, 32u);
    EXPECT_EQ(ConnectWithSlot()->SlotNumber(), 32u);
    EXPECT_EQ(g_uiAllocatedClientUINs, 64u);

    for (uint32_t i = 0; i < entities.size(); ++i) {
        Server_Entity* e = entities[i];
        ASSERT_EQ(e->ClientSlotCount(), 64u);
        for (uint32_t slot = 0; slot < 32; ++slot) EXPECT_EQ(e->ClientRowNumber(slot), marker(i, slot));
        for (uint32_t slot = 32; slot < 64; ++slot) EXPECT_EQ(e->ClientRowNumber(slot), 0u);
        for (uint32_t slot = 0; slot < 32; ++slot) e->SetClientRowNumber(slot, 0);
    }
    // An entity made after the doubling has the new length too.
    EXPECT_EQ(m_server->ProperAddByType(4)->ClientSlotCount(), 64u);
}

// A client makes its rows on whatever thread informs it, so its slot names its row store from the
// moment the slot is given, and a record that gave its slot back no longer claims it.
TEST_F(ServerFixture, AGivenSlotNamesTheClientsRowStoreUntilTheNextHolderTakesIt) {
    Server_Client* first = ConnectWithSlot();
    const uint32_t slot = first->SlotNumber();
    EXPECT_EQ(ClientRowStore::OfSlot(slot), &first->m_rows);
    m_server->m_clients.KeepWhere([&](Server_Client* c) { return c != first; });
    m_server->ProperlyDeleteClient(first);
    Server_Client* second = ConnectWithSlot();
    ASSERT_EQ(second->SlotNumber(), slot);
    EXPECT_EQ(ClientRowStore::OfSlot(slot), &second->m_rows);
    delete first;
    EXPECT_EQ(ClientRowStore::OfSlot(slot), &second->m_rows);
}

// ---------------------------------------------------------------- byte caps

// Only logged-in clients get update packets, so only they share the budget: peers that never log
// in do not shrink the players' share.
TEST_F(ServerFixture, TheByteBudgetIsSharedEquallyAmongLoggedInClients) {
    struct Case {
        uint32_t budget;
        int clients;
        uint32_t cap;
    };
    const Case cases[] = {{1000, 3, 333}, {0, 3, 0}, {1000, 1, 1000}, {5, 7, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.budget << " over " << c.clients);
        m_server->m_uiByteBudget = c.budget;
        for (int i = 0; i < c.clients; ++i) ConnectWithSlot();
        Server_Client* guest = Connect();
        m_server->PutRateLimitOnClients();
        for (Server_Client* client : m_server->m_clients) {
            if (client == guest) continue;
            EXPECT_EQ(client->m_uiByteCap, c.cap);
        }
        while (!m_server->m_clients.IsEmpty()) {
            EndConnection(m_server->m_clients[0]);
            m_server->DeleteInactiveClients();
        }
    }
}

TEST_F(ServerFixture, CapsAreRecomputedWhenAClientLogsInAndWhenOneLeaves) {
    m_server->m_uiByteBudget = 1000;
    Server_Client* a = ConnectWithSlot();
    EXPECT_EQ(a->m_uiByteCap, 1000u);
    Connect();  // a peer that has not logged in takes no share
    EXPECT_EQ(a->m_uiByteCap, 1000u);
    Server_Client* b = ConnectWithSlot();
    Server_Client* c = ConnectWithSlot();
    EXPECT_EQ(a->m_uiByteCap, 333u);
    EndConnection(b);
    m_server->DeleteInactiveClients();
    EXPECT_EQ(a->m_uiByteCap, 500u);
    EXPECT_EQ(c->m_uiByteCap, 500u);
}

// ---------------------------------------------------------------- ended connections

TEST_F(ServerFixture, AClientThatLeavesBeforeLoginIsMovedWithoutALogLine) {
    Server_Client* client = Connect();
    Server_Client* other = Connect();
    EndConnection(client);
    m_server->DeleteInactiveClients();
    ASSERT_EQ(m_server->m_clients.Count(), 1u);
    EXPECT_EQ(m_server->m_clients[0], other);
    ASSERT_EQ(m_server->m_clientsBeingDeleted.Count(), 1u);
    EXPECT_EQ(m_server->m_clientsBeingDeleted[0], client);
    EXPECT_TRUE(m_log.empty());
}

TEST_F(ServerFixture, ALoggedInClientThatLeavesLogsOutAndItsPlayerStaysOffline) {
    Server_Client* alice = Connect();
    Server_Client* bob = Connect();
    Server_Player* player = LogIn(alice, "alice");
    LogIn(bob, "bob");
    player->m_ucChatRoom = 7;
    player->m_bAwayFromKeyboard = 1;
    player->m_bHidden = 1;
    player->m_bMoving = 0;
    player->m_sStillCounter = 12;
    player->m_bClientSideMovement = 1;
    alice->m_bReady = 1;

    EndConnection(alice);
    m_server->DeleteInactiveClients();

    EXPECT_EQ(CountLog("LOG: alice has disconnected."), 1u);
    EXPECT_EQ(CountLog("LOG: ONLINE COUNT: 1"), 1u);
    ASSERT_EQ(m_log.size(), 2u);
    EXPECT_NE(m_log[0].find("alice has disconnected."), std::string::npos);

    EXPECT_EQ(alice->m_pPlayer, nullptr);
    EXPECT_TRUE(alice->m_strLoginName.empty());
    EXPECT_EQ(alice->m_bReady, 0);
    EXPECT_EQ(player->m_bOnline, 0);
    EXPECT_EQ(player->m_bAwayFromKeyboard, 0);
    EXPECT_EQ(player->m_bHidden, 0);
    EXPECT_EQ(player->m_bMoving, 1);
    EXPECT_EQ(player->m_sStillCounter, 0);
    EXPECT_EQ(player->m_bClientSideMovement, 0);
    EXPECT_EQ(player->m_ucChatRoom, 1);

    // Still in the world, regrouped as an offline player that moves until it settles.
    bool inPlayers = false, inOnline = false;
    for (uint32_t i = 0; i < m_server->Group(kGroup_Players).Count(); ++i)
        inPlayers |= m_server->Group(kGroup_Players).GetEntity(i) == player;
    for (uint32_t i = 0; i < m_server->Group(kGroup_OnlinePlayers).Count(); ++i)
        inOnline |= m_server->Group(kGroup_OnlinePlayers).GetEntity(i) == player;
    EXPECT_TRUE(inPlayers);
    EXPECT_FALSE(inOnline);
    EXPECT_EQ(m_server->CountLoggedInPlayers(), 1u);
}

TEST_F(ServerFixture, EveryEndedConnectionMovesInTheSamePassInListOrder) {
    std::vector<Server_Client*> clients;
    for (int i = 0; i < 5; ++i) clients.push_back(Connect());
    LogIn(clients[1], "one");
    LogIn(clients[2], "two");
    EndConnection(clients[1]);
    EndConnection(clients[2]);
    EndConnection(clients[4]);
    m_server->DeleteInactiveClients();

    ASSERT_EQ(m_server->m_clients.Count(), 2u);
    EXPECT_EQ(m_server->m_clients[0], clients[0]);
    EXPECT_EQ(m_server->m_clients[1], clients[3]);
    ASSERT_EQ(m_server->m_clientsBeingDeleted.Count(), 3u);
    EXPECT_EQ(m_server->m_clientsBeingDeleted[0], clients[1]);
    EXPECT_EQ(m_server->m_clientsBeingDeleted[1], clients[2]);
    EXPECT_EQ(m_server->m_clientsBeingDeleted[2], clients[4]);
    // The count is taken after each player has left.
    EXPECT_EQ(CountLog("LOG: ONLINE COUNT: 1"), 1u);
    EXPECT_EQ(CountLog("LOG: ONLINE COUNT: 0"), 1u);
    EXPECT_FALSE(m_server->IsIdle());  // clients are still being deleted
}

TEST_F(ServerFixture, RetiringTakesOneClientAtATimeFromTheFront) {
    Server_Client* a = Connect();
    Server_Client* b = Connect();
    EndConnection(a);
    EndConnection(b);
    m_server->DeleteInactiveClients();
    m_server->GradualDeleteClients();
    ASSERT_EQ(m_server->m_clientsBeingDeleted.Count(), 1u);
    EXPECT_EQ(m_server->m_clientsBeingDeleted[0], b);
    m_server->GradualDeleteClients();
    EXPECT_TRUE(m_server->m_clientsBeingDeleted.IsEmpty());
    EXPECT_TRUE(m_server->IsIdle());
}

// The destructor empties both lists; the pool holding the records must be empty afterwards.
TEST_F(ServerFixture, DestroyingTheServerDeletesClientsOfBothLists) {
    const uint32_t before = g_ZumHeap_ServerClient->Live();
    Connect();
    Server_Client* leaving = Connect();
    LogIn(Connect(), "carol");
    EndConnection(leaving);
    m_server->DeleteInactiveClients();
    EXPECT_EQ(g_ZumHeap_ServerClient->Live(), before + 3);
    delete m_server;
    m_server = nullptr;
    EXPECT_EQ(g_ZumHeap_ServerClient->Live(), before);
}

// ---------------------------------------------------------------- with the network thread

// The factory holds the server lock only while it makes the client, through a guard.
TEST_F(ServerFixture, TheClientFactoryReleasesTheServerLock) {
    const PipeFactory factory = m_server->ClientPipeFactory();
    ClientServerPipe* pipe = factory(platform::SocketAddress{0x7F000001, 5000});
    ASSERT_NE(pipe, nullptr);
    EXPECT_FALSE(m_server->m_serverLock.IsHeld());
    ASSERT_EQ(m_server->m_clients.Count(), 1u);
    EXPECT_EQ(&m_server->m_clients[0]->m_pipe, pipe);
}

// Peers arriving while the main thread runs its passes: each gets one client from the network
// thread under the server lock, and none of them, never having logged in, grows the rows of the
// world's entities.
TEST_F(ServerFixture, PeersOnTheNetworkThreadBecomeClientsBetweenPasses) {
    constexpr int kPeers = 40;
    constexpr uint32_t kLoopback = 0x7F000001;
    for (int i = 0; i < 3; ++i) m_server->ProperAddByType(4);

    UDPServerOptions options;
    options.port = 0;
    options.bindIp = kLoopback;
    options.maxGuestPeersPerAddress = kPeers;  // every test peer shares 127.0.0.1
    std::unique_ptr<UDPServerInterface> endpoint(UDPServerInterface::Create(m_server->ClientPipeFactory(), options));
    ASSERT_NE(endpoint, nullptr);

    std::vector<std::unique_ptr<platform::UdpSocket>> peers;
    const uint8_t datagram[] = {5, 1, 9, 0x54};  // channel 0, id 1, one byte of payload
    for (int i = 0; i < kPeers; ++i) {
        peers.push_back(std::make_unique<platform::UdpSocket>());
        ASSERT_TRUE(peers.back()->Open(0, kLoopback));
        peers.back()->SendTo({kLoopback, endpoint->LocalPort()}, datagram, sizeof datagram);
        peers.back()->SendTo({kLoopback, endpoint->LocalPort()}, datagram, sizeof datagram);  // a resend
    }
    // Loopback delivers at once; the bound only keeps a broken build from spinning for ever.
    for (int pass = 0; pass < 1000 && m_server->m_clients.Count() < kPeers; ++pass) {
        Tick();
        ASSERT_TRUE(endpoint->HandshakeAfterServerTick());
    }
    ASSERT_EQ(m_server->m_clients.Count(), static_cast<uint32_t>(kPeers));
    EXPECT_EQ(g_uiAllocatedClientUINs, 32u);
    for (uint32_t i = 0; i < m_server->Group(kGroup_All).Count(); ++i)
        EXPECT_EQ(m_server->Group(kGroup_All).EntityAs<Server_Entity>(i)->ClientSlotCount(), 32u);
    for (const Server_Client* client : m_server->m_clients) EXPECT_EQ(client->m_pSlot, nullptr);

    // Destroying the interface drops every peer; the next pass moves all their clients.
    endpoint.reset();
    Tick();
    EXPECT_TRUE(m_server->m_clients.IsEmpty());
    EXPECT_EQ(m_server->m_clientsBeingDeleted.Count(), static_cast<uint32_t>(kPeers - 1));
}

// ---------------------------------------------------------------- the powerup spawn table

TEST_F(ServerFixture, EveryRowOfTheSpawnTableSpawnsItsPowerupPadOnceInTableOrder) {
    const ZUMVector rows[] = {{100, 40, 100}, {500, 40, 100}, {100, 40, 100}};
    const uint32_t kinds[] = {kPowerup_TriFire, kPowerup_ColaOfZirovu, kPowerup_JumpHigh};
    for (int i = 0; i < 3; ++i) {
        m_server->m_powerupSpawnPositions.Append(new ZUMVector(rows[i]));
        m_server->m_powerupSpawnKinds.push_back(kinds[i]);
    }
    m_server->MakeAllPowerupsSpawn();
    const ZUMFastArray_Entity& pads = m_server->m_groups[kGroup_NormalPads];
    ASSERT_EQ(pads.Count(), 2u);  // the third row's spot is taken by the first one's pad
    EXPECT_EQ(pads.EntityAs<Server_Entity>(0)->m_pGoalPad->m_usKind, kPowerup_TriFire);
    EXPECT_EQ(pads.EntityAs<Server_Entity>(1)->m_pGoalPad->m_usKind, kPowerup_ColaOfZirovu);
    EXPECT_EQ(m_server->m_powerupSpawnPositions.Count(), 3u);  // the table itself stays as it is
}

} // namespace
