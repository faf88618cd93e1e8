// The client record: initial values, memory made only at login, entity ids in recency order,
// mirror handles, the queues through the entities' rows and the coarse zone grid.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <vector>

#include "foundation/ZUMHeap.h"
#include "platform/Clock.h"
#include "replication/ClientRecordCheck.h"
#include "replication/STC_MessageCode.h"
#include "replication/STC_Writers.h"
#include "replication/Server_Client.h"
#include "support/GridCheck.h"
#include "world/Server_Entity.h"
#include "world/World.h"

namespace {

// One message of the id stream as the client reads it.
struct IdMessage {
    uint8_t code;
    // Stays 0 for a removal, which names no id and means the one selected.
    uint8_t id;
    uint32_t handle;  // STC_BIND_ID only
};

constexpr uint8_t kSelect = static_cast<uint8_t>(STC_MessageCode::STC_SELECT);
constexpr uint8_t kBind = static_cast<uint8_t>(STC_MessageCode::STC_BIND_ID);
constexpr uint8_t kRemove = static_cast<uint8_t>(STC_MessageCode::STC_REMOVE);

// Reads select, bind and remove messages from the bytes; anything else fails the test.
std::vector<IdMessage> DecodeIdStream(const Packet& packet) {
    // Walks the bytes by message size: 2 for a select, 6 for a bind (code, id, four-byte handle),
    // 1 for a removal. The length is tested before anything past the code is read, so a message
    // cut short ends in the failure branch instead of reading beyond the packet.
    std::vector<IdMessage> out;
    const uint8_t* p = packet.Data();
    size_t i = 0;
    while (i < packet.Size()) {
        IdMessage m{p[i], 0, 0};
        if (m.code == kSelect && i + 2 <= packet.Size()) {
            m.id = p[i + 1];
            i += 2;
        } else if (m.code == kBind && i + 6 <= packet.Size()) {
            m.id = p[i + 1];
            // memcpy because the handle starts two bytes into the message and need not be aligned
            // for a uint32_t.
            std::memcpy(&m.handle, p + i + 2, 4);
            i += 6;
        } else if (m.code == kRemove) {
            i += 1;
        } else {
            // The size of an unknown message is unknown too, so nothing after it can be read; the
            // messages decoded so far are returned.
            ADD_FAILURE() << "unexpected byte " << int(m.code) << " at " << i;
            return out;
        }
        out.push_back(m);
    }
    return out;
}

// The client's view of the ids: it must be able to follow the server's recency exactly.
// Select moves the id to the newest end; a bind must use the oldest id; a removal moves the
// selected id to the oldest end.
class ClientIdModel {
public:
    // All 256 ids are in the order list from the start, bound or not. The front is the oldest and
    // the back the newest, so the first bind must take id 0.
    ClientIdModel() {
        for (int id = 0; id < 256; ++id) m_order.push_back(static_cast<uint8_t>(id));  // oldest first
    }
    ::testing::AssertionResult Apply(const IdMessage& m) {
        // A removal frees the selected id: it goes to the front, where the next bind must pick it
        // up, its handle is forgotten so that a select of it fails, and the selection is cleared
        // so that a second removal in a row fails too.
        if (m.code == kRemove) {
            if (!m_selected) return ::testing::AssertionFailure() << "remove with nothing selected";
            MoveTo(*m_selected, false);
            m_handleOfId.erase(*m_selected);
            m_selected.reset();
            return ::testing::AssertionSuccess();
        }
        if (m.code == kBind) {
            // A bind may take an id that still belongs to another handle, which the new one then
            // replaces. What is checked is that the id is the oldest.
            if (m.id != m_order.front()) return ::testing::AssertionFailure() << "bind of id " << int(m.id) << ", oldest is " << int(m_order.front());
            m_handleOfId[m.id] = m.handle;
        } else if (m_handleOfId.count(m.id) == 0) {
            return ::testing::AssertionFailure() << "select of unbound id " << int(m.id);
        }
        // Bind and select end alike: the id becomes the newest and the selected one. After binds
        // of 0 and 1 and a select of 0, the order ends 255, 1, 0.
        MoveTo(m.id, true);
        m_selected = m.id;
        return ::testing::AssertionSuccess();
    }
    std::optional<uint32_t> SelectedHandle() const {
        if (!m_selected) return std::nullopt;
        // at() finds the id, because an id is selected only when it has a handle, and the two are
        // dropped together on a removal.
        return m_handleOfId.at(*m_selected);
    }

private:
    void MoveTo(uint8_t id, bool newest) {
        m_order.erase(std::find(m_order.begin(), m_order.end(), id));
        if (newest) m_order.push_back(id); else m_order.insert(m_order.begin(), id);
    }
    std::vector<uint8_t> m_order;
    std::map<uint8_t, uint32_t> m_handleOfId;
    std::optional<uint8_t> m_selected;
};

class ClientRecordTest : public ::testing::Test {
protected:
    static constexpr uint32_t kSlot = 3;

    // The counter is faked before the record is made, because the record's reset timer takes its
    // start from it and a test compares that start with the number set here. The pools have to
    // exist before mirrors are made from them.
    ClientRecordTest() {
        EnsureServerPools();
        platform::UseFakeCounter(1'000'000'000'000);
        m_slot.m_uiNumber = kSlot;
        m_client = new Server_Client();
        m_client->m_pSlot = &m_slot;
    }
    ~ClientRecordTest() override {
        // Teardown order matters: the record is checked while everything is in place, the entities
        // are taken out of it while it is alive, then the record goes and only after it the
        // entities its queues pointed at. A test that deletes m_client itself therefore has to put
        // a new record in its place.
        EXPECT_TRUE(clientcheck::RecordIsConsistent(*m_client, m_entities));
        for (Server_Entity* e : m_entities) Forget(e);
        delete m_client;
        for (Server_Entity* e : m_entities) delete e;
        platform::UseRealCounter();
    }

    // The fixture owns the entity and deletes it at the end. Making one tells the client nothing;
    // that takes Queue or Select.
    Server_Entity* Make(uint8_t type, ZUMVector position = {0, 0, 0}, ZUMVector size = {10, 10, 10}) {
        auto* e = new Server_Entity();
        e->SetTypeCode(type);
        e->m_vPosition = position;
        e->m_vSize = size;
        m_entities.push_back(e);
        return e;
    }
    // Queued as a login queues the world: pending, backlog, tracked.
    void Queue(Server_Entity* e) {
        m_client->AddPending(e);
        m_client->AddToBacklog(e);
        m_client->AddTracked(e);
    }
    // Takes the entity out of the client's view, as retiring a client does.
    void Forget(Server_Entity* e) {
        // RowOf makes a row when the entity has none, and DeleteMirror accepts null, so this also
        // works for an entity the client has not seen. The row's mirror pointer is cleared right
        // after the deletion, before the remaining steps can look at the row.
        m_client->RemovePending(e);
        ClientSlotEntry& row = m_client->RowOf(e);
        m_client->DeleteMirror(row.m_pMirror);
        row.m_pMirror = nullptr;
        m_client->RemoveFromBacklog(e);
        m_client->DeleteZoneLinks(e);
        m_client->RemoveTracked(e);
    }
    // Makes the entity's mirror when it has none, then selects it in the update packet.
    void Select(Server_Entity* e) {
        ClientSlotEntry& row = m_client->RowOf(e);
        if (row.m_pMirror == nullptr) {
            row.m_pMirror = m_client->NewMirror(e->GetTypeCode());
            m_client->AddTracked(e);
        }
        m_client->m_pCurrentEntity = e;
        m_client->m_pCurrentMirror = row.m_pMirror;
        // SendIDChange compares with the mirror selected last: it writes nothing for the same one,
        // a select if the mirror holds an id, or a bind with id and handle if it has none.
        m_client->SendIDChange();
    }
    // The entity leaves the world: its mirror is queued, then written off as the stream does.
    void Remove(Server_Entity* e) {
        // Works only for an entity that has a mirror and is no fire block: mirrors of fire blocks
        // go to a queue of their own, so the search below would not find them and the test would
        // fail.
        ClientSlotEntry& row = m_client->RowOf(e);
        Server_Client_Entity* mirror = row.m_pMirror;
        row.m_pMirror = nullptr;
        m_client->RemovePending(e);
        m_client->RemoveTracked(e);
        m_client->DeleteZoneLinks(e);
        m_client->QueueMirrorForRemoval(mirror);
        auto& queue = *m_client->m_pRemovedMirrors;
        for (uint32_t i = 0; i < queue.Count(); ++i) {
            if (queue[i] != mirror) continue;
            // The removal message carries no id, so the mirror has to be made the selected one
            // first; that may write a select, or a bind if the mirror had lost its id, ahead of
            // the removal.
            m_client->m_pCurrentMirror = mirror;
            m_client->SendIDChange();
            stc::AppendRemove(*m_client->m_pUpdatePacket);
            // The cell leaves the queue before the mirror is deleted, so the queue does not hold a
            // pointer to freed storage.
            queue.Remove(queue.CellAt(i));
            m_client->DeleteMirror(mirror);
            return;
        }
        ADD_FAILURE() << "mirror not queued for removal";
    }
    // The messages written since the last call.
    std::vector<IdMessage> TakeMessages() {
        // Needs the packet made by StartLoggedIn. Swapping the packet leaves the client's ids and
        // selection as they are, so the stream goes on across calls and a ClientIdModel has to be
        // given the messages of all of them in order.
        std::vector<IdMessage> out = DecodeIdStream(*m_client->m_pUpdatePacket);
        delete m_client->m_pUpdatePacket;
        m_client->m_pUpdatePacket = new Packet();
        return out;
    }
    void StartLoggedIn() {
        m_client->PrepareForLogin();
        // The id messages are written into this packet, so it must be there before the first
        // Select.
        m_client->m_pUpdatePacket = new Packet();
    }

    Server_WeirdLink m_slot;
    Server_Client* m_client = nullptr;
    std::vector<Server_Entity*> m_entities;
};

// ---------------------------------------------------------------- initial values

TEST_F(ClientRecordTest, NewRecordHasItsInitialValues) {
    const Server_Client& c = *m_client;
    struct Field {
        const char* name;
        int64_t actual;
        int64_t expected;
    };
    // Everything is widened to int64_t so that one loop can check flags, counts and the -1 of the
    // shown news item; a pointer is reduced to whether it is set. The timer interval is the
    // counter frequency times the float just below 7, cut to a whole number, and its start is the
    // faked counter value.
    const Field fields[] = {
        {"client version", c.m_uiClientVersion, 0},
        {"packet size limit", c.m_uiPacketSizeLimit, 100},
        {"byte cap", c.m_uiByteCap, 0},
        {"player", c.m_pPlayer != nullptr, 0},
        {"initial windows sent", c.m_bInitialWindowsSent, 0},
        {"reset pending", c.m_bResetPending, 0},
        {"ready", c.m_bReady, 0},
        {"scores complete sent", c.m_bScoresCompleteSent, 0},
        {"kicked", c.m_bKicked, 0},
        {"alpha blend", c.m_bAlphaBlend, 0},
        {"login with hide", c.m_bLoginWithHide, 0},
        {"client-side effects", c.m_bClientSideEffects, 0},
        {"chat channels", c.m_bChatChannels, 0},
        {"multi channel", c.m_bMultiChannel, 0},
        {"zones ready", c.m_bZonesReady, 0},
        {"near zones sent", c.m_bNearZonesSent, 0},
        {"please-wait shown", c.m_bPleaseWaitShown, 0},
        {"straight update", c.m_bStraightUpdate, 0},
        {"channel cursor", c.m_uiChannelCursor, 0},
        {"menu open", c.m_bMenuOpen, 0},
        {"client movement now", c.m_bClientMovementNow, 0},
        {"client movement sent", c.m_bClientMovementSent, 0},
        {"client movement allowed", c.m_bClientMovementAllowed, 1},
        {"news open", c.m_bNewsOpen, 0},
        {"tick seen", c.m_bTickSeen, 1},
        {"movement sequence sent", c.m_ucMovementSequenceSent, 0},
        {"movement sequence acknowledged", c.m_ucMovementSequenceAcked, 0},
        {"news files", c.m_newsFiles.Count(), 0},
        {"shown news item", c.m_iShownNewsItem, -1},
        {"scroller first line", c.m_uiScrollerFirstLine, 0},
        {"scroller lines", c.m_scrollerLines.Count(), 0},
        {"scroller open", c.m_bScrollerOpen, 0},
        {"chat room", c.m_ucChatRoom, 1},
        {"textures", c.m_textures.Count(), 0},
        {"update packet", c.m_pUpdatePacket != nullptr, 0},
        {"current entity", c.m_pCurrentEntity != nullptr, 0},
        {"current mirror", c.m_pCurrentMirror != nullptr, 0},
        {"cache strings", c.m_bCacheStrings, 0},
        {"fast pad add", c.m_bFastPadAdd, 0},
        {"last selected", c.m_pLastSelected != nullptr, 0},
        {"reset timer interval", c.m_resetTimer.m_iInterval,
         static_cast<int64_t>(static_cast<double>(platform::kCounterFrequency) * static_cast<double>(6.9999995f))},
        {"reset timer start", c.m_resetTimer.m_iStart, 1'000'000'000'000},
    };
    for (const Field& f : fields) EXPECT_EQ(f.actual, f.expected) << f.name;
    EXPECT_TRUE(c.m_strLoginName.empty());
    EXPECT_FALSE(c.m_lastTickReported.has_value());
    for (const auto& label : c.m_apLabelCache) EXPECT_EQ(label, nullptr);
}

TEST_F(ClientRecordTest, NewMirrorAndPlayerPartHaveTheirInitialValues) {
    StartLoggedIn();
    Server_Client_Entity* pad = m_client->NewMirror(kType_NormalPad);
    Server_Client_Entity* player = m_client->NewMirror(kType_Player);
    EXPECT_EQ(pad->GetTypeCode(), kType_NormalPad);
    // The parts are separate allocations made only where needed: NewMirror adds a player part for
    // the player type, and a goal-pad part comes with EnsureGoalPadPart.
    EXPECT_EQ(pad->m_pPlayerPart, nullptr);
    EXPECT_EQ(pad->m_pGoalPadPart, nullptr);
    EXPECT_EQ(pad->m_pId, nullptr);
    EXPECT_EQ(pad->m_ucFlags, 0);
    EXPECT_EQ(pad->m_sPositionUpdates, 0);
    EXPECT_EQ(pad->m_fYawStep, 0.0f);
    for (float step : pad->m_afPositionStep) EXPECT_EQ(step, 0.0f);
    EXPECT_EQ(pad->m_usTexture, 0);
    EXPECT_FALSE(pad->HasLabel());

    ASSERT_NE(player->m_pPlayerPart, nullptr);
    const SCE_Player& part = *player->m_pPlayerPart;
    EXPECT_EQ(part.m_uiHitPoints, 67890u);
    EXPECT_EQ(part.m_fSpeed, 1.0f);
    EXPECT_EQ(part.m_ucChatRoom, 1);
    EXPECT_EQ(part.m_ucStatusBits, 0);
    EXPECT_EQ(part.m_uiCoins, 0u);
    EXPECT_EQ(part.m_uiProperty, 0u);
    EXPECT_EQ(part.m_pAdminSelection, nullptr);
    for (uint32_t i = 0; i < SCE_Player::kPowerupSlots; ++i) {
        EXPECT_TRUE(part.m_astrPowerupNames[i].empty());
        EXPECT_EQ(part.m_afPowerupTimes[i], 0.0f);
    }

    // The parts and the Entity part's extras go with the mirror.
    const uint32_t liveMirrors = g_ZumHeap_ServerClientEntity->Live();
    const uint32_t liveParts = g_ZumHeap_SCEPlayer->Live();
    // Gives the pad extras to own before it is deleted. Two mirrors and one player part must then
    // be back in their pools, hence minus 2 and minus 1 from counts taken while both mirrors were
    // alive.
    pad->EnsureGoalPadPart()->m_strMessage = "hello";
    pad->SetYaw(1.0f);
    pad->SetEEA(kEEA_BouncyAmount, 7);
    m_client->DeleteMirror(pad);
    m_client->DeleteMirror(player);
    EXPECT_EQ(g_ZumHeap_ServerClientEntity->Live(), liveMirrors - 2);
    EXPECT_EQ(g_ZumHeap_SCEPlayer->Live(), liveParts - 1);
}

// ---------------------------------------------------------------- memory made at login only

TEST_F(ClientRecordTest, NeverLoggedInClientHoldsNoReplicationMemory) {
    Server_Entity* pad = Make(kType_NormalPad);
    const uint32_t liveMirrors = g_ZumHeap_ServerClientEntity->Live();
    const uint32_t liveParts = g_ZumHeap_SCEPlayer->Live();
    const uint32_t liveCells = g_ZumHeap_ZFA_LinkBacks->Live();

    // A peer that only talks: reads of the record see nothing and make nothing.
    EXPECT_FALSE(m_client->IsPreparedForLogin());
    EXPECT_EQ(m_client->MirrorOf(pad), nullptr);
    EXPECT_EQ(m_client->OwnPlayerMirror(), nullptr);
    EXPECT_FALSE(m_client->IsPending(pad));
    EXPECT_EQ(m_client->PendingCount() + m_client->BacklogCount() + m_client->TrackedCount(), 0u);
    // Without an update packet the answer is false, that is no room, so a caller that asks first
    // writes nothing for such a client.
    EXPECT_FALSE(m_client->HandleFullPacket());
    m_client->SendIDChange();  // no current mirror, no packet: nothing
    m_client->RemovePending(pad);
    m_client->RemoveFromZoneGrid(pad);
    EXPECT_TRUE(clientcheck::RecordIsConsistent(*m_client, m_entities));
    EXPECT_EQ(g_ZumHeap_ServerClientEntity->Live(), liveMirrors);
    EXPECT_EQ(g_ZumHeap_SCEPlayer->Live(), liveParts);
    EXPECT_EQ(g_ZumHeap_ZFA_LinkBacks->Live(), liveCells);

    // Login makes it all, once.
    m_client->PrepareForLogin();
    struct Queue {
        const char* name;
        uint32_t capacity;
        uint32_t expected;
    };
    const Queue queues[] = {
        {"pending non-players", m_client->m_pPendingNonPlayers->Capacity(), 65536},
        {"pending players", m_client->m_pPendingPlayers->Capacity(), 1024},
        {"removed mirrors", m_client->m_pRemovedMirrors->Capacity(), 1024},
        {"removed fire-block mirrors", m_client->m_pRemovedFireBlockMirrors->Capacity(), 128},
        {"backlog", m_client->m_pBacklog->Capacity(), 65536},
        {"tracked", m_client->m_pTracked->Capacity(), 65536},
    };
    for (const Queue& q : queues) EXPECT_EQ(q.capacity, q.expected) << q.name;
    ASSERT_NE(m_client->m_pZoneGrid, nullptr);
    // The addresses are kept to show that a second PrepareForLogin changes nothing; remaking the
    // queues or the grid would drop whatever had been filed in them.
    const ZUM_Grid* grid = m_client->m_pZoneGrid.get();
    const auto* tracked = m_client->m_pTracked.get();
    m_client->PrepareForLogin();
    EXPECT_EQ(m_client->m_pZoneGrid.get(), grid);
    EXPECT_EQ(m_client->m_pTracked.get(), tracked);

    // The ids run 0 (oldest) to 255 (newest), all free.
    uint32_t expected = 0;
    // Follows the newer links from the oldest end. The count of 256 afterwards shows that no link
    // was skipped and that the chain ends.
    for (const IndexLink* link = m_client->m_pOldestId; link != nullptr; link = link->m_pNewer, ++expected) {
        EXPECT_EQ(link->m_ucId, expected);
        EXPECT_EQ(link->m_pOwner, nullptr);
    }
    EXPECT_EQ(expected, 256u);
    EXPECT_EQ(m_client->m_pNewestId->m_ucId, 255);
    EXPECT_EQ(g_ZumHeap_ServerClientEntity->Live(), liveMirrors);
}

TEST_F(ClientRecordTest, AddingToTheQueuesOfAClientNotYetPreparedPreparesItFirst) {
    Server_Entity* player = Make(kType_Player);
    // No login came first, so this call has to make the queues itself. The player then lands in
    // the players' queue and not with the non-players.
    EXPECT_TRUE(m_client->AddPending(player));
    EXPECT_TRUE(m_client->AddTracked(player));
    m_client->FileInZoneGrid(player);
    EXPECT_TRUE(m_client->IsPreparedForLogin());
    EXPECT_EQ(m_client->m_pPendingPlayers->Count(), 1u);
}

// ---------------------------------------------------------------- ids in recency order

enum class Op { kSelect, kRemove };
// One step of a case. Equal entity numbers mean the same entity within the case. The code and id
// describe the message before any removal message, which is checked apart; with code -1 the id is
// not looked at.
struct IdStep {
    Op op;
    int entity;
    int code;  // -1: nothing written
    int id;
};
struct IdCase {
    const char* name;
    std::vector<IdStep> steps;
};

TEST_F(ClientRecordTest, IdsFollowRecencyAsTheTableSays) {
    // In the third case the removal of entity 1 needs a select first, because entity 2 was
    // selected last. Its id 1 then becomes the oldest, so entity 3 is bound to 1 and entity 4 goes
    // on with 3, the oldest of the untouched ids.
    const IdCase cases[] = {
        {"first binds take ids from 0; a reselect is a select",
         {{Op::kSelect, 0, kBind, 0}, {Op::kSelect, 1, kBind, 1}, {Op::kSelect, 0, kSelect, 0}, {Op::kSelect, 2, kBind, 2}}},
        {"selecting the same mirror again writes nothing",
         {{Op::kSelect, 0, kBind, 0}, {Op::kSelect, 0, -1, 0}, {Op::kSelect, 1, kBind, 1}, {Op::kSelect, 1, -1, 0},
          {Op::kSelect, 0, kSelect, 0}, {Op::kSelect, 0, -1, 0}}},
        {"a freed id is the next one bound",
         {{Op::kSelect, 0, kBind, 0}, {Op::kSelect, 1, kBind, 1}, {Op::kSelect, 2, kBind, 2}, {Op::kRemove, 1, kSelect, 1},
          {Op::kSelect, 3, kBind, 1}, {Op::kSelect, 4, kBind, 3}}},
        {"removing the selected mirror: the next mirror is bound though it reuses the storage",
         {{Op::kSelect, 0, kBind, 0}, {Op::kRemove, 0, -1, 0}, {Op::kSelect, 1, kBind, 0}, {Op::kSelect, 1, -1, 0}}},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case.
        for (Server_Entity* e : m_entities) Forget(e);
        // The entities of earlier cases live on in m_entities, so their mirrors and queue entries
        // are taken out while the old record can still do it.
        delete m_client;
        m_client = new Server_Client();
        m_client->m_pSlot = &m_slot;
        StartLoggedIn();
        std::map<int, Server_Entity*> entities;
        ClientIdModel model;
        for (const IdStep& step : c.steps) {
            Server_Entity*& e = entities[step.entity];
            if (e == nullptr) e = Make(kType_NormalPad);
            const Server_Client_Entity* before = m_client->MirrorOf(e);
            if (step.op == Op::kSelect) Select(e); else Remove(e);
            std::vector<IdMessage> messages = TakeMessages();
            for (const IdMessage& m : messages) EXPECT_TRUE(model.Apply(m));
            // A removal ends in its own message. It is taken off here, so what is left is compared
            // with the table in the same way as for a selection.
            if (step.op == Op::kRemove) {
                ASSERT_FALSE(messages.empty());
                EXPECT_EQ(messages.back().code, kRemove);
                messages.pop_back();
            }
            if (step.code < 0) {
                EXPECT_TRUE(messages.empty()) << "entity " << step.entity;
            } else {
                ASSERT_EQ(messages.size(), 1u) << "entity " << step.entity;
                EXPECT_EQ(messages[0].code, step.code) << "entity " << step.entity;
                EXPECT_EQ(messages[0].id, step.id) << "entity " << step.entity;
                const Server_Client_Entity* mirror = step.op == Op::kSelect ? m_client->MirrorOf(e) : before;
                if (step.code == kBind) {
                    EXPECT_EQ(messages[0].handle, mirror->m_uiHandle);
                }
            }
            EXPECT_TRUE(clientcheck::RecordIsConsistent(*m_client, m_entities));
        }
    }
}

TEST_F(ClientRecordTest, The257thEntityTakesTheLeastRecentIdAndItsOwnerIsReboundWithItsHandle) {
    StartLoggedIn();
    std::vector<Server_Entity*> pads;
    ClientIdModel model;
    // There are 257 selections for 256 ids: the last takes id 0, the least recently used, so the
    // expected id is i % 256. The handles must still be 257 different ones, since the id alone no
    // longer tells the mirrors apart.
    for (int i = 0; i < 257; ++i) {
        pads.push_back(Make(kType_NormalPad));
        Select(pads.back());
    }
    const std::vector<IdMessage> first = TakeMessages();
    ASSERT_EQ(first.size(), 257u);
    std::set<uint32_t> handles;
    for (int i = 0; i < 257; ++i) {
        EXPECT_TRUE(model.Apply(first[i]));
        EXPECT_EQ(first[i].code, kBind);
        EXPECT_EQ(first[i].id, i % 256);
        EXPECT_NE(first[i].handle, 0u);
        handles.insert(first[i].handle);
    }
    EXPECT_EQ(handles.size(), 257u);
    // An evicted mirror loses its id but lives on: m_pId is null and its next selection binds it
    // again.
    EXPECT_EQ(m_client->MirrorOf(pads[0])->m_pId, nullptr);  // lost id 0 to the 257th
    EXPECT_EQ(m_client->MirrorOf(pads[256])->m_pId->m_ucId, 0);

    // Entity 0 comes back: the then oldest id is 1; the handle is the one it always had.
    Select(pads[0]);
    const std::vector<IdMessage> again = TakeMessages();
    ASSERT_EQ(again.size(), 1u);
    EXPECT_TRUE(model.Apply(again[0]));
    // A bind and not a select, since the mirror had lost its id. Taking id 1 in turn evicts entity
    // 1.
    EXPECT_EQ(again[0].code, kBind);
    EXPECT_EQ(again[0].id, 1);
    EXPECT_EQ(again[0].handle, first[0].handle);
    EXPECT_EQ(m_client->MirrorOf(pads[1])->m_pId, nullptr);
}

// A long mixed run checked message by message against the client's own model of the ids.
TEST_F(ClientRecordTest, ARandomRunStaysInStepWithTheClientsModel) {
    StartLoggedIn();
    std::mt19937 random(1983);
    std::vector<Server_Entity*> pads;
    // More entities than the 256 ids, so that evictions happen beside removals and repeated
    // selections.
    for (int i = 0; i < 400; ++i) pads.push_back(Make(kType_NormalPad));
    ClientIdModel model;
    for (int step = 0; step < 4000; ++step) {
        Server_Entity* e = pads[random() % pads.size()];
        // Remove needs a mirror, so the chance of one in eight is drawn only for an entity that
        // has one.
        const bool remove = m_client->MirrorOf(e) != nullptr && random() % 8 == 0;
        if (remove) Remove(e); else Select(e);
        for (const IdMessage& m : TakeMessages()) ASSERT_TRUE(model.Apply(m)) << "step " << step;
        if (!remove) {
            // Messages the model accepts are not enough: the client must also end up with its
            // selection on the very mirror the server means.
            ASSERT_EQ(model.SelectedHandle(), m_client->MirrorOf(e)->m_uiHandle) << "step " << step;
        }
        if (step % 97 == 0) {
            ASSERT_TRUE(clientcheck::RecordIsConsistent(*m_client, m_entities)) << "step " << step;
        }
    }
}

// Pools hand out the slot freed last, so the new mirror sits where the removed one was: only the
// cleared selection makes its bind be written.
TEST_F(ClientRecordTest, AMirrorInTheStorageOfARemovedOneIsStillBound) {
    StartLoggedIn();
    Server_Entity* gone = Make(kType_NormalPad);
    Server_Entity* next = Make(kType_NormalPad);
    Select(gone);
    // Kept for its address only; after Remove it points at freed storage and is just compared.
    const Server_Client_Entity* storage = m_client->MirrorOf(gone);
    Remove(gone);
    TakeMessages();
    // If the last selection still held the old address, this Select would look like a repeat and
    // write nothing, and the client would go on without a selected entity.
    Select(next);
    EXPECT_EQ(m_client->MirrorOf(next), storage);
    const std::vector<IdMessage> messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].code, kBind);
    EXPECT_EQ(messages[0].id, 0);
}

TEST_F(ClientRecordTest, RecencyListOperationsKeepEveryLink) {
    StartLoggedIn();
    // Id 0 moves from the oldest to the newest end, 100 from the middle to the oldest end and off
    // again, and the newest is taken out and put back. Both end pointers and the links beside them
    // thus change before the final check of the whole chain.
    IndexLink* oldest = m_client->CR_ILH_RemoveOldestUsedEntry();
    EXPECT_EQ(oldest->m_ucId, 0);
    EXPECT_EQ(m_client->m_pOldestId->m_ucId, 1);
    m_client->CR_ILH_AddNewUsedEntry(oldest);
    EXPECT_EQ(m_client->m_pNewestId->m_ucId, 0);
    IndexLink* middle = &m_client->m_pIds[100];
    m_client->CR_ILH_RemoveAnyEntry(middle);
    m_client->CR_ILH_AddOldUsedEntry(middle);
    EXPECT_EQ(m_client->m_pOldestId->m_ucId, 100);
    EXPECT_EQ(m_client->CR_ILH_RemoveOldestUsedEntry(), middle);
    m_client->CR_ILH_AddOldUsedEntry(middle);
    IndexLink* newest = m_client->m_pNewestId;
    m_client->CR_ILH_RemoveAnyEntry(newest);
    m_client->CR_ILH_AddNewUsedEntry(newest);
    EXPECT_TRUE(clientcheck::IdsAreConsistent(*m_client));
}

// ---------------------------------------------------------------- handles

TEST_F(ClientRecordTest, HandlesSkipZeroAndLiveHandlesAfterTheCounterWraps) {
    StartLoggedIn();
    Server_Entity* kept = Make(kType_NormalPad);
    Select(kept);  // handle 1, tracked
    Server_Entity* going = Make(kType_FireBlock);
    Select(going);  // handle 2, then waiting in the fire-block removal queue
    ClientSlotEntry& row = m_client->RowOf(going);
    // A mirror waiting for removal is no longer in its row, but its handle is still in use, so the
    // choice of a new handle has to look at the removal queues as well as at tracked entities.
    m_client->QueueMirrorForRemoval(row.m_pMirror);
    row.m_pMirror = nullptr;
    m_client->RemoveTracked(going);
    EXPECT_EQ(m_client->m_pRemovedFireBlockMirrors->Count(), 1u);

    // Four handles follow from here: FFFFFFFE and FFFFFFFF, then the counter wraps. 0 is skipped
    // because it means no handle, 1 belongs to kept and 2 to the queued fire block, so 3 and 4
    // come next.
    m_client->m_uiNextHandle = 0xFFFFFFFEu;
    std::vector<uint32_t> handles;
    for (int i = 0; i < 4; ++i) {
        Server_Entity* e = Make(kType_NormalPad);
        Select(e);
        handles.push_back(m_client->MirrorOf(e)->m_uiHandle);
    }
    EXPECT_EQ(handles, (std::vector<uint32_t>{0xFFFFFFFEu, 0xFFFFFFFFu, 3u, 4u}));

    // A freed handle may be given again.
    Forget(kept);
    // The counter is set back by hand so that 1 is tried again; with kept forgotten it is free.
    m_client->m_uiNextHandle = 1;
    Server_Entity* e = Make(kType_NormalPad);
    Select(e);
    EXPECT_EQ(m_client->MirrorOf(e)->m_uiHandle, 1u);
    TakeMessages();
}

// ---------------------------------------------------------------- queues

TEST_F(ClientRecordTest, QueuesKeepTheirCellsInTheRowsThroughRemovals) {
    StartLoggedIn();
    std::vector<Server_Entity*> all;
    for (int i = 0; i < 12; ++i) all.push_back(Make(i % 3 == 0 ? kType_Player : kType_NormalPad, {i * 100.0f, 0, 0}));
    for (Server_Entity* e : all) Queue(e);
    EXPECT_FALSE(m_client->AddPending(all[0]));  // once, however often
    EXPECT_FALSE(m_client->AddTracked(all[0]));
    EXPECT_FALSE(m_client->AddToBacklog(all[0]));
    EXPECT_EQ(m_client->m_pPendingPlayers->Count(), 4u);
    EXPECT_EQ(m_client->m_pPendingNonPlayers->Count(), 8u);
    EXPECT_TRUE(clientcheck::RecordIsConsistent(*m_client, m_entities));

    // Out of the backlog into the grid, from the middle, so the last entries move into holes.
    for (int i : {5, 0, 11, 6}) {
        // Filling a hole changes the cell of the entry moved into it, so that entry's row must
        // learn its new place; the check after each step would show a stale one.
        m_client->RemoveFromBacklog(all[i]);
        m_client->FileInZoneGrid(all[i]);
        EXPECT_TRUE(clientcheck::RecordIsConsistent(*m_client, m_entities));
    }
    for (int i : {3, 7}) {
        m_client->RemovePending(all[i]);
        m_client->RemoveFromBacklog(all[i]);
        m_client->RemoveTracked(all[i]);
        m_client->RemovePending(all[i]);  // a second removal does nothing
        EXPECT_TRUE(clientcheck::RecordIsConsistent(*m_client, m_entities));
    }
    // Of 12 entities, 3 and 7 left all three queues, so 10 are pending and 10 tracked. The four
    // filed in the grid left the backlog as well: 12 - 4 - 2 = 6.
    EXPECT_EQ(m_client->PendingCount(), 10u);
    EXPECT_EQ(m_client->BacklogCount(), 6u);
    EXPECT_EQ(m_client->TrackedCount(), 10u);
}

// The client's rows: looking makes none, and an entity that leaves the client, removed from the
// world or retired with the client, gives its row back for the next entity.
TEST_F(ClientRecordTest, RowsAreMadeByWhatGoesInThemAndGivenBackWhenTheEntityLeaves) {
    StartLoggedIn();
    for (const bool retired : {false, true}) {
        SCOPED_TRACE(retired ? "retired" : "removed");
        Server_Entity* pad = Make(kType_NormalPad);
        EXPECT_FALSE(m_client->IsPending(pad) || m_client->IsTracked(pad) || m_client->IsInBacklog(pad));
        EXPECT_EQ(m_client->MirrorOf(pad), nullptr);
        EXPECT_EQ(m_client->HandleOf(pad), 0u);
        m_client->RemovePending(pad);
        m_client->RemoveFromBacklog(pad);
        m_client->RemoveTracked(pad);
        m_client->RemoveFromZoneGrid(pad);
        m_client->DeleteZoneLinks(pad);
        // Row number 0 means that the entity has no row for this slot.
        EXPECT_EQ(pad->ClientRowNumber(kSlot), 0u);
        EXPECT_EQ(m_client->m_rows.LiveRows(), 0u);

        Queue(pad);
        m_client->RemoveFromBacklog(pad);
        m_client->FileInZoneGrid(pad);
        Select(pad);
        // Remembered to show below that the freed row is the one handed to the next entity.
        const uint32_t number = pad->ClientRowNumber(kSlot);
        EXPECT_NE(number, 0u);
        EXPECT_EQ(m_client->m_rows.LiveRows(), 1u);
        EXPECT_EQ(m_client->FindRow(pad), &m_client->RowOf(pad));

        if (retired) {
            m_client->RetireEntity(pad);
        } else {
            m_client->Inform_EntityAboutToBeRemoved(pad);
        }
        EXPECT_EQ(pad->ClientRowNumber(kSlot), 0u);
        EXPECT_EQ(m_client->m_rows.LiveRows(), 0u);
        EXPECT_TRUE(clientcheck::RecordIsConsistent(*m_client, m_entities));

        Server_Entity* next = Make(kType_NormalPad);
        Queue(next);
        EXPECT_EQ(next->ClientRowNumber(kSlot), number);
        m_client->RetireEntity(next);
        EXPECT_EQ(m_client->m_rows.LiveRows(), 0u);
    }
}

TEST_F(ClientRecordTest, DestroyingTheRecordDeletesTheMirrorsWaitingForRemoval) {
    StartLoggedIn();
    const uint32_t liveMirrors = g_ZumHeap_ServerClientEntity->Live();
    const uint32_t liveCells = g_ZumHeap_ZFA_LinkBacks->Live();
    // The pad and the player wait in the common queue and the fire block in its own, hence 2 and
    // 1. Their rows no longer point at the mirrors, so it is left to the record's destructor to
    // free them.
    for (uint8_t type : {kType_NormalPad, kType_FireBlock, kType_Player}) {
        Server_Entity* e = Make(type);
        Select(e);
        ClientSlotEntry& row = m_client->RowOf(e);
        m_client->QueueMirrorForRemoval(row.m_pMirror);
        row.m_pMirror = nullptr;
        m_client->RemoveTracked(e);
    }
    EXPECT_EQ(m_client->m_pRemovedMirrors->Count(), 2u);
    EXPECT_EQ(m_client->m_pRemovedFireBlockMirrors->Count(), 1u);
    EXPECT_TRUE(clientcheck::RecordIsConsistent(*m_client, m_entities));
    delete m_client;
    EXPECT_EQ(g_ZumHeap_ServerClientEntity->Live(), liveMirrors);
    EXPECT_EQ(g_ZumHeap_ZFA_LinkBacks->Live(), liveCells);
    // The fixture's destructor checks and deletes m_client, so it must find a record here.
    m_client = new Server_Client();
    m_client->m_pSlot = &m_slot;
}

TEST_F(ClientRecordTest, MirrorLookupsGuardAgainstWhatIsMissing) {
    StartLoggedIn();
    Server_Entity* pad = Make(kType_NormalPad);
    EXPECT_EQ(m_client->MirrorOf(nullptr), nullptr);
    EXPECT_EQ(m_client->MirrorOf(pad), nullptr);
    EXPECT_EQ(m_client->OwnPlayerMirror(), nullptr);  // no player yet
    EXPECT_EQ(m_client->HandleOf(pad), 0u);
    EXPECT_EQ(m_client->HandleOf(nullptr), 0u);
    Server_WeirdLink farSlot{nullptr, 1000};  // beyond the entity's rows
    m_client->m_pSlot = &farSlot;
    EXPECT_EQ(m_client->MirrorOf(pad), nullptr);
    // The proper slot has to come back before the calls below, which need the rows of slot 3;
    // farSlot is also only a local.
    m_client->m_pSlot = &m_slot;
    m_client->DeleteMirror(nullptr);
    m_client->FreeMirrorId(nullptr);

    // Deleting the current mirror leaves nothing dangling to select.
    Select(pad);
    EXPECT_EQ(m_client->HandleOf(pad), m_client->MirrorOf(pad)->m_uiHandle);
    ClientSlotEntry& row = m_client->RowOf(pad);
    // This mirror is the current and the last selected one too. DeleteMirror clears both of those
    // pointers in the client; the row's pointer is the caller's to clear.
    m_client->DeleteMirror(row.m_pMirror);
    row.m_pMirror = nullptr;
    m_client->RemoveTracked(pad);
    EXPECT_EQ(m_client->m_pCurrentMirror, nullptr);
    EXPECT_EQ(m_client->m_pLastSelected, nullptr);
    // Empties the packet of the bind written by Select, so that the two calls after it are seen to
    // write nothing.
    TakeMessages();
    m_client->SendIDChange();
    m_client->SendIDChange_Core();
    EXPECT_TRUE(TakeMessages().empty());
}

TEST_F(ClientRecordTest, PacketRoomFollowsTheSizeLimitAndTheByteCap) {
    struct Room {
        size_t bytes;
        uint32_t limit;
        uint32_t cap;
        bool room;
    };
    // There is room while the size is at most the limit and, if a cap is set, at most the cap too.
    // Cap 0 means none: 100 bytes at limit 100 fit, 101 do not. With cap 50, 60 bytes are refused
    // though the limit is 100; with cap 500 the limit of 200 decides.
    const Room rows[] = {
        {0, 100, 0, true},   {100, 100, 0, true},  {101, 100, 0, false}, {60, 100, 50, false},
        {50, 100, 50, true}, {150, 200, 500, true}, {201, 200, 500, false},
    };
    m_client->m_pUpdatePacket = new Packet();
    for (const Room& r : rows) {
        *m_client->m_pUpdatePacket = Packet();
        std::vector<uint8_t> bytes(r.bytes, 0);
        m_client->m_pUpdatePacket->Append(bytes);
        m_client->m_uiPacketSizeLimit = r.limit;
        m_client->m_uiByteCap = r.cap;
        EXPECT_EQ(m_client->HandleFullPacket(), r.room) << r.bytes << " bytes, limit " << r.limit << ", cap " << r.cap;
    }
}

// ---------------------------------------------------------------- the coarse zone grid

TEST_F(ClientRecordTest, CoarseGridIsFiftyBySixByFiftyCellsOf6000) {
    StartLoggedIn();
    const ZUM_Grid& grid = *m_client->m_pZoneGrid;
    // Six cells of 6000 span y from -6000 to 30000. On x and z the 50 cells make 300000, so the
    // corners used in the next test lie at -150000 and just short of 150000.
    EXPECT_EQ(grid.AxisX().count, 50u);
    EXPECT_EQ(grid.AxisY().count, 6u);
    EXPECT_EQ(grid.AxisZ().count, 50u);
    EXPECT_EQ(grid.AxisX().cell, 6000.0f);
    EXPECT_EQ(grid.AxisY().minimum, -6000.0f);
    EXPECT_EQ(grid.AxisY().maximum, 30000.0f);
}

TEST_F(ClientRecordTest, CoarseGridFilesEachEntityInTheCellsItsBoxCovers) {
    StartLoggedIn();
    struct Box {
        const char* name;
        uint8_t type;
        ZUMVector position;
        ZUMVector size;
        uint32_t zones;  // cells covered
    };
    // A small box counts for two cells on an axis even in the middle of one, hence 2 x 2 x 2 = 8.
    // The one 13000 wide takes 4 x 2 x 2 = 16. Cells beyond the grid are cut off, which leaves 1
    // at either corner and 0 outside.
    const Box boxes[] = {
        {"small, at the origin", kType_NormalPad, {0, 0, 0}, {10, 10, 10}, 8},
        {"small, inside one cell", kType_NormalPad, {3000, 3000, 3000}, {10, 10, 10}, 8},
        {"wider than a cell on x", kType_NormalPad, {0, 0, 0}, {13000, 10, 10}, 16},
        {"at the lower corner, a little below it", kType_NormalPad, {-150000, -6000, -150000}, {10, 10, 10}, 1},
        {"at the upper corner", kType_NormalPad, {149990, 29990, 149990}, {10, 10, 10}, 1},
        {"outside the grid", kType_NormalPad, {0, 100000, 0}, {10, 10, 10}, 0},
        {"a player", kType_Player, {12000, 100, -500}, {16, 16, 16}, 8},
    };
    for (const Box& b : boxes) {
        SCOPED_TRACE(b.name);
        Server_Entity* e = Make(b.type, b.position, b.size);
        Queue(e);
        m_client->RemoveFromBacklog(e);
        m_client->FileInZoneGrid(e);
        const ZFAE_InfoList& records = *m_client->RowOf(e).m_pClientZoneLinks;
        EXPECT_EQ(records.Count(), b.zones);
        EXPECT_TRUE(gridcheck::FiledAsCovered(*m_client->m_pZoneGrid, e, records, true));
    }
    EXPECT_TRUE(gridcheck::TreeIsConsistent(*m_client->m_pZoneGrid));

    // Filing again after a move leaves it only where it is now; taking it out prunes the zones.
    Server_Entity* mover = m_entities.front();
    // Moved without being taken out first: FileInZoneGrid itself has to clear the old cells, or
    // the entity would be met in both places.
    mover->m_vPosition = {60000, 12000, 60000};
    m_client->FileInZoneGrid(mover);
    EXPECT_TRUE(gridcheck::FiledAsCovered(*m_client->m_pZoneGrid, mover, *m_client->RowOf(mover).m_pClientZoneLinks, true));
    EXPECT_TRUE(gridcheck::TreeIsConsistent(*m_client->m_pZoneGrid));
    for (Server_Entity* e : m_entities) m_client->RemoveFromZoneGrid(e);
    // Zones are dropped with their last entity, so an emptied grid has none.
    EXPECT_EQ(m_client->m_pZoneGrid->CountZones(), 0u);
}

// Every list of the grid, cell by cell, with its entities in list order.
std::map<std::array<uint32_t, 3>, std::vector<Entity*>> ListsOf(const ZUM_Grid& grid) {
    std::map<std::array<uint32_t, 3>, std::vector<Entity*>> lists;
    for (uint32_t y = 0; y < grid.m_uiCountY; ++y)
        for (uint32_t z = 0; z < grid.m_uiCountZ; ++z)
            for (uint32_t x = 0; x < grid.m_uiCountX; ++x) {
                const ZUM_Zone* zone = grid.ZoneAt(x, y, z);
                // A cell without a zone gets no entry, while a zone with an empty list gets an
                // empty one, so comparing two results also shows a zone that was not pruned.
                if (zone == nullptr) continue;
                const ZUMFastArray_Entity& list = zone->List(kZoneList_All);
                auto& out = lists[{x, y, z}];
                for (uint32_t i = 0; i < list.Count(); ++i) out.push_back(list.GetEntity(i));
            }
    return lists;
}

// Every list of the grid as ListsOf gives it, and its change count.
std::map<std::array<uint32_t, 3>, uint8_t> ChangesOf(const ZUM_Grid& grid) {
    std::map<std::array<uint32_t, 3>, uint8_t> changes;
    for (const auto& [cell, entities] : ListsOf(grid))
        changes[cell] = grid.ZoneAt(cell[0], cell[1], cell[2])->List(kZoneList_All).Changes();
    return changes;
}

// Noted moves, made only when the grid is next read or changed, leave every list, and its change
// count, as filing out-and-in at once would: walkers crowding into shared cells, stepping within
// them (noted), across an edge (filed at once, between noted moves of its cells), leaving the grid
// and coming back (appended at once, ahead of the moves noted before it), some of them alone in a
// cell, with the same walker often repeating.
TEST_F(ClientRecordTest, NotedMovesLeaveEveryListAsFilingAtOnceWould) {
    StartLoggedIn();
    constexpr size_t kWalkers = 6;
    // The reference grid has the client grid's bounds and gets the same moves in the same order,
    // but at once. A difference between the two then comes from the noting.
    ZUM_Grid reference(kClientGridBounds);
    std::deque<ZFAE_InfoList> referenceRecords;
    for (size_t k = 0; k < kWalkers; ++k) {
        // Two of them a cell further on x: they share half their cells with the others.
        Queue(Make(kType_Player, {k < 4 ? 3000.0f + k : 9000.0f + k, 3000, 3000}, {16, 16, 16}));
        // Walkers at 3000 cover cells 25 and 26 on x and those at 9000 cover 26 and 27, so column
        // 26 is the shared one.
        referenceRecords.emplace_back(1);
        m_client->RemoveFromBacklog(m_entities[k]);
    }
    auto noteOrFile = [&](size_t k) {
        Server_Entity* e = m_entities[k];
        m_client->FileInZoneGridLater(e, Server_Client::ClientGridCoverOf(e));
        ZL_RemoveEntityFromZonesOnly(e, referenceRecords[k]);
        reference.AddEntity(e, referenceRecords[k], true);
    };
    auto same = [&] {
        // ListsOf reads the grid directly and knows nothing of noted moves, so they have to be
        // applied first.
        m_client->ApplyLaterMovesToEnd();
        EXPECT_EQ(ListsOf(*m_client->m_pZoneGrid), ListsOf(reference));
        EXPECT_EQ(ChangesOf(*m_client->m_pZoneGrid), ChangesOf(reference));
    };
    std::mt19937 random(26);
    auto pick = [&](uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(random); };
    for (size_t k = 0; k < kWalkers; ++k) noteOrFile(k);
    for (int step = 0; step < 2000; ++step) {
        SCOPED_TRACE(step);
        // Walker 0 comes up in about 1/3 + 2/3 x 1/6 = 4/9 of the steps.
        const size_t k = pick(3) == 0 ? 0 : pick(kWalkers);  // the first walker often repeats
        Server_Entity* e = m_entities[k];
        const uint32_t what = pick(300);
        // Of the 300 values, 0 to 4 take the walker out, 5 moves it across the edge and the rest
        // step inside its cells. A walker taken out stays away until a later step moves it, which
        // files it anew.
        if (what < 5) {
            m_client->RemoveFromZoneGrid(e);
            ZL_RemoveEntityFromZonesOnly(e, referenceRecords[k]);
            continue;
        }
        if (what == 5) {
            // Cell 26 begins at -150000 + 26 x 6000 = 6000. At 3000 the walker covers cells 25 and
            // 26, at 6010 it covers 26 and 27, so this step changes its cells.
            e->m_vPosition.x = e->m_vPosition.x < 6000.0f ? 6010.0f : 3000.0f;  // over the edge of cell 26, or back
        } else {
            e->m_vPosition.z = 3000.0f + float(pick(100));  // within its cells
        }
        noteOrFile(k);
        // Comparing applies the noted moves, so doing it at every step would leave no series of
        // them to test. At one in 300 it happens about seven times in 2000 steps.
        if (pick(300) == 0) same();
    }
    same();
    EXPECT_TRUE(gridcheck::TreeIsConsistent(*m_client->m_pZoneGrid));
    // The reference grid is a local and the entities outlive it, so they are taken out of its
    // zones first.
    for (size_t k = 0; k < kWalkers; ++k) ZL_RemoveEntityFromZonesOnly(m_entities[k], referenceRecords[k]);
}

// Filing again takes the entity out of every zone and files it afresh, even in the very cells it
// is in: each list then stands exactly as out-and-in again leaves it (the entity last, the former
// last entry in its old place), which is the order the update sweep meets things in.
TEST_F(ClientRecordTest, FilingAgainPutsItLastInEveryListEvenInTheSameCells) {
    StartLoggedIn();
    ZUM_Grid reference(kClientGridBounds);
    ZFAE_InfoList referenceRecords[4] = {ZFAE_InfoList(1), ZFAE_InfoList(1), ZFAE_InfoList(1), ZFAE_InfoList(1)};
    auto file = [&](size_t k) {
        Server_Entity* e = m_entities[k];
        if (m_client->IsInBacklog(e)) m_client->RemoveFromBacklog(e);
        m_client->FileInZoneGrid(e);
        // Out of the zones its records name, then in again: the plain form of filing, which the
        // client's grid has to equal, order included.
        ZL_RemoveEntityFromZonesOnly(e, referenceRecords[k]);
        reference.AddEntity(e, referenceRecords[k], true);
        EXPECT_TRUE(gridcheck::FiledAsCovered(*m_client->m_pZoneGrid, e, *m_client->RowOf(e).m_pClientZoneLinks, true));
        EXPECT_EQ(ListsOf(*m_client->m_pZoneGrid), ListsOf(reference));
    };
    // Four players in the same eight cells around (3000, 3000, 3000).
    for (int k = 0; k < 4; ++k) {
        Queue(Make(kType_Player, {3000.0f + k, 3000, 3000}, {16, 16, 16}));
        file(k);
    }
    EXPECT_TRUE(gridcheck::TreeIsConsistent(*m_client->m_pZoneGrid));

    // Small steps inside the cells: the one filed again goes last in each of them.
    for (size_t k : {0u, 2u, 0u, 1u, 3u, 1u}) {
        SCOPED_TRACE(k);
        // No walker steps more than twice here, so x stays below 3300 and the cells remain 25 and
        // 26.
        m_entities[k]->m_vPosition.x += 100.0f;
        file(k);
        // This cell holds the point (3000, 3000, 3000): (3000 + 150000) / 6000 = 25.5 on x and z
        // and (3000 + 6000) / 6000 = 1.5 on y, both rounded down.
        const ZUM_Zone* zone = m_client->m_pZoneGrid->ZoneAt(25, 1, 25);
        ASSERT_NE(zone, nullptr);
        const ZUMFastArray_Entity& list = zone->List(kZoneList_All);
        EXPECT_EQ(list.GetEntity(list.Count() - 1), m_entities[k]);
    }

    // Across a cell edge on x (cells 25-26 to 26-27), then back.
    struct Step {
        const char* name;
        float x;
    };
    // 5990 is still short of the edge at 6000, so that filing stays within cells 25 and 26; the
    // second changes the cells and the third changes them back.
    for (const Step& step : {Step{"just below the edge", 5990.0f}, Step{"over it", 6010.0f}, Step{"back", 3000.0f}}) {
        SCOPED_TRACE(step.name);
        m_entities[1]->m_vPosition.x = step.x;
        file(1);
    }
    // Left between two filings (the update's sweep takes it out): filed afresh, where it is.
    m_client->RemoveFromZoneGrid(m_entities[2]);
    // Taken out of the reference as well, so both grids are without the entity when it is filed
    // again.
    ZL_RemoveEntityFromZonesOnly(m_entities[2], referenceRecords[2]);
    file(2);
    EXPECT_TRUE(gridcheck::TreeIsConsistent(*m_client->m_pZoneGrid));
    for (size_t k = 0; k < 4; ++k) ZL_RemoveEntityFromZonesOnly(m_entities[k], referenceRecords[k]);
}

}  // namespace
