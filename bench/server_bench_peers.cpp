// Many peers that never log in arrive, fall silent and time out together: the longest network
// pass and the longest server pass (the main thread's, under the server lock) of their whole
// life, from the first datagram to the last client retired.
//
// The peers are played through the endpoint's receive step with the real client factory, each
// sending one keep-alive from its own loopback address; the clock is the fake one, moved past the
// connection time-out at once, so nothing waits and nothing is sent to them. Runs: every peer
// admitted (the caps raised to the peer count, so the compaction is measured at full size), and
// the default caps, which admit only the first kDefaultMaxGuestPeers.
//
// The reported time is the longest single pass of either kind; the counters split it up:
// longest_network_ms, longest_server_ms (milliseconds), admitted (peers made), server_passes (to
// retire every client).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "foundation/ChatLog.h"
#include "platform/Clock.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "transport/UDPServerInterface.h"

namespace {

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kFakePeerNet = 0x7F010000;  // 127.1.0.0 and up: every fake peer is on this machine
constexpr uint32_t kPeersPerPass = 1000;        // arrivals per network pass
constexpr double kPastTimeOutSeconds = 31.0;

struct Longest {
    double network = 0;
    double server = 0;
};

template <typename Pass>
double Seconds(Pass pass) {
    const auto start = std::chrono::steady_clock::now();
    pass();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_FakePeersTimeOut(benchmark::State& state) {
    EnsureServerPools();
    const uint32_t peers = uint32_t(state.range(0));
    const bool defaultCaps = state.range(1) != 0;
    SetChatLogSink([](const std::string&) {});
    platform::UseFakeCounter(1'000'000'000'000);

    uint32_t admitted = 0;
    uint64_t serverPasses = 0;
    Longest longest;
    for (auto _ : state) {
        auto server = std::make_unique<Server>();
        UDPServerOptions options;
        options.port = 0;
        options.bindIp = kLoopback;
        options.startThread = false;
        if (!defaultCaps) options.maxGuestPeers = options.maxGuestPeersPerAddress = peers;
        std::unique_ptr<UDPServerInterface> endpoint(UDPServerInterface::Create(server->ClientPipeFactory(), options));
        if (endpoint == nullptr) {
            state.SkipWithError("no loopback socket");
            break;
        }
        Longest run;
        const auto serverPass = [&] {
            run.server = std::max(run.server, Seconds([&] {
                server->TakeServerLock();
                server->Tick();
                server->ReleaseServerLock();
            }));
            ++serverPasses;
        };

        const uint8_t keepAlive = 3;
        for (uint32_t first = 0; first < peers; first += kPeersPerPass) {
            run.network = std::max(run.network, Seconds([&] {
                for (uint32_t i = first; i < std::min(peers, first + kPeersPerPass); ++i)
                    endpoint->ReceiveDatagram(platform::SocketAddress{kFakePeerNet + i, 4000}, &keepAlive, 1);
                endpoint->Tick();
            }));
            serverPass();
        }
        admitted = endpoint->PeerCount();

        platform::AdvanceFakeSeconds(kPastTimeOutSeconds);
        run.network = std::max(run.network, Seconds([&] { endpoint->Tick(); }));
        if (endpoint->PeerCount() != 0) state.SkipWithError("peers outlived the time-out");
        do serverPass();
        while (!server->m_clients.IsEmpty() || !server->m_clientsBeingDeleted.IsEmpty());

        endpoint.reset();
        server.reset();
        longest.network = std::max(longest.network, run.network);
        longest.server = std::max(longest.server, run.server);
        state.SetIterationTime(std::max(run.network, run.server));
    }
    state.counters["longest_network_ms"] = longest.network * 1e3;
    state.counters["longest_server_ms"] = longest.server * 1e3;
    state.counters["admitted"] = admitted;
    state.counters["server_passes"] = benchmark::Counter(double(serverPasses), benchmark::Counter::kAvgIterations);
    platform::UseRealCounter();
    SetChatLogSink({});
}

BENCHMARK(BM_FakePeersTimeOut)
    ->ArgNames({"peers", "default_caps"})
    ->Args({50000, 0})
    ->Args({50000, 1})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

} // namespace
