/*
 * Checks starting programs, environment variables, close signals and library loading inside the
 * test process itself. A successful exec would replace that process, so failing starts are the
 * ones tried. The signal test raises real signals and reads the shared close request, which it
 * clears between cases and at the end.
 */
#include "platform/DynamicLibrary.h"
#include "platform/Process.h"
#include "platform/Signals.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>

namespace {

TEST(ProcessTest, AProgramThatCannotStartReportsFailureAndKeepsRunning) {
    char arg0[] = "prog", arg1[] = "--flag";
    // As in main, the argument array ends with a null pointer that the count of 2 leaves out.
    char* argv[] = {arg0, arg1, nullptr};
    platform::SetCommandLine(2, argv);
    EXPECT_EQ(platform::CommandLine(), (std::vector<std::string>{"prog", "--flag"}));
    errno = 0;
    EXPECT_FALSE(platform::ExecProgram("./no_such_program_here"));
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(platform::ExecProgram("/tmp")); // a folder is not a program
}

TEST(ProcessTest, EnvironmentRoundTrip) {
    platform::SetEnvironment("TW_PLATFORM_TEST_VAR", "on");
    EXPECT_EQ(platform::GetEnvironment("TW_PLATFORM_TEST_VAR"), "on");
    // An unset variable reads as the empty text.
    EXPECT_EQ(platform::GetEnvironment("TW_PLATFORM_TEST_UNSET_VAR"), "");
}

TEST(SignalsTest, CloseSignalsSetTheFlagAndBrokenPipesAreIgnored) {
    platform::InstallCloseSignals();
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        platform::ClearCloseRequest();
        ASSERT_FALSE(platform::CloseRequested());
        // raise returns after the handler has run, so the flag can be read at once.
        raise(signal);
        EXPECT_TRUE(platform::CloseRequested());
        EXPECT_EQ(platform::CloseSignal(), signal);
    }
    // By default SIGPIPE ends the process, so reaching the next line is the check.
    raise(SIGPIPE);
    platform::ClearCloseRequest();
    platform::RequestClose();
    EXPECT_TRUE(platform::CloseRequested());
    // 0 marks a close that was requested by code and not by a signal.
    EXPECT_EQ(platform::CloseSignal(), 0);
    platform::ClearCloseRequest();
}

TEST(DynamicLibraryTest, OnlyExplicitPathsAreLoaded) {
    platform::DynamicLibrary library;
    EXPECT_FALSE(library.Load("libm.so.6")); // would be found by a library search
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_FALSE(library.LastError().empty());
    EXPECT_FALSE(library.Load("./ZumServer_Mod.dll"));
    EXPECT_FALSE(library.IsLoaded());
    // Asking for a symbol with no library loaded gives null.
    EXPECT_EQ(library.Symbol("anything"), nullptr);
}

} // namespace
