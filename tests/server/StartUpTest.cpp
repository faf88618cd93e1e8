// The start-up decisions: the port from the switch files, the address banner, the admin name.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "server/MenuMain.h"
#include "server/ServerMain.h"

namespace {

// ApplyPortSwitchFiles asks its callback about these exact names. If one differed by a letter
// here, the callback would answer that the file is absent and the case would fail.
const char* const kPortFile = "test_server_port.txt";
const char* const k1988File = "test_server_1988.txt";
const char* const k1989File = "test_server_1989.txt";

// The callback answers from a set, so no case needs a file on disk. The first file flips the port
// it is given, while the other two set a fixed one: from 1983, the first two files together lead
// to 1984 and then 1988, and both steps still report their line.
TEST(PortSwitchFiles, LaterFilesWinAndEachActsOnThePortLeftBefore) {
    struct Case {
        uint32_t start;
        std::set<std::string> present;
        uint32_t port;
        std::string lines;
    };
    const Case cases[] = {
        {1983, {}, 1983, ""},
        {1983, {kPortFile}, 1984, "AUTOMATIC SET TEST SERVER PORT\n"},
        {1984, {kPortFile}, 1983, "AUTOMATIC SET TEST SERVER PORT\n"},
        {1989, {kPortFile}, 1983, "AUTOMATIC SET TEST SERVER PORT\n"},
        {1983, {k1988File}, 1988, "SET TEST SERVER PORT: 1988\n"},
        {1983, {kPortFile, k1988File}, 1988, "AUTOMATIC SET TEST SERVER PORT\nSET TEST SERVER PORT: 1988\n"},
        {1983, {k1988File, k1989File}, 1989, "SET TEST SERVER PORT: 1988\nSET SERVER PORT: 1989\n"},
        {1983, {kPortFile, k1988File, k1989File}, 1989,
         "AUTOMATIC SET TEST SERVER PORT\nSET TEST SERVER PORT: 1988\nSET SERVER PORT: 1989\n"},
    };
    for (const Case& c : cases) {
        // Declared inside the loop so that text from one case cannot reach the comparison of the
        // next.
        std::string lines;
        const uint32_t port = ApplyPortSwitchFiles(
            c.start, [&](const std::string& name) { return c.present.count(name) != 0; }, lines);
        EXPECT_EQ(port, c.port) << "start " << c.start << ", " << c.present.size() << " files";
        EXPECT_EQ(lines, c.lines) << "start " << c.start << ", " << c.present.size() << " files";
    }
}

// The toggle is not its own inverse for every port: 1983 goes to 1984, but 1988 goes to 1983, so
// toggling twice from 1988 ends on 1984.
TEST(PortSwitchFiles, MenuToggleReturnsToTheDefaultFromAnyOtherPort) {
    EXPECT_EQ(TogglePort(1983), 1984u);
    EXPECT_EQ(TogglePort(TogglePort(1983)), 1983u);
    EXPECT_EQ(TogglePort(1988), 1983u);
    EXPECT_EQ(TogglePort(1989), 1983u);
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character after each hit, so overlapping matches count too: "aa" is
    // found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(AddressBanner, HeadingsBeforeEveryShownAddressAndRouterAdviceFor192) {
    // Addresses starting with 127 or 0 are not shown, and when none remain the result is empty
    // text, not headings without an address.
    EXPECT_EQ(FormatAddressBanner({"127.0.0.1", "0.1.2.3"}, 1983), "");

    // One of the three addresses is dropped, which leaves two sets of headings. Only the 192
    // address brings the router paragraph, hence its count of one.
    const std::string banner = FormatAddressBanner({"127.0.1.1", "10.1.2.3", "192.168.1.7"}, 1989);
    EXPECT_EQ(Count(banner, "Welcome to Tarnwick!\n"), 2u);
    EXPECT_EQ(Count(banner, "===================================\n"), 2u);
    EXPECT_EQ(Count(banner, "More information on this server can also be found by typing /sa\n"), 2u);
    EXPECT_EQ(Count(banner, "router or other Internet Connection Sharing"), 1u);
    // The second welcome is searched for from the first address line onwards, which proves that
    // the headings are repeated between the two addresses and not printed together at the top.
    const size_t first = banner.find("This computer's IP address is: 10.1.2.3\n");
    const size_t second = banner.find("Welcome to Tarnwick!\n", first);
    const size_t router = banner.find("destined for port 1989 to IP address 192.168.1.7.  Then");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_NE(banner.find("This computer's IP address is: 192.168.1.7\n", second), std::string::npos);
    EXPECT_GT(router, second);
    EXPECT_EQ(banner.find("127.0.1.1"), std::string::npos);
}

TEST(MasterAdmin, FirstLineUpperCasedInAsciiOnly) {
    struct Case {
        std::string bytes;
        std::string name;
    };
    // The name ends at the first carriage return, newline or zero byte, so a leading line break
    // gives an empty name and "bob" after it is not used. The explicit length 8 keeps the zero
    // byte inside the string; built from the literal alone, it would stop after "dora".
    const Case cases[] = {
        {"bob\r\nextra", "BOB"},
        {"Alice\nsecond", "ALICE"},
        {"carl", "CARL"},
        {std::string("dora\0eve", 8), "DORA"},
        {"\r\nbob", ""},
        {"", ""},
        {"m\xc3\xa4x_1 z", "M\xc3\xa4X_1 Z"},  // bytes beyond ASCII stay as they are
    };
    for (const Case& c : cases) EXPECT_EQ(AdminNameFromFileBytes(c.bytes), c.name) << c.bytes;
}

// Gives each test a folder of its own, named after the test so that tests running side by side
// don't share a file. TearDown removes it even when an assertion has failed.
class MasterAdminFile : public ::testing::Test {
protected:
    void SetUp() override {
        m_folder = std::filesystem::temp_directory_path() /
                   ("tw_admin_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder);
        // Only the path is set here. The file does not exist until Write is called, and the
        // missing-file test depends on that.
        m_path = (m_folder / "qax_admin.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    // Binary mode keeps "\r\n" as given on every platform. The temporary stream closes at the end
    // of the statement, so the bytes are on disk before ReadMasterAdmin opens the file.
    void Write(const std::string& bytes) { std::ofstream(m_path, std::ios::binary) << bytes; }

    std::filesystem::path m_folder;
    std::string m_path;
};

TEST_F(MasterAdminFile, PresentFileNamesTheAdminAndIgnoresTheFallback) {
    Write("bob\r\nextra\r\n");
    const MasterAdmin admin = ReadMasterAdmin(m_path, "ZED");
    EXPECT_EQ(admin.name, "BOB");
    EXPECT_EQ(admin.consoleText, "qax_admin.ini says the master admin is: BOB\n");
}

// An empty file still counts as present: ZED is not used, and no warning is printed.
TEST_F(MasterAdminFile, EmptyFileGivesAnEmptyName) {
    Write("");
    const MasterAdmin admin = ReadMasterAdmin(m_path, "ZED");
    EXPECT_EQ(admin.name, "");
    EXPECT_EQ(admin.consoleText, "qax_admin.ini says the master admin is: \n");
}

TEST_F(MasterAdminFile, MissingFileUsesTheFallbackOrGrantsNobody) {
    const MasterAdmin named = ReadMasterAdmin(m_path, "zed");
    EXPECT_EQ(named.name, "ZED");
    EXPECT_EQ(named.consoleText, "WARNING!  NO qax_admin.ini FILE PRESENT!\nAdmin powers granted to ZED.\n");

    const MasterAdmin nobody = ReadMasterAdmin(m_path, "");
    EXPECT_EQ(nobody.name, "");
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // text begins with the warning.
    EXPECT_EQ(nobody.consoleText.rfind("WARNING!  NO qax_admin.ini FILE PRESENT!\n", 0), 0u);
    EXPECT_NE(nobody.consoleText.find("No admin powers granted"), std::string::npos);
    EXPECT_EQ(nobody.consoleText.find("Admin powers granted to"), std::string::npos);
}

} // namespace
