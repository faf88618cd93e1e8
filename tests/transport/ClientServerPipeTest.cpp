// The pipe between the game side and the network thread: queue semantics, and both sides at once.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "transport/ClientServerPipe.h"

namespace {

Packet* Numbered(uint32_t n) {
    auto* packet = new Packet();
    packet->AppendU32(n);
    return packet;
}

uint32_t NumberOf(Packet* packet) {
    uint32_t n = ~0u;
    packet->ReadU32(n);
    delete packet;
    return n;
}

TEST(ClientServerPipeTest, QueuesAreFirstInFirstOutPerChannelAndBacklogCountsBoth) {
    ClientServerPipe pipe;
    EXPECT_TRUE(pipe.IsConnectionAlive());
    EXPECT_FALSE(pipe.IsDisconnectSet());
    for (uint32_t c = 0; c < kChannelCount; ++c) {
        EXPECT_EQ(pipe.TakeToSend(c), nullptr);
        EXPECT_EQ(pipe.TakeReceived(c), nullptr);
        EXPECT_EQ(pipe.SendBacklog(c), 0u);
        EXPECT_FALSE(pipe.IsFull(c));
    }
    for (uint32_t n = 0; n < 200; ++n) {
        EXPECT_TRUE(pipe.QueueToSend(n % 3, Numbered(n)));
        pipe.AddReceived(15 - n % 2, Numbered(n));
    }
    pipe.SetPending(1, 5);
    EXPECT_EQ(pipe.SendBacklog(1), 5u + 67u);
    EXPECT_EQ(pipe.SendBacklog(3), 0u);
    EXPECT_EQ(pipe.ReceivedMask(), (1u << 15) | (1u << 14));
    for (uint32_t n = 0; n < 200; ++n) {
        EXPECT_EQ(NumberOf(pipe.TakeToSend(n % 3)), n);
        EXPECT_EQ(NumberOf(pipe.TakeReceived(15 - n % 2)), n);
        if (n == 197) {
            EXPECT_EQ(pipe.ReceivedMask(), (1u << 15) | (1u << 14));  // one left on each
        }
    }
    EXPECT_EQ(pipe.ReceivedMask(), 0u);
    // A taken packet stays in the backlog until the sender reports what is in flight.
    EXPECT_EQ(pipe.SendBacklog(1), 5u + 67u);
    pipe.SetPending(1, 5);
    EXPECT_EQ(pipe.SendBacklog(1), 5u);
    pipe.SetFull(7, true);
    EXPECT_TRUE(pipe.IsFull(7));
    pipe.SetDisconnect();
    EXPECT_TRUE(pipe.IsDisconnectSet());
    pipe.ClearConnectionAlive();
    EXPECT_FALSE(pipe.IsConnectionAlive());
    // Packets still queued are deleted with the pipe (the leak checker watches).
    pipe.QueueToSend(4, Numbered(1));
    pipe.AddReceived(4, Numbered(2));
}

// Past the soft cap the channel is only marked (its peer is judged by what it acknowledges);
// past the hard cap packets are refused and the pipe overflows.
TEST(ClientServerPipeTest, RefusedPacketsAreDeletedAndAFullQueueMarksTheOverflow) {
    ClientServerPipe pipe;
    EXPECT_FALSE(pipe.QueueToSend(kChannelCount, Numbered(0)));
    EXPECT_EQ(pipe.TakeReceived(kChannelCount), nullptr);
    EXPECT_FALSE(pipe.HasOverflowed());
    for (uint32_t n = 0; n < ClientServerPipe::kToSendQueueCap; ++n) ASSERT_TRUE(pipe.QueueToSend(2, Numbered(n)));
    EXPECT_EQ(pipe.OverCapMask(), 0u);
    ASSERT_TRUE(pipe.QueueToSend(2, Numbered(0)));
    EXPECT_EQ(pipe.OverCapMask(), 1u << 2);
    delete pipe.TakeToSend(2);
    EXPECT_EQ(pipe.OverCapMask(), 0u) << "back at the cap";

    for (uint32_t n = ClientServerPipe::kToSendQueueCap; n < ClientServerPipe::kToSendQueueHardCap; ++n)
        ASSERT_TRUE(pipe.QueueToSend(2, Numbered(n)));
    EXPECT_FALSE(pipe.HasOverflowed());
    EXPECT_FALSE(pipe.QueueToSend(2, Numbered(0)));
    EXPECT_TRUE(pipe.HasOverflowed());
    EXPECT_EQ(pipe.SendBacklog(2), ClientServerPipe::kToSendQueueHardCap + 1) << "the one taken counts as pending";
}

TEST(ClientServerPipeTest, ReceivedBytesCountWhatTheQueuedPacketsHold) {
    ClientServerPipe pipe;
    Packet* a = Numbered(1);
    Packet* b = Numbered(2);
    const uint32_t costA = QueuedPacketCost(*a), costB = QueuedPacketCost(*b);
    EXPECT_GE(costA, Packet::kReservedBytes) << "a packet's reserved room is part of its cost";
    pipe.AddReceived(0, a);
    pipe.AddReceived(9, b);
    EXPECT_EQ(pipe.ReceivedBytes(), costA + costB);
    delete pipe.TakeReceived(9);
    EXPECT_EQ(pipe.ReceivedBytes(), costA);
    delete pipe.TakeReceived(0);
    EXPECT_EQ(pipe.ReceivedBytes(), 0u);
}

// The game side and the network thread on the same pipe at once: each packet arrives once and
// in order on its channel, whatever the interleaving.
TEST(ClientServerPipeTest, BothSidesAtOnceKeepEveryChannelInOrder) {
    ClientServerPipe pipe;
    constexpr uint32_t kPerChannel = 3000;
    std::atomic<bool> failed{false};

    std::thread network([&] {
        uint32_t next[kChannelCount] = {};
        uint32_t moved = 0;
        while (moved < kPerChannel * kChannelCount) {
            for (uint32_t c = 0; c < kChannelCount; ++c) {
                pipe.SetFull(c, next[c] % 2 == 0);
                pipe.SetPending(c, next[c] % 7);
                if (Packet* p = pipe.TakeToSend(c)) {
                    uint32_t n = ~0u;
                    std::memcpy(&n, p->Data(), sizeof n);  // the cursor is left for the game side
                    if (n != next[c]) failed = true;
                    ++next[c];
                    ++moved;
                    pipe.AddReceived(c, p);  // echoed back as if the peer had sent it
                }
            }
            if (pipe.IsDisconnectSet()) pipe.ClearConnectionAlive();
        }
    });

    uint32_t queued[kChannelCount] = {}, received[kChannelCount] = {};
    uint32_t total = 0;
    while (total < kPerChannel * kChannelCount) {
        for (uint32_t c = 0; c < kChannelCount; ++c) {
            if (queued[c] < kPerChannel && pipe.SendBacklog(c) < 64) pipe.QueueToSend(c, Numbered(queued[c]++));
            if (Packet* p = pipe.TakeReceived(c)) {
                if (NumberOf(p) != received[c]) failed = true;
                ++received[c];
                ++total;
            }
            (void)pipe.IsFull(c);
        }
        if (total >= kPerChannel) pipe.SetDisconnect();
        (void)pipe.IsConnectionAlive();
    }
    network.join();
    EXPECT_FALSE(failed);
    EXPECT_FALSE(pipe.IsConnectionAlive());
    EXPECT_FALSE(pipe.HasOverflowed());
}

} // namespace
