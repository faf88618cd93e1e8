/*
 * Pins the channel and resend rate of each listed route, then follows packets into a client's
 * pipe. The first test asks for the channel by a plain flag and by a client, which must agree, and
 * checks that a new packet already carries its route's rate. The second queues one filled and one
 * empty packet and looks at the backlogs afterwards.
 */
#include "replication/STC_Routes.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/Packet.h"
#include "replication/Server_Client.h"

namespace {

TEST(StcRoutesTest, EachKindHasItsChannelPerCapabilityAndItsRate) {
    struct Row { STC_Route route; uint32_t multi; uint32_t single; float rate; };
    const Row rows[] = {
        {STC_Route::kUpdatePacket, 0, 0, 2.0f},
        {STC_Route::kTickEnd, 4, 0, 2.0f},
        {STC_Route::kChatLine, 1, 0, 1.0f},
        {STC_Route::kWindow, 2, 0, 0.5f},
        {STC_Route::kPleaseWaitWindow, 2, 0, 2.0f},
        {STC_Route::kScrollerWindow, 0, 0, 2.0f},
        {STC_Route::kTextureAnnounce, 3, 0, 0.5f},
        {STC_Route::kTextureChunk, 3, 0, 2.0f},
        {STC_Route::kTextureReadyOnMatch, 0, 0, 0.5f},
        {STC_Route::kQueryExtensionAnswer, 0, 0, 0.5f},
        {STC_Route::kCostChart, 0, 0, 1.0f},
        {STC_Route::kKeysReply, 5, 0, 2.0f},
        {STC_Route::kLogin, 0, 0, 2.0f},
    };
    Server_Client multi, single;  // on the stack: no pool needed
    // Only this client's flag is set; the other has to come out of its constructor as
    // single-channel.
    multi.m_bMultiChannel = 1;
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.route));
        EXPECT_EQ(StcChannel(r.route, true), r.multi);
        EXPECT_EQ(StcChannel(r.route, false), r.single);
        EXPECT_EQ(StcChannel(r.route, multi), r.multi);
        EXPECT_EQ(StcChannel(r.route, single), r.single);
        EXPECT_EQ(StcResendRate(r.route), r.rate);
        // A new packet belongs to the caller until it is queued, so this one, which never is, gets
        // freed here.
        std::unique_ptr<Packet> packet(NewStcPacket(r.route));
        EXPECT_EQ(packet->m_fResendRate, r.rate);
        EXPECT_EQ(packet->Size(), 0u);
    }
}

TEST(StcRoutesTest, QueueingPutsThePacketOnItsChannelAndDropsAnEmptyOne) {
    Server_Client client;
    client.m_bMultiChannel = 1;
    Packet* full = NewStcPacket(STC_Route::kKeysReply);
    full->AppendU8(0x63);
    QueueStcPacket(client, STC_Route::kKeysReply, full);
    QueueStcPacket(client, STC_Route::kKeysReply, NewStcPacket(STC_Route::kKeysReply));
    EXPECT_EQ(client.m_pipe.SendBacklog(5), 1u);
    std::unique_ptr<Packet> taken(client.m_pipe.TakeToSend(5));
    // The pointer that went in comes out, so the pipe holds the packet itself and not a copy.
    EXPECT_EQ(taken.get(), full);
    client.m_pipe.SetPending(5, 0);  // as the network thread would once it has it acknowledged
    for (uint32_t c = 0; c < kChannelCount; ++c) EXPECT_EQ(client.m_pipe.SendBacklog(c), 0u) << c;
}

}  // namespace
