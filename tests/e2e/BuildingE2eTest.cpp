// A player with coins buys a BuildingBlock with its build key on the running server; another
// client sees the block appear over the builder and the builder's coins drop.
//
// The builder gets its coins and its spot away from the start point the way a server operator
// would: from the players file, written by a first run and edited before the second.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "e2e/E2eHarness.h"
#include "e2e/E2eStreamView.h"
#include "e2e/E2eUdpClient.h"

namespace {

using namespace std::chrono_literals;
using e2e::Bytes;
using e2e::StreamClient;
using e2e::Vec3;

constexpr uint16_t kPort = e2e::kTestPort;
constexpr uint8_t kCtsKeys = 1, kCtsReady = 6;
constexpr uint16_t kBuildingBlockKey = 1u << 8;
constexpr uint8_t kPadType = 4;
constexpr const char* kPlayersFile = "ZUM_Players.qax";
const Vec3 kSpot{5000.0f, 8.01f, 5000.0f};  // on the floor, far enough from the start point
constexpr uint32_t kCoins = 1000000;
constexpr uint32_t kBuildingBlockPrice = 300000;
constexpr float kBlockAbovePlayer = 43.0f;

uint32_t U32At(const std::string& s, size_t at) {
    uint32_t v;
    std::memcpy(&v, s.data() + at, sizeof v);
    return v;
}
void PutU32At(std::string& s, size_t at, uint32_t v) { std::memcpy(s.data() + at, &v, sizeof v); }
void PutF32At(std::string& s, size_t at, float v) { std::memcpy(s.data() + at, &v, sizeof v); }

// Moves the named player of a players file and sets its pocket coins. The player record:
//   0  u8 1 (add entity)   1  u8 type 1   2  vec3 position   ...   50  text name; text credential;
//   u32 hit points; u8; u8; u8; text modal text; u32 pocket coins; ...
bool EditPlayer(std::string& file, const std::string& name, Vec3 at, uint32_t coins) {
    std::string text(4, '\0');
    PutU32At(text, 0, static_cast<uint32_t>(name.size()));
    text += name;
    const size_t nameAt = file.find(text);
    if (nameAt == std::string::npos || nameAt < 50) return false;
    const size_t record = nameAt - 50;
    if (file[record] != 1 || file[record + 1] != 1) return false;
    PutF32At(file, record + 2, at.x);
    PutF32At(file, record + 6, at.y);
    PutF32At(file, record + 10, at.z);
    size_t cursor = nameAt + text.size();
    cursor += 4 + U32At(file, cursor);  // credential
    cursor += 4 + 3;                    // hit points and three flags
    cursor += 4 + U32At(file, cursor);  // modal text
    if (cursor + 4 > file.size()) return false;
    PutU32At(file, cursor, coins);
    return true;
}

// The first run, logged into once, leaves the builder's record in the players file.
class BuilderWithCoins : public e2e::RunningServerTest {
protected:
    void SetUp() override {
        e2e::PrepareAutoStart(m_folder);
        {
            e2e::ServerProcess first;
            ASSERT_TRUE(first.Start(m_folder.Path()));
            ASSERT_TRUE(first.WaitForLine("THE SERVER IS NOW RUNNING!")) << first.Transcript();
            StreamClient builder(kPort, "Builder");
            ASSERT_TRUE(builder.LogIn("build pass")) << first.Transcript();
            builder.client.SendDisconnect();
            e2e::QuitWithQ(first);
            if (HasFatalFailure()) return;
        }
        std::string players = m_folder.ReadFile(kPlayersFile).value_or("");
        ASSERT_TRUE(EditPlayer(players, "Builder", kSpot, kCoins)) << "no Builder record in " << players.size() << " bytes";
        m_folder.WriteFile(kPlayersFile, players);
        StartServer();
    }
};

TEST_F(BuilderWithCoins, ABuildingBlockBoughtByKeyAppearsForAnotherClientAndTheCoinsDrop) {
    StreamClient builder(kPort, "Builder");
    StreamClient watcher(kPort, "Watcher");
    ASSERT_TRUE(builder.LogIn("build pass", /*existing=*/true)) << m_server.Transcript();
    ASSERT_TRUE(watcher.LogIn("watch pass")) << m_server.Transcript();
    ASSERT_TRUE(builder.client.SendDataUntilAcknowledged({kCtsReady}, 10s));
    ASSERT_TRUE(watcher.client.SendDataUntilAcknowledged({kCtsReady}, 10s));

    // The watcher knows the builder and its coins before anything is bought.
    ASSERT_TRUE(watcher.view.PumpUntil([&] {
        const e2e::MirrorView* b = watcher.view.Player("Builder");
        return b != nullptr && b->positioned && b->coins == kCoins;
    }, 20s)) << "the watcher has the builder at " << watcher.view.Where("Builder") << "\n" << m_server.Transcript();

    Bytes keys{kCtsKeys};
    e2e::PutU16(keys, kBuildingBlockKey);
    ASSERT_TRUE(builder.client.SendDataUntilAcknowledged(keys, 10s));

    auto isTheBlock = [](const e2e::MirrorView& m) {
        return m.type == kPadType && m.positioned && std::fabs(m.position.x - kSpot.x) <= 0.5f &&
               std::fabs(m.position.z - kSpot.z) <= 0.5f &&
               std::fabs(m.position.y - (kSpot.y + kBlockAbovePlayer)) <= 1.0f;
    };
    ASSERT_TRUE(watcher.view.PumpUntil([&] { return watcher.view.Find(isTheBlock) != nullptr; }, 20s))
        << "the watcher never saw the block\n" << m_server.Transcript();
    EXPECT_TRUE(watcher.view.PumpUntil([&] {
        const e2e::MirrorView* b = watcher.view.Player("Builder");
        return b != nullptr && b->coins == kCoins - kBuildingBlockPrice;
    }, 20s)) << "the watcher's builder has coins " << watcher.view.Player("Builder")->coins.value_or(0);
    EXPECT_TRUE(builder.view.PumpUntil([&] {
        const e2e::MirrorView* b = builder.view.Player("Builder");
        return b != nullptr && b->coins == kCoins - kBuildingBlockPrice;
    }, 20s)) << "the builder's own stream never showed the price paid";

    builder.client.SendDisconnect();
    watcher.client.SendDisconnect();
}

}  // namespace
