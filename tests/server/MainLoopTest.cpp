// The main loop, one pass at a time on the fake clock: the quit key, the two-hour save and the
// S key, the program switch and the crash path. The network, the console, the save files and the
// process are stand-ins that record what the loop asks of them.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/Process.h"
#include "server/CrashRestartGuard.h"
#include "server/MainLoop.h"
#include "server/ServerFixture.h"
#include "server/ServerGlobals.h"

namespace {

// What a stand-in for a call that never returns throws instead.
struct ProcessEnded {
    // A string literal, "restart" or "exit", compared by content in the crash tests. The struct
    // does not derive from std::exception, so a handler for that type lets it pass on to the test.
    const char* how;
    int status;
};

class MainLoopTest : public servertest::ServerFixture {
protected:
    MainLoopTest() {
        // This variable and g_bException belong to the whole process, and the crash tests leave
        // g_bException true, so both are reset here and again in the destructor.
        platform::SetEnvironment(kCrashRestartsVariable, "");
        g_bException = false;
        std::filesystem::create_directories(m_folder);
        MainLoopEnvironment& env = m_env;
        env.makeEndpoint = [this](Server&) {
            m_calls.push_back("endpoint");
            return nullptr;
        };
        // The way into the crash path: with m_networkFails set, the pass meets an exception from
        // inside one of its own calls.
        env.handshake = [this](UDPServerInterface*) {
            if (m_networkFails) throw std::runtime_error("the network thread has failed");
        };
        // Hands out one key per call in the order queued, and -1 when none is waiting.
        env.pollKey = [this] {
            if (m_keys.empty()) return -1;
            const int key = m_keys.front();
            m_keys.pop_front();
            return key;
        };
        env.closeRequested = [] { return false; };
        env.sleepMs = [](uint32_t) {};
        env.write = [this](const std::string& text) { m_out += text; };
        env.savePlayers = [this] {
            m_calls.push_back("save players");
            return true;
        };
        env.saveWorld = [this] {
            m_calls.push_back("save world");
            return true;
        };
        env.switchFile = m_folder + "zum_exe_switch.txt";
        // Answers false because a switch that succeeds would not return to its caller at all.
        env.execProgram = [this](const std::string& path) {
            m_calls.push_back("exec " + path);
            return false;
        };
        // A restart that works does not return either, so a throw plays it; the plain false sends
        // the crash path on to exitProcess.
        env.restartSelf = [this] {
            m_calls.push_back("restart");
            if (m_restartWorks) throw ProcessEnded{"restart", 0};
            return false;
        };
        env.exitProcess = [this](int status) {
            m_calls.push_back("exit " + std::to_string(status));
            throw ProcessEnded{"exit", status};
        };
    }
    // Runs before the base fixture's destructor, so the loop is gone before the base part is torn
    // down.
    ~MainLoopTest() override {
        delete m_loop;
        std::filesystem::remove_all(m_folder);
        platform::SetEnvironment(kCrashRestartsVariable, "");
        g_bException = false;
    }

    // The first call builds and starts the loop, and save counts only then; later calls return the
    // same loop. What Start records is cleared, so m_calls holds just what follows it.
    MainLoop& Loop(bool save = true) {
        if (m_loop == nullptr) {
            m_loop = new MainLoop(*m_server, save, m_env);
            m_loop->Start(false);
            m_calls.clear();
        }
        return *m_loop;
    }
    // The key joins the end of the queue, so this pass handles it only if no earlier key is still
    // waiting.
    MainLoop::PassOutcome Press(char key) {
        m_keys.push_back(key);
        return Loop().RunOnePass();
    }
    // The player stays in the world, offline, as a logout leaves it.
    static void LogOut(Server_Client* client) {
        // Must come first, as the next line drops the pointer through which the player is reached.
        client->m_pPlayer->m_bOnline = 0;
        client->m_pPlayer = nullptr;
    }
    size_t Count(const std::string& text) const {
        size_t n = 0;
        // The search resumes one character after each hit. A match inside a longer word counts
        // too: "SAVING" is found in "AUTOSAVING".
        for (size_t at = m_out.find(text); at != std::string::npos; at = m_out.find(text, at + 1)) ++n;
        return n;
    }
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // next pass. Binary mode keeps the line ends as given.
    void WriteSwitchFile(const std::string& content) { std::ofstream(m_env.switchFile, std::ios::binary) << content; }

    // One folder per test and process: ctest runs the tests side by side, and each one's end
    // removes its folder.
    std::string m_folder = ::testing::TempDir() + "tarnwick_main_loop_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                           std::to_string(getpid()) + "/";
    MainLoopEnvironment m_env;
    // Owned by the fixture. The tests without saves assign it themselves and do not go through
    // Loop().
    MainLoop* m_loop = nullptr;
    std::deque<int> m_keys;
    // Grows through the whole test without being cleared, so a Count covers everything written so
    // far.
    std::string m_out;
    std::vector<std::string> m_calls;
    bool m_networkFails = false;
    bool m_restartWorks = false;
};

using Calls = std::vector<std::string>;

TEST_F(MainLoopTest, QuitIsRefusedWhilePlayersAreLoggedIn) {
    Server_Client* player = Connect();
    LogIn(player, "Ann");
    Connect();  // a peer that has not logged in does not hold the server up

    EXPECT_EQ(Press('Q'), MainLoop::PassOutcome::Running);
    EXPECT_EQ(Count("Cannot quit: Players are logged in.\n"), 1u);
    EXPECT_TRUE(m_calls.empty()) << "nothing saved";

    LogOut(player);
    EXPECT_EQ(Press('q'), MainLoop::PassOutcome::Quit);
    // Still the one refusal from the first press; the second press adds none.
    EXPECT_EQ(Count("Cannot quit"), 1u);
    EXPECT_EQ(Loop().TryToQuit(), 0);
    EXPECT_EQ(m_calls, (Calls{"save players", "save world"}));
    EXPECT_EQ(Count("FINAL SAVE COMPLETE!\n"), 1u);
}

TEST_F(MainLoopTest, AutomaticSaveEveryTwoHoursAndTheSKeyRestartsTheCountdown) {
    Loop();
    platform::AdvanceFakeSeconds(7199.9);
    Loop().RunOnePass();
    EXPECT_TRUE(m_calls.empty());
    // 7199.9 + 0.2 = 7200.1 seconds, just past the two hours.
    platform::AdvanceFakeSeconds(0.2);
    Loop().RunOnePass();
    EXPECT_EQ(m_calls, (Calls{"save players", "save world"}));
    EXPECT_EQ(Count("AUTOSAVING TO QAX1_DATA.QAX AND ZUM_PLAYERS.QAX...\nAUTOSAVE COMPLETE!\n"), 1u);
    EXPECT_EQ(CountLog("LOG: AutoSave Complete."), 1u);
    Loop().RunOnePass();
    EXPECT_EQ(m_calls.size(), 2u) << "the countdown starts again at the save";

    // S an hour later: the next automatic save comes two hours after it, not after the last one.
    platform::AdvanceFakeSeconds(3600);
    Press('s');
    // The automatic save's text cannot match here: after the file names it goes on with "AUTOSAVE
    // COMPLETE!", not "SAVE COMPLETE!".
    EXPECT_EQ(Count("SAVING TO QAX1_DATA.QAX AND ZUM_PLAYERS.QAX...\nSAVE COMPLETE!\n"), 1u);
    platform::AdvanceFakeSeconds(0.5);
    Press('v');
    // Half a second after S, 7199.5 seconds remain; the fraction is dropped, which gives
    // 1h:59m:59s.
    EXPECT_EQ(Count(" 1h:59m:59s until next autosave. \r\n(S) - Save     (Q) - Save and Quit\n"), 1u) << m_out;
    // Now 7200.5 seconds after the automatic save but only 3600.5 after S, so a countdown that S
    // had not restarted would save here.
    platform::AdvanceFakeSeconds(3600);
    Loop().RunOnePass();
    EXPECT_EQ(Count("AUTOSAVING"), 1u);
    platform::AdvanceFakeSeconds(3600);
    Loop().RunOnePass();
    EXPECT_EQ(Count("AUTOSAVING"), 2u);
    // Three saves, two automatic and one by key, with two calls each.
    EXPECT_EQ(m_calls.size(), 6u);
}

TEST_F(MainLoopTest, WithoutSavesTheKeysSAndVDoNothing) {
    m_loop = new MainLoop(*m_server, false, m_env);
    m_loop->Start(false);
    m_calls.clear();
    // Past the 7200 seconds at which a loop with saves would save by itself.
    platform::AdvanceFakeSeconds(8000);
    m_keys = {'s', 'v'};
    m_loop->RunOnePass();
    m_loop->RunOnePass();
    EXPECT_TRUE(m_calls.empty());
    EXPECT_EQ(Count("SAVING"), 0u);
    EXPECT_EQ(Count("until next autosave"), 0u);
}

TEST_F(MainLoopTest, SwitchFileWaitsUntilTheLastPlayerHasGone) {
    Server_Client* client = Connect();
    LogIn(client, "Ann");
    Loop();
    // Just the first line names the program, and its carriage return must not end up in the path,
    // as the expected exec call shows.
    WriteSwitchFile("./newer_server\r\nsecond line\r\n");
    platform::AdvanceFakeSeconds(60);
    Loop().RunOnePass();
    EXPECT_TRUE(m_calls.empty());
    EXPECT_TRUE(std::filesystem::exists(m_env.switchFile));

    LogOut(client);
    Loop().RunOnePass();  // the timer ran out long ago: looked at on this very pass
    // The saves come before the exec, since a successful one would leave no later chance. After
    // the failed one the loop makes a new endpoint and stays in service.
    EXPECT_EQ(m_calls, (Calls{"save players", "save world", "exec ./newer_server", "endpoint"}));
    // The file is gone even though the program did not start, so it cannot set off another switch.
    EXPECT_FALSE(std::filesystem::exists(m_env.switchFile));
    EXPECT_EQ(Count("GOING INTO SWITCH MODE...\nSAVE TO QAX1_DATA.QAX AND ZUM_PLAYERS.QAX...\nSAVE COMPLETE!\n"
                    "NEW EXE COULD NOT START!!!\nTHIS SERVER WILL STAY RUNNING.\n"),
              1u)
        << m_out;
    EXPECT_EQ(CountLog("LOG: ZUM Server Switching To: ./newer_server"), 1u);
}

TEST_F(MainLoopTest, CrashSavesBothFilesThenRestartsTheProgram) {
    Loop();
    m_networkFails = true;
    m_restartWorks = true;
    try {
        Loop().RunOnePass();
        ADD_FAILURE() << "the crash path returned";
    } catch (const ProcessEnded& ended) {
        EXPECT_STREQ(ended.how, "restart");
    }
    EXPECT_EQ(m_calls, (Calls{"save players", "save world", "restart"}));
    EXPECT_TRUE(g_bException);
    EXPECT_EQ(Count("SERVER CRASH DETECTED!!!  SAVING!\n*********************************\nSave complete!\n"), 1u)
        << m_out;
    EXPECT_EQ(Count("SERVER CRASH DETECTED!!!  RESTARTING!\n"), 1u);
    EXPECT_EQ(CountLog("CRASH ALERT: CRASH!!!"), 1u);
    EXPECT_EQ(CountLog("CRASH ALERT: Saved files after crash"), 1u);
    // The pass was left by an exception, and even so this thread must not still hold the server
    // lock.
    EXPECT_FALSE(m_server->ServerLockHeldByThisThread());
}

TEST_F(MainLoopTest, CrashWhoseRestartFailsExitsNonZero) {
    Loop();
    // m_restartWorks stays false, so restartSelf returns and the path ends in exitProcess with
    // status 1.
    m_networkFails = true;
    try {
        Loop().RunOnePass();
        ADD_FAILURE() << "the crash path returned";
    } catch (const ProcessEnded& ended) {
        EXPECT_STREQ(ended.how, "exit");
        EXPECT_EQ(ended.status, 1);
    }
    EXPECT_EQ(m_calls, (Calls{"save players", "save world", "restart", "exit 1"}));
    EXPECT_EQ(Count("RESTART FAILED!  THE SERVER STOPS.\n"), 1u);
}

TEST_F(MainLoopTest, CrashWithoutSavesReturnsToTheMenu) {
    m_loop = new MainLoop(*m_server, false, m_env);
    m_loop->Start(false);
    m_calls.clear();
    m_networkFails = true;
    EXPECT_EQ(m_loop->RunOnePass(), MainLoop::PassOutcome::Crashed);
    EXPECT_TRUE(m_calls.empty()) << "no save, no restart";
    EXPECT_TRUE(g_bException);
}

} // namespace
