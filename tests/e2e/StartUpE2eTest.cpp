// The server's console start-up, running keys, close signals and chat log, seen from outside.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/E2eHarness.h"

namespace {

using e2e::ServerProcess;
using e2e::TempFolder;

// The entries of a chat log in order, as "name: text", each checked against the line format
// "[month/day/year hour:minute:second] name: text" and CR LF; a malformed line gives "MALFORMED".
std::vector<std::string> LogEntries(const std::string& log) {
    // The loop keeps start just past the last CR LF it has used, and the text up to the next one
    // is a line. An empty log gives no entries and no error, so a caller that needs an entry must
    // look for it.
    std::vector<std::string> entries;
    size_t start = 0;
    for (size_t end = log.find("\r\n"); end != std::string::npos; start = end + 2, end = log.find("\r\n", start)) {
        const std::string line = log.substr(start, end - start);
        // Only used needs a starting value. sscanf does not count %n in its result, so it still
        // returns 6 when the "]" after the seconds is missing, and used then stays 0. The other
        // fields are read only after six conversions have succeeded.
        int month, day, year, hour, minute, second, used = 0;
        // The blank in the format matches any run of white space, even none, so the byte two
        // before the text must be "]" to prove exactly one. For "[1/2/2024 3:4:5] LOG: x" used is
        // 17 and line[15] is "]". With no blank used would be 16 and line[14] is "5", which is
        // malformed. A second of 60 is let through for a leap second.
        const bool ok = std::sscanf(line.c_str(), "[%d/%d/%d %d:%d:%d] %n", &month, &day, &year, &hour, &minute,
                                    &second, &used) == 6 &&
                        used > 0 && line[static_cast<size_t>(used) - 2] == ']' && month >= 1 && month <= 12 &&
                        day >= 1 && day <= 31 && year >= 2000 && hour < 24 && minute < 60 && second < 61;
        // A bad line is kept in its place rather than dropped, so the positions of the other
        // entries still show the order of writing.
        entries.push_back(ok ? line.substr(static_cast<size_t>(used)) : "MALFORMED: " + line);
    }
    // Here start is the log's size only if the log is empty or ends with CR LF; anything else is a
    // last line that was cut short.
    if (start != log.size()) entries.push_back("MALFORMED (no CR LF): " + log.substr(start));
    return entries;
}

// The position of an entry in the list, or -1.
int IndexOf(const std::vector<std::string>& entries, const std::string& entry) {
    // The whole entry must match, not a part of it, and the first of several equal entries counts.
    const auto it = std::find(entries.begin(), entries.end(), entry);
    return it == entries.end() ? -1 : static_cast<int>(it - entries.begin());
}

// Gives the failure messages the whole log, one entry to a line.
std::string Joined(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& e : entries) text += e + "\n";
    return text;
}

using e2e::ChatLog;

// The server is started before each test body, so the tests begin with a running process in
// m_server and its folder in m_folder. The argument is there for the switch test, which checks
// that the new program receives none.
class AutoStartedServer : public e2e::RunningServerTest {
protected:
    // The server reads no arguments of its own; a crash restart passes them on, a switch not.
    void SetUp() override { StartServer({"an-argument"}); }
};

TEST_F(AutoStartedServer, KeysVThenQSaveAndQuitWithTheLogLines) {
    // Taken before a key is pressed, so nothing printed in answer to a key can satisfy the
    // start-up checks.
    const std::string startUp = m_server.Output();
    EXPECT_EQ(startUp.find("Type choice:"), std::string::npos) << "no menu with auto start";
    EXPECT_NE(startUp.find("WARNING!  NO qax_admin.ini FILE PRESENT!\n"), std::string::npos);
    // Both lines are searched for as one string, so nothing may be printed between them.
    EXPECT_NE(startUp.find("LOADING FROM QAX1_DATA.QAX AND ZUM_PLAYERS.QAX...\nLOADING COMPLETE\n"),
              std::string::npos);
    EXPECT_NE(startUp.find("\nServer active...\nType Q to save, stop the server, and quit.\n"), std::string::npos);

    // Both lines of the answer are awaited before the output is read, or the comparison below
    // could meet half an answer.
    ASSERT_TRUE(m_server.PressKeys("v"));
    ASSERT_TRUE(m_server.WaitForLine("until next autosave. \r")) << m_server.Transcript();
    ASSERT_TRUE(m_server.WaitForLine("(S) - Save     (Q) - Save and Quit")) << m_server.Transcript();
    // Two hours less the moments since start, each field padded to two places.
    const std::string out = m_server.Output();
    const std::string head = "v\n 1h:59m:5";  // then the last seconds digit
    const std::string tail = "s until next autosave. \r\n(S) - Save     (Q) - Save and Quit\n";
    const size_t at = out.find(head);
    ASSERT_NE(at, std::string::npos) << m_server.Transcript();
    // The one character skipped is the last digit of the seconds: in "v\n 1h:59m:57s until" it is
    // the 7. Any time from 1h:59m:50s to 1h:59m:59s passes, so the key must be answered within
    // about ten seconds of the countdown's start.
    EXPECT_EQ(out.compare(at + head.size() + 1, tail.size(), tail), 0) << m_server.Transcript();

    ASSERT_TRUE(m_server.PressKeys("q"));
    ASSERT_TRUE(m_server.WaitForLine("FINAL SAVE TO QAX1_DATA.QAX AND ZUM_PLAYERS.QAX...")) << m_server.Transcript();
    ASSERT_TRUE(m_server.WaitForLine("FINAL SAVE COMPLETE!")) << m_server.Transcript();
    EXPECT_EQ(m_server.WaitForExit(), 0) << m_server.Transcript();

    // The log is read only after the process has ended, so no line can still be on its way.
    const std::vector<std::string> log = LogEntries(ChatLog(m_folder));
    for (const std::string& entry : log) EXPECT_EQ(entry.find("MALFORMED"), std::string::npos) << entry;
    const int starting = IndexOf(log, "LOG: Starting Server");
    const int active = IndexOf(log, "LOG: Server is now active.");
    const int stopped = IndexOf(log, "LOG: Final save complete.  Server stopped.");
    // IndexOf gives -1 for a missing entry. Once starting is known to be 0 or more, each "greater
    // than" below proves both that its entry exists and that it comes later.
    ASSERT_GE(starting, 0) << Joined(log);
    EXPECT_GT(active, starting) << Joined(log);
    EXPECT_GT(stopped, active) << Joined(log);
}

// Sends SIGTERM; SIGINT and SIGHUP have their turn in the ServerSignals test.
TEST_F(AutoStartedServer, EveryCloseSignalSavesAndExitsZero) {
    ASSERT_TRUE(m_server.SendSignal(SIGTERM));
    ASSERT_TRUE(m_server.WaitForLine("FINAL SAVE COMPLETE!")) << m_server.Transcript();
    EXPECT_EQ(m_server.WaitForExit(), 0) << m_server.Transcript();
}

TEST_F(AutoStartedServer, SwitchToAMissingProgramKeepsTheServerRunning) {
    // The first line is the path; the switch file is looked at within five seconds.
    m_folder.WriteFile("zum_exe_switch.txt", "no_such_program\r\nsecond line\r\n");
    ASSERT_TRUE(m_server.WaitForLine("GOING INTO SWITCH MODE...")) << m_server.Transcript();
    ASSERT_TRUE(m_server.WaitForLine("SAVE TO QAX1_DATA.QAX AND ZUM_PLAYERS.QAX...")) << m_server.Transcript();
    ASSERT_TRUE(m_server.WaitForLine("SAVE COMPLETE!")) << m_server.Transcript();
    ASSERT_TRUE(m_server.WaitForLine("NEW EXE COULD NOT START!!!")) << m_server.Transcript();
    ASSERT_TRUE(m_server.WaitForLine("THIS SERVER WILL STAY RUNNING.")) << m_server.Transcript();
    // The file is gone although the new program could not start, so the failed request does not
    // stay behind for a later look.
    EXPECT_FALSE(m_folder.Exists("zum_exe_switch.txt"));

    // A key that still works after the failed switch shows that the server kept both running and
    // reading its input.
    ASSERT_TRUE(m_server.PressKeys("q"));
    ASSERT_TRUE(m_server.WaitForLine("FINAL SAVE COMPLETE!")) << m_server.Transcript();
    EXPECT_EQ(m_server.WaitForExit(), 0) << m_server.Transcript();
    const std::vector<std::string> log = LogEntries(ChatLog(m_folder));
    // The exact match also shows that the carriage return and the second line of the switch file
    // are not part of the path.
    EXPECT_GE(IndexOf(log, "LOG: ZUM Server Switching To: no_such_program"), 0) << Joined(log);
}

TEST_F(AutoStartedServer, SwitchReplacesTheProcessWithTheNamedProgramWithoutArguments) {
    // The script writes its process id and its argument count. The relative file name lands in the
    // test folder only if the switch keeps the working directory.
    m_folder.WriteFile("switch_target.sh", "#!/bin/sh\necho \"$$ $#\" > switched.txt\n");
    // Running a script by its path needs the execute permission.
    ASSERT_EQ(chmod(m_folder.PathOf("switch_target.sh").c_str(), 0755), 0);
    // This path ends with a bare LF, where the test above uses CR LF, so both line ends are
    // covered.
    m_folder.WriteFile("zum_exe_switch.txt", "./switch_target.sh\n");
    ASSERT_TRUE(m_server.WaitForLine("GOING INTO SWITCH MODE...")) << m_server.Transcript();
    // The status is the script's own, because it runs in the process the harness started; once it
    // has ended, switched.txt is complete.
    EXPECT_EQ(m_server.WaitForExit(), 0) << m_server.Transcript();
    // For process 4321 the file must hold "4321 0". A child process would write another id, and
    // the argument given in SetUp would make the count 1 if it were passed on.
    EXPECT_EQ(m_folder.ReadFile("switched.txt"), std::to_string(m_server.Pid()) + " 0\n")
        << "the same process, and no arguments";
    EXPECT_FALSE(m_folder.Exists("zum_exe_switch.txt"));
    const std::vector<std::string> log = LogEntries(ChatLog(m_folder));
    EXPECT_GE(IndexOf(log, "LOG: ZUM Server Switching To: ./switch_target.sh"), 0) << Joined(log);
}

TEST(ServerSignals, InterruptAndHangUpSaveAndExitZeroToo) {
    for (const int signal : {SIGINT, SIGHUP}) {
        // Each signal gets its own folder and process, so the second round does not load what the
        // first one saved. The folder is declared first and therefore outlives the process object.
        TempFolder folder;
        e2e::PrepareAutoStart(folder);
        ServerProcess server;
        ASSERT_TRUE(server.Start(folder.Path()));
        ASSERT_TRUE(server.WaitForLine("THE SERVER IS NOW RUNNING!")) << server.Transcript();
        ASSERT_TRUE(server.SendSignal(signal));
        ASSERT_TRUE(server.WaitForLine("FINAL SAVE COMPLETE!")) << "signal " << signal << server.Transcript();
        EXPECT_EQ(server.WaitForExit(), 0) << "signal " << signal << server.Transcript();
    }
}

TEST(ServerKeys, EndOfInputStopsTheKeysButNotTheServer) {
    // At the end of stdin the running server stops reading keys; it neither quits nor spins.
    TempFolder folder;
    e2e::PrepareAutoStart(folder);
    // Only the first line counts, without its line end, and the name is reported in capitals:
    // "bob" becomes BOB.
    folder.WriteFile("qax_admin.ini", "bob\r\nextra\r\n");
    ServerProcess server;
    ASSERT_TRUE(server.Start(folder.Path()));
    ASSERT_TRUE(server.WaitForLine("qax_admin.ini says the master admin is: BOB")) << server.Transcript();
    ASSERT_TRUE(server.WaitForLine("THE SERVER IS NOW RUNNING!")) << server.Transcript();
    server.CloseStdin();
    // Only a server still running when the signal comes reports the close request.
    ASSERT_TRUE(server.SendSignal(SIGTERM));
    ASSERT_TRUE(server.WaitForLine("Close requested")) << server.Transcript();
    ASSERT_TRUE(server.WaitForLine("FINAL SAVE COMPLETE!")) << server.Transcript();
    EXPECT_EQ(server.WaitForExit(), 0) << server.Transcript();
}

TEST(ServerStartUp, WithoutAdminFileTheFallbackNameComesFromTheEnvironment) {
    TempFolder folder;
    e2e::PrepareAutoStart(folder);
    ServerProcess server;
    // Must come before Start, since a process receives its environment when it is launched.
    server.SetEnv("TARNWICK_FALLBACK_ADMIN", "zed");
    ASSERT_TRUE(server.Start(folder.Path()));
    ASSERT_TRUE(server.WaitForLine("WARNING!  NO qax_admin.ini FILE PRESENT!")) << server.Transcript();
    ASSERT_TRUE(server.WaitForLine("Admin powers granted to ZED.")) << server.Transcript();
    ASSERT_TRUE(server.WaitForLine("THE SERVER IS NOW RUNNING!")) << server.Transcript();
    ASSERT_TRUE(server.PressKeys("q"));
    EXPECT_EQ(server.WaitForExit(), 0) << server.Transcript();
}

TEST(StartMenu, EndOfInputExitsWithStatusOne) {
    TempFolder folder;
    // With this file the menu shows port 1989, while the tests below, without it, see 1983.
    // PrepareAutoStart is not called, so the server stops at the menu.
    folder.WriteFile("test_server_1989.txt");
    ServerProcess server;
    ASSERT_TRUE(server.Start(folder.Path()));
    server.CloseStdin();
    // Running out of input at the menu gives status 1, unlike the Q key or a close signal, which
    // give 0.
    EXPECT_EQ(server.WaitForExit(), 1) << server.Transcript();
    const std::string out = server.Output();
    EXPECT_NE(out.find("Type choice:\n(L) - Start Server\n(P) - Port switch (NORMALLY NOT NEEDED)\n(Q) - Quit\n"
                       "Current port: 1989\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("AUTO SERVER START"), std::string::npos) << out;
}

TEST(StartMenu, CloseSignalAtTheMenuExitsZero) {
    TempFolder folder;
    ServerProcess server;
    ASSERT_TRUE(server.Start(folder.Path()));
    // The port is the last line of the menu text, so the signal arrives when the menu is already
    // up.
    ASSERT_TRUE(server.WaitForLine("Current port: 1983")) << server.Transcript();
    ASSERT_TRUE(server.SendSignal(SIGTERM));
    EXPECT_EQ(server.WaitForExit(), 0) << server.Transcript();
}

TEST(StartMenu, KeysSwitchThePortAndQuit) {
    TempFolder folder;
    ServerProcess server;
    ASSERT_TRUE(server.Start(folder.Path()));
    // The four keys are sent together and answered in turn: p changes port 1983 to 1984, P changes
    // it back, x is no choice and brings the menu again, and q quits.
    ASSERT_TRUE(server.PressKeys("pPxq"));
    EXPECT_EQ(server.WaitForExit(), 0) << server.Transcript();
    const std::string out = server.Output();
    const size_t toTest = out.find("p\nCurrent port: 1984\n");
    // Searching from toTest proves the order. If the first text is missing, toTest is npos and
    // this search fails as well, so both can be checked afterwards.
    const size_t back = out.find("P\nCurrent port: 1983\n", toTest);
    ASSERT_NE(toTest, std::string::npos) << out;
    ASSERT_NE(back, std::string::npos) << out;
    EXPECT_NE(out.find("x\nType choice:", back), std::string::npos) << out;
    EXPECT_EQ(out.find("THE SERVER IS NOW RUNNING!"), std::string::npos) << out;
}

// Started with standard input, output and error closed, as some service launchers do: the socket
// and the files must not take descriptors 0 to 2, where console output and key reading go.
TEST(ServerStartUp, ClosedStandardDescriptorsAreOpenedOnDevNull) {
    TempFolder folder;
    e2e::PrepareAutoStart(folder);
    ServerProcess server;
    // The shell closes its three descriptors and then becomes the server through exec, with the
    // binary passed as $0. The process id stays the same, so Pid() below names the server itself.
    ASSERT_TRUE(server.Start(folder.Path(), {"-c", "exec \"$0\" <&- >&- 2>&-", e2e::ServerBinary()}, "/bin/sh"));
    // There is no console output to wait for, so the open UDP port tells that the server is up.
    ASSERT_TRUE(e2e::WaitForUdpPort(e2e::kTestPort)) << server.Transcript();

    for (int fd = 0; fd <= 2; ++fd) {
        const std::string link = "/proc/" + std::to_string(server.Pid()) + "/fd/" + std::to_string(fd);
        char target[256] = {};
        // readlink adds no terminating zero, so the text is built from the returned length. A
        // result of 0 or less is shown as "closed".
        const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
        EXPECT_EQ(n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string("closed"), "/dev/null")
            << "descriptor " << fd;
    }
    ASSERT_TRUE(server.SendSignal(SIGTERM));
    EXPECT_EQ(server.WaitForExit(), 0);
    const std::string world = folder.ReadFile("QAX1_Data.qax").value_or("");
    // A missing save file reads as empty and stops the test here, before its first byte is looked
    // at.
    ASSERT_FALSE(world.empty());
    EXPECT_EQ(world[0], '\x0b') << "a save file, not console text";
    // Console text would turn up in the log if the log file had been given descriptor 1 or 2.
    EXPECT_EQ(ChatLog(folder).find("THE SERVER IS NOW RUNNING"), std::string::npos);
}

} // namespace
