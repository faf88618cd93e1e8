#include "transport/UDPServerInterface.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "foundation/ChatLog.h"
#include "foundation/Timer.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "transport/TransportSettings.h"

namespace {

const char* const kDestructorCrash = "CRASH IN: UDPServerInterface::~UDPServerInterface()";
const char* const kThreadCrash = "CRASH IN: UDPServerInterface::ThreadRun()";

void ReportCrash(const char* where) {
    LogChat("CRASH", where);
    platform::ConsolePrintf("%s\n", where);
}

} // namespace

int UdpServerInterfaceThread(void* udpServerInterface) {
    static_cast<UDPServerInterface*>(udpServerInterface)->ThreadRun();
    return 0;
}

UDPServerInterface::UDPServerInterface(PipeFactory factory, const UDPServerOptions& options)
    : m_buffer(new uint8_t[kReceiveBufferBytes]), m_factory(std::move(factory)),
      m_uiMaxGuestPeers(options.maxGuestPeers), m_uiMaxGuestPeersPerAddress(options.maxGuestPeersPerAddress) {
    m_sender = SocketSender(m_socket);
}

UDPServerInterface* UDPServerInterface::Create(PipeFactory factory, const UDPServerOptions& options) {
    auto* udp = new UDPServerInterface(std::move(factory), options);
    if (!udp->Bind(options)) {
        delete udp;
        return nullptr;
    }
    if (options.startThread) {
        try {
            udp->m_thread = std::thread(&UdpServerInterfaceThread, udp);
        } catch (...) {
            platform::FatalExit();  // a server without its network thread cannot run
        }
    }
    return udp;
}

// Attempts are bindAttempts in all; each new one starts retryMilliseconds after the previous
// one began, polled every 500 ms. The socket is non-blocking and close-on-exec from the start.
bool UDPServerInterface::Bind(const UDPServerOptions& options) {
    Timer retry;
    retry.SetInterval(float(options.retryMilliseconds) / 1000.0f);
    uint32_t attemptsLeft = options.bindAttempts == 0 ? 1 : options.bindAttempts;
    while (!m_socket.Open(options.port, options.bindIp, kSocketBufferBytes)) {
        --attemptsLeft;
        if (attemptsLeft == 0) {
            char text[256];
            std::snprintf(text, sizeof text, "bind() failed on port %u: %s. Server not started.",
                          unsigned(options.port), std::strerror(m_socket.LastError()));
            platform::ConsolePrintf("\n%s\n", text);
            LogChat("WARNING", text);
            return false;
        }
        platform::ConsolePrintf("bind() did not work... trying again in 2 seconds.  (%u attempts left)", attemptsLeft);
        if (options.retryMilliseconds == 0) continue;
        const uint32_t poll = options.retryMilliseconds < kBindPollMilliseconds ? options.retryMilliseconds
                                                                                : kBindPollMilliseconds;
        while (!retry.IsDue()) platform::SleepMilliseconds(poll);
    }
    return true;
}

UDPServerInterface::~UDPServerInterface() {
    try {
        m_quit.Set();
        m_tickRequest.Set();  // frees a thread that waits without limit
        if (m_thread.joinable()) m_thread.join();
        m_socket.Close();
    } catch (...) {
        ReportCrash(kDestructorCrash);
    }
    while (!m_clients.IsEmpty()) delete m_clients.Erase(m_clients.Count() - 1);
    m_byAddress.clear();
}

bool UDPServerInterface::HandshakeAfterServerTick() {
    if (HasFailed()) return false;
    if (!m_thread.joinable()) {
        Tick();
        return true;
    }
    m_tickRequest.Set();
    const bool threadMode = g_bUDPThreadMode.load(std::memory_order_relaxed);
    // A pass that finished after a wait gave up leaves tick-done set: the next wait returns at once.
    if (m_tickDone.Wait(threadMode ? kSelfPassMilliseconds : -1)) m_tickDone.Reset();
    return !HasFailed();
}

// The mode is read afresh every round, so switching it takes effect at the next one. An
// exception ends the thread with a crash line and wakes a main loop waiting for it.
void UDPServerInterface::ThreadRun() {
    try {
        while (!m_quit.IsSet()) {
            if (!g_bUDPThreadMode.load(std::memory_order_relaxed)) {
                m_tickRequest.Wait(-1);
                m_tickRequest.Reset();
                Tick();
                m_tickDone.Set();
            } else if (m_tickRequest.Wait(kSelfPassMilliseconds)) {
                m_tickRequest.Reset();
                Tick();
                m_tickDone.Set();
            } else {
                Tick();
            }
        }
    } catch (...) {
        ReportCrash(kThreadCrash);
        m_bFailed.store(true, std::memory_order_release);
        m_tickDone.Set();
    }
}

void UDPServerInterface::Tick() {
    ReceivePhase();
    PeerPhase();
}

// Drains the socket before any peer sends. An empty datagram carries nothing and is skipped;
// reading goes on. Any error ends the phase for this pass.
void UDPServerInterface::ReceivePhase() {
    for (;;) {
        size_t size = 0;
        platform::SocketAddress sender;
        if (m_socket.ReceiveFrom(m_buffer.get(), kReceiveBufferBytes, size, sender) !=
            platform::ReceiveResult::Datagram)
            return;
        m_iLastLength = int32_t(size);
        if (size == 0) continue;
        ReceiveDatagram(sender, m_buffer.get(), int32_t(size));
    }
}

void UDPServerInterface::ReceiveDatagram(const platform::SocketAddress& sender, const uint8_t* data, int32_t length) {
    UDPClient* peer = PeerFor(sender);
    if (peer == nullptr) return;
    UDPC_PID_Struct datagram{&m_sender, data, length};
    peer->ProcessIncomingData(&datagram);
}

// A sender past the caps costs two look-ups: nothing is made, locked or kept for it.
UDPClient* UDPServerInterface::PeerFor(const platform::SocketAddress& sender) {
    if (const auto found = m_byAddress.find(sender.Key()); found != m_byAddress.end()) return found->second;
    if (m_uiGuestPeers >= m_uiMaxGuestPeers) return nullptr;
    if (const auto same = m_guestsByAddress.find(sender.ip);
        same != m_guestsByAddress.end() && same->second >= m_uiMaxGuestPeersPerAddress)
        return nullptr;
    ClientServerPipe* pipe = m_factory ? m_factory(sender) : nullptr;
    if (pipe == nullptr) return nullptr;
    auto* peer = new UDPClient(sender, pipe);
    m_clients.Append(peer);
    m_byAddress.emplace(sender.Key(), peer);
    CountGuest(peer, true);
    return peer;
}

void UDPServerInterface::CountGuest(UDPClient* peer, bool counted) {
    if (peer->m_bCountedAsGuest == counted) return;
    peer->m_bCountedAsGuest = counted;
    const uint32_t ip = peer->Peer().ip;
    if (counted) {
        ++m_uiGuestPeers;
        ++m_guestsByAddress[ip];
        return;
    }
    --m_uiGuestPeers;
    if (const auto same = m_guestsByAddress.find(ip); same != m_guestsByAddress.end() && --same->second == 0)
        m_guestsByAddress.erase(same);
}

// A peer made in this pass's receive phase takes part; a dropped one leaves its place to the
// next, and the order of the rest is kept.
// The counter is read once for the pass: every peer's timers are tested within the pass anyway.
void UDPServerInterface::PeerPhase() {
    const int64_t now = platform::QueryCounter();
    // One compaction for all that go, so dropping many peers at once costs no more than a pass.
    m_clients.KeepWhere([this, now](UDPClient* peer) { return KeepPeerAfterItsStep(peer, now); });
}

bool UDPServerInterface::KeepPeerAfterItsStep(UDPClient* peer, int64_t now) {
    if (peer->ShouldDrop(now)) {
        CountGuest(peer, false);
        m_byAddress.erase(peer->Peer().Key());
        delete peer;
        return false;
    }
    if (peer->m_bCountedAsGuest && peer->IsLoggedIn()) CountGuest(peer, false);
    peer->Tick_PreSend(&m_sender);
    peer->Tick_SendNewPacket(&m_sender, now);
    peer->Tick_SendKeepAlive(&m_sender, now);
    peer->Tick_PostReceive();
    return true;
}
