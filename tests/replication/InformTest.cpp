// Informing clients of world changes: changes filed for logged-in clients in their coarse grids,
// removals announced before destruction, a new client's view filled under its time budget, and a
// leaving client retired a few entities per pass or all at once.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/Packet.h"
#include "platform/Clock.h"
#include "replication/ClientRecordCheck.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "server/ServerFixture.h"
#include "support/GridCheck.h"
#include "support/WorldBuilder.h"
#include "world/EntityKinds.h"
#include "world/Server_Entity.h"
#include "world/World.h"

namespace {

constexpr int64_t kMillisecond = 1'000'000;  // counter ticks

// Every client's record against every entity of the world, plus what the record check does not
// know about the grid: a pending entity out of the backlog is filed exactly where its box is now,
// and nothing else is filed.
::testing::AssertionResult ViewsAreConsistent(const Server& server) {
    const ZUMFastArray_Entity& group = server.Group(kGroup_All);
    std::vector<Server_Entity*> all;
    for (uint32_t i = 0; i < group.Count(); ++i) all.push_back(group.EntityAs<Server_Entity>(i));
    for (const ClientList* list : {&server.m_clients, &server.m_clientsBeingDeleted}) {
        for (const Server_Client* c : *list) {
            if (auto r = clientcheck::RecordIsConsistent(*c, all); !r) return r << " (slot " << c->SlotNumber() << ")";
            if (!c->IsPreparedForLogin()) continue;
            if (auto t = gridcheck::TreeIsConsistent(*c->m_pZoneGrid); !t) return t << " (client grid)";
            for (const Server_Entity* e : all) {
                const ClientSlotEntry& row = e->ClientSlot(c->SlotNumber());
                const bool filed = row.m_pClientZoneLinks != nullptr && row.m_pClientZoneLinks->Count() != 0;
                if (row.m_pPendingUpdateCell != nullptr && row.m_pBacklogCell == nullptr) {
                    if (row.m_pClientZoneLinks == nullptr) return ::testing::AssertionFailure() << "pending, unfiled, no links";
                    if (auto f = gridcheck::FiledAsCovered(*c->m_pZoneGrid, e, *row.m_pClientZoneLinks, true); !f)
                        return f << " (type " << int(e->GetTypeCode()) << ")";
                } else if (filed) {
                    return ::testing::AssertionFailure() << "filed in a client grid without being pending there";
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// No entity's row for the slot names anything.
bool RowsAreClear(const Server& server, uint32_t slot) {
    const ZUMFastArray_Entity& group = server.Group(kGroup_All);
    for (uint32_t i = 0; i < group.Count(); ++i) {
        const ClientSlotEntry& row = group.EntityAs<Server_Entity>(i)->ClientSlot(slot);
        if (row.m_pMirror || row.m_pPendingUpdateCell || row.m_pBacklogCell || row.m_pTrackedCell || row.m_pClientZoneLinks)
            return false;
    }
    return true;
}

class InformTest : public servertest::ServerFixture {
protected:
    InformTest() : m_build(*m_server) {}

    // Logs a player in on the client as login does: player set, the world queued, then the
    // player itself informed.
    Server_Player* LogInWithView(Server_Client* client, const char* name, ZUMVector position) {
        Server_Player* player = LogIn(client, name);
        player->m_vPosition = position;
        player->m_vSize = {16, 16, 16};
        m_server->UpdateGroupsAndZonesEntityIsIn(player);
        client->PrepareForLogin();
        m_server->AddAlmostAllEntitiesToNewClient(client);
        m_server->InformClients_EntityUpdated(player);
        return player;
    }

    // Files the whole backlog at once (the clock is still).
    static void FileBacklog(Server_Client* client) {
        while (!client->m_bZonesReady) client->HandleZonesBeUpdatedThingy();
    }

    // What the update stream does when it sends the entity: a mirror bound to an id, and the
    // entity out of pending, the backlog and the grid.
    static Server_Client_Entity* SendAsUpdateStreamWould(Server_Client* client, Server_Entity* e) {
        Server_Client_Entity* mirror = client->NewMirror(e->GetTypeCode());
        client->RowOf(e).m_pMirror = mirror;
        Packet packet;
        client->m_pUpdatePacket = &packet;
        client->m_pCurrentMirror = mirror;
        client->SendIDChange();
        client->m_pUpdatePacket = nullptr;
        client->m_pCurrentMirror = nullptr;
        client->RemovePending(e);
        client->RemoveFromBacklog(e);
        client->RemoveFromZoneGrid(e);
        return mirror;
    }

    Server_Entity* Pad(ZUMVector at) { return m_build.Pad(at, {10, 10, 10}); }

    testsupport::WorldBuilder m_build;
};

// Game code, which knows only Game, reaches the server's filing and chat through the seam.
TEST_F(InformTest, TheServerIsTheGamesInformer) {
    EXPECT_EQ(m_server->GetClientInformer(), &m_server->m_informer);
    Server_Client* viewer = Connect();
    Server_Player* player = LogInWithView(viewer, "viewer", {0, 50, 0});
    FileBacklog(viewer);
    Game& game = *m_server;
    Server_Entity* pad = Pad({0, 100, 0});
    game.InformClients_EntityUpdated(pad);
    EXPECT_TRUE(viewer->IsPending(pad));
    TakeAllSent(viewer, 0);
    game.SendChatToPlayer(player, "Info", "to you");
    game.SendChatMessageToAll("Info", "to all");
    EXPECT_EQ(TakeAllSent(viewer, 0), 2u);  // a single-channel client hears chat on channel 0
}

// Changes go to clients with a player only, pending once, in the grid where the entity is last.
TEST_F(InformTest, ChangesAreFiledForLoggedInClientsWhereTheEntityIsNow) {
    Server_Client* viewer = Connect();
    Server_Client* lobby = Connect();  // connected, never logged in
    Server_Entity* pad = Pad({0, 100, 0});
    LogInWithView(viewer, "viewer", {0, 50, 0});
    FileBacklog(viewer);
    SendAsUpdateStreamWould(viewer, pad);
    ASSERT_TRUE(ViewsAreConsistent(*m_server));

    const uint32_t pendingBefore = viewer->PendingCount();
    for (ZUMVector at : {ZUMVector{50000, 100, 50000}, ZUMVector{-70000, 20000, 3}, ZUMVector{3000, 100, -9000}}) {
        pad->m_vPosition = at;
        m_server->InformClients_EntityUpdated(pad);
        EXPECT_TRUE(ViewsAreConsistent(*m_server));
    }
    EXPECT_EQ(viewer->PendingCount(), pendingBefore + 1);  // once, however often it changed
    EXPECT_TRUE(viewer->IsTracked(pad));
    EXPECT_NE(viewer->MirrorOf(pad), nullptr);  // the mirror stays: the next packet compares with it
    // 6000-unit cells: x 2995..3005 and the cover's step cover cells 25 and 26, y 1 and 2, z 23 and 24.
    const ZFAE_InfoList& links = *viewer->RowOf(pad).m_pClientZoneLinks;
    EXPECT_EQ(links.Count(), 8u);
    const ZUM_Zone* corner = viewer->m_pZoneGrid->ZoneAt(25, 1, 23);
    ASSERT_NE(corner, nullptr);
    const ZUMFastArray_Entity& listed = corner->List(kZoneList_All);
    ASSERT_EQ(listed.Count(), 1u);
    EXPECT_EQ(listed.GetEntity(0), pad);
    for (uint32_t list = 1; list < kZoneListCount; ++list) EXPECT_EQ(corner->List(ZoneListId(list)).Count(), 0u);

    EXPECT_FALSE(lobby->IsPreparedForLogin());
    EXPECT_EQ(lobby->TrackedCount(), 0u);
}

TEST_F(InformTest, AnEntityQueuedForRemovalIsNotFiled) {
    Server_Client* viewer = Connect();
    LogInWithView(viewer, "viewer", {0, 50, 0});
    FileBacklog(viewer);
    Server_Entity* pad = Pad({0, 100, 0});  // made after the login: the client knows nothing of it
    pad->SetRemovalQueued(true);
    m_server->InformClients_EntityUpdated(pad);
    EXPECT_FALSE(viewer->IsTracked(pad));
    EXPECT_EQ(viewer->RowOf(pad).m_pClientZoneLinks, nullptr);
    pad->SetRemovalQueued(false);
    m_server->ProperDestroy(pad);
}

TEST_F(InformTest, AnUpdateTakesAnEntityStraightFromTheBacklogIntoTheGrid) {
    Server_Entity* pad = Pad({9000, 100, 9000});
    Server_Client* viewer = Connect();
    LogInWithView(viewer, "viewer", {0, 50, 0});
    ASSERT_TRUE(viewer->IsInBacklog(pad));
    const uint32_t backlog = viewer->BacklogCount();
    m_server->InformClients_EntityUpdated(pad);
    EXPECT_FALSE(viewer->IsInBacklog(pad));
    EXPECT_EQ(viewer->BacklogCount(), backlog - 1);
    EXPECT_TRUE(viewer->IsPending(pad));
    EXPECT_TRUE(ViewsAreConsistent(*m_server));
}

// The removal reaches clients through the game's own removal path, before the entity goes; a
// sent entity leaves a mirror (still holding its id) for its removal message, an unsent one none.
TEST_F(InformTest, RemovalIsAnnouncedBeforeDestructionAndClearsTheRows) {
    Server_Client* viewer = Connect();
    Server_Client* leaving = Connect();
    Server_Entity* sent = Pad({0, 100, 0});
    Server_Entity* unsent = Pad({500, 100, 0});
    Server_Entity* backlogged = Pad({900, 100, 0});
    auto* fireBlock = m_build.Place(kType_FireBlock, {0, 200, 0}, {4, 4, 4});
    LogInWithView(viewer, "viewer", {0, 50, 0});
    LogInWithView(leaving, "leaving", {0, 50, 50});
    FileBacklog(viewer);
    m_server->InformClients_EntityUpdated(fireBlock);
    Server_Client_Entity* mirror = SendAsUpdateStreamWould(viewer, sent);
    Server_Client_Entity* fireMirror = SendAsUpdateStreamWould(viewer, fireBlock);
    SendAsUpdateStreamWould(leaving, sent);
    m_server->InformClients_EntityUpdated(unsent);
    // The leaving client is on the deletion list but still gets told.
    m_server->m_clientsBeingDeleted.Append(m_server->m_clients.Erase(1));
    ASSERT_TRUE(ViewsAreConsistent(*m_server));
    ASSERT_TRUE(leaving->IsInBacklog(backlogged));

    for (Server_Entity* e : {sent, unsent, backlogged, static_cast<Server_Entity*>(fireBlock)}) {
        m_server->QueueForRemoval(e);
        m_server->QueueForRemoval(e);  // a second announcement finds nothing left to do
    }
    for (Server_Client* c : {viewer, leaving}) {
        for (Server_Entity* e : {sent, unsent, backlogged, static_cast<Server_Entity*>(fireBlock)}) {
            const ClientSlotEntry& row = e->ClientSlot(c->SlotNumber());
            EXPECT_TRUE(row.m_pMirror == nullptr && row.m_pPendingUpdateCell == nullptr && row.m_pBacklogCell == nullptr &&
                        row.m_pTrackedCell == nullptr && row.m_pClientZoneLinks == nullptr);
        }
    }
    ASSERT_EQ(viewer->m_pRemovedMirrors->Count(), 1u);
    EXPECT_EQ((*viewer->m_pRemovedMirrors)[0], mirror);
    EXPECT_NE(mirror->m_pId, nullptr);  // freed only once its removal is written
    ASSERT_EQ(viewer->m_pRemovedFireBlockMirrors->Count(), 1u);
    EXPECT_EQ((*viewer->m_pRemovedFireBlockMirrors)[0], fireMirror);
    EXPECT_EQ(leaving->m_pRemovedMirrors->Count(), 1u);
    EXPECT_EQ(leaving->m_pRemovedFireBlockMirrors->Count(), 0u);  // never sent to it
    EXPECT_TRUE(ViewsAreConsistent(*m_server));

    m_server->ProcessUpdatesAndRemoves();  // the end of the tick destroys them
    EXPECT_TRUE(ViewsAreConsistent(*m_server));
}

// A new client is queued every player, pad and cube, but no fire block, and files them into its
// grid a budget's worth per pass: at least one entity, and no more once 1/60 s has passed.
TEST_F(InformTest, ANewClientsViewIsFilledOverPassesWithinTheBudget) {
    for (int i = 0; i < 4; ++i) {
        auto* stored = static_cast<Server_Player*>(m_build.Place(kType_Player, {float(i) * 700, 10, 0}, {16, 16, 16}));
        stored->m_strName = "stored";
    }
    for (int i = 0; i < 9; ++i) Pad({float(i) * 13000, 100, -float(i) * 7000});
    for (uint8_t type : {kType_LumabelCube, kType_SerafindeCube, kType_KestroCube, kType_PalaceCube, kType_GrumboldCube})
        m_build.Place(type, {-3000, 300, float(type) * 1000}, {40, 40, 40});
    for (int i = 0; i < 3; ++i) m_build.Place(kType_FireBlock, {0, 500, float(i) * 100}, {4, 4, 4});
    const uint32_t fireBlocks = m_server->Group(kGroup_FireBlocks).Count();
    ASSERT_EQ(fireBlocks, 3u);

    Server_Client* client = Connect();
    Server_Player* own = LogInWithView(client, "newcomer", {0, 50, 0});
    const uint32_t world = m_server->Group(kGroup_All).Count() - fireBlocks;  // 4 + own + 9 + 5
    EXPECT_EQ(client->TrackedCount(), world);
    EXPECT_EQ(client->PendingCount(), world);
    EXPECT_EQ(client->BacklogCount(), world - 1);  // the own player was informed after the queueing
    EXPECT_FALSE(client->IsInBacklog(own));
    EXPECT_FALSE(client->IsTracked(m_server->Group(kGroup_FireBlocks).EntityAs<Server_Entity>(0)));
    ASSERT_TRUE(ViewsAreConsistent(*m_server));

    // Queueing again (a second login on the record) duplicates nothing.
    m_server->AddAlmostAllEntitiesToNewClient(client);
    EXPECT_EQ(client->TrackedCount(), world);

    // Each clock read moves 5 ms on: the start and three tests stay inside 1/60 s, the fourth
    // test is past it, so every pass files four entities and only the last sets zones ready.
    platform::SetFakeCounterStepPerRead(5 * kMillisecond);
    uint32_t passes = 0;
    while (!client->m_bZonesReady) {
        const uint32_t before = client->BacklogCount();
        client->HandleZonesBeUpdatedThingy();
        ++passes;
        const uint32_t filed = before - client->BacklogCount();
        if (before > 4) {
            EXPECT_EQ(filed, 4u);
            EXPECT_FALSE(client->m_bZonesReady);
        } else {
            EXPECT_EQ(filed, before);
        }
        ASSERT_TRUE(ViewsAreConsistent(*m_server));
        ASSERT_LE(passes, world);
    }
    EXPECT_EQ(passes, (world - 1 + 3) / 4 + ((world - 1) % 4 == 0 ? 1 : 0));
    EXPECT_EQ(client->PendingCount(), world);

    // A clock past the budget at every test still files one entity a pass.
    platform::SetFakeCounterStepPerRead(20 * kMillisecond);
    Server_Client* late = Connect();
    LogInWithView(late, "late", {0, 50, 0});
    const uint32_t backlog = late->BacklogCount();
    late->HandleZonesBeUpdatedThingy();
    EXPECT_EQ(late->BacklogCount(), backlog - 1);
    platform::SetFakeCounterStepPerRead(0);
    EXPECT_TRUE(ViewsAreConsistent(*m_server));
}

// A leaving client is retired ten entities a pass: 25 tracked go in passes of 10, 10 and 5.
TEST_F(InformTest, ALeavingClientIsRetiredTenEntitiesAPass) {
    std::vector<Server_Entity*> pads;
    for (int i = 0; i < 24; ++i) pads.push_back(Pad({float(i) * 2500, 100, 0}));
    Server_Client* stays = Connect();
    Server_Client* leaving = Connect();
    LogInWithView(stays, "stays", {0, 50, 0});
    LogInWithView(leaving, "leaving", {0, 50, 100});
    FileBacklog(stays);
    platform::SetFakeCounterStepPerRead(5 * kMillisecond);
    leaving->HandleZonesBeUpdatedThingy();  // four filed, the rest still in the backlog
    platform::SetFakeCounterStepPerRead(0);
    for (int i = 0; i < 8; ++i) SendAsUpdateStreamWould(leaving, pads[i]);
    m_server->QueueForRemoval(pads[0]);  // a mirror waiting for its removal, left to the record
    ASSERT_EQ(leaving->m_pRemovedMirrors->Count(), 1u);
    m_server->ProcessUpdatesAndRemoves();
    ASSERT_EQ(leaving->TrackedCount(), 25u);  // 23 pads and both players
    ASSERT_GT(leaving->BacklogCount(), 0u);
    ASSERT_TRUE(ViewsAreConsistent(*m_server));
    const uint32_t slot = leaving->SlotNumber();
    EndConnection(leaving);

    for (uint32_t expected : {15u, 5u}) {
        Tick();
        ASSERT_EQ(m_server->m_clientsBeingDeleted.Count(), 1u);
        EXPECT_EQ(leaving->TrackedCount(), expected);
        EXPECT_TRUE(ViewsAreConsistent(*m_server));
    }
    Tick();
    EXPECT_EQ(m_server->m_clientsBeingDeleted.Count(), 0u);
    EXPECT_TRUE(RowsAreClear(*m_server, slot));
    EXPECT_TRUE(ViewsAreConsistent(*m_server));
    EXPECT_EQ(m_server->m_pFreeSlots->m_uiNumber, slot);
}

// At shut-down a client is emptied at once, including an entity that sits in no group the walk
// covers, so its record can be deleted. Its grid and queues go whole: every record, cell and
// mirror it held goes back to its pool, and the client left behind keeps its view.
TEST_F(InformTest, ProperDeletionEmptiesEverythingAtOnce) {
    Server_Client* client = Connect();
    Server_Entity* kindless = new Server_Entity();  // group 0 and the grid only
    kindless->SetTypeCode(7);
    kindless->m_vSize = {10, 10, 10};
    m_server->AddEntityToZonesAndGroups(kindless);
    for (int i = 0; i < 5; ++i) Pad({float(i) * 9000, 100, 0});
    LogInWithView(client, "client", {0, 50, 0});
    client->HandleZonesBeUpdatedThingy();
    m_server->InformClients_EntityUpdated(kindless);
    Server_Entity* sent = m_server->Group(kGroup_NormalPads).EntityAs<Server_Entity>(0);
    SendAsUpdateStreamWould(client, sent);
    Server_Client* backlogged = Connect();
    LogInWithView(backlogged, "backlogged", {0, 50, 0});
    // A pad changed in place: its move to the end of its lists is only noted, not yet made.
    Server_Entity* noted = m_server->Group(kGroup_NormalPads).EntityAs<Server_Entity>(1);
    m_server->InformClients_EntityUpdated(noted);
    ASSERT_FALSE(client->m_laterFilings.empty());
    ASSERT_TRUE(ViewsAreConsistent(*m_server));

    for (Server_Client* c : {client, backlogged}) {
        const uint32_t slot = c->SlotNumber();
        const ZUMFastArray_Entity& all = m_server->Group(kGroup_All);
        uint32_t records = 0, mirrors = 0;
        for (uint32_t i = 0; i < all.Count(); ++i) {
            const ClientSlotEntry& row = all.EntityAs<Server_Entity>(i)->ClientSlot(slot);
            if (row.m_pClientZoneLinks != nullptr) records += row.m_pClientZoneLinks->Count();
            if (row.m_pMirror != nullptr) ++mirrors;
        }
        const uint32_t cells = c->TrackedCount() + c->PendingCount() + c->BacklogCount();
        const uint32_t liveRecords = g_ZumHeap_ZFAE_Info->Live(), liveCells = g_ZumHeap_ZFA_LinkBacks->Live();
        const uint32_t liveMirrors = g_ZumHeap_ServerClientEntity->Live();
        m_server->ProperlyDeleteClient(c);
        EXPECT_EQ(c->m_pSlot, nullptr);
        EXPECT_EQ(c->TrackedCount() + c->PendingCount() + c->BacklogCount(), 0u);
        EXPECT_EQ(c->m_pZoneGrid->CountZones(), 0u);
        EXPECT_TRUE(c->m_laterFilings.empty());
        EXPECT_TRUE(RowsAreClear(*m_server, slot));
        EXPECT_EQ(g_ZumHeap_ZFAE_Info->Live(), liveRecords - records);
        EXPECT_EQ(g_ZumHeap_ZFA_LinkBacks->Live(), liveCells - cells);
        EXPECT_EQ(g_ZumHeap_ServerClientEntity->Live(), liveMirrors - mirrors);
        if (c == client) {
            EXPECT_EQ(mirrors, 1u);
        }
        ASSERT_EQ(m_server->m_clients[0], c);
        delete m_server->m_clients.Erase(0);
        EXPECT_TRUE(ViewsAreConsistent(*m_server)) << "the view of the client left";
    }
}

}  // namespace
