// Every spelling of every row of both command tables: below its level it does nothing (an
// administrator's command from a player is chat; a higher level's is refused with the row's text,
// or silently), and at its level no argument, however hostile, crashes it or turns it into chat.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <string>
#include <vector>

#include "commands/CommandFixture.h"
#include "commands/CommandTables.h"

namespace {

using commandtest::CommandFixture;
using commandtest::Lines;

struct Spelling {
    std::string word;
    int16_t level;
    const char* refusal;
    bool admin;  // a row of the administrators' table
};

std::vector<Spelling> EverySpelling(bool withPlayerRows = true) {
    std::vector<Spelling> all;
    auto add = [&](CommandTable table, bool admin) {
        for (const CommandEntry& row : table) {
            all.push_back({std::string(row.longSpelling), row.level, row.refusal, admin});
            if (row.shortSpelling != row.longSpelling)
                all.push_back({std::string(row.shortSpelling), row.level, row.refusal, admin});
        }
    };
    if (withPlayerRows) add(PlayerCommandRows(), false);
    add(AdminCommandRows(), true);
    return all;
}

std::string TestName(const ::testing::TestParamInfo<Spelling>& info) {
    std::string name = info.param.admin ? "admin_" : "player_";
    for (char c : info.param.word) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name + "_" + std::to_string(info.index);
}

// Numbers at and past every bound, non-finite ones, long and control-byte words.
const std::vector<std::string> kHostileArguments = {
    "",
    "0 0 0 0",
    "-1 -1 -1 -1",
    "2147483647 2147483647 2147483647 2147483647",
    "-2147483648 -2147483648 -2147483648 -2147483648",
    "99999999999999999999 -99999999999999999999 4294967296 18446744073709551616",
    "nan inf -inf 1e39",
    "-1e39 1e-45 0x10 +5",
    "alice alice alice alice",
    "bob 1 2 3",
    std::string(300, 'W') + " " + std::string(300, '9'),
    "\x01\x7f\xff \t\x1b[2J",
};

// Each case runs in a working folder of its own: "/save" and the like write there.
class CommandSweep : public CommandFixture, public ::testing::WithParamInterface<Spelling> {
protected:
    CommandSweep() {
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        std::filesystem::current_path(m_folder);
    }
    ~CommandSweep() override {
        std::filesystem::current_path(m_before);
        std::filesystem::remove_all(m_folder);
    }

private:
    const std::filesystem::path m_before = std::filesystem::current_path();
    const std::filesystem::path m_folder = std::filesystem::path(::testing::TempDir()) / FolderName();

    static std::string FolderName() {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("command_sweep_") + test->test_suite_name() + "_" + test->name();
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    }
};
class AdminCommandSweep : public CommandSweep {};

TEST_P(AdminCommandSweep, BelowItsLevelItDoesNothing) {
    const Spelling& s = GetParam();
    const std::string line = s.word + " 1 2 3";
    MakeAliceAdmin(0);
    // A player's administrator command is chat, except that a password line is never repeated.
    const Lines asChat = IsPasswordCommandLine(line) ? Lines{} : Lines{"ALICE: " + line};
    EXPECT_EQ(Say(line), asChat);
    if (s.level <= kAccessAdmin) return;
    MakeAliceAdmin(static_cast<int16_t>(s.level - 1), true);
    const Lines refused = s.refusal != nullptr ? Lines{std::string(kServerLabel) + ": " + s.refusal} : Lines{};
    EXPECT_EQ(Say(line), refused);
}

TEST_P(CommandSweep, AtItsLevelNoArgumentCrashesItOrMakesItChat) {
    const Spelling& s = GetParam();
    for (const std::string& arguments : kHostileArguments) {
        Server_Player* alice = m_aliceClient->m_pPlayer;  // a command may have logged her out
        if (alice == nullptr) break;
        alice->m_sAdminLevel = s.admin ? kAccessMaster : kAccessEveryone;  // a command may have changed it
        alice->m_bMayChangeCoins = 1;
        const std::string line = arguments.empty() ? s.word : s.word + " " + arguments;
        SayAs(m_aliceClient, line);
        for (const std::string& heard : Heard(m_bobClient)) EXPECT_NE(heard, "ALICE: " + line) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryRow, CommandSweep, ::testing::ValuesIn(EverySpelling()), TestName);
INSTANTIATE_TEST_SUITE_P(EveryRow, AdminCommandSweep, ::testing::ValuesIn(EverySpelling(false)), TestName);

}  // namespace
