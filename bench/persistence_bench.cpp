// Saving and loading a large world: 100,000 entities (world pads, roaming and chasing cubes,
// defender and palace cubes, player-built pads) and 10,000 players. A save runs under the server
// lock, so the image build is measured on its own and with the writes (temporary file, fsync,
// rename) of both files and their backups. Counters: file sizes and the process's peak memory.
#include <benchmark/benchmark.h>

#include "BenchWorldPools.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "foundation/ChatLog.h"
#include "foundation/ZUMHeap.h"
#include "game/Game.h"
#include "game/Server_Player.h"
#include "persistence/Server_File.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

constexpr int kWorldPads = 70000;
constexpr int kRoamingCubes = 5000;   // of each kind, and as many chasing cubes
constexpr int kKestroCubes = 5000;
constexpr int kPalaceCubes = 2000;
constexpr int kBuiltPads = 8000;      // 70,000 + 3 * 5,000 + 5,000 + 2,000 + 8,000 = 100,000
constexpr int kPlayers = 10000;

// The 110,000 are the 100,000 world entities plus the 10,000 players. The benchmarks keep one
// world alive at a time, so raising the counts above means checking this size as well.
struct Pools : BenchWorldPools {
    Pools() : BenchWorldPools(131072) {}  // 110,000 entities at once
};

// Built on the first call and kept until the process exits. Each benchmark calls this before it
// makes a Game, and repeated runs of a benchmark share the same pools.
Pools& ThePools() {
    static Pools pools;
    return pools;
}

// Linux reports VmHWM in kB as the highest resident size so far, so 512000 becomes 500 MiB. The
// mark covers the whole process: a benchmark's figure includes the setup and whatever ran before
// it. Where the file or the entry is absent, the result is 0.
double PeakMemoryMiB() {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == "VmHWM:") {
            double kib = 0;
            status >> kib;
            return kib / 1024.0;
        }
    return 0;
}

// Draws x, y and z in that order from the shared generator. The entity is not yet in any game:
// callers finish its fields and then add it.
Server_Entity* Place(uint8_t type, std::mt19937& rng) {
    std::uniform_real_distribution<float> xz(-100000.0f, 100000.0f), y(0.0f, 4000.0f);
    Server_Entity* e = MakeEntityByType(type);
    e->m_vPosition = {xz(rng), y(rng), xz(rng)};
    e->m_vSize = {200, 50, 200};
    return e;
}

void BuildWorld(Game& game) {
    // With a fixed seed, positions depend on the order of the Place calls; a new call in the
    // middle moves everything placed after it.
    std::mt19937 rng(7);
    for (int i = 0; i < kWorldPads; ++i) {
        Server_Entity* pad = Place(kType_NormalPad, rng);
        // Labels 7,000 pads with only 50 different texts, "Pad 0" to "Pad 490" in tens, so each
        // text occurs 140 times.
        if (i % 10 == 0) pad->SetLabel("Pad " + std::to_string(i % 500));
        if (i % 50 == 0) pad->SetYaw(0.5f);
        game.AddEntityToZonesAndGroups(pad);
    }
    for (uint8_t type : {kType_LumabelCube, kType_SerafindeCube, kType_GrumboldCube})
        for (int i = 0; i < kRoamingCubes; ++i) game.AddEntityToZonesAndGroups(Place(type, rng));
    for (int i = 0; i < kPlayers; ++i) {
        // The cast is unchecked and relies on kType_Player yielding a Server_Player.
        auto* p = static_cast<Server_Player*>(Place(kType_Player, rng));
        p->m_vSize = {16, 16, 16};
        p->m_strName = "Player" + std::to_string(i);
        // 43 characters is the length of a 32-byte hash in unpadded base64. The text is assembled
        // directly, so setup does no password hashing.
        p->m_strPassword = "$argon2id$v=19$m=19456,t=2,p=1$c2FsdHNhbHRzYWx0c2FsdA$" + std::string(43, 'h');
        p->m_iPocketCoins = 5000 + i;
        p->m_uiHitPoints = 5000;
        p->m_strTeam = i % 3 == 0 ? "Reds" : "";
        game.AddEntityToZonesAndGroups(p);
    }
    for (int i = 0; i < kKestroCubes; ++i) {
        Server_Entity* cube = Place(kType_KestroCube, rng);
        cube->m_vSize = {40, 40, 40};
        // Labels repeat the player names given above: four cubes each for Player0 to Player1249.
        cube->SetLabel("Player" + std::to_string(i / 4));
        game.AddEntityToZonesAndGroups(cube);
    }
    for (int i = 0; i < kPalaceCubes; ++i) {
        Server_Entity* cube = Place(kType_PalaceCube, rng);
        cube->SetLabel("Player" + std::to_string(i));
        game.AddEntityToZonesAndGroups(cube);
    }
    for (int i = 0; i < kBuiltPads; ++i) {
        Server_Entity* pad = Place(kType_NormalPad, rng);
        pad->SetPlayerBuilt(true);
        // Two pads each for Player0 to Player3999.
        pad->SetLabel("Player" + std::to_string(i / 2));
        game.AddEntityToZonesAndGroups(pad);
    }
}

struct Scene {
    Game game;
    PointerStringList<ZUMVector> positions;
    std::vector<uint32_t> kinds;
    Scene() {
        BuildWorld(game);
        for (int i = 0; i < 200; ++i) {
            positions.Append(new ZUMVector{float(i), 100.0f, float(-i)});
            // Runs in step with positions, one kind per position, cycling through 1 to 21: i = 20
            // gives 21 and i = 21 gives 1 again.
            kinds.push_back(1 + i % 21);
        }
    }
};

// The folder is emptied once, on the first call, so files from an earlier run don't count. The
// trailing slash matters because names are appended to it directly.
const std::string& Folder() {
    static const std::string folder = [] {
        const std::string f = (std::filesystem::temp_directory_path() / "tarnwick_persistence_bench/").string();
        std::filesystem::remove_all(f);
        std::filesystem::create_directories(f);
        return f;
    }();
    return folder;
}

void BM_BuildSaveImages(benchmark::State& state) {
    ThePools();
    Scene scene;
    size_t worldBytes = 0, playerBytes = 0;
    for (auto _ : state) {
        // Fresh packets each time, so growing their storage is part of the measured cost.
        Packet world, players;
        BuildPlayersFileImage(scene.game, false, players);
        BuildWorldFileImage(scene.game, PowerupSpawnTable{scene.positions, scene.kinds}, world);
        worldBytes = world.Size();
        playerBytes = players.Size();
        benchmark::DoNotOptimize(world.Data());
    }
    state.counters["world_MiB"] = double(worldBytes) / (1 << 20);
    state.counters["players_MiB"] = double(playerBytes) / (1 << 20);
    state.counters["peak_MiB"] = PeakMemoryMiB();
}

void BM_SaveBothFiles(benchmark::State& state) {
    ThePools();
    Scene scene;
    for (auto _ : state) {
        // The world file is written only if the players file succeeded.
        const bool ok = SavePlayersFile(scene.game, false, Folder()) &&
                        SaveWorldFile(scene.game, PowerupSpawnTable{scene.positions, scene.kinds}, Folder());
        if (!ok) state.SkipWithError("save failed");
        // Every iteration thus starts without a backup folder; the removal is inside the timed
        // loop.
        std::filesystem::remove_all(Folder() + kBackupFolder);
    }
    state.counters["peak_MiB"] = PeakMemoryMiB();
}

void BM_LoadBothFiles(benchmark::State& state) {
    ThePools();
    {
        // The block ends the saved world before the first load, leaving only its files.
        Scene scene;
            SavePlayersFile(scene.game, false, Folder());
        SaveWorldFile(scene.game, PowerupSpawnTable{scene.positions, scene.kinds}, Folder());
    }
    size_t entities = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // On the heap so that its destruction can be placed in the paused stretch below.
        auto* game = new Game();
        PointerStringList<ZUMVector> positions;
        std::vector<uint32_t> kinds;
        // The hooks point at this table, which is tied to the two lists, so all of them must
        // outlive the load.
        PowerupSpawnTable table{positions, kinds};
            StartUpHooks hooks;
        hooks.context.table = &table;
        hooks.context.applySettings = true;
        hooks.folder = Folder();
        state.ResumeTiming();
        if (LoadSaveFiles(*game, hooks) != StartUpLoadResult::Loaded) state.SkipWithError("load failed");
        state.PauseTiming();
        entities = game->Group(kGroup_All).Count();
        delete game;
        state.ResumeTiming();
    }
    state.counters["entities"] = double(entities);
    state.counters["peak_MiB"] = PeakMemoryMiB();
}

} // namespace

BENCHMARK(BM_BuildSaveImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveBothFiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBothFiles)->Unit(benchmark::kMillisecond);
