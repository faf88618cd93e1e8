/*
 * Sends real UDP datagrams between sockets on the loopback address and checks what the receiver
 * reports. Ports are chosen by the system and read back with LocalPort, so the tests do not depend
 * on a fixed port being free. Receiving does not block, so a test calls WaitReadable before it
 * expects a datagram. The last tests check address text and the host's own addresses.
 */
#include "platform/Socket.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr int kWaitMs = 5000; // returns as soon as a datagram is there

TEST(SocketTest, LoopbackDatagramsIncludingAnEmptyOne) {
    platform::UdpSocket a, b;
    ASSERT_TRUE(a.Open(0, kLoopback));
    ASSERT_TRUE(b.Open(0, kLoopback));
    ASSERT_NE(a.LocalPort(), 0);
    const platform::SocketAddress toB{kLoopback, b.LocalPort()};

    char buffer[65536];
    size_t size = 99;
    platform::SocketAddress from;
    // With nothing sent yet, the call returns at once and says so.
    EXPECT_EQ(b.ReceiveFrom(buffer, sizeof buffer, size, from), platform::ReceiveResult::WouldBlock);

    ASSERT_TRUE(a.SendTo(toB, "\x05\x01\x09\x54", 4));
    // An empty datagram is still a datagram: it must arrive with size 0 and not be taken for an
    // empty queue.
    ASSERT_TRUE(a.SendTo(toB, "", 0));
    ASSERT_TRUE(a.SendTo(toB, "z", 1));

    const struct { size_t size; const char* bytes; } expected[] = {{4, "\x05\x01\x09\x54"}, {0, ""}, {1, "z"}};
    for (const auto& e : expected) {
        ASSERT_TRUE(b.WaitReadable(kWaitMs));
        ASSERT_EQ(b.ReceiveFrom(buffer, sizeof buffer, size, from), platform::ReceiveResult::Datagram);
        EXPECT_EQ(size, e.size);
        EXPECT_EQ(std::memcmp(buffer, e.bytes, e.size), 0);
        // The sender's address is filled in for each datagram, with the port the system gave to a.
        EXPECT_EQ(from, (platform::SocketAddress{kLoopback, a.LocalPort()}));
    }
    EXPECT_EQ(b.ReceiveFrom(buffer, sizeof buffer, size, from), platform::ReceiveResult::WouldBlock);
    EXPECT_FALSE(b.WaitReadable(0));
}

TEST(SocketTest, ABoundPortCannotBeSharedAndAClosedSocketRefusesWork) {
    platform::UdpSocket first, second;
    ASSERT_TRUE(first.Open(0, kLoopback));
    EXPECT_FALSE(second.Open(first.LocalPort(), kLoopback));
    EXPECT_FALSE(second.IsOpen());
    EXPECT_NE(second.LastError(), 0);
    first.Close();
    EXPECT_FALSE(first.SendTo({kLoopback, 9}, "x", 1));
    char buffer[8];
    size_t size = 0;
    platform::SocketAddress from;
    // A closed socket reports Error and not WouldBlock, so a caller does not keep waiting on it.
    EXPECT_EQ(first.ReceiveFrom(buffer, sizeof buffer, size, from), platform::ReceiveResult::Error);
}

TEST(SocketTest, AnIcmpRefusalDoesNotStopReading) {
    platform::UdpSocket a, b, gone;
    ASSERT_TRUE(a.Open(0, kLoopback));
    ASSERT_TRUE(b.Open(0, kLoopback));
    ASSERT_TRUE(gone.Open(0, kLoopback));
    // The port is read before Close, while the socket still has one.
    const uint16_t gonePort = gone.LocalPort();
    gone.Close();
    // The result is ignored because the refusal arrives later, if at all.
    a.SendTo({kLoopback, gonePort}, "x", 1); // the port is closed: a refusal may come back
    ASSERT_TRUE(b.SendTo({kLoopback, a.LocalPort()}, "y", 1));
    char buffer[8];
    size_t size = 0;
    platform::SocketAddress from;
    ASSERT_TRUE(a.WaitReadable(kWaitMs));
    // A pending refusal can surface as an error on the next receive. It must be skipped, so that
    // the datagram from b is what this call returns.
    EXPECT_EQ(a.ReceiveFrom(buffer, sizeof buffer, size, from), platform::ReceiveResult::Datagram);
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(buffer[0], 'y');
}

TEST(SocketTest, AddressText) {
    EXPECT_EQ(platform::AddressText({kLoopback, 1983}), "127.0.0.1:1983");
    // The bytes C0 A8 01 07 are 192, 168, 1 and 7. Port 0 is printed too.
    EXPECT_EQ(platform::AddressText({0xC0A80107, 0}), "192.168.1.7:0");
    EXPECT_EQ(platform::AddressText({0xFFFFFFFF, 65535}), "255.255.255.255:65535");
}

TEST(SocketTest, HostAddressesIncludeLoopback) {
    const std::vector<std::string> addresses = platform::HostAddresses();
    EXPECT_NE(std::find(addresses.begin(), addresses.end(), "127.0.0.1"), addresses.end());
}

} // namespace
