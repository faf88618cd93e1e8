#pragma once
// Where the network thread and the game side meet for one client: per channel a queue of
// received packets and a queue of packets to send, each under its own lock, and the connection
// flags as atomics. Every queue operation takes exactly one of these locks, holds it only for the
// operation and never nests: the server lock, when held, is always taken before a pipe lock.
#include <atomic>
#include <cstdint>
#include <vector>

#include "foundation/Packet.h"
#include "platform/Threads.h"
#include "transport/DatagramCode.h"

// An owning first-in first-out queue of packets; destroying it deletes what it still holds.
// An empty queue holds no memory, so an idle channel costs nothing.
class PacketList {
public:
    PacketList() = default;
    PacketList(const PacketList&) = delete;
    PacketList& operator=(const PacketList&) = delete;
    virtual ~PacketList();

    void Append(Packet* packet) { m_packets.push_back(packet); }
    // Removes and returns the oldest packet (the caller owns it), null when empty.
    Packet* TakeFirst();
    uint32_t Count() const { return uint32_t(m_packets.size() - m_head); }

private:
    std::vector<Packet*> m_packets;
    size_t m_head = 0;  // packets before it were taken
};

// What a queued packet holds of the heap: its record and its whole buffer, not just its bytes.
inline uint32_t QueuedPacketCost(const Packet& packet) { return uint32_t(sizeof(Packet) + packet.Capacity()); }

class ClientServerPipe {
public:
    // Past this many waiting packets a channel's peer is watched: it is dropped if it then fails
    // to acknowledge for a while (UDPClient). A client that acknowledges drains any burst.
    static constexpr uint32_t kToSendQueueCap = 4096;
    // Past this the packet is refused and the peer dropped at once: memory stays bounded even for
    // a burst no acknowledging client could drain in time.
    static constexpr uint32_t kToSendQueueHardCap = 4 * kToSendQueueCap;

    ClientServerPipe();
    virtual ~ClientServerPipe();
    ClientServerPipe(const ClientServerPipe&) = delete;
    ClientServerPipe& operator=(const ClientServerPipe&) = delete;

    // ---- game side

    // Takes the packet and queues it on the channel. A channel that already holds its hard cap of
    // waiting packets, or a channel number of 16 or more, deletes the packet instead and returns
    // false; a full queue also marks the pipe overflowed, and the network thread then drops the
    // peer. To-send lock of the channel.
    bool QueueToSend(uint32_t channel, Packet* packet);
    // The oldest received packet of the channel (the caller owns it), null when none.
    // Received lock of the channel.
    Packet* TakeReceived(uint32_t channel);
    // Packets received on the channel and not yet taken. Received lock of the channel.
    uint32_t ReceivedCount(uint32_t channel);
    // Bit c set: channel c had received packets at its last change, so the game side looks only
    // at those channels under their locks. No lock: a packet added just after the look waits for
    // the next look.
    uint32_t ReceivedMask() const { return m_uiReceivedMask.load(std::memory_order_acquire); }
    // Sent datagrams not yet acknowledged plus packets waiting. To-send lock of the channel.
    uint32_t SendBacklog(uint32_t channel);
    // Silences the peer: the network thread sends it nothing more and drops it later.
    void SetDisconnect();
    // The client has logged in: from now on the network thread no longer holds its peer to the
    // limits of a peer that has not (what it may be sent, what it may queue, the peer caps).
    void SetLoggedIn() { m_bLoggedIn.store(1, std::memory_order_release); }
    // False once the network thread has dropped the peer; the client may then be retired.
    bool IsConnectionAlive();
    // True while the channel's send window is used up. To-send lock of the channel.
    bool IsFull(uint32_t channel);

    // ---- network thread

    // Takes the packet and appends it to the channel's received queue. Received lock.
    void AddReceived(uint32_t channel, Packet* packet);
    // The oldest waiting packet of the channel (the caller owns it), null when none.
    // To-send lock of the channel.
    Packet* TakeToSend(uint32_t channel);
    void SetFull(uint32_t channel, bool full);          // to-send lock of the channel
    void SetPending(uint32_t channel, uint32_t count);  // to-send lock of the channel
    bool IsDisconnectSet();
    void ClearConnectionAlive();
    bool IsLoggedIn() const { return m_bLoggedIn.load(std::memory_order_acquire) != 0; }
    // What the received queues hold, by QueuedPacketCost, over all channels. No lock.
    uint32_t ReceivedBytes() const { return m_uiReceivedBytes.load(std::memory_order_acquire); }
    // Bit c set: channel c holds more than kToSendQueueCap waiting packets. No lock.
    uint32_t OverCapMask() const { return m_uiOverCapMask.load(std::memory_order_acquire); }
    // True once the game side queued past a channel's cap. No lock: set once, read each pass.
    bool HasOverflowed() const { return m_bOverflowed.load(std::memory_order_acquire); }
    // False when the channel's to-send queue was empty at its last change, so an idle channel
    // costs the network thread no lock. No lock: a packet queued just after the look waits for
    // the next pass.
    uint32_t ToSendMask() const { return m_uiToSendMask.load(std::memory_order_acquire); }
    bool MayHaveToSend(uint32_t channel) const {
        return (m_uiToSendMask.load(std::memory_order_acquire) >> channel & 1u) != 0;
    }

private:
    struct Channel {
        platform::CriticalSection receivedLock;
        PacketList received;
        platform::CriticalSection toSendLock;
        PacketList toSend;
        uint32_t pending = 0;  // sent data datagrams not yet acknowledged
        uint8_t full = 0;
    };

    Channel m_channels[kChannelCount];
    // Flags are read by every pass for every client, so they are atomics rather than locked.
    std::atomic<uint8_t> m_bConnectionAlive{1};
    std::atomic<uint8_t> m_bDisconnect{0};
    std::atomic<uint8_t> m_bLoggedIn{0};
    std::atomic<bool> m_bOverflowed{false};
    std::atomic<uint32_t> m_uiOverCapMask{0};  // bit c: channel c is past kToSendQueueCap
    std::atomic<uint32_t> m_uiReceivedBytes{0};
    std::atomic<uint32_t> m_uiToSendMask{0};  // bit c: channel c's to-send queue is not empty
    std::atomic<uint32_t> m_uiReceivedMask{0};  // bit c: channel c's received queue is not empty
};
