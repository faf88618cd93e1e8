// Update packet assembly: the priority order under a byte budget, entity ids in recency order, the
// far-entity rules, the tick end, and a ready client that has not logged in yet.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "replication/StcStream.h"
#include "support/GridCheck.h"
#include "replication/UpdateStreamFixture.h"

namespace {

constexpr uint8_t kSelect = 0x2E, kBind = 0x2F, kCreate = 0x0B, kRemove = 0x0A, kScore = 0x5C, kTickEnd = 0x3B,
                  kCreateWindow = 0x65;

struct ReadPacket {
    std::vector<uint8_t> bytes;
    std::vector<stcstream::Message> messages;
};

class UpdatePacketTest : public updatetest::UpdateStreamFixture {
protected:
    // Every packet queued on the channel, read in order by the client's reader.
    std::vector<ReadPacket> Read(uint32_t channel) {
        std::vector<ReadPacket> out;
        for (Packet* p : TakeQueued(channel)) {
            ReadPacket r;
            r.bytes.assign(p->Data(), p->Data() + p->Size());
            EXPECT_TRUE(m_reader.Read(*p, r.messages));
            out.push_back(std::move(r));
            delete p;
        }
        return out;
    }
    static bool Has(const ReadPacket& p, uint8_t code) {
        return std::any_of(p.messages.begin(), p.messages.end(), [&](const auto& m) { return m.code == code; });
    }
    uint32_t HandleOf(const Server_Entity* e) const {
        const Server_Client_Entity* m = MirrorOf(e);
        return m != nullptr ? m->m_uiHandle : 0;
    }

    stcstream::Reader m_reader;
};

// ---------------------------------------------------------------- before login

TEST_F(UpdatePacketTest, AReadyClientWithoutAPlayerGetsOnlyStreamControl) {
    m_client->m_bReady = 1;
    m_client->UpdateClient_NormalPacket(1);
    m_client->UpdateClient_NormalPacket(1);  // nothing new: no packet
    m_client->UpdateClient_NormalPacket(2);
    m_client->UpdateClient_ExtraPacket();
    std::vector<ReadPacket> packets = Read(0);
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0].bytes, StcBytes("6B 01 01 3B"));
    EXPECT_EQ(packets[1].bytes, StcBytes("3B"));
    EXPECT_FALSE(m_client->IsPreparedForLogin()) << "no login memory for a peer that has not logged in";

    // The first packet after login takes client movement back before the own mirror exists.
    Server_Player* me = MakePlayer("Me", {100, 100, 100});
    LogIn(me);
    m_client->m_bZonesReady = 0;
    QueueInBacklog(me);
    m_client->UpdateClient_NormalPacket(3);
    packets = Read(0);
    ASSERT_EQ(packets.size(), 2u) << "the please-wait window, then the update";
    EXPECT_EQ(packets[0].bytes[0], 0x65);
    const auto& m = packets[1].messages;
    ASSERT_GE(m.size(), 6u);
    EXPECT_EQ(packets[1].bytes[m[0].offset + 0], 0x6B);
    EXPECT_EQ(packets[1].bytes[m[0].offset + 1], 0x00);
    // The first packet after login carries the special menu button and the news button.
    EXPECT_EQ(m[1].code, kCreateWindow);
    EXPECT_EQ(packets[1].bytes[m[1].offset + 1], 0);
    EXPECT_EQ(m[2].code, kCreateWindow);
    EXPECT_EQ(packets[1].bytes[m[2].offset + 1], 11);
    EXPECT_EQ(m[3].code, kBind);
    EXPECT_EQ(m[3].handle, HandleOf(me));
    EXPECT_EQ(m[4].code, kCreate);
    EXPECT_EQ(m.back().code, kTickEnd);
    EXPECT_FALSE(m_client->IsPending(me));
}

// ---------------------------------------------------------------- priority under a budget

struct Budget {
    uint32_t limit;
    uint32_t cap;
    uint32_t effective;
};

class PriorityTest : public UpdatePacketTest, public ::testing::WithParamInterface<Budget> {};

// Own player, the ground under it, the nearby zones, scores, removals, far pads: each drains
// before the next begins, and every entity group starts within the budget.
TEST_P(PriorityTest, EachKindDrainsBeforeTheNextWithinTheBudget) {
    enum Rank { kOwn, kGround, kNear, kScores, kRemovals, kFar };
    // Away from the origin, where a score-only mirror (at 0, 0, 0) would count as near.
    auto At = [](float x, float y, float z) { return ZUMVector{30000 + x, y, 30000 + z}; };
    Server_Entity* ground = Make(kType_NormalPad, At(100, 80, 100), {100, 10, 100});
    Server_Entity* doomed = Make(kType_NormalPad, At(300, 100, 300));
    Server_Player* me = MakePlayer("Me", At(100, 100, 100));
    me->m_pStoodOn = ground;
    ground->AddRider(me);
    LogIn(me);
    for (Server_Entity* e : {static_cast<Server_Entity*>(me), ground, doomed}) Inform(e);
    m_client->UpdateClient_NormalPacket(1);  // the default limit: everything goes over a few packets
    for (uint32_t tick = 2; m_client->PendingCount() > 0; ++tick) m_client->UpdateClient_NormalPacket(tick);
    Read(0);

    m_client->m_uiPacketSizeLimit = GetParam().limit;
    m_client->m_uiByteCap = GetParam().cap;
    std::map<uint32_t, Rank> rankOf;
    rankOf[HandleOf(me)] = kOwn;
    rankOf[HandleOf(ground)] = kGround;
    rankOf[HandleOf(doomed)] = kRemovals;
    std::vector<Server_Entity*> nearPads;
    for (int i = 0; i < 12; ++i) nearPads.push_back(Make(kType_NormalPad, At(float(-3000 + 500 * i), 100, float(2000 - 300 * i))));
    Server_Entity* farPad = Make(kType_NormalPad, At(-50000, 100, 100));
    Server_Entity* farLift = Make(kType_NormalPad, At(-50000, 100, -50000));
    farLift->m_pLift = new LiftStuff();
    Server_Player* farPlayer = MakePlayer("Far", At(-13000, 100, 100));  // beyond the cells the sweep walks
    farPlayer->m_bOnline = 1;
    me->m_vPosition.x += 1;  // the own player and its ground changed as well
    ground->m_vPosition.x += 1;
    for (Server_Entity* e : nearPads) Inform(e);
    for (Server_Entity* e : {farPad, farLift, static_cast<Server_Entity*>(farPlayer), static_cast<Server_Entity*>(me), ground})
        Inform(e);
    m_client->Inform_EntityAboutToBeRemoved(doomed);

    std::vector<ReadPacket> packets;
    for (uint32_t tick = 100; tick < 200 && m_client->PendingCount() > 2; ++tick) {
        m_client->UpdateClient_NormalPacket(tick);
        for (ReadPacket& p : Read(0)) packets.push_back(std::move(p));
    }
    ASSERT_EQ(m_client->PendingCount(), 2u) << "the far lift and the far player stay pending";
    for (Server_Entity* e : nearPads) rankOf[HandleOf(e)] = kNear;
    rankOf[HandleOf(farPlayer)] = kScores;
    rankOf[HandleOf(farPad)] = kFar;
    EXPECT_EQ(MirrorOf(farLift), nullptr);

    int last = kOwn;
    size_t groups = 0;
    for (const ReadPacket& p : packets) {
        size_t lastGroup = 0;  // where the last room-tested entity began (the own player and its ground are not)
        for (const stcstream::Message& m : p.messages) {
            if (m.handle == 0) continue;
            ASSERT_EQ(rankOf.count(m.handle), 1u) << "a message about an unknown mirror";
            const int rank = rankOf[m.handle];
            if ((m.code == kSelect || m.code == kBind) && rank > kGround) {
                lastGroup = m.offset;
                ++groups;
            }
            EXPECT_GE(rank, last) << "code " << int(m.code) << " out of order";
            last = rank;
            if (m.handle == HandleOf(farPlayer)) {
                EXPECT_NE(m.code, kCreate) << "a far player is only in the scores";
            }
        }
        EXPECT_LE(lastGroup, GetParam().effective) << "an entity started past the budget";
    }
    EXPECT_EQ(last, kFar);
    EXPECT_GT(groups, 14u);
}

INSTANTIATE_TEST_SUITE_P(Budgets, PriorityTest,
                         ::testing::Values(Budget{100, 0, 100}, Budget{100, 60, 60}, Budget{200, 0, 200}, Budget{0, 0, 0}));

// ---------------------------------------------------------------- ids

// A sent player leaves the client's grid as a sent pad does; each later change files it again
// where it is now (across a cell edge too), and the sweep sends it and takes it out again.
TEST_F(UpdatePacketTest, SentPlayersLeaveTheGridAndAreFiledAgainWhenTheyMove) {
    Server_Player* own = MakePlayer("Own", {1000, 100, 1000});
    LogIn(own);
    Server_Player* other = MakePlayer("Other", {1200, 100, 1000});
    Server_Entity* pad = Make(kType_NormalPad, {900, 50, 1000}, {100, 100, 100});
    for (Server_Entity* e : std::vector<Server_Entity*>{own, other, pad}) Inform(e);
    m_client->m_uiPacketSizeLimit = 4000;
    m_client->UpdateClient_NormalPacket(1);
    Read(0);
    ASSERT_NE(MirrorOf(other), nullptr);
    EXPECT_FALSE(m_client->IsPending(other));
    EXPECT_EQ(m_client->RowOf(pad).m_pClientZoneLinks, nullptr) << "a pad may never change again";
    for (Server_Player* p : {own, other}) {
        ASSERT_NE(m_client->RowOf(p).m_pClientZoneLinks, nullptr) << "a player's links wait for its next change";
        EXPECT_EQ(m_client->RowOf(p).m_pClientZoneLinks->Count(), 0u);
    }
    EXPECT_EQ(m_client->m_pZoneGrid->CountZones(), 0u);

    uint32_t tick = 2;
    for (float x : {1300.0f, 6100.0f}) {  // a step inside its cells, then one over the edge at 6000
        SCOPED_TRACE(x);
        other->m_vPosition.x = x;
        Inform(other);
        ASSERT_NE(m_client->RowOf(other).m_pClientZoneLinks, nullptr);
        EXPECT_TRUE(gridcheck::FiledAsCovered(*m_client->m_pZoneGrid, other, *m_client->RowOf(other).m_pClientZoneLinks, true));
        m_client->UpdateClient_NormalPacket(tick++);
        Read(0);
        EXPECT_FALSE(m_client->IsPending(other));
        EXPECT_EQ(MirrorOf(other)->m_vPosition.x, x);
        EXPECT_EQ(m_client->RowOf(other).m_pClientZoneLinks->Count(), 0u);
        EXPECT_EQ(m_client->m_pZoneGrid->CountZones(), 0u);
    }
}

TEST_F(UpdatePacketTest, IdsAreReusedInRecencyOrder) {
    Server_Player* me = MakePlayer("Me", {100, 100, 100});
    LogIn(me);
    m_client->m_uiPacketSizeLimit = 32768;
    std::vector<Server_Entity*> pads;
    for (int i = 0; i < 300; ++i) pads.push_back(Make(kType_NormalPad, {float(i * 10), 100, 100}));
    for (Server_Entity* e : pads) Inform(e);
    m_client->UpdateClient_NormalPacket(1);
    std::vector<ReadPacket> packets = Read(0);  // the reader checks that every bind takes the oldest id
    ASSERT_EQ(packets.size(), 1u);
    std::vector<uint8_t> bound;
    for (const auto& m : packets[0].messages)
        if (m.code == kBind) bound.push_back(packets[0].bytes[m.offset + 1]);
    ASSERT_EQ(bound.size(), 300u);
    for (size_t i = 0; i < bound.size(); ++i) EXPECT_EQ(bound[i], uint8_t(i)) << "bind " << i;

    // A removed entity's id is the next one bound; a mirror that lost its id is bound again.
    Server_Entity* lostItsId = nullptr;
    for (Server_Entity* e : pads)
        if (MirrorOf(e)->m_pId == nullptr) lostItsId = e;
    ASSERT_NE(lostItsId, nullptr);
    const uint32_t handle = HandleOf(lostItsId);
    Server_Entity* gone = pads.back();
    const uint8_t freed = MirrorOf(gone)->m_pId->m_ucId;
    m_client->Inform_EntityAboutToBeRemoved(gone);
    Server_Entity* fresh = Make(kType_NormalPad, {0, 100, 0});
    Inform(fresh);
    Inform(lostItsId);
    m_client->UpdateClient_NormalPacket(2);
    packets = Read(0);
    ASSERT_EQ(packets.size(), 1u);
    std::map<uint32_t, uint8_t> idOfHandle;
    for (const auto& m : packets[0].messages)
        if (m.code == kBind) idOfHandle[m.handle] = packets[0].bytes[m.offset + 1];
    ASSERT_EQ(idOfHandle.count(HandleOf(fresh)), 1u);
    ASSERT_EQ(idOfHandle.count(handle), 1u) << "rebound under the same handle";
    EXPECT_TRUE(Has(packets[0], kRemove));

    // The removal came after the zones, so its id waits, the oldest, for the next new entity.
    Server_Entity* next = Make(kType_NormalPad, {0, 100, 50});
    Inform(next);
    m_client->UpdateClient_NormalPacket(3);
    packets = Read(0);
    ASSERT_EQ(packets.size(), 1u);
    ASSERT_EQ(packets[0].messages.front().code, kBind);
    EXPECT_EQ(packets[0].bytes[packets[0].messages.front().offset + 1], freed);
}

// ---------------------------------------------------------------- far entities

struct FarCase {
    const char* name;
    uint8_t type;
    bool lift;
    ZUMVector offset;  // from the own player
    bool processed;
};

TEST_F(UpdatePacketTest, FarEntitiesAreSentByKindAndDistance) {
    const std::vector<FarCase> cases = {
        {"pad at any distance", kType_NormalPad, false, {50000, 0, 0}, true},
        {"lift too far", kType_NormalPad, true, {0, 0, 10500}, false},
        {"lift near enough", kType_NormalPad, true, {9000, 9000, 9000}, true},
        {"roaming cube too far", kType_LumabelCube, false, {-10500, 0, 0}, false},
        {"second roaming kind near", kType_SerafindeCube, false, {-9500, 0, 0}, true},
        {"chasing cube too far", kType_GrumboldCube, false, {0, 12000, 0}, false},
        {"defender cube at any distance", kType_KestroCube, false, {90000, 0, 0}, true},
        {"palace cube at any distance", kType_PalaceCube, false, {0, 0, -90000}, true},
        {"fire block near", kType_FireBlock, false, {3500, 0, 0}, true},
        {"fire block too far", kType_FireBlock, false, {4500, 0, 0}, false},
        {"player near", kType_Player, false, {7500, 0, 0}, true},
        {"player too far", kType_Player, false, {0, 0, 8500}, false},
    };
    Server_Player* me = MakePlayer("Me", {1000, 1000, 1000});
    LogIn(me);
    m_client->m_uiPacketSizeLimit = 32768;
    for (const FarCase& c : cases) {
        SCOPED_TRACE(c.name);
        Server_Entity* e = Make(c.type, me->m_vPosition + c.offset);
        if (c.lift) e->m_pLift = new LiftStuff();
        QueueInBacklog(e);  // pending but in no zone: only the far step can send it
        m_client->UpdateClient_ExtraPacket();
        EXPECT_EQ(!m_client->IsPending(e), c.processed);
        EXPECT_EQ(MirrorOf(e) != nullptr, c.processed);
        Read(0);
    }
    // A lift that moved away is still sent while the client last saw it near.
    Server_Entity* lift = Make(kType_NormalPad, me->m_vPosition);
    lift->m_pLift = new LiftStuff();
    QueueInBacklog(lift);
    m_client->UpdateClient_ExtraPacket();
    lift->m_vPosition.x += 20000;
    QueueInBacklog(lift);
    m_client->UpdateClient_ExtraPacket();
    EXPECT_FALSE(m_client->IsPending(lift));
    EXPECT_NEAR(MirrorOf(lift)->m_vPosition.x, lift->m_vPosition.x, 0.1f);
    Read(0);
}

// ---------------------------------------------------------------- channels and capabilities

TEST_F(UpdatePacketTest, AMultiChannelClientGetsTheTickEndAlone) {
    Server_Player* me = MakePlayer("Me", {100, 100, 100});
    LogIn(me);
    m_client->m_bMultiChannel = 1;
    m_client->m_bZonesReady = 0;
    Inform(me);
    m_client->UpdateClient_NormalPacket(5);
    const std::vector<ReadPacket> update = Read(0);
    ASSERT_EQ(update.size(), 1u);
    EXPECT_FALSE(Has(update[0], kTickEnd));
    EXPECT_TRUE(Has(update[0], kCreate));
    const std::vector<ReadPacket> tickEnd = Read(4);
    ASSERT_EQ(tickEnd.size(), 1u);
    EXPECT_EQ(tickEnd[0].bytes, StcBytes("3B"));
    const std::vector<ReadPacket> window = Read(2);
    ASSERT_EQ(window.size(), 1u) << "the please-wait window";
    EXPECT_EQ(window[0].bytes.size(), 128u);
    // Once the zones are ready and a sweep completed, the window closes.
    m_client->m_bZonesReady = 1;
    m_client->UpdateClient_NormalPacket(6);
    m_client->UpdateClient_NormalPacket(7);
    const std::vector<ReadPacket> closing = Read(2);
    ASSERT_EQ(closing.size(), 1u);
    EXPECT_EQ(closing[0].bytes, StcBytes("66 22"));
}

TEST_F(UpdatePacketTest, AClientWithClientSideEffectsRetiresFireBlocksItself) {
    m_reader = stcstream::Reader(false);  // such a client frees fire-block ids without a message
    Server_Player* me = MakePlayer("Me", {100, 100, 100});
    Server_Player* other = MakePlayer("Other", {200, 100, 100});
    LogIn(me);
    m_client->m_bClientSideEffects = 1;
    m_client->m_uiPacketSizeLimit = 32768;
    auto* mine = Make<Server_FireBlock>(kType_FireBlock, {120, 100, 100}, {8, 8, 8});
    mine->m_pOwner = me;
    mine->m_pShooter = me;
    auto* theirs = Make<Server_FireBlock>(kType_FireBlock, {180, 100, 100}, {8, 8, 8});
    theirs->m_pOwner = other;
    Inform(mine);
    Inform(theirs);
    m_client->UpdateClient_NormalPacket(1);
    std::vector<ReadPacket> packets = Read(0);
    ASSERT_EQ(packets.size(), 1u);
    const uint32_t theirsHandle = HandleOf(theirs);
    size_t aboutTheirs = 0;
    for (const auto& m : packets[0].messages) {
        EXPECT_NE(m.handle, HandleOf(mine)) << "nothing about the client's own shot";
        if (m.handle == theirsHandle) ++aboutTheirs;
    }
    EXPECT_EQ(aboutTheirs, 2u) << "bind and create record";
    m_client->Inform_EntityAboutToBeRemoved(mine);
    m_client->Inform_EntityAboutToBeRemoved(theirs);
    m_client->UpdateClient_NormalPacket(2);
    packets = Read(0);
    for (const ReadPacket& p : packets) EXPECT_FALSE(Has(p, kRemove));
    EXPECT_EQ(m_client->m_pRemovedFireBlockMirrors->Count(), 0u);
}

TEST_F(UpdatePacketTest, ScoresReachEveryPlayerAndCompleteOnce) {
    Server_Player* me = MakePlayer("Me", {30000, 100, 30000});  // a score-only mirror is at the origin
    LogIn(me);
    m_client->m_uiPacketSizeLimit = 32768;
    Server_Player* far = MakePlayer("Far", {30000, 100, 90000});
    far->m_iPocketCoins = 9;
    Inform(me);
    Inform(far);
    m_client->UpdateClient_NormalPacket(1);
    far->m_iPocketCoins = 10;
    m_client->UpdateClient_NormalPacket(2);
    const std::vector<ReadPacket> packets = Read(0);
    ASSERT_EQ(packets.size(), 2u);
    auto count = [&](const ReadPacket& p, uint8_t code) {
        return std::count_if(p.messages.begin(), p.messages.end(), [&](const auto& m) { return m.code == code; });
    };
    EXPECT_EQ(count(packets[0], kScore), 1);
    EXPECT_EQ(count(packets[0], 0x3C), 1);
    EXPECT_EQ(count(packets[1], 0x3C), 0);
    EXPECT_EQ(count(packets[1], 0x16), 1) << "coins of a far player";
    EXPECT_TRUE(m_client->IsPending(far)) << "its position waits until it comes near";
}

}  // namespace
