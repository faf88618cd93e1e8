// The endpoint over real sockets on 127.0.0.1: routing by address and port, new clients through
// the factory, the network thread and its hand-shake, and bind failure.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Threads.h"
#include "transport/TransportSettings.h"
#include "transport/TransportTestSupport.h"
#include "transport/UDPServerInterface.h"

namespace {

using namespace transport_test;

// Exchanges real datagrams with the server endpoint on the loopback address while its keep-alive
// and time-out timers follow the fake clock. An unknown address and port leads to a call of the
// factory, which makes a pipe in the fixture; later datagrams from there go to the same client
// until it is dropped. Most tests run passes by hand, and two leave them to the network thread,
// with and without the hand-shake. The pipes belong to the fixture, so they can still be examined
// after the endpoint is gone.
constexpr uint32_t kLoopback = 0x7F000001;
constexpr int kArrivalMs = 5000;  // waits end as soon as the datagram is there

// A client's socket on 127.0.0.1.
class TestPeer {
public:
    // Port 0 lets the system choose a free port, so two peers differ by port alone and count as
    // two clients.
    explicit TestPeer(uint16_t serverPort) : m_server{kLoopback, serverPort} { EXPECT_TRUE(m_socket.Open(0, kLoopback)); }
    void Send(const std::string& hex) {
        const Bytes bytes = Hex(hex);
        ASSERT_TRUE(m_socket.SendTo(m_server, bytes.data(), bytes.size()));
    }
    // The next datagram from the server, or nothing when none came.
    std::optional<std::string> Receive() {
        // Waits in real time, which the fake clock does not affect. An empty result compares
        // unequal to the expected text, so a missing reply fails the test and does not hang it.
        if (!m_socket.WaitReadable(kArrivalMs)) return std::nullopt;
        uint8_t buffer[kReceiveBufferBytes];
        size_t size = 0;
        platform::SocketAddress from;
        if (m_socket.ReceiveFrom(buffer, sizeof buffer, size, from) != platform::ReceiveResult::Datagram)
            return std::nullopt;
        EXPECT_EQ(from, m_server);
        return ToHex(Bytes(buffer, buffer + size));
    }
    uint16_t Port() const { return m_socket.LocalPort(); }

private:
    platform::UdpSocket m_socket;
    platform::SocketAddress m_server;
};

class LoopbackTest : public ::testing::Test {
protected:
    ~LoopbackTest() override {
        // This also ends a running thread before the global mode is changed back.
        udp.reset();  // before the pipes, as the server's clients outlive the interface
        g_bUDPThreadMode = true;
    }

    void Start(bool withThread, UDPServerOptions options = {}) {
        options.port = 0;
        options.bindIp = kLoopback;
        options.startThread = withThread;
        udp.reset(UDPServerInterface::Create(
            [this](const platform::SocketAddress& peer) {
                serverLock.Take();  // aborts if the thread already holds it
                pipes.push_back(std::make_unique<ClientServerPipe>());
                madeFor.push_back(peer);
                ClientServerPipe* pipe = pipes.back().get();
                serverLock.Release();
                return pipe;
            },
            options));
        ASSERT_NE(udp, nullptr);
        ASSERT_NE(udp->LocalPort(), 0);
    }

    // One pass by hand, once the first datagram sent to the server is there.
    void PassAfterArrival() {
        // Without the wait, a pass could run before the datagram has crossed the loopback and find
        // nothing.
        ASSERT_TRUE(udp->WaitForDatagram(kArrivalMs));
        udp->Tick();
    }

    std::vector<std::string> Delivered(ClientServerPipe& pipe, uint32_t channel) {
        std::vector<std::string> payloads;
        while (Packet* packet = pipe.TakeReceived(channel)) {
            payloads.push_back(ToHex(packet->Bytes()));
            delete packet;
        }
        return payloads;
    }

    FakeClock clock;
    platform::OwnedLock serverLock;
    std::vector<std::unique_ptr<ClientServerPipe>> pipes;
    std::vector<platform::SocketAddress> madeFor;
    std::unique_ptr<UDPServerInterface> udp;
};

TEST_F(LoopbackTest, DataAckKeepAliveAndDisconnect) {
    Start(false);
    TestPeer peer(udp->LocalPort());
    peer.Send("05 01 41 42");
    PassAfterArrival();
    EXPECT_EQ(peer.Receive(), "06 01");
    ASSERT_EQ(pipes.size(), 1u);
    EXPECT_EQ(madeFor[0], (platform::SocketAddress{kLoopback, peer.Port()}));
    EXPECT_EQ(Delivered(*pipes[0], 0), std::vector<std::string>{"41 42"});

    // The same id again, as if the acknowledgement had been lost: it is acknowledged a second time
    // but not delivered twice.
    peer.Send("05 01 41 42");
    PassAfterArrival();
    EXPECT_EQ(peer.Receive(), "06 01");
    EXPECT_TRUE(Delivered(*pipes[0], 0).empty());

    auto* packet = new Packet();
    packet->AppendU8(0x5A);
    pipes[0]->QueueToSend(2, packet);
    // No datagram is on its way here, so the pass is run without waiting.
    udp->Tick();
    EXPECT_EQ(peer.Receive(), "09 01 5A");

    // Just over the one second without data after which a keep-alive is due.
    clock.Advance(1.01);
    peer.Send("18 01");  // the acknowledgement of it: no data, so the keep-alive still comes
    PassAfterArrival();
    EXPECT_EQ(peer.Receive(), "03");
    EXPECT_EQ(pipes[0]->SendBacklog(2), 0u);

    peer.Send("07");
    PassAfterArrival();
    EXPECT_EQ(udp->PeerCount(), 0u);
    EXPECT_FALSE(pipes[0]->IsConnectionAlive());

    peer.Send("05 01 43");  // the same port again is a fresh client, counting from 1
    PassAfterArrival();
    EXPECT_EQ(peer.Receive(), "06 01");
    ASSERT_EQ(pipes.size(), 2u);
    EXPECT_EQ(Delivered(*pipes[1], 0), std::vector<std::string>{"43"});
}

TEST_F(LoopbackTest, OneClientPerAddressAndPortAndEmptyDatagramsSkipped) {
    Start(false);
    TestPeer a(udp->LocalPort()), b(udp->LocalPort());
    a.Send("");  // carries nothing and makes no client; what follows is still read
    a.Send("05 01 61");
    a.Send("05 02 62");
    a.Send("05 03 63");
    b.Send("05 01 71");
    // One pass may see only part of what was sent, so passes go on until both clients exist.
    PassAfterArrival();
    while (pipes.size() < 2 || udp->PeerCount() < 2) PassAfterArrival();
    for (const char* ack : {"06 01", "06 02", "06 03"}) EXPECT_EQ(a.Receive(), ack);
    EXPECT_EQ(b.Receive(), "06 01");
    ASSERT_EQ(pipes.size(), 2u);
    EXPECT_EQ(Delivered(*pipes[0], 0), (std::vector<std::string>{"61", "62", "63"}));
    EXPECT_EQ(Delivered(*pipes[1], 0), std::vector<std::string>{"71"});
    EXPECT_NE(madeFor[0], madeFor[1]);
}

TEST_F(LoopbackTest, SilentPeerDroppedAfterThirtySeconds) {
    Start(false);
    TestPeer peer(udp->LocalPort());
    peer.Send("05 01");
    PassAfterArrival();
    EXPECT_EQ(peer.Receive(), "06 01");
    // The 29 steps stay inside the limit and the further 1.5 s make 30.5 s of silence. What the
    // server sends meanwhile does not count as a sign of life.
    for (int second = 1; second <= 29; ++second) {
        clock.Advance(1.0);
        udp->Tick();
    }
    EXPECT_EQ(udp->PeerCount(), 1u);
    clock.Advance(1.5);
    udp->Tick();
    EXPECT_EQ(udp->PeerCount(), 0u);
    EXPECT_FALSE(pipes[0]->IsConnectionAlive());
}

// Senders that have not logged in are capped in total and per address; past a cap a datagram
// makes nothing (the factory is not even asked). A logged-in peer frees its place.
TEST_F(LoopbackTest, PeersThatHaveNotLoggedInAreCappedInTotalAndPerAddress) {
    UDPServerOptions options;
    options.maxGuestPeers = 5;
    options.maxGuestPeersPerAddress = 2;
    Start(false, options);
    const uint8_t hello[] = {0x05, 0x01};
    auto from = [&](uint32_t ip, uint16_t port) { udp->ReceiveDatagram({ip, port}, hello, sizeof hello); };

    for (uint16_t port = 1; port <= 4; ++port) from(0x0A000001, port);
    EXPECT_EQ(pipes.size(), 2u) << "two per address";
    for (uint32_t ip = 2; ip <= 9; ++ip) from(0x0A000000 + ip, 1);
    EXPECT_EQ(pipes.size(), 5u) << "five in all";
    EXPECT_EQ(udp->PeerCount(), 5u);
    from(0x0A000001, 1);  // a known peer is still heard
    EXPECT_EQ(Delivered(*pipes[0], 0).size(), 1u);

    pipes[0]->SetLoggedIn();
    udp->Tick();
    EXPECT_EQ(udp->GuestPeerCount(), 4u);
    from(0x0A000001, 3);
    EXPECT_EQ(pipes.size(), 6u) << "the logged-in peer no longer counts, in total or for its address";
    from(0x0A000001, 4);
    EXPECT_EQ(pipes.size(), 6u);

    clock.Advance(31.0);
    udp->Tick();
    EXPECT_EQ(udp->PeerCount(), 0u);
    EXPECT_EQ(udp->GuestPeerCount(), 0u);
    from(0x0A000001, 5);
    EXPECT_EQ(pipes.size(), 7u) << "the places of dropped peers are free again";
}

// Many peers timing out in one pass go in one compaction; those left keep their order.
TEST_F(LoopbackTest, PeersDroppedTogetherLeaveTheRestInOrder) {
    Start(false);
    const uint8_t hello[] = {0x05, 0x01};
    for (uint16_t port = 1; port <= 10; ++port) udp->ReceiveDatagram({0x0A000000u + port, port}, hello, sizeof hello);
    clock.Advance(20.0);
    for (uint16_t port : {3, 7, 9}) udp->ReceiveDatagram({0x0A000000u + port, port}, hello, sizeof hello);
    clock.Advance(11.0);
    udp->Tick();
    ASSERT_EQ(udp->PeerCount(), 3u);
    for (size_t i = 0; i < pipes.size(); ++i) {
        const bool kept = madeFor[i].port == 3 || madeFor[i].port == 7 || madeFor[i].port == 9;
        EXPECT_EQ(pipes[i]->IsConnectionAlive(), kept) << madeFor[i].port;
    }
    const uint8_t ack[] = {0x18, 0x01};
    auto* packet = new Packet();
    packet->AppendU8(1);
    pipes[6]->QueueToSend(2, packet);
    udp->Tick();
    udp->ReceiveDatagram({0x0A000007, 7}, ack, sizeof ack);  // still routed to its own peer
    EXPECT_EQ(pipes[6]->SendBacklog(2), 0u);
}

TEST_F(LoopbackTest, HandshakeRunsOnePassWithTheThreadModeOff) {
    // Set before the thread starts, so that it makes no pass until the hand-shake asks for one.
    g_bUDPThreadMode = false;
    Start(true);
    TestPeer peer(udp->LocalPort());
    peer.Send("05 01 41");
    // The hand-shake runs a single pass, so the datagram must be there before it is requested.
    ASSERT_TRUE(udp->WaitForDatagram(kArrivalMs));
    EXPECT_TRUE(udp->HandshakeAfterServerTick());
    EXPECT_EQ(peer.Receive(), "06 01");
    ASSERT_EQ(pipes.size(), 1u);  // the pass is over: the thread waits for the next request
    EXPECT_EQ(Delivered(*pipes[0], 0), std::vector<std::string>{"41"});
    // Kept because the endpoint is about to go; the pipe itself stays alive in the fixture.
    ClientServerPipe* pipe = pipes[0].get();
    udp.reset();  // ends the thread waiting without limit, and drops every peer
    EXPECT_FALSE(pipe->IsConnectionAlive());
}

TEST_F(LoopbackTest, ThreadRunsPassesByItselfWithTheThreadModeOn) {
    Start(true);
    TestPeer peer(udp->LocalPort());
    peer.Send("05 01 41");
    EXPECT_EQ(peer.Receive(), "06 01") << "no hand-shake asked for this pass";
    EXPECT_TRUE(udp->HandshakeAfterServerTick());
    // Ends the thread before the pipes are looked at, so they are read here without the lock.
    udp.reset();
    ASSERT_EQ(pipes.size(), 1u);
    EXPECT_FALSE(pipes[0]->IsConnectionAlive());
}

TEST(BindTest, TakenPortRetriesThenFailsWithAClearMessage) {
    platform::UdpSocket occupier;
    ASSERT_TRUE(occupier.Open(0, kLoopback));
    LogCapture log;
    UDPServerOptions options;
    options.port = occupier.LocalPort();
    options.bindIp = kLoopback;
    // No pause between attempts keeps the test quick; the printed text speaks of 2 seconds
    // regardless.
    options.retryMilliseconds = 0;
    testing::internal::CaptureStdout();
    // The factory is never called, as no datagram can arrive without a bound socket.
    UDPServerInterface* udp = UDPServerInterface::Create([](const platform::SocketAddress&) { return nullptr; }, options);
    const std::string console = testing::internal::GetCapturedStdout();
    EXPECT_EQ(udp, nullptr);
    size_t at = 0;
    for (int left = 4; left >= 1; --left) {
        const std::string line = "bind() did not work... trying again in 2 seconds.  (" + std::to_string(left) + " attempts left)";
        // Searching on from the last match makes the order count: 4, 3, 2 and 1 attempts left,
        // then the final message.
        at = console.find(line, at);
        ASSERT_NE(at, std::string::npos) << console;
    }
    EXPECT_NE(console.find("Server not started.", at), std::string::npos) << console;
    // The failure as a whole is logged once; the separate attempts appear on the console.
    EXPECT_EQ(log.Under("WARNING").size(), 1u);
}

} // namespace
