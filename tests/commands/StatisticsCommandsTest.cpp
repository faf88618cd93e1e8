/*
 * Runs the admin statistics, diagnostic, tax and save commands against a test server and checks
 * what they answer and what they change. Answers are read by two routes: Say, from the fixture,
 * returns the answer as lines, while Run gathers the raw bytes queued for Alice, which suits text
 * shown in a window. The settings are put back to their defaults on both sides of a test, since
 * some of the lines typed here change them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>

#include "commands/AdminCommands.h"
#include "commands/CommandFixture.h"
#include "persistence/Server_File.h"
#include "persistence/Settings.h"
#include "server/Server.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

using commandtest::CommandFixture;
using commandtest::Lines;

class StatisticsCommandsTest : public CommandFixture {
protected:
    StatisticsCommandsTest() {
        MakeAliceAdmin(1);
        ResetSettingsToDefaults(*m_server);
    }
    ~StatisticsCommandsTest() override { ResetSettingsToDefaults(*m_server); }

    // Every byte queued for Alice on any channel since the last call, as one string.
    std::string SentToAlice() {
        std::string all;
        // The bytes come out grouped by channel and not by time of sending, so a test can search
        // for a piece of text but can't rely on the order of pieces from different channels.
        for (uint32_t channel = 0; channel < 16; ++channel)
            for (const intaketest::Sent& s : intaketest::TakeSent(m_aliceClient, channel))
                all.append(s.bytes.begin(), s.bytes.end());
        return all;
    }
    // Alice says the line; everything she was sent.
    std::string Run(const std::string& line) {
        // Empties the queues first; otherwise the result would also hold what earlier actions
        // sent.
        SentToAlice();
        Packet packet;
        packet.AppendText(line);
        m_server->PIC_Chat(m_aliceClient, packet);
        return SentToAlice();
    }
};

TEST_F(StatisticsCommandsTest, StatsCountsTheGroupsFixesNegativeSizesAndShowsTheSettings) {
    // One negative side is enough for the fix, and it replaces the whole size: {10, -5, 10}
    // becomes {16, 16, 16}, not just a new height.
    Server_Entity* bad = AddPad({0, 0, 0}, {10, -5, 10});
    AddPad({100, 0, 0}, {10, 10, 10});
    Say("/sgt 77");
    Say("/sksph 0.5");
    // Building the text is also what repairs the pad, so the size is checked only after this call.
    // The total of 4 is the two pads and the two players.
    const std::string text = AC_StatsText(*m_server);
    EXPECT_EQ(bad->m_vSize, (ZUMVector{16, 16, 16}));
    EXPECT_EQ(text,
              "Lumabel Count: 0     Serafinde Count: 0\nTotal Entities: 4\nMoving Player Count: 2\nMoving NPs: 0\n"
              "Moving Kestros: 0\nAttacking Kestros: 0\nMoving Lifts: 0\nNegative Size Objects (Autofixed by /stats): 1\n"
              "Grumbold Count: 0\nMaximum UnACKed packets to client allowed (/usbl): 6\nGrumbold texture number (/sgt): 77\n"
              "Reward for hitting Grumbold (/srhg): 1000\nKestro Shrink Per Hit (/sksph): 0.500000\n"
              "StoneBlock Shrink Per Hit (/sssph): 0.007000\nKestro Coins Stolen Per Hit (/skcsph): 1\n"
              "Property Moving Groups (/spmg): 8\nMaximum number of properties moving per tick (/smpmpt): 5\n"
              "BuildingBlock Shrink Per Hit (/sbbsph): 0.060000");
    // The first call left nothing to repair, so the count falls from 1 to 0.
    EXPECT_NE(AC_StatsText(*m_server).find("(Autofixed by /stats): 0\n"), std::string::npos);
    EXPECT_NE(Run("/stats").find("Total Entities: 4"), std::string::npos);  // in the text window
}

TEST_F(StatisticsCommandsTest, DiagnosticsAnswerInTheirFormats) {
    const Lines sizes = Say("/debugstuff1");
    ASSERT_EQ(sizes.size(), 1u);
    // The sizes depend on the platform and on the classes' fields, so the pattern accepts any
    // digits.
    EXPECT_TRUE(std::regex_match(sizes[0], std::regex("ZuM Server: sizeof\\(Server_Entity\\) is [0-9]+   "
                                                      "sizeof\\(Server_Client_Entity\\) is [0-9]+   .*"
                                                      "sizeof\\(Server_Client\\) is [0-9]+  ")))
        << sizes[0];
    const std::string holes = Run("/holes_in_heap");
    for (const char* pool : {"g_ZumHeap_Links = ", "g_ZumHeap_ZFA_LinkBacks = ", "\ng_ZumHeap_ZumZoneLine = "})
        EXPECT_NE(holes.find(pool), std::string::npos) << pool;

    EXPECT_FALSE(Run("/h").empty());  // the help page

    AddPad({0, 0, 0}, {10, 10, 10});
    const Lines zones = Say("/count_zones");
    ASSERT_EQ(zones.size(), 1u);
    EXPECT_EQ(zones[0], "ZuM Server: Zone Count: " + std::to_string(m_server->m_grid.CountZones()));
    EXPECT_GT(m_server->m_grid.CountZones(), 0u);
    const Lines pzones = Say("/count_p_zones");
    ASSERT_EQ(pzones.size(), 1u);
    EXPECT_EQ(pzones[0].rfind("ZuM Server: PZone Count: ", 0), 0u) << pzones[0];
}

// The save writes both files and their backups in the working folder; a write that fails is
// answered as a failure, never as done.
TEST_F(StatisticsCommandsTest, SaveReportsWhatHappened) {
    // The working folder belongs to the whole process, so it is put back at the end. The checks
    // are EXPECT and not ASSERT for that reason: a failed ASSERT would return early and leave
    // later tests in this folder.
    const std::filesystem::path before = std::filesystem::current_path();
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "tarnwick_save_command";
    // Files left by an interrupted run would upset the count of backups below.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::filesystem::current_path(folder);

    EXPECT_EQ(Say("/save"), Lines{"ZuM Server: Backup save complete"});
    EXPECT_TRUE(std::filesystem::exists(kWorldFileName));
    EXPECT_TRUE(std::filesystem::exists(kPlayersFileName));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(kBackupFolder), std::filesystem::directory_iterator()), 2);

    // The players file cannot be replaced: a folder of that name stands in its way.
    std::filesystem::remove(kPlayersFileName);
    // The inner folder keeps the outer one from being empty, so a plain remove of that name fails
    // as well.
    std::filesystem::create_directories(std::filesystem::path(kPlayersFileName) / "blocker");
    // Cleared so that a WARNING found below can only come from the failing save.
    m_log.clear();
    EXPECT_EQ(Say("/save"), Lines{"ZuM Server: Save FAILED: see the server log"});
    EXPECT_TRUE(std::any_of(m_log.begin(), m_log.end(), [](const std::string& l) { return l.find("WARNING") != std::string::npos; }));

    // Step out before deleting: some systems refuse to remove a folder that is in use as the
    // working folder.
    std::filesystem::current_path(before);
    std::filesystem::remove_all(folder);
}

TEST_F(StatisticsCommandsTest, DebugStuff2RunsTheHourlyTaxNow) {
    m_bob->m_bSacredRewardEligible = 0;  // the tax makes every player eligible again
    EXPECT_EQ(Say("/debugstuff2"), Lines{});
    EXPECT_EQ(m_bob->m_bSacredRewardEligible, 1);
}

}  // namespace
