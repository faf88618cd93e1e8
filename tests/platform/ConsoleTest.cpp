/*
 * Drives the console's key input through a pipe and captures what its output functions print. The
 * fixture makes the pipe's read end the console's input, Press writes keys to the other end and
 * EndInput closes it, which the reader sees as end of file. The input descriptor and the close
 * request outlive a test, so both are put back afterwards.
 */
#include "platform/Console.h"
#include "platform/Signals.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

// Keys come from a pipe the test writes, as they do from a pipe on stdin.
class ConsoleKeysTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(pipe(m_pipe), 0);
        platform::ConsoleUseDescriptor(m_pipe[0]);
    }
    void TearDown() override {
        // The console goes back to stdin before the pipe is closed, so it is not left with a
        // descriptor number that may be reused.
        platform::ConsoleUseDescriptor(0);
        platform::ClearCloseRequest();
        close(m_pipe[0]);
        if (m_pipe[1] >= 0) close(m_pipe[1]);
    }
    void Press(const std::string& keys) { ASSERT_EQ(write(m_pipe[1], keys.data(), keys.size()), ssize_t(keys.size())); }
    void EndInput() {
        close(m_pipe[1]);
        // -1 tells TearDown that this end is already closed.
        m_pipe[1] = -1;
    }
    int m_pipe[2] = {-1, -1};
};

TEST_F(ConsoleKeysTest, EveryByteIsOneKeyThenTheEnd) {
    // The explicit length keeps the zero byte, at which a plain C string would end.
    Press(std::string("q\0\xff" "L", 4));
    EndInput();
    EXPECT_TRUE(platform::ConsoleKeyPressed());
    EXPECT_TRUE(platform::ConsoleKeyPressed()); // testing does not take the key
    EXPECT_EQ(platform::ConsoleReadKey(), 'q');
    // A zero byte is a real key, and 0xff must come back as 255. Sign extension would turn it into
    // -1, the value for no key.
    EXPECT_EQ(platform::ConsolePollKey(), 0);
    EXPECT_EQ(platform::ConsoleReadKey(), 255);
    EXPECT_TRUE(platform::ConsoleKeyPressed());
    EXPECT_FALSE(platform::ConsoleInputEnded());
    EXPECT_EQ(platform::ConsolePollKey(), 'L');
    EXPECT_EQ(platform::ConsoleReadKey(), -1);
    EXPECT_TRUE(platform::ConsoleInputEnded());
    EXPECT_FALSE(platform::ConsoleKeyPressed());
    EXPECT_EQ(platform::ConsolePollKey(), -1);
    EXPECT_EQ(platform::ConsoleReadKey(), -1);
}

TEST_F(ConsoleKeysTest, NoKeyWaitingNeverBlocksAndIsNotTheEnd) {
    EXPECT_FALSE(platform::ConsoleKeyPressed());
    EXPECT_EQ(platform::ConsolePollKey(), -1);
    // Poll gives -1 both for no key yet and for the end, so this call is what tells them apart.
    EXPECT_FALSE(platform::ConsoleInputEnded());
    Press("x");
    EXPECT_EQ(platform::ConsolePollKey(), 'x');
}

TEST_F(ConsoleKeysTest, AWaitingReadGivesUpOnACloseRequestWithoutEndingInput) {
    platform::RequestClose();
    // The pipe is open and empty, so without the pending close request this read would wait
    // forever.
    EXPECT_EQ(platform::ConsoleReadKey(), -1);
    EXPECT_FALSE(platform::ConsoleInputEnded());
    platform::ClearCloseRequest();
    Press("a");
    EXPECT_EQ(platform::ConsoleReadKey(), 'a');
}

TEST(ConsoleOutputTest, PrintsVerbatimAndFlushed) {
    testing::internal::CaptureStdout();
    platform::ConsolePrintf("%s %d%%\n", "port", 1983);
    // The text goes out as it is: %s is not treated as a format here.
    platform::ConsoleWrite("100% %s\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "port 1983%\n100% %s\n");
    testing::internal::CaptureStderr();
    platform::MessageBoxLine("Load Error", "bad file");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Load Error: bad file\n");
}

} // namespace
