// The save files of the running server: the final save and its backups, a player who comes back
// after a restart, and a server killed in the middle of saving that starts again.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "e2e/E2eHarness.h"
#include "e2e/E2eStreamView.h"
#include "e2e/E2eUdpClient.h"

namespace {

using namespace std::chrono_literals;
using e2e::ServerProcess;
using e2e::TempFolder;
using e2e::UdpTestClient;

constexpr uint16_t kPort = e2e::kTestPort;
constexpr uint8_t kStcAlreadyOn = 0x07;
using e2e::kStcWelcome;
constexpr const char* kWorldFile = "QAX1_Data.qax";
constexpr const char* kPlayersFile = "ZUM_Players.qax";

// "month_day_year_hour_minute_second_" and the file's name.
bool IsStampedBackup(const std::string& name, const std::string& file) {
    size_t at = 0;
    for (int field = 0; field < 6; ++field) {
        const size_t start = at;
        while (at < name.size() && name[at] >= '0' && name[at] <= '9') ++at;
        if (at == start || at >= name.size() || name[at++] != '_') return false;
    }
    return name.compare(at, std::string::npos, file) == 0;
}

void StartServer(ServerProcess& server, const TempFolder& folder) {
    ASSERT_TRUE(server.Start(folder.Path()));
    ASSERT_TRUE(server.WaitForLine("LOADING COMPLETE")) << server.Transcript();
    ASSERT_TRUE(server.WaitForLine("THE SERVER IS NOW RUNNING!")) << server.Transcript();
}

class SavedServer : public ::testing::Test {
protected:
    void SetUp() override { e2e::PrepareAutoStart(m_folder); }
    TempFolder m_folder;
};

TEST_F(SavedServer, APlayerSavedAtQuitLogsInAgainAfterARestart) {
    {
        ServerProcess server;
        StartServer(server, m_folder);
        UdpTestClient client(kPort);
        ASSERT_TRUE(client.SendDataUntilAcknowledged(e2e::LoginMessage(e2e::kCtsNewLogin, "Keeper", "kept secret"), 10s));
        ASSERT_TRUE(client.WaitForPayloadStartingWith(kStcWelcome, 10s)) << server.Transcript();
        client.SendDisconnect();
        e2e::QuitWithQ(server);
    }
    EXPECT_GT(m_folder.ReadFile(kWorldFile).value_or("").size(), 1u);
    EXPECT_GT(m_folder.ReadFile(kPlayersFile).value_or("").size(), 1u);
    int worldBackups = 0, playersBackups = 0;
    for (const std::string& name : m_folder.ListFiles("backups")) {
        EXPECT_TRUE(IsStampedBackup(name, kWorldFile) || IsStampedBackup(name, kPlayersFile)) << name;
        worldBackups += IsStampedBackup(name, kWorldFile);
        playersBackups += IsStampedBackup(name, kPlayersFile);
    }
    EXPECT_GE(worldBackups, 1);
    EXPECT_GE(playersBackups, 1);

    ServerProcess again;
    StartServer(again, m_folder);
    UdpTestClient client(kPort);
    ASSERT_TRUE(client.SendDataUntilAcknowledged(e2e::LoginMessage(e2e::kCtsExistingLogin, "Keeper", "kept secret"), 10s));
    auto reply = client.NextPayload(10s);
    while (reply && !reply->empty() && (*reply)[0] != kStcWelcome && (*reply)[0] > kStcAlreadyOn)
        reply = client.NextPayload(10s);
    ASSERT_TRUE(reply) << again.Transcript();
    EXPECT_EQ(reply->at(0), kStcWelcome) << "login reply " << int(reply->at(0)) << "\n" << again.Transcript();
    client.SendDisconnect();
    e2e::QuitWithQ(again);
    for (const char* file : {kWorldFile, kPlayersFile})
        EXPECT_EQ(m_folder.ReadFile(file).value_or("").find("kept secret"), std::string::npos) << file;
}

// A player moved by its client is saved where it stood and found there after a restart.
TEST_F(SavedServer, APlayerIsFoundWhereItWasLeftAfterARestart) {
    constexpr uint8_t kCtsReady = 6;
    const e2e::Vec3 target{700.0f, 8.01f, 50.0f};  // on the ground, away from the start point
    auto near = [&](const e2e::MirrorView* p) {
        return p != nullptr && p->positioned && e2e::Near(p->position, target, 0.5f);
    };
    {
        ServerProcess server;
        StartServer(server, m_folder);
        e2e::StreamClient roamer(kPort, "Roamer"), watcher(kPort, "Watcher");
        ASSERT_TRUE(roamer.LogIn("roam pass")) << server.Transcript();
        ASSERT_TRUE(watcher.LogIn("watch pass")) << server.Transcript();
        ASSERT_TRUE(roamer.client.SendDataUntilAcknowledged({kCtsReady}, 10s));
        ASSERT_TRUE(watcher.client.SendDataUntilAcknowledged({kCtsReady}, 10s));
        ASSERT_TRUE(roamer.view.PumpUntil([&] { auto m = roamer.view.ClientMovement(); return m && m->first; }, 20s))
            << server.Transcript();
        ASSERT_TRUE(roamer.client.SendDataUntilAcknowledged(e2e::ClientSideMove(roamer.view.ClientMovement()->second, target), 10s));
        // The other client seeing it there shows the server has taken the move.
        ASSERT_TRUE(watcher.view.PumpUntil([&] { return near(watcher.view.Player("Roamer")); }, 20s))
            << "the watcher sees the roamer at " << watcher.view.Where("Roamer");
        roamer.client.SendDisconnect();
        watcher.client.SendDisconnect();
        e2e::QuitWithQ(server);
    }
    ServerProcess again;
    StartServer(again, m_folder);
    e2e::StreamClient roamer(kPort, "Roamer");
    ASSERT_TRUE(roamer.LogIn("roam pass", /*existing=*/true)) << again.Transcript();
    ASSERT_TRUE(roamer.client.SendDataUntilAcknowledged({kCtsReady}, 10s));
    EXPECT_TRUE(roamer.view.PumpUntil([&] { return near(roamer.view.Player("Roamer")); }, 20s))
        << "after the restart the roamer is at " << roamer.view.Where("Roamer") << "\n" << again.Transcript();
    roamer.client.SendDisconnect();
    e2e::QuitWithQ(again);
}

// Each save goes through a temporary file and a rename, so a kill at any moment leaves whole
// files behind: the same bytes a complete save of the unchanged world writes.
TEST_F(SavedServer, AKillDuringSavesLeavesWholeFilesAndTheServerStartsAgain) {
    std::string world, players;
    {
        ServerProcess server;
        StartServer(server, m_folder);
        ASSERT_TRUE(server.PressKeys("s"));
        ASSERT_TRUE(server.WaitForLine("SAVE COMPLETE!")) << server.Transcript();
        world = m_folder.ReadFile(kWorldFile).value_or("");
        players = m_folder.ReadFile(kPlayersFile).value_or("");
        ASSERT_FALSE(world.empty());
        ASSERT_FALSE(players.empty());

        ASSERT_TRUE(server.PressKeys("ssssssss"));
        // The third save has begun: the kill falls in it or in one just after.
        for (int save = 0; save < 3; ++save)
            ASSERT_TRUE(server.WaitForLine("SAVING TO QAX1_DATA.QAX AND ZUM_PLAYERS.QAX...")) << server.Transcript();
        ASSERT_TRUE(server.SendSignal(SIGKILL));
        EXPECT_EQ(server.WaitForExit(), 128 + SIGKILL);
    }
    EXPECT_EQ(m_folder.ReadFile(kWorldFile).value_or("").size(), world.size());
    EXPECT_EQ(m_folder.ReadFile(kPlayersFile).value_or(""), players);

    ServerProcess again;
    StartServer(again, m_folder);
    ASSERT_TRUE(again.SendSignal(SIGTERM));
    ASSERT_TRUE(again.WaitForLine("FINAL SAVE COMPLETE!")) << again.Transcript();
    EXPECT_EQ(again.WaitForExit(), 0) << again.Transcript();
}

// A world file that is there but cannot be read is never replaced by an empty world: the server
// says why and stops before it binds or saves.
TEST_F(SavedServer, AnUnreadableWorldFileStopsTheStartAndStaysAsItWas) {
    m_folder.WriteFile(std::string(kWorldFile) + "/kept.txt", "the operator's");
    ServerProcess server;
    ASSERT_TRUE(server.Start(m_folder.Path()));
    const std::optional<int> status = server.WaitForExit();
    ASSERT_TRUE(status.has_value()) << server.Transcript();
    EXPECT_NE(*status, 0) << server.Transcript();
    EXPECT_NE(server.Errors().find("QAX1_Data.qax exists but cannot be read"), std::string::npos)
        << server.Transcript();
    EXPECT_EQ(server.Output().find("THE SERVER IS NOW RUNNING!"), std::string::npos) << server.Transcript();
    EXPECT_EQ(m_folder.ReadFile(std::string(kWorldFile) + "/kept.txt"), "the operator's");
    EXPECT_FALSE(m_folder.Exists(kPlayersFile));
    EXPECT_TRUE(m_folder.ListFiles("backups").empty());
}

} // namespace
