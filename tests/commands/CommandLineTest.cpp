/*
 * Pins how a command line is cut into words and numbers, in the administrator form and the player
 * form, and how the number and letter-case helpers beside them behave. The larger tests run a
 * table of rows through the functions and compare the results with literals, while SCOPED_TRACE
 * names the row that failed. The tests share no state, so rows can be added or moved freely.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "commands/CommandLine.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();

// After the command come two word parameters and then two numbers: "/ss 10 20 30 40" gives number1
// 30 and number2 40, while parm1Int and parm2Int read the words themselves as 10 and 20. A missing
// word is empty and a missing number is 0.
TEST(CommandLineTest, AdministratorLinesSplitLikeTheWordPattern) {
    struct Row {
        const char* line;
        const char* command;
        const char* parm1;
        const char* parm2;
        int32_t number1, number2, parm1Int, parm2Int;
    };
    const Row rows[] = {
        {"/ss 10 20 30 40", "/ss", "10", "20", 30, 40, 10, 20},
        {"/ss 10 abc 5", "/ss", "10", "abc", 5, 0, 10, 0},
        {"/spp\tbob\v7\f-8\r9", "/spp", "bob", "7", -8, 9, 0, 7},
        {"/a\nb", "/a", "b", "", 0, 0, 0, 0},
        {"/save", "/save", "", "", 0, 0, 0, 0},
        {"   /x   y  ", "/x", "y", "", 0, 0, 0, 0},
        {"/x a b c 7", "/x", "a", "b", 0, 0, 0, 0},       // the first number that is not one stops both
        {"/x a b 12abc 7", "/x", "a", "b", 12, 0, 0, 0},  // the second starts where the first stopped
        {"/x a b 12-5", "/x", "a", "b", 12, -5, 0, 0},
        {"/x a b +4 - 3", "/x", "a", "b", 4, 0, 0, 0},
        {"/x 4294967297 -99999999999 99999999999 -2147483649", "/x", "4294967297", "-99999999999", kMax, kMin,
         kMax, kMin},
        {"/x 12abc -7z", "/x", "12abc", "-7z", 0, 0, 12, -7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        const CommandLine w = SplitAdminCommandLine(r.line);
        EXPECT_EQ(w.command, r.command);
        EXPECT_EQ(w.parm1, r.parm1);
        EXPECT_EQ(w.parm2, r.parm2);
        EXPECT_EQ(w.number1, r.number1);
        EXPECT_EQ(w.number2, r.number2);
        EXPECT_EQ(w.parm1Int, r.parm1Int);
        EXPECT_EQ(w.parm2Int, r.parm2Int);
    }
}

// The words after the first parameter are dropped, so bob, 4 and 5 leave parm2 empty and number1
// at 0. parm1Float stays 0 even though parm1 reads as 300.
TEST(CommandLineTest, PlayerLinesKeepTheCommandAndFirstParameterOnly) {
    const CommandLine w = SplitPlayerCommandLine("/chatroom 300 bob 4 5");
    EXPECT_EQ(w.command, "/chatroom");
    EXPECT_EQ(w.parm1, "300");
    EXPECT_EQ(w.parm1Int, 300);
    EXPECT_EQ(w.parm2, "");
    EXPECT_EQ(w.number1, 0);
    EXPECT_EQ(w.parm1Float, 0.0f);
}

TEST(CommandLineTest, TheRestSkipsExactlyOneCharacterAfterTheCommandWord) {
    struct Row {
        const char* line;
        const char* rest;
    };
    const Row rows[] = {
        {"/msg bob hi there", "bob hi there"}, {"/msg", ""}, {"/msg ", ""}, {"/msg  x", " x"},
        {"/msg\tbob", "bob"},                  {"/msgx", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(SplitPlayerCommandLine(r.line).Rest(), r.rest);
        EXPECT_EQ(SplitAdminCommandLine(r.line).Rest(), r.rest);
    }
}

// The longest valid prefix counts: "1e" gives 1, and "-0x.8" gives minus 8/16, which is -0.5. A
// value too large for a float, such as "1e50", gives 0 and not infinity.
TEST(CommandLineTest, RealPrefixesIgnoreTheLocaleAndDropWhatIsNotFinite) {
    struct Row {
        const char* text;
        float value;
    };
    const Row rows[] = {
        {"1.5", 1.5f},   {"+2", 2.0f},    {"-0.25abc", -0.25f}, {"3,5", 3.0f},    {",5", 0.0f},
        {"1e3", 1000.0f}, {"1e", 1.0f},   {"0x10", 16.0f},      {"-0x.8", -0.5f}, {"0x", 0.0f},
        {"1e50", 0.0f},  {"inf", 0.0f},   {"-nan", 0.0f},       {"--1", 0.0f},    {"", 0.0f},
        {"abc", 0.0f},   {" \t7", 7.0f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(ParseFloatPrefix(r.text), r.value);
    }
    EXPECT_EQ(SplitAdminCommandLine("/sls 2.5").parm1Float, 2.5f);
}

TEST(CommandLineTest, CaseHelpersTouchAsciiLettersOnly) {
    EXPECT_EQ(AsciiUpper("abz AZ 09 \xe9\xff"), "ABZ AZ 09 \xe9\xff");
    EXPECT_TRUE(EqualsIgnoringAsciiCase("bOb", "BoB"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("bob", "bobby"));
    // These two bytes also differ by 0x20 only, yet they are not ASCII letters and must stay
    // distinct.
    EXPECT_FALSE(EqualsIgnoringAsciiCase("\xe9", "\xc9"));
    EXPECT_FALSE(EqualsIgnoringAsciiCase("[", "{"));  // 0x5B and 0x7B differ by the case bit only
}

}  // namespace
