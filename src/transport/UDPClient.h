#pragma once
// The server's side of one remote peer (one IPv4 address and port): 16 reliable, ordered
// channels over datagrams. Every data datagram is acknowledged at once and delivered in id
// order exactly once; every sent one is kept and resent at its packet's rate until the peer
// acknowledges it. Runs on the network thread only; its own fields need no lock, and it holds
// at most one pipe lock at a time, never while it sends.
#include <algorithm>
#include <cstdint>
#include <memory>

#include "foundation/Packet.h"
#include "foundation/PointerStringList.h"
#include "foundation/Timer.h"
#include "platform/Socket.h"
#include "transport/ClientServerPipe.h"
#include "transport/DatagramCode.h"
#include "transport/TransportSettings.h"

// Where a peer's datagrams go: the server's socket, or a recorder in tests. A send may fail
// unseen; a lost data datagram is resent on its timer like any other.
struct Socket2 {
    using SendFunction = void (*)(void* context, const platform::SocketAddress& to, const uint8_t* bytes,
                                  uint32_t length);
    SendFunction send = nullptr;
    void* context = nullptr;

    void SendTo(const platform::SocketAddress& to, const uint8_t* bytes, uint32_t length) const {
        send(context, to, bytes, length);
    }
};

// A Socket2 that sends through socket, which must outlive it.
Socket2 SocketSender(platform::UdpSocket& socket);

// One received datagram as handed to its peer: at least 1 byte.
struct UDPC_PID_Struct {
    const Socket2* socket = nullptr;
    const uint8_t* data = nullptr;
    int32_t length = 0;
};

// One sent data datagram, kept until it is acknowledged.
class UDPOutgoingPacket {
public:
    // Copies [code][id][the packet's bytes] and starts the resend timer at the packet's rate.
    UDPOutgoingPacket(uint8_t code, uint32_t id, const Packet& packet);
    virtual ~UDPOutgoingPacket() = default;

    Timer m_resendTimer;
    uint32_t m_uiId;
    uint32_t m_uiLength;  // payload + 2
    std::unique_ptr<uint8_t[]> m_bytes;
};

// A received data datagram that came ahead of the expected id. Owns its packet while held.
struct UDPIncomingPacket {
    UDPIncomingPacket(uint32_t id, Packet* packet) : m_uiId(id), m_pPacket(packet) {}
    ~UDPIncomingPacket() { delete m_pPacket; }
    UDPIncomingPacket(const UDPIncomingPacket&) = delete;
    UDPIncomingPacket& operator=(const UDPIncomingPacket&) = delete;

    uint32_t m_uiId;
    Packet* m_pPacket;
};

using UDPOutgoingPacketList = PointerStringList<UDPOutgoingPacket>;
using UDPIncomingPacketList = PointerStringList<UDPIncomingPacket>;

class UDPClient {
public:
    static constexpr float kConnectionTimeoutSeconds = 29.999998f;  // one float step below 30 s
    static constexpr float kKeepAliveSeconds = 1.0f;                // the peer hears from us at least this often
    static constexpr float kSilencedDropSeconds = 29.999998f;       // a silenced peer goes as a silent one would
    // What a peer may park here out of order, and have waiting in its pipe's received queues,
    // each counted by what it holds of the heap. Past it data are not acknowledged, so the peer
    // resends them later; an empty store still takes one datagram, so any datagram gets through.
    static constexpr uint32_t kHeldBytesCap = 256 * 1024;
    static constexpr uint32_t kGuestIncomingBytesCap = 32 * 1024;   // the same for a peer that has not logged in
    // A peer that has not logged in is sent at most this many bytes (acknowledgements, replies,
    // resends and keep-alives together) per byte it sent, so a forged source address cannot aim
    // the server at someone else.
    static constexpr uint32_t kGuestReplyFactor = 4;
    // A peer whose queue is past the pipe's cap and which acknowledges nothing for this long is
    // dropped: it is the peer that fails to keep up, not whoever filled its queue.
    static constexpr float kAckStallSeconds = 10.0f;

    // Starts both timers now and keeps the pipe, which must outlive this peer.
    UDPClient(const platform::SocketAddress& peer, ClientServerPipe* pipe);
    // Clears the pipe's connection-alive flag, then discards everything held, sent or unsent.
    virtual ~UDPClient();
    UDPClient(const UDPClient&) = delete;
    UDPClient& operator=(const UDPClient&) = delete;

    // ---- receiving (for every datagram from this peer, as it is read)
    void ProcessIncomingData(UDPC_PID_Struct* datagram);
    void ProcessIncomingStandardData(UDPC_PID_Struct* datagram, uint32_t channel);
    void ProcessIncomingACKData(UDPC_PID_Struct* datagram, uint32_t channel);

    // ---- once per pass, after receiving, unless ShouldDrop: in this order. The timed steps take
    // the counter as read once for the pass (a pass over every peer tests their timers at one
    // moment); without it they read it themselves.
    void Tick_PreSend(Socket2* socket);        // numbers and sends new packets the window allows
    void Tick_SendNewPacket(Socket2* socket) { Tick_SendNewPacket(socket, platform::QueryCounter()); }
    void Tick_SendNewPacket(Socket2* socket, int64_t now);  // resends kept datagrams whose timer is due
    void Tick_SendKeepAlive(Socket2* socket) { Tick_SendKeepAlive(socket, platform::QueryCounter()); }
    void Tick_SendKeepAlive(Socket2* socket, int64_t now);  // [3] when a second passed without sending data
    void Tick_PostReceive();                   // delivers held packets that became next in order
    // Sends one kept datagram (nothing while the pipe is silenced) and restarts its timers.
    void Tick_SendThisPacket(Socket2* socket, UDPOutgoingPacket* packet);

    // True when this peer is to be destroyed at the start of its step: it sent the disconnect
    // code, was silent too long, was silenced too long, or the game side overran its queue or
    // gave it a packet too large for a datagram (both logged).
    bool ShouldDrop() { return ShouldDrop(platform::QueryCounter()); }
    bool ShouldDrop(int64_t now);

    const platform::SocketAddress& Peer() const { return m_peer; }
    ClientServerPipe* Pipe() const { return m_pPipe; }

    // ---- state views, for tests and statistics
    uint32_t ExpectedId(uint32_t channel) const { return m_channels[channel].expectedId; }
    uint32_t NextSendId(uint32_t channel) const { return m_channels[channel].nextId; }
    uint32_t WindowBase(uint32_t channel) const { return m_channels[channel].windowBase; }
    uint32_t SentCount(uint32_t channel) const { return m_channels[channel].sent.Count(); }
    uint32_t HeldCount(uint32_t channel) const { return m_channels[channel].held.Count(); }
    uint32_t HeldBytes() const { return m_uiHeldBytes; }  // by HeldCost
    // What one held datagram costs against the cap: its record, its packet and the packet's buffer.
    static uint32_t HeldCost(const Packet& packet) {
        return uint32_t(sizeof(UDPIncomingPacket) + sizeof(void*)) + QueuedPacketCost(packet);
    }
    // True when a data datagram would have to be stored beyond the incoming cap (held out of
    // order, or queued in order in the pipe): it is then neither acknowledged nor kept, and the
    // peer resends it later. Nothing is allocated to decide.
    bool RefusesData(uint32_t channel, uint32_t id, uint32_t payloadBytes);
    // The cap of HeldBytes and of the pipe's ReceivedBytes for this peer now.
    uint32_t IncomingBytesCap() { return IsLoggedIn() ? kHeldBytesCap : kGuestIncomingBytesCap; }
    // The pipe's logged-in flag, kept here once seen (it never clears).
    bool IsLoggedIn();
    // Counted by the endpoint among the peers that have not logged in.
    bool m_bCountedAsGuest = false;
    bool DisconnectReceived() const { return m_bDisconnectReceived != 0; }

private:
    struct ChannelRecord {
        uint32_t expectedId = kFirstId;  // receive side
        uint32_t nextId = kFirstId;      // send side; also the top of the send window
        uint32_t windowBase = kFirstId;  // never passes an id still awaited
        UDPOutgoingPacketList sent;      // oldest first
        UDPIncomingPacketList held;
        uint8_t dataCode = kDatagram_DataChannel0;
        bool fullShown = false;          // the full flag as last written to the pipe
    };

    static int FindSent(const ChannelRecord& channel, uint32_t id);
    static int FindHeld(const ChannelRecord& channel, uint32_t id);
    void SendAck(const Socket2* socket, uint32_t channel, uint32_t id);
    void AdvanceWindowBase(ChannelRecord& channel);
    void Deliver(uint32_t channel, Packet* packet);
    // A datagram's payload as a packet that holds no more than it needs.
    static Packet* PayloadPacket(const UDPC_PID_Struct* datagram);
    // True when the cap leaves room for cost more bytes on top of stored (or nothing is stored).
    static bool Fits(uint32_t stored, uint32_t cost, uint32_t cap) { return stored == 0 || cost <= cap - std::min(cap, stored); }
    // For a peer that has not logged in: true (and counted) while bytes more stay within its
    // allowance; always true for one that has.
    bool MaySend(uint32_t bytes);
    void ShowFull(uint32_t channel, bool full);
    // The pipe's disconnect flag; the first time it is seen set, the silence timer starts.
    bool Silenced();

    Timer m_connectionTimer;
    Timer m_keepAliveTimer;
    Timer m_silenceTimer;
    Timer m_ackWaitTimer;            // since the last acknowledgement, or since data went in flight
    uint8_t m_bDisconnectReceived = 0;
    bool m_bSilenced = false;
    bool m_bUnsendable = false;  // the game side queued a packet no datagram can carry
    bool m_bLoggedIn = false;    // the pipe's flag, once seen
    uint64_t m_uiGuestBytesIn = 0;   // received before login
    uint64_t m_uiGuestBytesOut = 0;  // sent before login
    uint32_t m_uiHeldBytes = 0;
    uint32_t m_uiHeldCount = 0;      // held packets over all channels
    uint32_t m_uiInFlightMask = 0;   // bit c: channel c has datagrams awaiting acknowledgement
    uint32_t m_uiFullShownMask = 0;  // bit c: channel c's full flag is shown set
    platform::SocketAddress m_peer;
    ClientServerPipe* m_pPipe;   // not owned
    ChannelRecord m_channels[kChannelCount];
};
