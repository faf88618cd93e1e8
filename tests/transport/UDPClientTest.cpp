// One peer's reliability against a recording socket and the fake clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "transport/ClientServerPipe.h"
#include "transport/TransportSettings.h"
#include "transport/UDPClient.h"
#include "transport/TransportTestSupport.h"

namespace {

using namespace transport_test;

// Drives one UDPClient by hand: raw datagrams are fed in, the steps of a network pass are called
// in order, and the bytes it sends are read back from a recording socket. Incoming data is
// acknowledged at once. The datagram that was awaited reaches the pipe immediately, and those held
// behind a gap follow in the pass's last step. Time moves when a test advances the fake clock, so
// resend, keep-alive and time-out limits can be approached from both sides. The link tests join
// two such peers and carry their datagrams across with chosen losses.
const platform::SocketAddress kPeer{0x7F000001, 40000};

// A logged-in client's peer, unless a test says otherwise.
class PeerTest : public ::testing::Test {
protected:
    PeerTest() { pipe.SetLoggedIn(); }
    ~PeerTest() override { g_uiUdpSendBufferLimit = kDefaultUdpSendBufferLimit; }

    void Receive(const Bytes& bytes) {
        // The struct borrows the vector's storage for the length of the call. Acknowledgements go
        // out through the socket named here, so they land in wire before Receive returns.
        UDPC_PID_Struct datagram{wire.Socket(), bytes.data(), int32_t(bytes.size())};
        peer->ProcessIncomingData(&datagram);
    }
    void Receive(const std::string& hex) { Receive(Hex(hex)); }

    // The peer's step of one network pass; false (and the peer destroyed) when it is dropped.
    bool Pass() {
        // The drop check comes before the sending steps, so a failure noticed while sending takes
        // effect one pass later. After false, peer is null; tests look at the pipe instead, which
        // survives.
        if (peer->ShouldDrop()) {
            peer.reset();
            return false;
        }
        peer->Tick_PreSend(wire.Socket());
        peer->Tick_SendNewPacket(wire.Socket());
        // Runs after the data step, because data sent in this pass restarts the keep-alive timer
        // and makes the extra datagram needless.
        peer->Tick_SendKeepAlive(wire.Socket());
        peer->Tick_PostReceive();
        return true;
    }

    // Drains the channel as hex strings, oldest first. TakeReceived hands over ownership, so the
    // packet is deleted here, and a null ends the loop. A second call returns just what arrived in
    // between.
    std::vector<std::string> Delivered(uint32_t channel) {
        std::vector<std::string> payloads;
        while (Packet* packet = pipe.TakeReceived(channel)) {
            payloads.push_back(ToHex(packet->Bytes()));
            delete packet;
        }
        return payloads;
    }

    // The rate is in copies per second: 2.0 resends after 0.5 s without an acknowledgement. The
    // pipe takes over the packet.
    void Queue(uint32_t channel, const Bytes& payload, float rate = Packet::kDefaultResendRate) {
        auto* packet = new Packet();
        packet->Append(payload);
        packet->m_fResendRate = rate;
        pipe.QueueToSend(channel, packet);
    }

    // Empty data datagrams 1 .. id - 1, delivered and drained, so that id is expected next.
    void BringExpectedTo(uint32_t channel, uint32_t id) {
        // Walks the ids with NextId, the same order the peer expects, so none of them is held. For
        // id 1 the loop sends nothing.
        for (uint32_t i = kFirstId; i != id; i = NextId(i)) Receive(Bytes{DataCode(channel), uint8_t(i)});
        ASSERT_TRUE(Pass());
        ASSERT_EQ(peer->ExpectedId(channel), id);
        Delivered(channel);
        // The acknowledgements of the preparation are thrown away, so that a test compares only
        // what its own datagrams cause.
        wire.Take();
    }

    // Acknowledges id on the channel as the client would.
    void Ack(uint32_t channel, std::initializer_list<uint8_t> ids) {
        // One datagram may acknowledge several ids: Ack(0, {5, 6}) is received as 06 05 06.
        Bytes ack{AckCode(channel)};
        ack.insert(ack.end(), ids);
        Receive(ack);
    }

    // Declared first so that the fake counter is in place before the peer is made, and still there
    // when the peer, declared last, is destroyed first.
    FakeClock clock;
    LogCapture log;
    ClientServerPipe pipe;  // outlives the peer, as a client's pipe does
    CaptureSocket wire;
    std::unique_ptr<UDPClient> peer = std::make_unique<UDPClient>(kPeer, &pipe);
};

// ------------------------------------------------------------------ receiving

struct ReceiveCase {
    const char* name;
    uint32_t channel;
    uint32_t startExpected;
    std::vector<std::string> datagrams;       // received in one receive phase
    std::vector<std::string> acks;            // everything sent back, in order
    // Payloads that were next in line on arrival. Those that had to wait for a gap to close belong
    // in the following list.
    std::vector<std::string> deliveredAtOnce; // before the pass's delivery step
    std::vector<std::string> delivered;       // after it
    uint32_t expectedAfter;
    // Datagrams still waiting for a missing earlier id after the pass.
    uint32_t heldAfter;
};

// Bytes are code, id, payload. Ids count modulo 256, and one up to 128 ahead of the expected id is
// held. With 200 expected, 0x48 (72) is 128 ahead, since 200 + 128 - 256 = 72, and is held, while
// 0x49 is 129 ahead and is acknowledged but discarded. An old id looks far ahead in the same way:
// 0xC8 (200) against an expected 2 is 198 ahead.
const ReceiveCase kReceiveCases[] = {
    {"FirstDatagram", 0, 1, {"05 01 41"}, {"06 01"}, {"41"}, {}, 2, 0},
    {"SecondCopyAckedAgainNotDelivered", 0, 1, {"05 01 41", "05 01 41"}, {"06 01", "06 01"}, {"41"}, {}, 2, 0},
    {"EmptyPayloadIsDelivered", 0, 1, {"05 01"}, {"06 01"}, {""}, {}, 2, 0},
    {"ReorderedOnChannel4", 4, 1, {"0B 02 62", "0B 03 63", "0B 01 61"}, {"1A 02", "1A 03", "1A 01"},
     {"61"}, {"62", "63"}, 4, 0},
    {"HeldCopyNotHeldTwice", 4, 1, {"0B 03 63", "0B 03 63", "0B 02 62"}, {"1A 03", "1A 03", "1A 02"},
     {}, {}, 1, 2},
    {"DirectDeliveryDropsHeldCopy", 4, 1, {"0B 02 62", "0B 01 61", "0B 02 62"}, {"1A 02", "1A 01", "1A 02"},
     {"61", "62"}, {}, 3, 0},
    {"WindowEdgeAt200Holds72Drops73", 0, 200, {"05 48 01", "05 49 02"}, {"06 48", "06 49"}, {}, {}, 200, 1},
    {"LateCopyOutsideWindowAckedOnly", 0, 2, {"05 C8 01"}, {"06 C8"}, {}, {}, 2, 0},
    {"IdsWrap255To0", 15, 255, {"16 FF 01", "16 00 02"}, {"25 FF", "25 00"}, {"01", "02"}, {}, 1, 0},
    {"ShortDataAndAcksIgnored", 0, 1, {"05", "06", "0B"}, {}, {}, {}, 1, 0},
    {"UnknownCodesIgnored", 0, 1, {"00 01", "04 01 41", "26 01 41", "FF 01", "03"}, {}, {}, {}, 1, 0},
};

class ReceiveTable : public PeerTest, public ::testing::WithParamInterface<ReceiveCase> {};

TEST_P(ReceiveTable, AcksDeliversAndHolds) {
    const ReceiveCase& c = GetParam();
    BringExpectedTo(c.channel, c.startExpected);
    for (const std::string& d : c.datagrams) Receive(d);
    // Read before the pass, which proves that acknowledgements are sent on receipt and keeps the
    // pass's own sends out of the comparison.
    EXPECT_EQ(ToHex(wire.Take()), c.acks);
    EXPECT_EQ(Delivered(c.channel), c.deliveredAtOnce);
    ASSERT_TRUE(Pass());
    EXPECT_EQ(Delivered(c.channel), c.delivered);
    EXPECT_EQ(peer->ExpectedId(c.channel), c.expectedAfter);
    EXPECT_EQ(peer->HeldCount(c.channel), c.heldAfter);
    // Ids and queues are kept per channel, so traffic on one must leave the others empty.
    for (uint32_t other = 0; other < kChannelCount; ++other) {
        if (other == c.channel) continue;
        EXPECT_TRUE(Delivered(other).empty()) << "channel " << other;
    }
}

INSTANTIATE_TEST_SUITE_P(Datagrams, ReceiveTable, ::testing::ValuesIn(kReceiveCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Past the held-bytes cap a datagram is neither kept nor acknowledged: the peer resends it once
// the gap before it is filled.
TEST_F(PeerTest, HeldBytesAreCappedAndFreedByDelivery) {
    // Payloads this large reach the byte cap after few ids. Id 1 is left out so that nothing can
    // be delivered, and the loop sends one datagram more than fits: if fit were 4, ids 2 to 5
    // would be held and 6 refused.
    const uint32_t big = 60000;
    const uint32_t fit = UDPClient::kHeldBytesCap / big;
    Bytes datagram(big + 2, 0x55);
    datagram[0] = DataCode(3);
    for (uint32_t id = 2; id < 2 + fit + 1; ++id) {
        datagram[1] = uint8_t(id);
        Receive(datagram);
    }
    EXPECT_EQ(peer->HeldCount(3), fit);
    EXPECT_LE(peer->HeldBytes(), UDPClient::kHeldBytesCap);
    EXPECT_EQ(wire.Take().size(), fit) << "the datagram past the cap is not acknowledged";

    // Id 1 closes the gap. It is delivered at once and the pass releases the held ones, giving fit
    // + 1 payloads and a byte count back at zero.
    Receive("0A 01");
    wire.Take();
    ASSERT_TRUE(Pass());
    EXPECT_EQ(Delivered(3).size(), fit + 1);
    EXPECT_EQ(peer->HeldBytes(), 0u);
    // The refused id comes again, as from a sender that got no acknowledgement. It is now the
    // expected one, so it is acknowledged and delivered without a pass.
    datagram[1] = uint8_t(2 + fit);
    Receive(datagram);
    EXPECT_EQ(ToHex(wire.Take()), std::vector<std::string>{ToHex(Bytes{AckCode(3), uint8_t(2 + fit)})});
    EXPECT_EQ(Delivered(3).size(), 1u);
}

// ------------------------------------------------------------------ sending

TEST_F(PeerTest, FirstDatagramOfAChannelAndIdWrap) {
    Queue(2, Hex("41 42"));
    ASSERT_TRUE(Pass());
    EXPECT_EQ(ToHex(wire.Take()), std::vector<std::string>{"09 01 41 42"});
    EXPECT_EQ(wire.LastTo(), kPeer);
    Ack(2, {1});
    // Ids run 2 to 255, then 0, then 1 again: 0 is a normal id after the wrap although counting
    // starts at 1. The clock stands still, so no resend mixes with the single new datagram.
    for (uint32_t n = 2; n <= 257; ++n) {
        Queue(2, Bytes{uint8_t(n)});
        ASSERT_TRUE(Pass());
        const std::vector<Bytes> sent = wire.TakeData();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0][1], uint8_t(n % 256)) << "new datagram " << n;
        Ack(2, {sent[0][1]});
    }
}

TEST_F(PeerTest, EmptyPacketIsDeletedUnsentAndUsesNoId) {
    Queue(0, {});
    Queue(0, Hex("41"));
    Queue(0, {});
    ASSERT_TRUE(Pass());
    EXPECT_EQ(ToHex(wire.Take()), std::vector<std::string>{"05 01 41"});
    EXPECT_EQ(peer->NextSendId(0), 2u);
    // The backlog counts a packet until it is acknowledged, so the one sent is still in it while
    // the two empty ones are gone.
    EXPECT_EQ(pipe.SendBacklog(0), 1u);
}

// The window with L = 6, step by step: {ack ids, new ids expected on the wire, full flag}.
TEST_F(PeerTest, SendWindowWithLimitSix) {
    for (int i = 0; i < 12; ++i) Queue(0, Bytes{uint8_t(i)});
    struct Step {
        std::vector<uint8_t> acks;
        std::vector<uint8_t> newIds;
        bool full;
        // While ids are outstanding, the base rests on the newest id acknowledged without a gap,
        // not on the one after it. A new id may go out while its distance from the base is at most
        // 6. After the acknowledgement of 1 the base is therefore still 1, and 8 is 7 away and
        // must wait; acknowledging 2 moves the base to 2 and lets 8 out.
        uint32_t base;
    };
    // The steps build on one another. In the last one, 4 joins up with 5 and 6, so the base jumps
    // from 3 to 6 and 10, 11 and 12 fit. The next id, 13, is 7 away, so the channel reports full
    // although nothing is left to send.
    const Step steps[] = {
        {{}, {1, 2, 3, 4, 5, 6, 7}, true, 1},
        {{1}, {}, true, 1},
        {{2}, {8}, true, 2},
        {{3, 3, 99}, {9}, true, 3},  // a repeated or unknown id changes nothing
        {{5, 6}, {}, true, 3},       // out of order: the base waits for 4
        {{4}, {10, 11, 12}, true, 6},  // the span 6..13 is more than L
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(testing::Message() << "base " << s.base);
        for (uint8_t id : s.acks) Ack(0, {id});
        ASSERT_TRUE(Pass());
        std::vector<uint8_t> ids;
        for (const Bytes& d : wire.TakeData()) ids.push_back(d[1]);
        EXPECT_EQ(ids, s.newIds);
        EXPECT_EQ(pipe.IsFull(0), s.full);
        EXPECT_EQ(peer->WindowBase(0), s.base);
        EXPECT_LE(peer->SentCount(0), 7u);
    }
}

TEST_F(PeerTest, OneAckDatagramRemovesSeveralInItsOrder) {
    for (int i = 0; i < 3; ++i) Queue(5, Bytes{uint8_t(i)});
    ASSERT_TRUE(Pass());
    wire.Take();
    // Ids 3, 1, 2 and a repeated 2 in one datagram. With nothing outstanding the base catches up
    // with the next id to send.
    Receive("1B 03 01 02 02");
    EXPECT_EQ(peer->SentCount(5), 0u);
    EXPECT_EQ(pipe.SendBacklog(5), 0u);
    EXPECT_EQ(peer->WindowBase(5), peer->NextSendId(5));
}

// The base never passes an id still awaited: with the acknowledgements of id 1 lost, no more
// than L + 1 ids go out, so none can wrap onto it.
TEST_F(PeerTest, LostAckHoldsTheWindowInsteadOfWrappingOntoIt) {
    // More packets than there are ids, so a window that slid past id 1 would come round and reuse
    // it.
    for (int i = 0; i < 300; ++i) Queue(0, Bytes{uint8_t(i)});
    std::vector<int> sendsOfId(256, 0);
    // 100 rounds of 0.2 s make 20 s, which stays below the 30 s of silence that would drop the
    // peer.
    for (int round = 0; round < 100; ++round) {
        ASSERT_TRUE(Pass());
        for (const Bytes& d : wire.TakeData()) {
            ++sendsOfId[d[1]];
            if (d[1] != 1) Ack(0, {d[1]});
        }
        clock.Advance(0.2);
    }
    for (uint32_t id = 9; id < 256; ++id) EXPECT_EQ(sendsOfId[id], 0) << "id " << id;
    EXPECT_GT(sendsOfId[1], 10) << "id 1 is resent while it waits";
    EXPECT_EQ(peer->WindowBase(0), 1u);
    Ack(0, {1});
    ASSERT_TRUE(Pass());
    // Ids 2 to 7 were acknowledged long ago, so id 1 empties the window and a full set of seven
    // new ids goes out at once.
    EXPECT_EQ(wire.TakeData().size(), 7u);
}

struct ResendCase {
    float rate;
    // Seconds between copies, 1 / rate.
    double interval;
};

class ResendTable : public PeerTest, public ::testing::WithParamInterface<ResendCase> {};

// Looks 0.01 s before and 0.01 s after each due time. TakeData leaves out keep-alives, which fall
// due during the longer intervals. After the acknowledgement, three more intervals must stay
// quiet.
TEST_P(ResendTable, ResentAtItsRateUntilAcknowledged) {
    const ResendCase c = GetParam();
    Queue(1, Hex("41"), c.rate);
    ASSERT_TRUE(Pass());
    ASSERT_EQ(wire.TakeData().size(), 1u);
    for (int copy = 0; copy < 3; ++copy) {
        clock.Advance(c.interval - 0.01);
        ASSERT_TRUE(Pass());
        EXPECT_TRUE(wire.TakeData().empty());
        clock.Advance(0.02);
        ASSERT_TRUE(Pass());
        EXPECT_EQ(ToHex(wire.TakeData()), std::vector<std::string>{"08 01 41"});
    }
    Ack(1, {1});
    clock.Advance(c.interval * 3);
    ASSERT_TRUE(Pass());
    EXPECT_TRUE(wire.TakeData().empty());
}

INSTANTIATE_TEST_SUITE_P(Rates, ResendTable, ::testing::Values(ResendCase{2.0f, 0.5}, ResendCase{1.0f, 1.0},
                                                               ResendCase{0.5f, 2.0}));

// A payload of exactly kMaxPacketBytes fills the largest datagram and passes. One byte more sends
// nothing, holds back the good packet queued behind it and logs one warning. That pass still
// returns true; the next one drops the peer.
TEST_F(PeerTest, OversizedPacketDisconnectsWithAWarning) {
    Queue(0, Bytes(kMaxPacketBytes, 0x11));
    ASSERT_TRUE(Pass());
    const std::vector<Bytes> sent = wire.TakeData();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), kMaxDatagramBytes);
    Ack(0, {1});
    Queue(0, Bytes(kMaxPacketBytes + 1, 0x22));
    Queue(0, Hex("41"));
    ASSERT_TRUE(Pass());
    EXPECT_TRUE(wire.TakeData().empty());
    EXPECT_EQ(log.Under("WARNING").size(), 1u);
    EXPECT_FALSE(Pass());
    EXPECT_FALSE(pipe.IsConnectionAlive());
}

// A queue past the cap is judged by what the peer acknowledges: one that keeps acknowledging
// works through any burst; one that stops is dropped once it has acknowledged nothing for a while.
TEST_F(PeerTest, LongQueueDropsOnlyAPeerThatStopsAcknowledging) {
    const uint32_t burst = ClientServerPipe::kToSendQueueCap + 500;
    for (uint32_t i = 0; i < burst; ++i) Queue(1, Hex("41"));
    uint32_t sent = 0;
    for (int pass = 0; sent < burst; ++pass) {
        ASSERT_LT(pass, 5000);
        ASSERT_TRUE(Pass()) << "dropped after " << sent << " of " << burst;
        for (const Bytes& d : wire.TakeData()) {
            ++sent;
            Ack(1, {d[1]});
        }
        clock.Advance(0.5);
    }
    EXPECT_TRUE(log.Under("WARNING").empty());

    for (uint32_t i = 0; i < burst; ++i) Queue(1, Hex("42"));
    ASSERT_TRUE(Pass());
    for (double waited = 0.0; waited < UDPClient::kAckStallSeconds - 1.0; waited += 1.0) {
        clock.Advance(1.0);
        ASSERT_TRUE(Pass());
    }
    clock.Advance(1.5);
    EXPECT_FALSE(Pass());
    EXPECT_FALSE(pipe.IsConnectionAlive());
    EXPECT_EQ(log.Under("WARNING").size(), 1u);
}

// Empty out-of-order datagrams carry no payload yet each holds a record and a packet: the cap
// counts those, so one peer cannot hold every id of every channel.
TEST(HeldCostTest, HeldDatagramsCostWhatTheyHoldEvenWhenEmpty) {
    FakeClock clock;
    ClientServerPipe pipe;  // not logged in: the smaller cap
    CaptureSocket wire;
    UDPClient peer(kPeer, &pipe);
    for (uint32_t c = 0; c < kChannelCount; ++c) {
        for (uint32_t id = 2; id <= 1 + kReceiveWindowAhead; ++id) {
            const Bytes d{DataCode(c), uint8_t(id)};
            UDPC_PID_Struct datagram{wire.Socket(), d.data(), int32_t(d.size())};
            peer.ProcessIncomingData(&datagram);
        }
    }
    uint32_t held = 0;
    for (uint32_t c = 0; c < kChannelCount; ++c) held += peer.HeldCount(c);
    const uint32_t oneCost = UDPClient::HeldCost(Packet(nullptr, 0));
    EXPECT_GT(oneCost, 0u);
    EXPECT_EQ(held, UDPClient::kGuestIncomingBytesCap / oneCost);
    EXPECT_EQ(peer.HeldBytes(), held * oneCost);
    EXPECT_EQ(wire.Take().size(), held) << "only what was kept is acknowledged";
}

// While nobody takes from the pipe (a login waiting its turn), in-order data stop being
// acknowledged at the cap; once the game side takes them, the resent copies get in.
TEST_F(PeerTest, InOrderQueueIsCappedInBytesUntilTheGameSideTakes) {
    const Bytes payload(4000, 0x33);
    auto datagram = [&](uint32_t id) {
        Bytes d{DataCode(0), uint8_t(id)};
        d.insert(d.end(), payload.begin(), payload.end());
        return d;
    };
    const uint32_t fit = UDPClient::kHeldBytesCap / QueuedPacketCost(Packet(payload.data(), payload.size()));
    for (uint32_t id = kFirstId; id <= fit + 1; ++id) Receive(datagram(id));
    EXPECT_EQ(pipe.ReceivedCount(0), fit);
    EXPECT_EQ(wire.Take().size(), fit);
    EXPECT_LE(pipe.ReceivedBytes(), UDPClient::kHeldBytesCap);
    EXPECT_EQ(peer->ExpectedId(0), NextId(fit));

    // Held copies ahead of the gap wait in the held list instead of passing the cap.
    Receive(datagram(NextId(NextId(fit))));
    EXPECT_EQ(peer->HeldCount(0), 1u);
    ASSERT_TRUE(Pass());
    EXPECT_EQ(peer->HeldCount(0), 1u);

    EXPECT_EQ(Delivered(0).size(), fit);
    wire.Take();
    Receive(datagram(NextId(fit)));
    EXPECT_EQ(ToHex(wire.Take()), std::vector<std::string>{ToHex(Bytes{AckCode(0), uint8_t(NextId(fit))})});
    ASSERT_TRUE(Pass());
    EXPECT_EQ(Delivered(0).size(), 2u);
}

// A peer that has not logged in hears only within a small multiple of what it sent, resends
// and keep-alives included; once logged in it is served in full.
TEST(GuestPeerTest, WhatAGuestIsSentStaysBoundedByWhatItSent) {
    FakeClock clock;
    ClientServerPipe pipe;
    CaptureSocket wire;
    UDPClient peer(kPeer, &pipe);
    const Bytes hello = Hex("05 01 41 42 43 44");
    UDPC_PID_Struct datagram{wire.Socket(), hello.data(), int32_t(hello.size())};
    peer.ProcessIncomingData(&datagram);
    for (int i = 0; i < 20; ++i) {
        auto* packet = new Packet();
        packet->Append(Bytes(50, 0x66));
        pipe.QueueToSend(1, packet);
    }
    uint64_t sentBytes = 0;
    for (int pass = 0; pass < 50; ++pass) {
        ASSERT_FALSE(peer.ShouldDrop());
        peer.Tick_PreSend(wire.Socket());
        peer.Tick_SendNewPacket(wire.Socket());
        peer.Tick_SendKeepAlive(wire.Socket());
        for (const Bytes& b : wire.Take()) sentBytes += b.size();
        clock.Advance(0.5);
    }
    EXPECT_GT(sentBytes, 0u) << "its acknowledgement still goes";
    EXPECT_LE(sentBytes, UDPClient::kGuestReplyFactor * hello.size());

    pipe.SetLoggedIn();
    clock.Advance(1.0);
    peer.Tick_SendNewPacket(wire.Socket());
    EXPECT_EQ(wire.TakeData().size(), 7u) << "the whole window goes out once logged in";
}

// ------------------------------------------------------------------ keep-alive, silence, time-out

TEST_F(PeerTest, KeepAliveAfterOneSecondWithoutDataEitherWay) {
    Receive("05 01");
    clock.Advance(0.99);
    ASSERT_TRUE(Pass());
    wire.Take();
    // At 0.99 s. Were this counted as data, the keep-alive expected at 1.01 s would not come.
    Ack(0, {7});  // acknowledgements do not count as data from the peer
    clock.Advance(0.02);
    ASSERT_TRUE(Pass());
    EXPECT_EQ(ToHex(wire.Take()), std::vector<std::string>{"03"});
    clock.Advance(0.5);
    Queue(0, Hex("41"));
    ASSERT_TRUE(Pass());
    wire.Take();
    // Now 1.4 s after the keep-alive but 0.9 s after the data, so a timer not restarted by the
    // send would add a 03 here.
    clock.Advance(0.9);  // the send restarted the keep-alive timer; the resend comes first
    ASSERT_TRUE(Pass());
    EXPECT_EQ(ToHex(wire.Take()), std::vector<std::string>{"05 01 41"});
}

// With the flag set, acknowledgements, data, resends and keep-alives all stay off the wire for the
// 7.5 s of the test. Receiving goes on: the payload on channel 0 is delivered, and id 2 on channel
// 4 is held because id 1 is missing.
TEST_F(PeerTest, SilencedPeerGetsNothingButStillDelivers) {
    pipe.SetDisconnect();
    Receive("05 01 41");
    Receive("0B 02 62");
    Queue(0, Hex("41"));
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(Pass());
        clock.Advance(1.5);
    }
    EXPECT_TRUE(wire.Take().empty());
    EXPECT_EQ(Delivered(0), std::vector<std::string>{"41"});
    EXPECT_EQ(peer->HeldCount(4), 1u);
    EXPECT_EQ(peer->SentCount(0), 1u) << "new packets are still numbered and kept";
}

// Dropped 30 s after the flag was first seen, even though it keeps talking.
TEST_F(PeerTest, SilencedPeerIsDroppedAfterThirtySeconds) {
    ASSERT_TRUE(Pass());
    pipe.SetDisconnect();
    // The 30 s count from this pass, the first to see the flag. Three steps of 9.9 s reach 29.7 s
    // and the last 0.5 s passes the limit. The one-byte datagrams keep the silence time-out from
    // being the cause.
    ASSERT_TRUE(Pass());
    for (int i = 0; i < 3; ++i) {
        clock.Advance(9.9);
        Receive("05");
        ASSERT_TRUE(Pass());
    }
    clock.Advance(0.5);
    Receive("05");
    EXPECT_FALSE(Pass());
    EXPECT_FALSE(pipe.IsConnectionAlive());
}

struct SilenceCase {
    const char* name;
    std::vector<double> quietSpells;  // seconds of silence, each ended by a 1-byte [05]
    double lastSpell;
    bool dropped;
};

// Each spell is measured from the last datagram, not from the start: four spells of 20 s make 80 s
// and the peer is kept.
const SilenceCase kSilenceCases[] = {
    {"Silent29sKept", {}, 29.0, false},
    {"Silent31sDropped", {}, 31.0, true},
    {"OneByteDatagramsKeepAlive", {20.0, 20.0, 20.0}, 20.0, false},
    {"GarbageKeepsAliveToo", {29.5}, 29.5, false},
};

class SilenceTable : public PeerTest, public ::testing::WithParamInterface<SilenceCase> {};

TEST_P(SilenceTable, ConnectionTimeOut) {
    const SilenceCase& c = GetParam();
    for (double spell : c.quietSpells) {
        clock.Advance(spell);
        Receive("05");
        ASSERT_TRUE(Pass());
    }
    clock.Advance(c.lastSpell);
    // Pass destroys a dropped peer, so it is called once and its result compared; the pipe must
    // then agree.
    EXPECT_EQ(!Pass(), c.dropped);
    EXPECT_EQ(pipe.IsConnectionAlive(), !c.dropped);
}

INSTANTIATE_TEST_SUITE_P(Spells, SilenceTable, ::testing::ValuesIn(kSilenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The code is noted on receipt without a reply, and the bytes after it do not matter. The drop
// itself waits for the next pass.
TEST_F(PeerTest, DisconnectCodeDropsAtTheNextPass) {
    Receive("07 41 42");
    EXPECT_TRUE(peer->DisconnectReceived());
    EXPECT_TRUE(wire.Take().empty());
    EXPECT_FALSE(Pass());
    EXPECT_FALSE(pipe.IsConnectionAlive());
}

// ------------------------------------------------------------------ two peers over a lossy link

// A lossy link between two peers: every payload queued on one side arrives on the other exactly
// once and in order, whatever is lost, while the window never spans more than L + 1 ids.
struct LinkCase {
    const char* name;
    uint32_t limit;
    // Returns true to lose the datagram. The number counts both directions together from 1, and
    // now is in seconds since the start of the test.
    bool (*lose)(uint32_t datagramNumber, const Bytes& bytes, double now);
};

const LinkCase kLinkCases[] = {
    {"Clean", 6, [](uint32_t, const Bytes&, double) { return false; }},
    {"EveryThirdLost", 6, [](uint32_t n, const Bytes&, double) { return n % 3 == 0; }},
    {"AcksOftenLost", 16, [](uint32_t n, const Bytes& b, double) { return b[0] == AckCode(0) && n % 4 != 0; }},
    // The first datagram's copies all lost for 20 s while everything else gets through.
    {"FirstIdStuck", 6, [](uint32_t, const Bytes& b, double now) { return b[0] == 5 && b[1] == 1 && now < 20.0; }},
};

class LinkTable : public ::testing::TestWithParam<LinkCase> {};

TEST_P(LinkTable, DeliversEverythingInOrderOnce) {
    const LinkCase& c = GetParam();
    FakeClock clock;
    g_uiUdpSendBufferLimit = c.limit;
    ClientServerPipe serverPipe, clientPipe;
    serverPipe.SetLoggedIn();
    clientPipe.SetLoggedIn();
    CaptureSocket serverWire, clientWire;
    UDPClient server(kPeer, &serverPipe), client(kPeer, &clientPipe);
    const uint32_t total = 1500;  // several wraps of the id space
    for (uint32_t i = 0; i < total; ++i) {
        auto* packet = new Packet();
        packet->AppendU32(i);
        serverPipe.QueueToSend(0, packet);
    }
    uint32_t datagramNumber = 0, nextExpected = 0;
    double now = 0;
    auto carry = [&](CaptureSocket& from, UDPClient& to, CaptureSocket& replyWire) {
        for (Bytes& b : from.Take()) {
            if (c.lose(++datagramNumber, b, now)) continue;
            UDPC_PID_Struct d{replyWire.Socket(), b.data(), int32_t(b.size())};
            to.ProcessIncomingData(&d);
        }
    };
    for (int round = 0; round < 40000 && nextExpected < total; ++round) {
        for (UDPClient* p : {&server, &client}) {
            ASSERT_FALSE(p->ShouldDrop());
            CaptureSocket& wire = p == &server ? serverWire : clientWire;
            p->Tick_PreSend(wire.Socket());
            p->Tick_SendNewPacket(wire.Socket());
            p->Tick_SendKeepAlive(wire.Socket());
            p->Tick_PostReceive();
        }
        carry(serverWire, client, clientWire);
        carry(clientWire, server, serverWire);
        client.Tick_PostReceive();
        while (Packet* p = clientPipe.TakeReceived(0)) {
            uint32_t value = ~0u;
            p->ReadU32(value);
            ASSERT_EQ(value, nextExpected) << "round " << round;
            ++nextExpected;
            delete p;
        }
        ASSERT_LE(IdDistance(server.WindowBase(0), server.NextSendId(0)), c.limit + 1);
        ASSERT_LE(server.SentCount(0), c.limit + 1);
        clock.Advance(0.05);
        now += 0.05;
    }
    EXPECT_EQ(nextExpected, total);
    g_uiUdpSendBufferLimit = kDefaultUdpSendBufferLimit;
}

INSTANTIATE_TEST_SUITE_P(Links, LinkTable, ::testing::ValuesIn(kLinkCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------------ the stored send limit

TEST(SendLimitTest, StoredValuesLoadWithinTheReceiveWindow) {
    // Values below 6 are raised to 6 and 6 to 126 are kept. Larger ones fall back to 16 and are
    // not cut to 126.
    const struct { uint32_t stored, loaded; } cases[] = {
        {0, 6}, {5, 6}, {6, 6}, {16, 16}, {40, 40}, {126, 126}, {127, 16}, {128, 16}, {4000000000u, 16},
    };
    for (const auto& c : cases) EXPECT_EQ(UdpSendBufferLimitFromSave(c.stored), c.loaded) << c.stored;
    // Set directly, the global skips the check made on loading, so the limit is bounded again
    // where it is used.
    g_uiUdpSendBufferLimit = 1000;
    EXPECT_EQ(EffectiveUdpSendBufferLimit(), kMaxWindowSafeSendLimit);
    g_uiUdpSendBufferLimit = kDefaultUdpSendBufferLimit;
}

} // namespace
