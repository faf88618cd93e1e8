// The network thread under load from many loopback peers, against plain sendto/recvfrom.
//
// Every peer is a socket on 127.0.0.1 driven from the benchmark thread, which also plays the main
// loop: it sends each peer's datagrams, asks the network thread for a pass (the hand-shake after a
// server tick), takes what was delivered from the pipes, and collects the acknowledgements. The
// plain run serves the same load with one thread that answers every datagram with 2 bytes, so
// the ratio shows what reliability, routing, the pipes and the hand-shake cost.
//
// Counters: dgrams_in/s are data datagrams received and acknowledged per second of real time;
// per_core divides by the cores the whole process kept busy (process CPU time / real time, load
// generator included in both runs); lost counts datagrams the kernel dropped (never answered).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "platform/Clock.h"
#include "platform/Socket.h"
#include "transport/UDPServerInterface.h"

// ---------------------------------------------------------------- heap accounting

namespace {
std::atomic<int64_t> g_liveHeapBytes{0};
constexpr size_t kHeader = 16;  // keeps the caller's block 16-byte aligned
} // namespace

// The compiler, seeing these inlined into a caller, takes the header arithmetic for a stray free
// of what new returned; the pairing is our own and sound.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#pragma GCC diagnostic ignored "-Warray-bounds"
void* operator new(size_t size) {
    void* block = std::malloc(size + kHeader);
    if (block == nullptr) throw std::bad_alloc();
    *static_cast<size_t*>(block) = size;
    g_liveHeapBytes.fetch_add(int64_t(size), std::memory_order_relaxed);
    return static_cast<char*>(block) + kHeader;
}
void* operator new[](size_t size) { return operator new(size); }
void operator delete(void* p) noexcept {
    if (p == nullptr) return;
    void* block = static_cast<char*>(p) - kHeader;
    g_liveHeapBytes.fetch_sub(int64_t(*static_cast<size_t*>(block)), std::memory_order_relaxed);
    std::free(block);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, size_t) noexcept { operator delete(p); }
void operator delete[](void* p, size_t) noexcept { operator delete(p); }
#pragma GCC diagnostic pop

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kBurst = 4;          // datagrams per peer per round
constexpr uint32_t kPayloadBytes = 32;  // a typical batch of client messages
constexpr int kStallPasses = 40;        // passes without an answer before a datagram counts as lost

double ProcessCpuSeconds() { return double(std::clock()) / CLOCKS_PER_SEC; }

struct Peers {
    std::vector<std::unique_ptr<platform::UdpSocket>> sockets;
    std::vector<uint8_t> nextId;

    Peers(uint32_t count) {
        for (uint32_t i = 0; i < count; ++i) {
            sockets.push_back(std::make_unique<platform::UdpSocket>());
            if (!sockets.back()->Open(0, kLoopback, 1 << 20)) std::abort();
        }
        nextId.assign(count, 1);
    }

    // Each peer sends kBurst data datagrams [5][id][payload].
    void SendBurst(const platform::SocketAddress& to) {
        uint8_t datagram[2 + kPayloadBytes] = {kDatagram_DataChannel0};
        for (uint32_t i = 0; i < sockets.size(); ++i) {
            for (uint32_t k = 0; k < kBurst; ++k) {
                datagram[1] = nextId[i];
                nextId[i] = uint8_t(NextId(nextId[i]));
                sockets[i]->SendTo(to, datagram, sizeof datagram);
            }
        }
    }

    // Reads every waiting answer; returns how many acknowledgements came.
    uint32_t DrainAnswers() {
        uint8_t buffer[64];
        uint32_t acks = 0;
        for (auto& s : sockets) {
            size_t size = 0;
            platform::SocketAddress from;
            while (s->ReceiveFrom(buffer, sizeof buffer, size, from) == platform::ReceiveResult::Datagram)
                if (size == 2 && buffer[0] == kDatagram_AckChannel0) ++acks;
        }
        return acks;
    }
};

struct PipeFarm {
    std::vector<std::unique_ptr<ClientServerPipe>> pipes;
    platform::OwnedLock serverLock;

    PipeFactory Factory() {
        return [this](const platform::SocketAddress&) {
            serverLock.Take();
            pipes.push_back(std::make_unique<ClientServerPipe>());
            ClientServerPipe* pipe = pipes.back().get();
            serverLock.Release();
            return pipe;
        };
    }
    // The game side's intake: takes and deletes every delivered packet.
    void Drain() {
        for (auto& pipe : pipes)
            while (Packet* p = pipe->TakeReceived(0)) delete p;
    }
};

UDPServerInterface* StartEndpoint(PipeFarm& farm, bool thread) {
    UDPServerOptions options;
    options.port = 0;
    options.bindIp = kLoopback;
    options.startThread = thread;
    UDPServerInterface* udp = UDPServerInterface::Create(farm.Factory(), options);
    if (udp == nullptr) std::abort();
    return udp;
}

// Every peer sends its first burst and the endpoint answers it, so every client exists.
void ConnectAll(UDPServerInterface& udp, PipeFarm& farm, Peers& peers, const platform::SocketAddress& server,
                uint32_t peerCount) {
    peers.SendBurst(server);
    for (uint32_t acks = 0, stall = 0; acks < peerCount * kBurst && stall < kStallPasses; ++stall) {
        udp.HandshakeAfterServerTick();
        farm.Drain();
        acks += peers.DrainAnswers();
    }
}

void ReportRates(benchmark::State& state, uint64_t handled, uint64_t lost, double realSeconds, double cpuSeconds) {
    const double cores = realSeconds > 0 ? cpuSeconds / realSeconds : 0;
    state.counters["dgrams_in/s"] = double(handled) / realSeconds;
    state.counters["cores"] = cores;
    state.counters["per_core"] = cores > 0 ? double(handled) / realSeconds / cores : 0;
    state.counters["lost"] = double(lost);
}

// ---------------------------------------------------------------- the transport

void BM_TransportRounds(benchmark::State& state) {
    const uint32_t peerCount = uint32_t(state.range(0));
    g_bUDPThreadMode = true;
    PipeFarm farm;
    std::unique_ptr<UDPServerInterface> udp(StartEndpoint(farm, true));
    const platform::SocketAddress server{kLoopback, udp->LocalPort()};
    Peers peers(peerCount);

    ConnectAll(*udp, farm, peers, server, peerCount);  // the first datagrams make the clients

    uint64_t handled = 0, lost = 0;
    const double cpu0 = ProcessCpuSeconds();
    const int64_t real0 = platform::QueryCounter();
    for (auto _ : state) {
        peers.SendBurst(server);
        uint32_t acks = 0;
        for (int stall = 0; acks < peerCount * kBurst && stall < kStallPasses; ++stall) {
            udp->HandshakeAfterServerTick();
            farm.Drain();
            acks += peers.DrainAnswers();
        }
        handled += acks;
        lost += peerCount * kBurst - acks;
    }
    const double real = double(platform::QueryCounter() - real0) / 1e9;
    ReportRates(state, handled, lost, real, ProcessCpuSeconds() - cpu0);
}

// ---------------------------------------------------------------- plain sockets

void BM_PlainRounds(benchmark::State& state) {
    const uint32_t peerCount = uint32_t(state.range(0));
    platform::UdpSocket echo;
    if (!echo.Open(0, kLoopback)) std::abort();
    const platform::SocketAddress server{kLoopback, echo.LocalPort()};
    std::atomic<bool> stop{false};
    std::thread answerer([&] {
        std::vector<uint8_t> buffer(kReceiveBufferBytes);
        while (!stop.load(std::memory_order_relaxed)) {
            if (!echo.WaitReadable(5)) continue;
            size_t size = 0;
            platform::SocketAddress from;
            while (echo.ReceiveFrom(buffer.data(), buffer.size(), size, from) == platform::ReceiveResult::Datagram) {
                if (size < 2) continue;
                const uint8_t ack[2] = {kDatagram_AckChannel0, buffer[1]};
                echo.SendTo(from, ack, 2);
            }
        }
    });
    Peers peers(peerCount);

    uint64_t handled = 0, lost = 0;
    const double cpu0 = ProcessCpuSeconds();
    const int64_t real0 = platform::QueryCounter();
    for (auto _ : state) {
        peers.SendBurst(server);
        uint32_t acks = 0;
        for (int stall = 0; acks < peerCount * kBurst && stall < 20000; ++stall) acks += peers.DrainAnswers();
        handled += acks;
        lost += peerCount * kBurst - acks;
    }
    const double real = double(platform::QueryCounter() - real0) / 1e9;
    ReportRates(state, handled, lost, real, ProcessCpuSeconds() - cpu0);
    stop = true;
    answerer.join();
}

// ---------------------------------------------------------------- acknowledgement latency

// One datagram at a time from one of many connected peers, timed from its send to its
// acknowledgement. handshake=1: the main loop asks for a pass right after the send (a server
// between ticks); handshake=0: nobody asks, the thread's own 33 ms pass answers (a busy main loop).
void BM_AckLatency(benchmark::State& state) {
    const uint32_t peerCount = uint32_t(state.range(0));
    const bool handshake = state.range(1) != 0;
    g_bUDPThreadMode = true;
    PipeFarm farm;
    std::unique_ptr<UDPServerInterface> udp(StartEndpoint(farm, true));
    const platform::SocketAddress server{kLoopback, udp->LocalPort()};
    Peers peers(peerCount);
    ConnectAll(*udp, farm, peers, server, peerCount);

    std::vector<double> micros;
    uint32_t who = 0;
    uint8_t datagram[2 + kPayloadBytes] = {kDatagram_DataChannel0};
    uint8_t buffer[64];
    for (auto _ : state) {
        platform::UdpSocket& s = *peers.sockets[who];
        datagram[1] = peers.nextId[who];
        peers.nextId[who] = uint8_t(NextId(peers.nextId[who]));
        // Without hand-shakes, sends are spread over the thread's 33 ms cycle instead of
        // following its last pass back to back.
        if (!handshake) platform::SleepMilliseconds(1 + (who * 7) % 33);
        const int64_t sent = platform::QueryCounter();
        s.SendTo(server, datagram, sizeof datagram);
        if (handshake) udp->HandshakeAfterServerTick();
        for (;;) {
            if (!s.WaitReadable(1000)) break;
            size_t size = 0;
            platform::SocketAddress from;
            if (s.ReceiveFrom(buffer, sizeof buffer, size, from) == platform::ReceiveResult::Datagram &&
                size == 2 && buffer[0] == kDatagram_AckChannel0 && buffer[1] == datagram[1])
                break;
        }
        micros.push_back(double(platform::QueryCounter() - sent) / 1e3);
        farm.Drain();
        who = (who + 1) % peerCount;
    }
    std::sort(micros.begin(), micros.end());
    if (!micros.empty()) {
        state.counters["p50_us"] = micros[micros.size() / 2];
        state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
        state.counters["max_us"] = micros.back();
    }
}

// ---------------------------------------------------------------- memory per peer

// Heap bytes per connected peer (its UDPClient, lists and pipe), when it has just connected and
// after it has exchanged data on one channel in both directions.
void BM_MemoryPerPeer(benchmark::State& state) {
    const uint32_t peerCount = uint32_t(state.range(0));
    for (auto _ : state) {
        PipeFarm farm;
        farm.pipes.reserve(peerCount);
        std::unique_ptr<UDPServerInterface> udp(StartEndpoint(farm, false));
        const platform::SocketAddress server{kLoopback, udp->LocalPort()};
        Peers peers(peerCount);
        uint8_t hello[1] = {kDatagram_DataChannel0};  // 1 byte: makes the client, carries nothing
        const int64_t before = g_liveHeapBytes.load();
        for (auto& s : peers.sockets) s->SendTo(server, hello, 1);
        while (udp->PeerCount() < peerCount && udp->WaitForDatagram(1000)) udp->Tick();
        const int64_t connected = g_liveHeapBytes.load();

        for (auto& pipe : farm.pipes) {
            auto* packet = new Packet();
            packet->Append(std::vector<uint8_t>(100, 7));
            pipe->QueueToSend(0, packet);
        }
        peers.SendBurst(server);
        for (int i = 0; i < 20; ++i) {
            udp->WaitForDatagram(10);
            udp->Tick();
        }
        farm.Drain();
        const int64_t traffic = g_liveHeapBytes.load();
        state.counters["bytes_connected"] = double(connected - before) / peerCount;
        state.counters["bytes_after_traffic"] = double(traffic - before) / peerCount;
        state.counters["sizeof_pipe"] = double(sizeof(ClientServerPipe));
        state.counters["sizeof_peer"] = double(sizeof(UDPClient));
    }
}

BENCHMARK(BM_TransportRounds)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlainRounds)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_AckLatency)->Args({64, 1})->Args({1024, 1})->Iterations(300)->UseRealTime();
BENCHMARK(BM_AckLatency)->Args({64, 0})->Iterations(150)->UseRealTime();
BENCHMARK(BM_MemoryPerPeer)->Arg(64)->Arg(1024)->Iterations(1)->UseRealTime();

} // namespace
