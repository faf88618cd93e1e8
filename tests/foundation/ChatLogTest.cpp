/*
 * Checks the chat log from the pure formatting of a line up to the file on disk. The first test
 * gives FormatChatLogLine and ChatLogFileName fixed times, so whole results can be compared. The
 * fixture's tests call LogChat, which stamps lines with the current time, so they read the file
 * back, split it at CR LF and compare what follows the stamp. The last test puts a sink in place
 * of the file, and since the sink is global it has to be taken out again.
 */
#include "foundation/ChatLog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/Files.h"
#include "support/ScopedChatLogFolder.h"

namespace {

// Single digits in every field but the year, so a leading zero would show at once.
const platform::LocalTime kWhen{2024, 1, 2, 3, 4, 5};

TEST(ChatLogTest, LinesAreFormattedCleanedAndCut) {
    struct Case {
        const char* what;
        std::string name, text, line;
    };
    const std::string stamp = "[1/2/2024 3:4:5] ";
    const std::string longText(20000, 'a');
    const std::string cutLine = (stamp + "LOG: " + longText).substr(0, kChatLogLineMax);
    // The stamp is 17 characters and "LOG: " another 5, so this text fills a line to the limit
    // exactly.
    const std::string fitText(kChatLogLineMax - (stamp.size() + 5), 'b');
    // CR and LF each become a space, hence the two spaces after "hi". The text with a zero byte is
    // built with its length, 5, or it would end after the "a". Bytes from 0x80 up are negative
    // where char is signed, so a plain "below 32" comparison would wrongly blank them.
    const Case cases[] = {
        {"no leading zeros", "LOG", "Starting Server", stamp + "LOG: Starting Server"},
        {"empty name and text", "", "", stamp + ": "},
        {"CR LF cannot forge a line", "Ann (3)", "hi\r\n[1/2/2024 3:4:5] LOG: fake",
         stamp + "Ann (3): hi  [1/2/2024 3:4:5] LOG: fake"},
        {"every byte below 32 becomes a space", "N\tx", std::string("a\0b\x1f\x01", 5), stamp + "N x: a b  "},
        {"bytes from 32 up are kept", "n", "\x7f\x80\xff ~", stamp + "n: \x7f\x80\xff ~"},
        {"a long line is cut", "LOG", longText, cutLine},
        {"a line of the limit is whole", "LOG", fitText, stamp + "LOG: " + fitText},
    };
    for (const Case& c : cases) {
        const std::string line = FormatChatLogLine(kWhen, c.name, c.text);
        EXPECT_EQ(line, c.line) << c.what;
        EXPECT_LE(line.size(), kChatLogLineMax) << c.what;
    }
    EXPECT_EQ(FormatChatLogLine(kWhen, "LOG", fitText).size(), kChatLogLineMax);

    const platform::LocalTime late{2031, 12, 31, 23, 59, 58};
    EXPECT_EQ(FormatChatLogLine(late, "A", "b"), "[12/31/2031 23:59:58] A: b");
    EXPECT_EQ(ChatLogFileName(kWhen), "zum_chat_1_2_2024.log");
    EXPECT_EQ(ChatLogFileName(late), "zum_chat_12_31_2031.log");
}

// Each test writes into its own folder under the test temporary folder.
class ChatLogFileTest : public ::testing::Test {
protected:

    // The one log file written; the day may turn over between the line and the look.
    std::string ReadLog(const platform::LocalTime& before, const platform::LocalTime& after) {
        // The checks here are EXPECT because gtest's ASSERT returns without a value, which a
        // function returning a string cannot do; hence the separate exit for an empty list.
        const std::vector<std::string> files = platform::ListFiles(m_folder, ".log");
        EXPECT_EQ(files.size(), 1u);
        if (files.empty()) return "";
        EXPECT_TRUE(files[0] == ChatLogFileName(before) || files[0] == ChatLogFileName(after)) << files[0];
        std::string content;
        EXPECT_TRUE(platform::ReadWholeFile(m_folder + "/" + files[0], content));
        return content;
    }

    static std::vector<std::string> SplitCrLf(const std::string& content) {
        std::vector<std::string> lines;
        size_t from = 0;
        for (size_t at; (at = content.find("\r\n", from)) != std::string::npos; from = at + 2) {
            lines.push_back(content.substr(from, at - from));
        }
        // After the loop, from is just past the last CR LF, so any remainder is an unfinished
        // line. Empty content passes and gives no lines.
        EXPECT_EQ(from, content.size()) << "the file ends with CR LF";
        return lines;
    }

    // "[m/d/y h:m:s] " stamp removed, with its shape checked.
    static std::string WithoutStamp(const std::string& line) {
        const size_t close = line.find("] ");
        // rfind from position 0 looks at the first character only, so this asks whether the line
        // begins with "[".
        EXPECT_EQ(line.rfind('[', 0), 0u) << line;
        EXPECT_NE(close, std::string::npos) << line;
        // The first "] " ends the stamp, so a later one in the text is kept. A line without a
        // stamp comes back whole.
        return close == std::string::npos ? line : line.substr(close + 2);
    }

    testsupport::ScopedChatLogFolder m_log{"chatlog"};
    // Must stay below m_log, because members are initialised in the order they are declared.
    const std::string m_folder = m_log.Path();
};

TEST_F(ChatLogFileTest, LinesAreAppendedWithCrLfInAFolderMadeWhenMissing) {
    ASSERT_FALSE(platform::DirectoryExists(m_folder));
    const platform::LocalTime before = platform::NowLocal();
    LogChat("LOG", "Starting Server");
    LogChat(std::string("Ann (3)"), std::string("hello\r\nLOG: Final save complete."));
    // Null pointers are accepted and logged like an empty name and text.
    LogChat(nullptr, static_cast<const char*>(nullptr));
    const platform::LocalTime after = platform::NowLocal();

    EXPECT_TRUE(platform::DirectoryExists(m_folder));
    const std::vector<std::string> lines = SplitCrLf(ReadLog(before, after));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(WithoutStamp(lines[0]), "LOG: Starting Server");
    EXPECT_EQ(WithoutStamp(lines[1]), "Ann (3): hello  LOG: Final save complete.");
    EXPECT_EQ(WithoutStamp(lines[2]), ": ");
}

TEST_F(ChatLogFileTest, ALongLineIsCutBeforeItsCrLf) {
    const platform::LocalTime before = platform::NowLocal();
    LogChat("LOG", std::string(30000, 'z'));
    const platform::LocalTime after = platform::NowLocal();
    const std::string content = ReadLog(before, after);
    // The limit applies to the line alone; the 2 are its CR and LF.
    EXPECT_EQ(content.size(), kChatLogLineMax + 2);
    EXPECT_EQ(content.substr(content.size() - 3), "z\r\n");
}

TEST_F(ChatLogFileTest, ASinkTakesTheLinesInsteadOfTheFile) {
    std::vector<std::string> captured;
    SetChatLogSink([&](const std::string& line) { captured.push_back(line); });
    LogChat("ZumHeap", "DEBUG INFO: x");
    // The sink refers to the local vector, so it is removed before an ASSERT can leave the test.
    SetChatLogSink(nullptr);
    ASSERT_EQ(captured.size(), 1u);
    EXPECT_EQ(WithoutStamp(captured[0]), "ZumHeap: DEBUG INFO: x");
    // The missing folder proves that nothing was written to disk as well.
    EXPECT_FALSE(platform::DirectoryExists(m_folder));
}

} // namespace
