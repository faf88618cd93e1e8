/*
 * Exercises the platform file helpers against a real folder: atomic writing, reading whole or in
 * part, copying, appending, listing and finding a name that differs in case. Each test gets a
 * fresh temporary folder from the fixture, which removes it with its contents afterwards. Contents
 * are set up through Write and checked through Read, so tests using these lean on WriteFileAtomic
 * and ReadWholeFile besides the function they are about.
 */
#include "platform/Files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/tw_files_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { fs::remove_all(m_folder); }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }
    void Write(const std::string& name, const std::string& text) const {
        ASSERT_TRUE(platform::WriteFileAtomic(Path(name), text.data(), text.size()));
    }
    // EXPECT is used here because the ASSERT macros return without a value and so compile only in
    // functions returning void, as Write does.
    std::string Read(const std::string& name) const {
        std::string text;
        EXPECT_TRUE(platform::ReadWholeFile(Path(name), text));
        return text;
    }
    std::string m_folder;
};

TEST_F(FilesTest, AtomicWriteReplacesAndLeavesNoTemporary) {
    Write("save.qax", "old contents");
    Write("save.qax", "new");
    EXPECT_EQ(Read("save.qax"), "new");
    Write("empty.qax", "");
    EXPECT_EQ(Read("empty.qax"), "");
    for (const auto& entry : fs::directory_iterator(m_folder))
        EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
}

TEST_F(FilesTest, AtomicWriteFailureKeepsErrnoAndTheOldFile) {
    Write("save.qax", "old");
    // Cleared first, so that ENOENT can only come from the failing call.
    errno = 0;
    EXPECT_FALSE(platform::WriteFileAtomic(Path("missing/save.qax"), "x", 1));
    EXPECT_EQ(errno, ENOENT);
    // A folder takes the name the temporary file would have, so the write fails before save.qax is
    // touched.
    ASSERT_TRUE(platform::MakeDirectory(Path("save.qax.tmp"))); // the temporary cannot be made
    EXPECT_FALSE(platform::WriteFileAtomic(Path("save.qax"), "new", 3));
    EXPECT_EQ(Read("save.qax"), "old");
}

TEST_F(FilesTest, CopyAppendAndExistence) {
    Write("a.txt", "abc");
    ASSERT_TRUE(platform::CopyFile(Path("a.txt"), Path("b.txt")));
    ASSERT_TRUE(platform::AppendToFile(Path("b.txt"), "de", 2));
    ASSERT_TRUE(platform::AppendToFile(Path("new.log"), "x", 1));
    EXPECT_EQ(Read("b.txt"), "abcde");
    EXPECT_EQ(Read("new.log"), "x");
    EXPECT_FALSE(platform::CopyFile(Path("none.txt"), Path("c.txt")));
    EXPECT_FALSE(platform::FileExists(Path("c.txt")));

    ASSERT_TRUE(platform::MakeDirectory(Path("backups")));
    EXPECT_TRUE(platform::MakeDirectory(Path("backups"))); // exists afterwards
    EXPECT_FALSE(platform::MakeDirectory(Path("a.txt")));  // a file is in the way
    EXPECT_TRUE(platform::DirectoryExists(Path("backups")));
    EXPECT_FALSE(platform::FileExists(Path("backups")));
    std::string text;
    EXPECT_FALSE(platform::ReadWholeFile(Path("backups"), text)); // a folder is not a file
    EXPECT_TRUE(platform::RemoveFile(Path("a.txt")));
    EXPECT_FALSE(platform::FileExists(Path("a.txt")));
}

// A text file of the working folder is read only so far as it can be shown, and a pipe under its
// name is refused at once instead of waiting for a writer.
TEST_F(FilesTest, TheStartOfAFileIsReadAndAPipeIsNoFile) {
    Write("motd.txt", "0123456789");
    std::string text;
    EXPECT_TRUE(platform::ReadFileStart(Path("motd.txt"), 4, text));
    EXPECT_EQ(text, "0123");
    text.clear();
    EXPECT_TRUE(platform::ReadFileStart(Path("motd.txt"), 100, text));
    EXPECT_EQ(text, "0123456789");
    EXPECT_FALSE(platform::ReadFileStart(Path("none.txt"), 4, text));
    // Nobody writes to this pipe: a plain blocking open for reading would hang here, so returning
    // at all is part of the check.
    ASSERT_EQ(mkfifo(Path("pipe.txt").c_str(), 0600), 0);
    EXPECT_FALSE(platform::ReadFileStart(Path("pipe.txt"), 4, text));
    EXPECT_FALSE(platform::ReadWholeFile(Path("pipe.txt"), text));
}

TEST_F(FilesTest, ListingKeepsRegularFilesOfTheExtensionInNameOrder) {
    for (const char* name : {"b.TXT", "a.txt", "c.txt.bak", "notes.tx", "Z.Txt", "txt", "news.png"}) Write(name, "x");
    ASSERT_TRUE(platform::MakeDirectory(Path("folder.txt")));
    fs::create_symlink(Path("a.txt"), Path("link.txt"));
    fs::create_symlink(Path("folder.txt"), Path("dirlink.txt"));
    // The extension matches in either case and must end the name, which drops c.txt.bak and txt.
    // Order is by character code, so Z comes before a. A link counts by what it points to:
    // link.txt stays, dirlink.txt goes.
    const std::vector<std::string> expected = {"Z.Txt", "a.txt", "b.TXT", "link.txt"};
    EXPECT_EQ(platform::ListFiles(m_folder, ".txt"), expected);
    EXPECT_EQ(platform::ListFiles(m_folder, ".PNG"), std::vector<std::string>{"news.png"});
    EXPECT_TRUE(platform::ListFiles(Path("missing"), ".txt").empty());
}

TEST_F(FilesTest, FindsAFileThatDiffersOnlyInCase) {
    Write("qax1_DATA.qax", "x");
    Write("ZUM_Players.qax", "x");
    struct Case { std::string asked, found; };
    // An empty answer means there is nothing to substitute: the exact name is there, or no name
    // matches apart from case.
    const Case cases[] = {
        {Path("QAX1_Data.qax"), Path("qax1_DATA.qax")},
        {Path("ZUM_Players.qax"), ""},          // the exact name exists
        {Path("ZUM_Players.qa"), ""},           // not the same name
        {Path("nothing.qax"), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(platform::FindDifferentlyCased(c.asked), c.found) << c.asked;
}

} // namespace
