// tarnwick_worldgen: writes a world file of M pads in the server's own save format, for load runs.
//
//   tarnwick_worldgen --pads 10000 --out QAX1_Data.qax [--seed 1]
//
// The world: a landing platform under the new players' start point, then M - 1 pads of assorted
// sizes, heights and textures on a square grid around it, all at rest (no lifts, no goal pads).
// The same options give the same bytes.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/Packet.h"
#include "foundation/PointerStringList.h"
#include "foundation/ZUMHeap.h"
#include "game/Game.h"
#include "persistence/Server_File.h"
#include "platform/Files.h"
#include "replication/Server_Client.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

constexpr uint32_t kMaxPads = 2000000;
constexpr float kStartX = 400.0f, kStartZ = -200.0f;  // where a new player appears (at y 200)
constexpr float kPlatformSize = 2000.0f;              // the landing platform's width and depth
constexpr float kPlatformTop = 60.0f;
constexpr float kSpacing = 400.0f;                    // between grid pads

struct Rng {  // splitmix64: reproducible across platforms
    uint64_t s;
    uint64_t Next() {
        uint64_t z = (s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    float Uniform(float lo, float hi) { return lo + (hi - lo) * float(double(Next() >> 11) / 9007199254740992.0); }
};

Server_Entity* AddPad(Game& game, ZUMVector position, ZUMVector size, uint16_t texture) {
    Server_Entity* pad = MakeEntityByType(kType_NormalPad);
    pad->m_vPosition = position;
    pad->m_vSize = size;
    pad->m_usTexture = texture;
    game.AddEntityToZonesAndGroups(pad);
    return pad;
}

void BuildWorld(Game& game, uint32_t pads, uint64_t seed) {
    Rng rng{seed};
    AddPad(game, {kStartX, kPlatformTop - 10.0f, kStartZ}, {kPlatformSize, 20.0f, kPlatformSize}, 1);
    const uint32_t rest = pads - 1;
    const uint32_t side = uint32_t(std::ceil(std::sqrt(double(rest))));
    const float half = float(side) * kSpacing * 0.5f;
    for (uint32_t i = 0; i < rest; ++i) {
        const float gx = kStartX - half + float(i % side) * kSpacing + rng.Uniform(-100.0f, 100.0f);
        const float gz = kStartZ - half + float(i / side) * kSpacing + rng.Uniform(-100.0f, 100.0f);
        const bool cube = rng.Next() % 3 == 0;
        const float w = rng.Uniform(40.0f, 240.0f);
        const ZUMVector size = cube ? ZUMVector{w, w, w} : ZUMVector{w, rng.Uniform(10.0f, 40.0f), rng.Uniform(40.0f, 240.0f)};
        const float y = size.y * 0.5f + rng.Uniform(0.0f, 400.0f);
        AddPad(game, {gx, y, gz}, size, uint16_t(1 + rng.Next() % 60));
    }
}

} // namespace

int main(int argc, char** argv) {
    uint32_t pads = 10000;
    uint64_t seed = 1;
    std::string out;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--pads") pads = uint32_t(std::strtoul(argv[i + 1], nullptr, 10));
        else if (a == "--out") out = argv[i + 1];
        else if (a == "--seed") seed = std::strtoull(argv[i + 1], nullptr, 10);
        else return std::fprintf(stderr, "unknown option %s\n", a.c_str()), 1;
    }
    if (out.empty() || pads == 0 || pads > kMaxPads)
        return std::fprintf(stderr, "usage: tarnwick_worldgen --pads M (1..%u) --out FILE [--seed S]\n", kMaxPads), 1;

    CreateServerPools();
    bool written = false;
    {
        Game game;
        BuildWorld(game, pads, seed);
        PointerStringList<ZUMVector> positions;
        std::vector<uint32_t> kinds;
        const PowerupSpawnTable table{positions, kinds};
        Packet image;
        BuildWorldFileImage(game, table, image);
        written = platform::WriteFileAtomic(out, image.Data(), image.Size());
        std::printf("%s: %u pads, %zu bytes\n", out.c_str(), pads, image.Size());
    }
    DestroyGlobalPools();
    if (!written) return std::fprintf(stderr, "cannot write %s\n", out.c_str()), 2;
    return 0;
}
