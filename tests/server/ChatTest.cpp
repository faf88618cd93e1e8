/*
 * These tests feed chat lines to a fixture server and compare the outcome from three sides: what
 * each client was sent, what was logged, and which command handlers ran. Most lines go straight
 * into PIC_Chat, and one test sends its line through the packet intake instead. Reading a client's
 * replies or the log also empties them, so each check covers only what happened since the previous
 * read. Time is a fake clock that the tests advance by hand, because the flood limit depends on
 * it. The last tests exercise the word filter, partly against a slower reference search.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "commands/Server_AdminControl.h"
#include "server/ServerFixture.h"
#include "server/IntakeHelpers.h"
#include "server/WordFilter.h"
#include "world/EntityKinds.h"

namespace {

using intaketest::ChatLines;
using intaketest::TakeSent;
using intaketest::Wire;
using Lines = std::vector<std::string>;

// Every command the test tables ran, as "command parm1 parm2".
std::vector<std::string> g_ran;
// The handler behind every table entry here. The separators are added even for missing parameters,
// so "/pc x" is recorded as "/pc x " with a trailing space, and the expected values carry that
// space too.
void Record(Server&, Server_Client*, const CommandLine& w) { g_ran.push_back(w.command + ' ' + w.parm1 + ' ' + w.parm2); }

// An entry holds the long name, the short name, the access needed, the refusal text and the
// handler.
const CommandEntry kPlayerTable[] = {
    {"/pcmd", "/pc", kAccessEveryone, nullptr, Record},
};
// The three entries differ in how they refuse: /a99 has a text for the caller, while /a3 has a
// null text and so refuses without a reply.
const CommandEntry kAdminTable[] = {
    {"/acmd", "/ac", kAccessAdmin, nullptr, Record},
    {"/a99", "/a99", kAccessLevel99, "Not level 99!", Record},
    {"/a3", "/a3", kAccessLevel3, nullptr, Record},
};
// Replaces kAdminTable only in the password test. Level 100 may run the command there and level 5
// may not.
const CommandEntry kAdminTableWithPassword[] = {
    {"/changeplayerpassword", "/cpp", kAccessMaster, "You must be a master administrator to use this command.", Record},
};

// Wraps the fixture with a way to speak and ways to read back. Heard and Logged both drain their
// source, so calling one twice in a row yields nothing the second time.
class ChatTest : public servertest::ServerFixture {
protected:
    ChatTest() {
        // g_ran is a global that outlives each test object, so entries from an earlier test would
        // otherwise show up here.
        g_ran.clear();
        m_server->m_playerCommands = kPlayerTable;
        m_server->m_adminCommands = kAdminTable;
    }

    // One line, then a second passes: the lines of a test stay within the flood limit.
    void Say(Server_Client* client, const std::string& text) {
        // Holds only the text. The message code 8 that precedes it on the wire is left out,
        // because PIC_Chat is called directly.
        Packet packet;
        packet.AppendText(text);
        m_server->PIC_Chat(client, packet);
        platform::AdvanceFakeSeconds(1.0);
    }
    // What the client was sent since the last call, as "label: line".
    static Lines Heard(Server_Client* client) { return ChatLines(TakeSent(client, 0)); }
    // The log lines since the last call, without their time stamps.
    Lines Logged() {
        Lines texts;
        // Cuts at the first "] ", so the same characters later in a chat text survive. Every log
        // line must contain that separator for the cut to land correctly.
        for (const std::string& line : m_log) texts.push_back(line.substr(line.find("] ") + 2));
        m_log.clear();
        return texts;
    }
    // Connects a new client on every call, so one test can log in the same name repeatedly. Level
    // and room are written after the login and therefore replace whatever it set.
    Server_Player* Player(const std::string& name, int16_t level = 0, uint8_t room = 1) {
        Server_Client* client = Connect();
        Server_Player* player = LogIn(client, name);
        player->m_sAdminLevel = level;
        client->m_ucChatRoom = room;
        return player;
    }
    // Returns the first client in list order that holds the player, which matters when two clients
    // share one. The callers use the result without a null check, so the player must belong to a
    // connected client.
    Server_Client* ClientOf(const Server_Player* player) {
        for (Server_Client* client : m_server->m_clients)
            if (client->m_pPlayer == player) return client;
        return nullptr;
    }
};

TEST_F(ChatTest, EachLineReachesTheRoomAndTheLogAsItsKindSays) {
    // One line spoken by alice at the given level, with the expected result for both players, the
    // log and the handlers.
    struct Row {
        int16_t level;
        std::string line;
        Lines aliceHears;
        Lines bobHears;
        Lines logged;
        Lines ran;
    };
    // Both prefixes have 6 characters, so the padded lines are exactly 1024 long and run as
    // commands. With one more character, 1025, the same text is treated as plain chat.
    const std::string pad1024 = std::string(1024 - 6, 'x');  // after "/acmd " or "/pcmd "
    const std::string admin1024 = "/acmd " + pad1024, admin1025 = admin1024 + "x";
    const std::string player1024 = "/pcmd " + pad1024, player1025 = player1024 + "x";
    // The log shows the path a line took. "alice: ..." is written when an administrator enters a
    // slash line, and "alice (1): ..." when a line goes out as chat in room 1. An unknown command
    // from level 5 passes both points and gives two entries; a command that runs or is refused
    // gives only the first. A player command leaves no entry.
    const Row rows[] = {
        {0, "hello", {"ALICE: hello"}, {"ALICE: hello"}, {"alice (1): hello"}, {}},
        {0, "/pcmd x y", {}, {}, {}, {"/pcmd x "}},
        {5, "/pc x", {}, {}, {}, {"/pc x "}},  // player commands come first, for administrators too
        {0, "/acmd 1", {"ALICE: /acmd 1"}, {"ALICE: /acmd 1"}, {"alice (1): /acmd 1"}, {}},
        {0, "/", {"ALICE: /"}, {"ALICE: /"}, {"alice (1): /"}, {}},
        {5, "/nosuch 1", {"ALICE: /nosuch 1"}, {"ALICE: /nosuch 1"}, {"alice: /nosuch 1", "alice (1): /nosuch 1"}, {}},
        {5, "/acmd 1 2", {}, {}, {"alice: /acmd 1 2"}, {"/acmd 1 2"}},
        {5, "/a99 bob", {"ZuM Server: Not level 99!"}, {}, {"alice: /a99 bob"}, {}},
        {99, "/a99 bob", {}, {}, {"alice: /a99 bob"}, {"/a99 bob "}},
        {1, "/a3", {}, {}, {"alice: /a3"}, {}},  // a silent refusal still consumes the line
        {-1, "/acmd 1", {"ALICE: /acmd 1"}, {"ALICE: /acmd 1"}, {"alice (1): /acmd 1"}, {}},
        {5, admin1024, {}, {}, {"alice: " + admin1024}, {"/acmd " + pad1024 + ' '}},
        {5, admin1025, {"ALICE: " + admin1025}, {"ALICE: " + admin1025},
         {"alice: " + admin1025, "alice (1): " + admin1025}, {}},
        {0, player1024, {}, {}, {}, {"/pcmd " + pad1024 + ' '}},
        {0, player1025, {"ALICE: " + player1025}, {"ALICE: " + player1025}, {"alice (1): " + player1025}, {}},
        // relayed as sent; the log line cannot be split or forged
        {0, "a\r\nLOG: forged\x01", {"ALICE: a\r\nLOG: forged\x01"}, {"ALICE: a\r\nLOG: forged\x01"},
         {"alice (1): a  LOG: forged "}, {}},
        {0, "Ass and FuCk? classy ass", {"ALICE: *** and ****? classy ***"}, {"ALICE: *** and ****? classy ***"},
         {"alice (1): *** and ****? classy ***"}, {}},
        // an administrator's line is logged unfiltered before it goes out as chat
        {5, "/nosuch shit", {"ALICE: /nosuch ****"}, {"ALICE: /nosuch ****"},
         {"alice: /nosuch shit", "alice (1): /nosuch ****"}, {}},
        {5, "", {}, {}, {}, {}},
    };
    // The two players are kept for all rows and only alice's level changes, so each row has to
    // drain both clients and the log before the next begins.
    Server_Player* alice = Player("alice");
    Server_Player* bob = Player("bob", 0);
    for (const Row& r : rows) {
        // Some lines exceed 1000 characters, so the trace shows only the first 30.
        SCOPED_TRACE(r.line.substr(0, 30) + " level " + std::to_string(r.level));
        alice->m_sAdminLevel = r.level;
        g_ran.clear();
        Say(ClientOf(alice), r.line);
        EXPECT_EQ(Heard(ClientOf(alice)), r.aliceHears);
        EXPECT_EQ(Heard(ClientOf(bob)), r.bobHears);
        EXPECT_EQ(Logged(), r.logged);
        EXPECT_EQ(g_ran, r.ran);
    }
}

// The flood limit: a burst of eight lines, then one line each half second; a line past it is
// dropped, and the speaker is warned at most once every five seconds.
TEST_F(ChatTest, TheFloodLimitKeepsAPaceAndWarnsSeldom) {
    const std::string warning = "ZuM Server: You are sending chat lines too fast: some were not sent.";
    struct Step {
        double wait;  // seconds before the lines
        int lines;
        int heard;    // of them, how many bob hears
        bool warned;
    };
    // The allowance can be followed by hand. The first 8 lines use it up; 0.25 s restores half a
    // line, which is not enough, and another 0.25 s completes one. Then 2 s gives 4 lines and 3 s
    // gives 6. By that fifth step 0.25 + 0.25 + 2 + 3 = 5.5 s have passed since the first warning,
    // so a new one is due; at the fourth step it was only 2.5 s.
    const Step steps[] = {
        {0.0, 9, 8, true},   // the burst, and the first line past it
        {0.25, 1, 0, false}, // still nothing back, and no second warning
        {0.25, 2, 1, false}, // half a second: one line
        {2.0, 5, 4, false},  // two seconds: four lines; the warning's five seconds are not over
        {3.0, 7, 6, true},   // three seconds: six lines, and a warning again
        {60.0, 9, 8, true},  // a long pause gives the burst back, never more
    };
    Server_Player* alice = Player("alice");
    Server_Player* bob = Player("bob");
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << "after " << step.wait << " s, " << step.lines << " lines");
        // The clock moves only here, so the lines of one step arrive at the same instant. Say
        // would add a second after each line and the limit would not be reached.
        platform::AdvanceFakeSeconds(step.wait);
        for (int i = 0; i < step.lines; ++i) {
            Packet packet;
            packet.AppendText("line");
            m_server->PIC_Chat(ClientOf(alice), packet);
        }
        EXPECT_EQ(Heard(ClientOf(bob)), Lines(size_t(step.heard), "ALICE: line"));
        // The lines within the allowance come first in a step, so the warning for the first
        // dropped one stands behind them.
        Lines toAlice(size_t(step.heard), "ALICE: line");
        if (step.warned) toAlice.push_back(warning);
        EXPECT_EQ(Heard(ClientOf(alice)), toAlice);
        // A dropped line is missing from the log as well as from the room.
        EXPECT_EQ(Logged(), Lines(size_t(step.heard), "alice (1): line"));
    }
}

// Covers the two stages before a player exists: no login name, and a login name alone.
TEST_F(ChatTest, AClientWithoutAPlayerReachesNobody) {
    Server_Player* bob = Player("bob");
    Server_Client* stranger = Connect();  // not logged in: not even the log hears it
    Say(stranger, "hello");
    Server_Client* ghost = Connect();  // a login name but no player: the log alone hears it
    ghost->m_strLoginName = "ghost";
    // The word stays unmasked in the log, since this entry is written before the filter has
    // touched the text.
    Say(ghost, "Fuck /acmd");
    // The password is cut from the log entry even though no player, and so no administrator, is
    // speaking.
    Say(ghost, "/cpp bob SECRET");
    EXPECT_EQ(Heard(ClientOf(bob)), Lines{});
    EXPECT_EQ(Heard(stranger), Lines{});
    EXPECT_EQ(Heard(ghost), Lines{});
    // The extra parentheses keep the commas inside the braces from being read as macro argument
    // separators.
    EXPECT_EQ(Logged(), (Lines{"ghost: Fuck /acmd", "ghost: /cpp bob"}));
    EXPECT_TRUE(g_ran.empty());
}

TEST_F(ChatTest, LinesStayInTheSpeakersRoomUnderTheDisplayName) {
    Server_Player* ann = Player("ann_login", 0, 3);
    // Login name, character name and display name are all different, so the expected "ANN" can
    // only come from the display name.
    ann->m_strName = "ann_name";
    ann->m_strDisplayName = "Ann";
    ann->m_bDisplayNameOn = 1;
    Server_Player* sameRoom = Player("carl", 0, 3);
    Server_Player* otherRoom = Player("dora", 0, 1);
    Server_Player* noRoom = Player("eve", 0, 0);
    Server_Client* listener = Connect();  // not logged in, in room 3 all the same: hears nothing
    listener->m_ucChatRoom = 3;

    Say(ClientOf(ann), "hi");
    EXPECT_EQ(Heard(ClientOf(ann)), Lines{"ANN: hi"});
    EXPECT_EQ(Heard(ClientOf(sameRoom)), Lines{"ANN: hi"});
    EXPECT_EQ(Heard(listener), Lines{});
    EXPECT_EQ(Heard(ClientOf(otherRoom)), Lines{});
    EXPECT_EQ(Heard(ClientOf(noRoom)), Lines{});
    // The chat label is put in upper case, but the log keeps the name as written and adds the room
    // number.
    EXPECT_EQ(Logged(), Lines{"Ann (3): hi"});

    // Room 0 counts as no room: the speaker gets an error in place of its own line, and the line
    // is still logged.
    Say(ClientOf(noRoom), "anyone?");
    EXPECT_EQ(Heard(ClientOf(noRoom)), Lines{"Error: You are not in a ZUM chat room."});
    for (const Server_Player* p : {ann, sameRoom, otherRoom}) EXPECT_EQ(Heard(ClientOf(p)), Lines{});
    EXPECT_EQ(Logged(), Lines{"eve (0): anyone?"});
}

TEST_F(ChatTest, IgnoreEntriesHoldUnlessTheSpeakerOutranks) {
    struct Row {
        int16_t speakerLevel, listenerLevel;
        const char* displayName;  // null: none in use
        const char* entry;
        bool heard;
    };
    // An entry must equal the upper-case label in full, so "alice" and "ALIC" block nothing. With
    // display name "Al" the label is AL, and the entry ALICE no longer matches. A matching entry
    // is overridden only by a strictly higher level: 1 against 0 and -1 against -2 get through, 1
    // against 1 does not.
    const Row rows[] = {
        {0, 0, nullptr, "ALICE", false},  {1, 0, nullptr, "ALICE", true},  {1, 1, nullptr, "ALICE", false},
        {-1, -2, nullptr, "ALICE", true}, {0, 0, nullptr, "alice", true},  {0, 0, nullptr, "ALIC", true},
        {0, 0, "Al", "ALICE", true},      {0, 0, "Al", "AL", false},       {0, 5, nullptr, "ALICE", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.entry) + " " + std::to_string(r.speakerLevel) + "/" + std::to_string(r.listenerLevel));
        Server_Player* alice = Player("alice", r.speakerLevel);
        alice->m_bDisplayNameOn = r.displayName != nullptr;
        if (r.displayName != nullptr) alice->m_strDisplayName = r.displayName;
        Server_Player* bob = Player("bob", r.listenerLevel);
        // An unrelated entry comes first, so the match has to be found beyond the head of the
        // list.
        bob->m_ignoreList.Append(new std::string("SOMEONE"));
        bob->m_ignoreList.Append(new std::string(r.entry));
        Say(ClientOf(alice), "hey");
        EXPECT_EQ(Heard(ClientOf(bob)).size(), r.heard ? 1u : 0u);
        EXPECT_EQ(Heard(ClientOf(alice)).size(), 1u);  // the speaker hears itself
        for (Server_Player* p : {alice, bob}) ClientOf(p)->m_ucChatRoom = 9;  // out of the next rows' way
        Logged();
    }
}

TEST_F(ChatTest, LinesToAllAndToOnePlayer) {
    // Rooms 0 and 7 show that a broadcast does not depend on the room.
    Server_Player* bob = Player("bob", 0, 0);
    bob->m_ignoreList.Append(new std::string("PALACE"));
    Server_Player* carl = Player("carl", 0, 7);
    carl->m_ignoreList.Append(new std::string("palace"));  // entries are compared as stored
    Server_Client* stranger = Connect();
    Server_Client* secondBob = Connect();
    // Two clients now share one player, and both must be treated alike by the broadcast and by the
    // direct line.
    secondBob->m_pPlayer = bob;

    // The ignore check uses the label in upper case, so PALACE blocks it and palace does not,
    // while the label is delivered as given, "Palace".
    m_server->SendChatMessageToAll("Palace", "built");
    EXPECT_EQ(Heard(ClientOf(bob)), Lines{});
    EXPECT_EQ(Heard(secondBob), Lines{});
    EXPECT_EQ(Heard(ClientOf(carl)), Lines{"Palace: built"});
    EXPECT_EQ(Heard(stranger), Lines{}) << "no broadcast reaches a client that has not logged in";

    m_server->SendChatToPlayer(bob, "VOVADU DAVIZEVA", "found");
    EXPECT_EQ(Heard(ClientOf(bob)), Lines{"VOVADU DAVIZEVA: found"});
    EXPECT_EQ(Heard(secondBob), Lines{"VOVADU DAVIZEVA: found"});
    EXPECT_EQ(Heard(ClientOf(carl)), Lines{});
    EXPECT_EQ(Heard(stranger), Lines{});
}

// However it is separated, whoever says it and whether or not a command takes it, the new
// password reaches neither a client nor the log.
TEST_F(ChatTest, APasswordLineNeverLeaks) {
    struct Row {
        int16_t level;
        // False installs the table without the password command, so the line is not recognised as
        // any command.
        bool commandBuilt;
        std::string line;
        Lines logged;
        bool ran;
    };
    // Pushes a line past the 1024 characters a command may have, so it is not run even for level
    // 100.
    const std::string padding(1200, ' ');
    // Tab, vertical tab and form feed separate words just as spaces do, and the log entry is
    // rebuilt with single spaces from the first two words. An unrecognised or overlong line from
    // an administrator gives just the "alice: " entry, with no second one as chat, unlike other
    // unknown commands. At level 0 the single entry has the chat form with the room number.
    const Row rows[] = {
        {100, true, "/cpp bob SECRET1", {"alice: /cpp bob"}, true},
        {100, true, "/cpp\tbob\tSECRET2", {"alice: /cpp bob"}, true},
        {100, true, "/changeplayerpassword\vbob\fSECRET3", {"alice: /changeplayerpassword bob"}, true},
        {5, true, "/cpp bob SECRET4", {"alice: /cpp bob"}, false},
        {100, false, "/cpp bob SECRET5", {"alice: /cpp bob"}, false},
        {100, true, "/cpp bob SECRET6" + padding, {"alice: /cpp bob"}, false},
        {100, true, "/cpp" + padding + "bob SECRET7", {"alice: /cpp bob"}, false},
        {0, true, "/cpp bob SECRET8", {"alice (1): /cpp bob"}, false},
        {0, true, "/cpp\tbob\tSECRET9" + padding, {"alice (1): /cpp bob"}, false},
    };
    Server_Player* alice = Player("alice");
    Server_Player* bob = Player("bob", 100);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line.substr(0, 30) + " level " + std::to_string(r.level));
        alice->m_sAdminLevel = r.level;
        if (r.commandBuilt) m_server->m_adminCommands = kAdminTableWithPassword;
        else m_server->m_adminCommands = kAdminTable;
        g_ran.clear();
        Say(ClientOf(alice), r.line);
        // Only the absence of the password is checked, because a refused row may still send alice
        // its refusal text. Reading both clients also clears them for the next row.
        for (const Server_Player* p : {alice, bob})
            for (const std::string& heard : Heard(ClientOf(p))) EXPECT_EQ(heard.find("SECRET"), std::string::npos) << heard;
        EXPECT_EQ(Logged(), r.logged);
        // An assertion that ends the test, since g_ran[0] is read right after it.
        ASSERT_EQ(g_ran.size(), r.ran ? 1u : 0u);
        if (r.ran) {
            // The recorded text ends in "SECRET" and one digit, so the 6 characters starting 7
            // from the end are the word itself.
            EXPECT_EQ(g_ran[0].substr(g_ran[0].size() - 7, 6), "SECRET");  // the command itself sees it
        }
    }
}

TEST_F(ChatTest, PlayersAreFoundByWholeNameIgnoringAsciiCase) {
    Server_Player* bob = Player("Bob");
    Server_Player* upperBob = Player("BOB");
    // This player has no client, which shows that the lookup is not limited to connected ones.
    auto* offline = new Server_Player();
    offline->m_strName = "Carol\xc9";
    m_server->AddEntityToZonesAndGroups(offline);
    struct Row {
        const char* name;
        Server_Player* found;
    };
    // Two names differ only in case, and the player who logged in first is returned even for the
    // exact spelling "BOB". Only ASCII letters are folded: byte 0xC9 matches itself but not 0xE9.
    const Row rows[] = {{"bob", bob},     {"BOB", bob},  {"Bob", bob},       {"bo", nullptr},
                        {"bobb", nullptr}, {"", nullptr}, {"carol\xc9", offline}, {"carol\xe9", nullptr}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(m_server->AC_LocatePlayerWithName(r.name), r.found);
    }
    (void)upperBob;
}

// Follows a line along the whole route: queued on the client's pipe, taken by PIC, recognised by
// its code 8 and handed on as chat.
TEST_F(ChatTest, AChatMessageFromTheIntakeIsRouted) {
    Server_Player* alice = Player("alice");
    intaketest::Deliver(ClientOf(alice), Wire().U8(8).Text("hi there"));
    m_server->TakeServerLock();
    while (m_server->PIC()) {
    }
    m_server->ReleaseServerLock();
    EXPECT_EQ(Heard(ClientOf(alice)), Lines{"ALICE: hi there"});
    EXPECT_EQ(Logged(), Lines{"alice (1): hi there"});
}

TEST_F(ChatTest, RepliesAndSharedChecksAnswerFromTheirLabels) {
    Server_Player* alice = Player("alice", 5);
    Server_Client* client = ClientOf(alice);
    ReplyFromServer(client, "a");
    ReplyError(client, "b");
    ReplyInfo(client, "c");
    ReplyINFO(client, "d");
    ReplyPlayerNotFound(client);
    EXPECT_EQ(Heard(client), (Lines{"ZuM Server: a", "Error: b", "Info: c", "INFO: d", "ZuM Server: PLAYER NOT FOUND"}));
    // The limit applies to the text alone; the label "Info: " comes on top of kReplyMax
    // characters.
    ReplyInfo(client, std::string(20000, 'z'));
    EXPECT_EQ(Heard(client), Lines{"Info: " + std::string(kReplyMax, 'z')});

    // A null text makes the refusal silent, so the two refusals here leave just one line to hear.
    EXPECT_FALSE(CheckCoinPermission(client, nullptr));
    EXPECT_FALSE(CheckCoinPermission(client, "No coins."));
    alice->m_bMayChangeCoins = 1;
    EXPECT_TRUE(CheckCoinPermission(client, "No coins."));
    EXPECT_EQ(Heard(client), Lines{"ZuM Server: No coins."});

    Server_Entity* pad = MakeEntityByType(kType_NormalPad);
    Server_Entity* fire = MakeEntityByType(kType_FireBlock);
    EXPECT_EQ(SelectedNormalPad(client, "Selected entity is NOT a NormalPad."), nullptr);  // none: silent
    alice->m_pEditorSelection = fire;
    EXPECT_EQ(EditorSelection(client), fire);
    // Of the calls without a pad, only this one replies: it has both a selection of the wrong kind
    // and a text. No selection, or a null text, returns null quietly.
    EXPECT_EQ(SelectedNormalPad(client, "Selected entity is NOT a NormalPad."), nullptr);
    EXPECT_EQ(SelectedNormalPad(client, nullptr), nullptr);
    alice->m_pEditorSelection = pad;
    EXPECT_EQ(SelectedNormalPad(client, "Selected entity is NOT a NormalPad."), pad);
    EXPECT_EQ(Heard(client), Lines{"ZuM Server: Selected entity is NOT a NormalPad."});
    // Cleared before the deletes so that the player is not left pointing at a freed entity.
    alice->m_pEditorSelection = nullptr;
    delete pad;
    delete fire;
}

TEST(WordFilterTest, WordsAreMaskedWhereverTheyStand) {
    struct Row {
        const char* text;
        const char* filtered;
    };
    // Masks have the length of the word they cover, and the letters around them keep their case,
    // as in "****InG". Entries other than the whole-word one also match inside longer words.
    const Row rows[] = {
        {"ass", "***"},
        {"ass at the start", "*** at the start"},
        {"at the end ass", "at the end ***"},
        {"ass ass ass", "*** *** ***"},
        {"classy bass", "classy bass"},  // the whole-word entry keeps words that merely hold it
        {"you asshole", "you *******"},
        {"FuCkInG", "****InG"},
        {"shitfuck", "********"},
        {"bullshit", "bull****"},  // the earlier entry has masked part of the later one
        {"", ""},
        {"  ", "  "},
        {"\xe9shit\xff", "\xe9****\xff"},
        {"a\tass\tb", "a\tass\tb"},  // only spaces bound the whole-word entry
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        std::string text = r.text;
        ApplyWordFilter(text);
        EXPECT_EQ(text, r.filtered);
    }
}

// The search as first written: after every replacement it starts again from the beginning.
void RescanningSearchAndReplace(std::string& text, std::string_view word, std::string_view mask) {
    // The added spaces let an entry that includes its bounding spaces match at the very start or
    // end of the text.
    std::string output = ' ' + text + ' ';
    std::string search = output;
    // The cast to unsigned char is needed because toupper is undefined for negative values, which
    // bytes above 0x7F can be.
    for (char& c : search) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Both strings are overwritten at the same place and keep their length, so positions stay
    // aligned. The loop ends only because a mask does not bring the searched word back.
    for (size_t at; (at = search.find(word)) != std::string::npos;) {
        output.replace(at, mask.size(), mask);
        search.replace(at, mask.size(), mask);
    }
    text = output.substr(1, output.size() - 2);
}

TEST(WordFilterTest, TheLinearFilterEqualsTheRescanningOne) {
    // The fixed seed repeats the same 3000 texts on every run, so a failure can be reproduced.
    std::mt19937 random(1234);
    // Many pieces are halves of words, such as "Fu" and "ck", so matches also arise across the
    // joins, next to spaces, stars and tabs.
    const std::vector<std::string> pieces = {" ", "  ", "ASS", "ass", "a", "s", "hole", "FUCK", "Fu", "ck",
                                             "BULL", "shit", "FAG", "GOT", "x", "*", "Nig", "GER", "\t"};
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const int n = static_cast<int>(random() % 12);
        for (int i = 0; i < n; ++i) text += pieces[random() % pieces.size()];
        std::string expected = text;
        // The pairs run in table order, which matters because an earlier mask can destroy a later
        // match.
        for (const FilterPair& pair : WordFilterTable()) RescanningSearchAndReplace(expected, pair.word, pair.mask);
        std::string linear = text;
        ApplyWordFilter(linear);
        ASSERT_EQ(linear, expected) << '"' << text << '"';
    }
}

TEST_F(ChatTest, TheDisplayNameIsTheFilteredName) {
    auto* player = new Server_Player();
    player->m_strName = "DickTracy";
    m_server->ApplyFilteringToName(player);
    EXPECT_EQ(player->m_strDisplayName, "****Tracy");
    EXPECT_EQ(player->m_bDisplayNameOn, 1);
    EXPECT_EQ(player->m_strName, "DickTracy");
    // The player was never handed to the server, so the test frees it itself.
    delete player;
}

}  // namespace
