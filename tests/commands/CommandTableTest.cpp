/*
 * Checks the lookup of a command word in a table, the shortening of password lines before they are
 * logged, and the reply formatter. The lookup runs on a small table of its own, so it does not
 * depend on the server's real commands. Password lines pass through two functions: one decides
 * whether the line is such a command, the other builds the text for the log.
 */
#include <gtest/gtest.h>

#include <string>

#include "commands/Server_AdminControl.h"

namespace {

// Fills the handler slot of the entries; the lookup tests never call it.
void Nothing(Server&, Server_Client*, const CommandLine&) {}

// The rows below name entries by their index here, so a new entry belongs at the end.
const CommandEntry kTable[] = {
    {"/setsize", "/ss", kAccessAdmin, nullptr, Nothing},
    {"/save", "/save", kAccessAdmin, nullptr, Nothing},
    {"/set_admin_access", "/saa", kAccessLevel99, "Not level 99!", Nothing},
};

TEST(CommandTableTest, SpellingsMatchExactlyAndCaseCounts) {
    struct Row {
        const char* word;
        int entry;  // -1: none
    };
    const Row rows[] = {{"/setsize", 0}, {"/ss", 0}, {"/save", 1}, {"/saa", 2}, {"/Save", -1},
                        {"/SS", -1},     {"/sav", -1}, {"/saves", -1}, {"save", -1}, {"", -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.word);
        const CommandEntry* found = FindCommand(kTable, r.word);
        // Compares addresses: the lookup must return the entry inside kTable, not a copy.
        EXPECT_EQ(found, r.entry < 0 ? nullptr : &kTable[r.entry]);
    }
}

// Whatever separates the words and however long the line, the log sees the command word and the
// name that the dispatcher would see, and never the third word.
TEST(CommandTableTest, APasswordLineKeepsOnlyItsFirstTwoWords) {
    struct Row {
        std::string line;
        bool password;
        const char* logged;
    };
    const std::string longName(1500, 'n');
    // A null logged text marks a line that is no password command, or the long name, whose
    // expected text is built in the loop.
    const Row rows[] = {
        {"/cpp bob SECRET", true, "/cpp bob"},
        {"/cpp\tbob\tSECRET", true, "/cpp bob"},
        {"/cpp\vbob\fSECRET\rX", true, "/cpp bob"},
        {"/changeplayerpassword   bob    SECRET", true, "/changeplayerpassword bob"},
        {"/cpp", true, "/cpp"},
        {"/cpp\n\n", true, "/cpp"},
        {"/cpp bob SECRET " + std::string(2000, 'x'), true, "/cpp bob"},
        {"/cpp " + longName + " SECRET", true, nullptr},
        {"/cppx bob SECRET", false, nullptr},
        {"/CPP bob SECRET", false, nullptr},
        {"/msg bob /cpp bob SECRET", false, nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line.substr(0, 40));
        EXPECT_EQ(IsPasswordCommandLine(r.line), r.password);
        if (!r.password) continue;
        const std::string logged = PasswordLineForLog(r.line);
        EXPECT_EQ(logged.find("SECRET"), std::string::npos);
        if (r.logged != nullptr) EXPECT_EQ(logged, r.logged);
        else EXPECT_EQ(logged, "/cpp " + longName);
    }
}

TEST(CommandTableTest, RepliesAreFormattedWithoutFixedBuffers) {
    const std::string big(20000, 'a');
    EXPECT_EQ(FormatText("%s now has access level %d.", "bob", 7), "bob now has access level 7.");
    EXPECT_EQ(FormatText("%lld", static_cast<long long>(-5000000000LL)), "-5000000000");
    EXPECT_EQ(FormatText("%s!", big.c_str()).size(), big.size() + 1);
    EXPECT_EQ(FormatText("%s", ""), "");
}

}  // namespace
