/*
 * Checks how chat lines and kicks leave a client record: the exact bytes, the channel, the resend
 * rate, and when a kicked client's pipe goes silent. The tests play the network thread themselves,
 * taking packets with TakeToSend and setting the pending count by hand to stand for packets in
 * flight or acknowledged. Time comes from a fake counter, so the grace period passes only when a
 * test advances it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Clock.h"
#include "replication/STC_Writers.h"
#include "replication/Server_Client.h"
#include "replication/StcBytes.h"

namespace {

class ChatLinesTest : public testing::Test {
protected:
    void SetUp() override { platform::UseFakeCounter(1'000'000'000'000); }
    void TearDown() override { platform::UseRealCounter(); }

    // Records live on the stack here, so the tests need no pool.
    static void SetMulti(Server_Client& client, bool multi) { client.m_bMultiChannel = multi ? 1 : 0; }
    // The one packet queued on the channel; fails when there is not exactly one.
    static std::unique_ptr<Packet> OnlyPacket(Server_Client& client, uint32_t channel) {
        // Taking a packet passes its ownership to the caller, so it goes straight into a
        // unique_ptr.
        std::unique_ptr<Packet> p(client.m_pipe.TakeToSend(channel));
        EXPECT_NE(p, nullptr);
        EXPECT_EQ(client.m_pipe.TakeToSend(channel), nullptr);
        client.m_pipe.SetPending(channel, 0);  // as the network thread would once it has it acknowledged
        return p;
    }
    // Sums over all channels, so a packet queued on the wrong one is noticed as well.
    static uint32_t TotalBacklog(Server_Client& client) {
        uint32_t n = 0;
        for (uint32_t c = 0; c < kChannelCount; ++c) n += client.m_pipe.SendBacklog(c);
        return n;
    }
};

TEST_F(ChatLinesTest, EachLineGoesAloneOnTheChatChannelAtRateOne) {
    struct Row { bool multi; uint32_t channel; };
    // With multi-channel on, chat goes out on channel 1; without it, everything shares channel 0.
    for (const Row r : {Row{true, 1}, Row{false, 0}}) {
        SCOPED_TRACE(r.multi);
        Server_Client client;
        SetMulti(client, r.multi);
        client.SendChatMessage(std::string("ZuM Server"), std::string("hi"));
        client.SendChatMessage("", "second");
        // Null pointers count as empty strings: the message is still sent, with two zero lengths.
        client.SendChatMessage(nullptr, nullptr);
        EXPECT_EQ(TotalBacklog(client), 3u);
        // Each text follows its length as four little-endian bytes, so 0A000000 is the 10
        // characters of the sender name. Three lines give three packets in the order they were
        // sent; they are not merged.
        const char* expected[] = {
            "31 0A000000 'ZuM Server' 02000000 'hi'",
            "31 00000000 06000000 'second'",
            "31 00000000 00000000",
        };
        for (const char* bytes : expected) {
            std::unique_ptr<Packet> p(client.m_pipe.TakeToSend(r.channel));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p->Bytes(), StcBytes(bytes));
            EXPECT_EQ(p->m_fResendRate, 1.0f);
        }
        client.m_pipe.SetPending(r.channel, 0);  // all three acknowledged: nothing is left anywhere
        EXPECT_EQ(TotalBacklog(client), 0u);
    }
}

TEST_F(ChatLinesTest, TheCharacterStringFormStopsAtTheTerminatingZero) {
    Server_Client client;
    SetMulti(client, false);
    // The array holds five bytes, but the text ends at the first zero, so the length sent is 2 and
    // the 'c' is left out.
    const char text[] = {'a', 'b', '\0', 'c', '\0'};
    client.SendChatMessage("Info", text);
    EXPECT_EQ(OnlyPacket(client, 0)->Bytes(), StcBytes("31 04000000 'Info' 02000000 'ab'"));
}

TEST_F(ChatLinesTest, AKickQueuesTheLineThenMarksTheClientKicked) {
    Server_Client client;
    SetMulti(client, true);
    client.SendKick("ZuM Server", "You have been kicked.");
    EXPECT_EQ(client.m_bKicked, 1);
    // The kick itself must not silence the pipe, or the line that explains it could not be
    // delivered.
    EXPECT_FALSE(client.m_pipe.IsDisconnectSet());
    std::unique_ptr<Packet> line = OnlyPacket(client, 1);
    // 15000000 is hexadecimal 15, the 21 characters of the kick text.
    EXPECT_EQ(line->Bytes(), StcBytes("31 0A000000 'ZuM Server' 15000000 'You have been kicked.'"));
    EXPECT_EQ(line->m_fResendRate, 1.0f);
}

// The pipe goes silent only once the kick line is acknowledged, or after the grace time.
TEST_F(ChatLinesTest, TheDisconnectWaitsForTheKickLine) {
    struct Row { bool multi; uint32_t channel; };
    for (const Row r : {Row{true, 1}, Row{false, 0}}) {
        SCOPED_TRACE(r.multi);
        Server_Client client;
        SetMulti(client, r.multi);
        EXPECT_FALSE(client.DisconnectWhenKickSettled());  // not kicked
        client.SendKick("ZuM Server", "bye");
        EXPECT_FALSE(client.DisconnectWhenKickSettled());  // queued
        // Once taken, the packet is no longer queued; the pending count set next is what keeps the
        // disconnect waiting.
        std::unique_ptr<Packet> sent(client.m_pipe.TakeToSend(r.channel));
        client.m_pipe.SetPending(r.channel, 1);
        EXPECT_FALSE(client.DisconnectWhenKickSettled());  // in flight
        EXPECT_FALSE(client.m_pipe.IsDisconnectSet());
        client.m_pipe.SetPending(r.channel, 0);
        EXPECT_TRUE(client.DisconnectWhenKickSettled());  // acknowledged
        EXPECT_TRUE(client.m_pipe.IsDisconnectSet());
        // Asking again after the disconnect still answers true, so a caller may repeat the call.
        EXPECT_TRUE(client.DisconnectWhenKickSettled());
    }
}

TEST_F(ChatLinesTest, AnUnacknowledgedKickLineGetsItsGraceTimeThenThePipeGoesSilent) {
    Server_Client client;
    SetMulti(client, true);
    client.SendKick("ZuM Server", "bye");
    // Stops 0.01 seconds short of the grace time; the later step of 0.02 ends 0.01 seconds past
    // it. The packet is not taken from the queue in between, so only the clock can change the
    // answer.
    platform::AdvanceFakeSeconds(Server_Client::kKickGraceSeconds - 0.01);
    EXPECT_FALSE(client.DisconnectWhenKickSettled());
    platform::AdvanceFakeSeconds(0.02);
    EXPECT_TRUE(client.DisconnectWhenKickSettled());
    EXPECT_TRUE(client.m_pipe.IsDisconnectSet());
}

TEST_F(ChatLinesTest, AHugeLineStillFitsOneDatagram) {
    Server_Client client;
    SetMulti(client, true);
    client.SendChatMessage(std::string("Zed"), std::string(200000, 'q'));
    // The text is cut, not split: OnlyPacket fails if a second packet follows, and the size must
    // be exactly the limit.
    EXPECT_EQ(OnlyPacket(client, 1)->Size(), stc::kTextEndBytes);
}

}  // namespace
