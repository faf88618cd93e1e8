// Opening the update news on a full news folder: 15 files of 10 KB each, listed afresh, one button
// per file and the first file's page. Runs on the main thread inside a pass (1/30 s), so it must
// stay far below that. Counter: bytes queued per opening.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "foundation/ChatLog.h"
#include "replication/Server_Client.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNewsFiles = 15;
constexpr size_t kNewsFileBytes = 10 * 1024;

// A working folder of its own holding the news folder; the process works inside it meanwhile.
class NewsFolder {
public:
    NewsFolder() {
        m_home = fs::current_path();
        m_folder = fs::temp_directory_path() / ("tw_bench_news_" + std::to_string(getpid()));
        fs::create_directories(m_folder / "updatenews");
        const std::string page(kNewsFileBytes, 'n');
        for (int i = 0; i < kNewsFiles; ++i) {
            const std::string name = "update" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt";
            std::ofstream(m_folder / "updatenews" / name, std::ios::binary) << page;
        }
        fs::current_path(m_folder);
    }
    ~NewsFolder() {
        fs::current_path(m_home);
        fs::remove_all(m_folder);
    }

private:
    fs::path m_home;
    fs::path m_folder;
};

size_t Drain(Server_Client& client) {
    size_t bytes = 0;
    for (uint32_t channel = 0; channel < kChannelCount; ++channel)
        while (Packet* p = client.m_pipe.TakeToSend(channel)) {
            bytes += p->Size();
            delete p;
        }
    return bytes;
}

void BM_OpenUpdateNews(benchmark::State& state) {
    SetChatLogSink([](const std::string&) {});
    EnsureServerPools();
    NewsFolder folder;
    Server_WeirdLink slot;
    slot.m_uiNumber = 1;
    auto client = std::make_unique<Server_Client>();
    client->m_pSlot = &slot;
    size_t bytes = 0;
    for (auto _ : state) {
        client->CreateUpdateNewsStuff();
        state.PauseTiming();
        bytes += Drain(*client);
        client->DeleteUpdateNewsStuff();
        Drain(*client);
        state.ResumeTiming();
    }
    state.counters["bytes"] = benchmark::Counter(double(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OpenUpdateNews)->Unit(benchmark::kMicrosecond);

}  // namespace
