#pragma once
// The server's UDP endpoint: one socket, one network thread and the peers it serves. Each pass
// reads every waiting datagram and routes it by sender address and port to its peer (a new
// sender gets a new peer, and its client and pipe from the factory), then lets every peer send,
// resend, keep alive and deliver. The main loop asks for a pass after every server tick; while
// the thread mode is on the thread also runs one by itself when 33 ms pass without a request.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <unordered_map>

#include "foundation/PointerStringList.h"
#include "platform/Socket.h"
#include "platform/Threads.h"
#include "transport/ClientServerPipe.h"
#include "transport/UDPClient.h"

using UDPClientList = PointerStringList<UDPClient>;

// Makes the game side of a new peer and returns its pipe, which must outlive the peer (the
// game side retires it only once the pipe reports the connection not alive). Called on the
// network thread holding no pipe lock; it takes the server lock itself. Null refuses the sender:
// its datagram is ignored.
using PipeFactory = std::function<ClientServerPipe*(const platform::SocketAddress& peer)>;

// Peers that have not logged in cost memory and replies before anyone knows who they are. Past
// either cap a datagram from a new sender is ignored before anything is made for it. Players
// behind one shared address log in one after the other, and a logged-in peer counts no more.
constexpr uint32_t kDefaultMaxGuestPeers = 1024;
constexpr uint32_t kDefaultMaxGuestPeersPerAddress = 16;

struct UDPServerOptions {
    uint16_t port = 1983;              // 0 picks a free port (tests)
    uint32_t bindIp = 0;               // host byte order; 0 binds every local address
    uint32_t bindAttempts = 5;
    uint32_t retryMilliseconds = 2000; // from the start of one bind attempt to the next; 0: at once
    bool startThread = true;           // false: no network thread; the owner runs every pass
    uint32_t maxGuestPeers = kDefaultMaxGuestPeers;
    uint32_t maxGuestPeersPerAddress = kDefaultMaxGuestPeersPerAddress;
};

class UDPServerInterface {
public:
    static constexpr int64_t kSelfPassMilliseconds = 33;  // longest wait for the main loop, either side
    static constexpr int kSocketBufferBytes = 4 << 20;    // bursts from many clients fit the kernel's queues
    static constexpr uint32_t kBindPollMilliseconds = 500;

    // Binds the socket, retrying with a console message after each failure, then starts the
    // network thread. After the last failed attempt it prints and logs why and returns null:
    // the caller ends the program with status 1. Never throws for a bind failure.
    static UDPServerInterface* Create(PipeFactory factory, const UDPServerOptions& options);
    // Stops the thread, closes the socket and destroys every peer, which marks its pipe not alive.
    virtual ~UDPServerInterface();
    UDPServerInterface(const UDPServerInterface&) = delete;
    UDPServerInterface& operator=(const UDPServerInterface&) = delete;

    // Main loop, after each server tick: asks for a pass and waits for it, at most 33 ms while
    // the thread mode is on and without limit while it is off. Without a network thread it runs
    // the pass itself. False once the network thread has failed (the caller takes its crash path).
    bool HandshakeAfterServerTick();

    // One network pass. The network thread's own; without a thread, the owner's.
    void Tick();
    // The network thread's loop, until the quit event is set.
    void ThreadRun();

    uint16_t LocalPort() const { return m_socket.LocalPort(); }
    bool HasFailed() const { return m_bFailed.load(std::memory_order_acquire); }
    // Network thread only (or the owner, without a thread).
    uint32_t PeerCount() const { return m_clients.Count(); }
    // Peers that have not logged in, as counted against the caps (as of the last peer phase).
    uint32_t GuestPeerCount() const { return m_uiGuestPeers; }
    // The receive phase's step for one datagram of at least 1 byte from the sender, as if read
    // from the socket; for tests and benchmarks that play many senders. Network thread only.
    void ReceiveDatagram(const platform::SocketAddress& sender, const uint8_t* data, int32_t length);
    // Waits until a datagram can be read or timeoutMs passes; for owners that run passes themselves.
    bool WaitForDatagram(int timeoutMs) { return m_socket.WaitReadable(timeoutMs); }

private:
    UDPServerInterface(PipeFactory factory, const UDPServerOptions& options);
    bool Bind(const UDPServerOptions& options);
    void ReceivePhase();
    void PeerPhase();
    // The sender's peer, made through the factory for a new sender; null when refused.
    UDPClient* PeerFor(const platform::SocketAddress& sender);
    void CountGuest(UDPClient* peer, bool counted);
    // Drops the peer if it is to go (destroying it); otherwise runs its step of the pass.
    bool KeepPeerAfterItsStep(UDPClient* peer, int64_t now);

    platform::UdpSocket m_socket;
    Socket2 m_sender;                       // sends through m_socket
    std::unique_ptr<uint8_t[]> m_buffer;    // kReceiveBufferBytes
    int32_t m_iLastLength = 0;
    PipeFactory m_factory;
    UDPClientList m_clients;                // in order of creation; owned
    std::unordered_map<uint64_t, UDPClient*> m_byAddress;  // the same peers, found in one step
    uint32_t m_uiMaxGuestPeers;
    uint32_t m_uiMaxGuestPeersPerAddress;
    uint32_t m_uiGuestPeers = 0;
    std::unordered_map<uint32_t, uint32_t> m_guestsByAddress;  // IPv4 address -> its guests; no zero counts
    std::thread m_thread;
    platform::ManualResetEvent m_quit;
    platform::ManualResetEvent m_tickRequest;
    platform::ManualResetEvent m_tickDone;
    std::atomic<bool> m_bFailed{false};
};

// The network thread's entry: runs ThreadRun on the interface and returns 0.
int UdpServerInterfaceThread(void* udpServerInterface);
