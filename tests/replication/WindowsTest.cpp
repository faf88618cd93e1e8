// The server's windows: the special menu button and menu, clicks and their effects, the message
// of the day, the update news over a folder, help pages and the scrollable text; and files that
// are missing, empty, huge, binary or not files at all.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "replication/StcBytes.h"
#include "replication/STC_Writers.h"
#include "replication/UpdateStreamFixture.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// First byte of a window-creating message. The expected bytes written as hex below start with 66
// or 67 instead, each followed by a window id, so the second byte names the window in all three.
constexpr uint8_t kCreateWindow = 0x65;

// STC_CREATE_WINDOW laid out field by field, as a client reads it.
struct Win {
    // The members are declared in wire order and filled by position in the rows below, so moving
    // one silently shifts the values of every row.
    uint8_t id;
    // Written as two bytes each, which puts y at offsets 4 and 5 of a message; the menu test reads
    // it back from there.
    uint16_t x, y, w, h;
    // Written as four bytes each, after the position and size.
    uint32_t a, b, c, d;
    uint8_t flags;
};
// Appends the low n bytes of v, lowest first: Put(out, 400, 2) adds 90 01, because 400 is 0x0190.
// n must not exceed 4, since shifting a 32-bit value by 32 or more is undefined.
void Put(Bytes& out, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
// Builds the expected bytes independently of the server's own writers. The fixed part is 1 + 1 +
// 4*2 + 4*4 + 1 + 4 = 31 bytes, and the text follows without a terminator. The length comes from
// text.size(), so a text with zero bytes inside is counted and copied whole.
Bytes Create(const Win& w, const std::string& text) {
    Bytes out{kCreateWindow, w.id};
    for (uint16_t v : {w.x, w.y, w.w, w.h}) Put(out, v, 2);
    for (uint32_t v : {w.a, w.b, w.c, w.d}) Put(out, v, 4);
    out.push_back(w.flags);
    Put(out, uint32_t(text.size()), 4);
    out.insert(out.end(), text.begin(), text.end());
    return out;
}
// Joins messages that travel in one packet. Messages in separate packets are listed as separate
// elements of a vector instead, so the choice between the two also states how the server must
// group them.
Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Rows of the window table as the client must see them.
constexpr uint32_t W = 0xFFFFFF, K = 0x000000, D = 0xFFFFFFFF;
// Items share one column and width; only id, y and height differ. Stacking upward means each y is
// the y of the item below minus the item's own height.
Win MenuItem(uint8_t id, uint16_t y, uint16_t h) { return {id, 226, y, 300, h, W, K, W, D, 4}; }
const Win kButton{0, 470, 444, 56, 28, W, K, W, D, 4};
const Win kNewsButton{11, 358, 432, 108, 40, W, 0x004040, W, D, 4};
// One window serves the message of the day, a given text and the admin help, so showing one of
// them replaces the other. A click on id 29 closes it.
const Win kTextWindow{29, 120, 90, 400, 300, W, K, W, 0xD0FFFFFF, 0};
const Win kNewsPage{27, 196, 120, 376, 240, W, K, W, 0xC0FFFFFF, 0};
const Win kNewsHeader{28, 64, 100, 508, 16, W, K, W, 0xC0FFFFFF, 4};
// i counts from 0. The ids run from 12, and the last of fifteen items, i = 14, gets id 26 and y
// 344, just below the page's id 27; a sixteenth would collide with the page. The casts are needed
// because braces reject a narrowing from int.
Win NewsItem(uint8_t i) { return {uint8_t(12 + i), 64, uint16_t(120 + 16 * i), 128, 16, W, K, W, 0xC0FFFFFF, 4}; }
// The tests expect flags 8 when the scroller opens and 0 when a scroll step redraws the text.
Win ScrollText(uint8_t flags) { return {36, 120, 90, 400, 300, W, K, W, 0xD0FFFFFF, flags}; }
const Win kScrollUp{37, 520, 90, 60, 40, W, K, W, 0xD0FFFFFF, 12};
const Win kScrollDown{38, 520, 350, 60, 40, W, K, W, 0xD0FFFFFF, 12};

const std::string kNewsHeaderText = "GAME UPDATE INFO - Click here to close this.";
// 1D is 29, the text window's id. Clicks on the menu button, the news button and item 30 send this
// first, even when no text window was shown.
const Bytes kCloseTextWindow = StcBytes("66 1D");
// A 67 message for button 0 with zeros, undoing the 0000FF00 sent on opening, then a 66 message
// for each of the ids 3, 4, 5, 6, 8, 9, 10, 30, 31, 35 and 39. The list is fixed: the same bytes
// are expected when the menu opened without a player and so never showed 10, 31, 35 or 39.
const Bytes kMenuClosing = StcBytes("67 00 00000000 66 03 66 04 66 05 66 06 66 08 66 09 66 0A 66 1E 66 1F 66 23 66 27");

// A copy of what a test checks in a packet, so that the packet itself can be deleted at once.
struct Sent {
    Bytes bytes;
    float rate;
};

// Runs each test inside an empty folder of its own, because the server code opens its text files
// by relative name. The current directory belongs to the whole process, so tests in this fixture
// cannot run on parallel threads.
class WindowsTest : public updatetest::UpdateStreamFixture {
protected:
    WindowsTest() {
        m_home = fs::current_path();
        m_folder = fs::path(::testing::TempDir()) /
                   (std::string("tw_windows_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted earlier run may have left; removing a path that does not exist is
        // no error.
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        fs::current_path(m_folder);
    }
    // Leaves the folder before deleting it. Otherwise the process would stand in a directory that
    // no longer exists, and the next fixture's fs::current_path() would fail. The base destructor,
    // which checks and deletes the client, runs after this.
    ~WindowsTest() override {
        fs::current_path(m_home);
        fs::remove_all(m_folder);
    }

    static void WriteFile(const std::string& name, const std::string& content) {
        // A bare file name has an empty parent path, which create_directories would reject, hence
        // the test.
        if (fs::path(name).has_parent_path()) fs::create_directories(fs::path(name).parent_path());
        // Binary mode keeps "\r\n" and other bytes as given. The stream is a temporary, so the
        // file is flushed and closed when the statement ends and can be read right after.
        std::ofstream(name, std::ios::binary) << content;
    }

    // Makes a new player on each call and puts it in the client's place for one; earlier players
    // stay in m_entities until the fixture deletes them. LogIn is not called, so the client's
    // login preparation does not run.
    Server_Player* Player(int16_t adminLevel = 0) {
        Server_Player* p = MakePlayer("Tess");
        p->m_sAdminLevel = adminLevel;
        m_client->m_pPlayer = p;
        return p;
    }

    // Every packet queued on the channel, oldest first; nothing may be left on the others.
    std::vector<Sent> Take(uint32_t channel) {
        std::vector<Sent> out;
        for (Packet* p : TakeQueued(channel)) {
            // TakeQueued hands over ownership, so the bytes and the rate are copied out before the
            // delete.
            out.push_back({p->Bytes(), p->m_fResendRate});
            delete p;
        }
        // Catches a packet sent on the wrong channel, which a look at the expected channel alone
        // would miss. Every TakeBytes call makes this check too.
        for (uint32_t other = 0; other < kChannelCount; ++other)
            if (other != channel) {
                EXPECT_EQ(m_client->m_pipe.TakeToSend(other), nullptr) << "channel " << other;
            }
        return out;
    }
    std::vector<Bytes> TakeBytes(uint32_t channel = 0) {
        std::vector<Bytes> out;
        for (Sent& s : Take(channel)) out.push_back(std::move(s.bytes));
        return out;
    }
    void Click(uint8_t id) { m_client->HandleServerButtonClick(id); }
    // Builds the client's first update packet and returns its bytes (only its windows part is of
    // interest: the special button and the news button lead it).
    Bytes SpecialButtonBytes() {
        // The packet lives on the stack, so the client may point to it only during the call; the
        // pointer is cleared before the packet goes out of scope.
        Packet packet;
        m_client->m_pUpdatePacket = &packet;
        m_client->SendSpecialButton();
        m_client->m_pUpdatePacket = nullptr;
        return packet.Bytes();
    }

    fs::path m_home;
    fs::path m_folder;
};

// ---------------------------------------------------------------- bytes of each window

TEST_F(WindowsTest, TheSpecialButtonAndTheNewsButtonTakeTheirCaptionFromTheFile) {
    struct Case {
        const char* state;
        std::function<void()> prepare;
        std::string caption;
    };
    // An empty file is a valid, empty caption, while a missing file, a folder or a pipe gives the
    // default text. Opening a pipe for reading normally blocks until a writer comes, so code that
    // opened it would hang here rather than fail.
    const Case cases[] = {
        {"missing", [] {}, "Click Here for Game Update and Rule Change Info"},
        {"empty", [] { WriteFile("when_updated.txt", ""); }, ""},
        {"text", [] { WriteFile("when_updated.txt", "Updated\r\nMonday"); }, "Updated\r\nMonday"},
        {"a folder", [] { fs::create_directory("when_updated.txt"); }, "Click Here for Game Update and Rule Change Info"},
        {"a pipe", [] { ASSERT_EQ(mkfifo("when_updated.txt", 0600), 0); }, "Click Here for Game Update and Rule Change Info"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Each state uses the same name as a file, a folder or a pipe, so the previous one must go
        // first; remove_all handles all three.
        fs::remove_all("when_updated.txt");
        c.prepare();
        EXPECT_EQ(SpecialButtonBytes(), Create(kButton, "Special Menu") + Create(kNewsButton, c.caption));
        EXPECT_TRUE(Take(0).empty()) << "both travel in the update packet only";
    }
}

// Each window of the table, for one small state each: the bytes of the packets it sends.
TEST_F(WindowsTest, EachWindowIsLaidOutAsItsRow) {
    WriteFile("server_motd.txt", "Welcome\r\n");
    WriteFile("updatenews/notes.txt", "Page one");
    struct Case {
        const char* window;
        std::function<void()> act;
        std::vector<Bytes> packets;
    };
    // The cases share one client and leave their windows open, and TakeBytes empties the channel
    // after each. The news sends five packets, while the scroller puts its two buttons and its
    // text in one.
    const Case cases[] = {
        {"text window: message of the day", [&] { m_client->SendMOTD(); }, {Create(kTextWindow, "Welcome\r\n")}},
        {"text window: a given text, cut at its zero", [&] { m_client->SendMOTDWindowText("line\0rest"); },
         {Create(kTextWindow, "line")}},
        {"news: button, page and header", [&] { m_client->CreateUpdateNewsStuff(); },
         {StcBytes("67 0B 0000FF00"), Create(NewsItem(0), "notes"), StcBytes("67 0C 0000FF00"),
          Create(kNewsPage, "Page one"), Create(kNewsHeader, kNewsHeaderText)}},
        {"scroller: buttons and text", [&] {
             m_client->m_scrollerLines.Append(new std::string("one"));
             m_client->SendScrollableButton();
         },
         {Create(kScrollUp, "\nUp") + Create(kScrollDown, "\nDn") + Create(ScrollText(8), "one\n")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window);
        c.act();
        EXPECT_EQ(TakeBytes(0), c.packets);
    }
}

// Menu items climb from the bottom: the admin level decides item 10, a player items 31, 35, 39.
TEST_F(WindowsTest, TheMenuStacksItsItemsByWhoIsAsking) {
    struct Item {
        uint8_t id;
        uint16_t y;
    };
    struct Case {
        const char* who;
        bool player;
        int16_t level;
        std::vector<Item> items;
    };
    // With level 100, item 9 at 368 is followed by item 10, 16 high, at 352 and item 30 at 336.
    // Without item 10, item 30 takes 352 and everything above it moves down by 16. Levels 99 and
    // 101 both lack the item, so the rule is equality with 100, not a minimum.
    const Case cases[] = {
        {"master administrator", true, 100,
         {{6, 400}, {8, 384}, {9, 368}, {10, 352}, {30, 336}, {3, 304}, {5, 272}, {31, 240}, {35, 208}, {39, 192}}},
        {"administrator 99", true, 99,
         {{6, 400}, {8, 384}, {9, 368}, {30, 352}, {3, 320}, {5, 288}, {31, 256}, {35, 224}, {39, 208}}},
        {"administrator 101", true, 101,
         {{6, 400}, {8, 384}, {9, 368}, {30, 352}, {3, 320}, {5, 288}, {31, 256}, {35, 224}, {39, 208}}},
        {"no player", false, 0, {{6, 400}, {8, 384}, {9, 368}, {30, 352}, {3, 320}, {5, 288}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        m_client->m_pPlayer = nullptr;
        if (c.player) Player(c.level);
        Click(0);
        std::vector<Bytes> sent = TakeBytes();
        // Two packets precede the items: the closing of the text window and the 67 message for the
        // menu button.
        ASSERT_EQ(sent.size(), c.items.size() + 2);
        EXPECT_EQ(sent[0], kCloseTextWindow);
        EXPECT_EQ(sent[1], StcBytes("67 00 0000FF00"));
        for (size_t i = 0; i < c.items.size(); ++i) {
            const Bytes& item = sent[i + 2];
            EXPECT_EQ(item[1], c.items[i].id) << i;
            // Rebuilds y from its two bytes; the shift binds tighter than the or. For 400 the
            // bytes are 90 01, giving 0x90 | 0x100.
            EXPECT_EQ(item[4] | item[5] << 8, c.items[i].y) << "item " << int(c.items[i].id);
        }
        EXPECT_EQ(sent[2], Create(MenuItem(6, 400, 32), "Locate Nearest Enemy BuildingBlock (Costs 10,000 Pocket Coins "
                                                       "(only if BuildingBlock found))"));
        // A second click on the button closes the menu, which also lets the next case start from a
        // closed one.
        Click(0);
        EXPECT_EQ(TakeBytes(), (std::vector<Bytes>{kCloseTextWindow, kMenuClosing}));
    }
}

// The two switches show the state at the moment the menu opens.
TEST_F(WindowsTest, TheSwitchesShowTheirStateWhenTheMenuOpens) {
    // Level 100 is needed for item 10 to be in the menu at all.
    Server_Player* me = Player(100);
    const std::string movementOn = "Client Side Movement is ON.  Click here to turn off.";
    const std::string movementOff = "Client Side Movement is OFF.  Click here to turn on.";
    const std::string propertyOn = "Kicking/Destroying your own property is ON.  Click here to TURN OFF.";
    const std::string propertyOff = "Kicking/Destroying your own property is OFF.  Click here to TURN ON.";
    struct Case {
        // The property flag and its caption run opposite ways: protected means that kicking one's
        // own property is off. The movement flag and its caption agree.
        bool movementAllowed, propertyProtected;
        Bytes item10, item31;
    };
    const Case cases[] = {
        {true, false, Create({10, 226, 352, 300, 16, 0xFF0000, 0x800000, 0xFFFF00, D, 4}, movementOn),
         Create({31, 226, 240, 300, 32, W, 0x004000, W, D, 4}, propertyOn)},
        {false, true, Create({10, 226, 352, 300, 16, 0x808080, 0x404040, 0xFFFFFF, D, 4}, movementOff),
         Create({31, 226, 240, 300, 32, W, 0x008000, W, D, 4}, propertyOff)},
    };
    for (const Case& c : cases) {
        m_client->m_bClientMovementAllowed = c.movementAllowed;
        me->m_bOwnPropertyProtected = c.propertyProtected;
        // Called directly rather than through a click, so no closing of the text window comes
        // first. The second case calls it with the menu still open and gets the whole menu again.
        m_client->CreateSpecialMenu();
        std::vector<Bytes> sent = TakeBytes();
        // One message for the button and ten items. In stacking order 6, 8, 9, 10, 30, 3, 5, 31,
        // item 10 is packet 4 and item 31 is packet 8.
        ASSERT_EQ(sent.size(), 11u);
        EXPECT_EQ(sent[4], c.item10);
        EXPECT_EQ(sent[8], c.item31);
    }
}

TEST_F(WindowsTest, WindowPacketsTakeTheWindowChannelAtHalfRateExceptTheScroller) {
    WriteFile("server_motd.txt", "hi");
    // With this flag set the window packets use channel 2; the other tests leave it unset and find
    // them on channel 0.
    m_client->m_bMultiChannel = 1;
    Click(0);
    m_client->SendMOTD();
    m_client->SendAdminHelp("jail");
    std::vector<Sent> sent = Take(2);
    // Two packets lead the menu, six items follow because there is no player, then one packet each
    // for the message of the day and the help page. The message is sent only because its file
    // exists.
    ASSERT_EQ(sent.size(), 2u + 6u + 2u);
    for (const Sent& s : sent) EXPECT_EQ(s.rate, 0.5f);

    m_client->SendScrollableButton();
    Click(36);
    // Opening is one packet and closing another. Take(0) also proves that the scroller put nothing
    // on channel 2.
    sent = Take(0);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].bytes, StcBytes("66 24 66 25 66 26"));
    for (const Sent& s : sent) EXPECT_EQ(s.rate, 2.0f);
}

// ---------------------------------------------------------------- clicks

TEST_F(WindowsTest, MenuClicksCloseTheMenuAndSetThePlayersRequest) {
    struct Case {
        uint8_t id;
        std::function<bool(const Server_Player&)> requested;
    };
    // Ids 1, 2, 4 and 7 are not among the items the menu shows in these tests, yet their clicks
    // set the request: the handler does not ask whether an item was offered.
    const Case cases[] = {
        {1, [](const Server_Player& p) { return p.m_bBuildingBlockRequest; }},
        {2, [](const Server_Player& p) { return p.m_bKestroRequest; }},
        {4, [](const Server_Player& p) { return p.m_bStoneBlockRequest; }},
        {6, [](const Server_Player& p) { return p.m_bLocateEnemyRequest; }},
        {7, [](const Server_Player& p) { return p.m_bLocateMillionaireRequest; }},
        {8, [](const Server_Player& p) { return p.m_bAFKRequest; }},
        {9, [](const Server_Player& p) { return p.m_bLocateOwnRequest; }},
        {35, [](const Server_Player& p) { return p.m_bLocateTopEnemyRequest; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.id));
        // A new player for each case, so a request set by an earlier click cannot satisfy a later
        // check.
        Server_Player* me = Player();
        m_client->CreateSpecialMenu();
        TakeBytes();
        Click(c.id);
        EXPECT_TRUE(c.requested(*me));
        EXPECT_FALSE(m_client->m_bMenuOpen);
        EXPECT_EQ(TakeBytes(), std::vector<Bytes>{kMenuClosing});
        // With the menu closed nothing is sent, and without a player nothing else happens.
        m_client->m_pPlayer = nullptr;
        Click(c.id);
        EXPECT_TRUE(TakeBytes().empty());
    }
    EXPECT_FALSE(Player()->m_bAFKRequest) << "a fresh player has no request";
}

TEST_F(WindowsTest, SwitchClicksInvertTheirFlagWhateverTheLevel) {
    // At level 0 the menu would not offer item 10, but the click on it still works. The first
    // click on each switch also shows the starting values: movement allowed, property not
    // protected.
    Server_Player* me = Player(0);
    Click(10);
    EXPECT_FALSE(m_client->m_bClientMovementAllowed);
    Click(10);
    EXPECT_TRUE(m_client->m_bClientMovementAllowed);
    Click(31);
    EXPECT_TRUE(me->m_bOwnPropertyProtected);
    Click(31);
    EXPECT_FALSE(me->m_bOwnPropertyProtected);
    EXPECT_TRUE(TakeBytes().empty()) << "the switches answer nothing; the menu shows them when opened";

    m_client->m_pPlayer = nullptr;
    // This flag lives in the client, while the one behind id 31 lives in the player.
    Click(10);
    EXPECT_FALSE(m_client->m_bClientMovementAllowed) << "the client's own switch needs no player";
    // There is no player to hold the flag, so the step passes by returning without a crash.
    Click(31);
}

TEST_F(WindowsTest, ClicksWithoutAnEffectChangeNothing) {
    Player();
    m_client->CreateSpecialMenu();
    TakeBytes();
    // 28 and 36 to 38 belong to the news header and the scroller, which are both closed here. Of
    // 12 and 26 only the first finds the menu open, so one closing message is expected for the
    // two.
    for (uint8_t id : {uint8_t(27), uint8_t(32), uint8_t(33), uint8_t(34), uint8_t(40), uint8_t(255), uint8_t(28),
                       uint8_t(36), uint8_t(37), uint8_t(38), uint8_t(12), uint8_t(26)}) {
        Click(id);
    }
    // 12 to 26 close the menu; with the news closed their list is empty and shows nothing.
    EXPECT_EQ(TakeBytes(), std::vector<Bytes>{kMenuClosing});
    EXPECT_FALSE(m_client->m_bNewsOpen);
    EXPECT_FALSE(m_client->m_bScrollerOpen);
}

TEST_F(WindowsTest, ThePurchaseClicksCloseTheMenuOnlyWhenItIsOpen) {
    Player();
    for (uint8_t id : {uint8_t(3), uint8_t(5), uint8_t(39)}) {
        // The first click meets a closed menu and must send nothing; the second, after the menu
        // opens, must send exactly its closing.
        Click(id);
        EXPECT_TRUE(TakeBytes().empty()) << int(id);
        m_client->CreateSpecialMenu();
        TakeBytes();
        Click(id);
        EXPECT_EQ(TakeBytes(), std::vector<Bytes>{kMenuClosing}) << int(id);
    }
}

TEST_F(WindowsTest, TheMessageOfTheDayIsShownAgainAndClosedByItsClicks) {
    WriteFile("server_motd.txt", "Be kind");
    m_client->CreateSpecialMenu();
    TakeBytes();
    Click(30);
    // Order matters: the old text window is closed before the new one is created under the same
    // id. SendMOTD alone sends only the creation; the closing comes from the click.
    EXPECT_EQ(TakeBytes(), (std::vector<Bytes>{kMenuClosing, kCloseTextWindow, Create(kTextWindow, "Be kind")}));
    Click(29);
    EXPECT_EQ(TakeBytes(), std::vector<Bytes>{kCloseTextWindow});
}

// ---------------------------------------------------------------- message of the day and bad files

TEST_F(WindowsTest, TheMessageOfTheDaySurvivesBadFiles) {
    // The explicit length keeps the leading zero byte, at which a plain C string would end, and
    // takes the bytes up to the first z. The file's text is expected whole, unlike a text given to
    // SendMOTDWindowText, which ends at its first zero.
    const std::string binary("\x00\xFF\r\n\x01zz", 6);
    struct Case {
        const char* file;
        std::function<void()> prepare;
        std::vector<Bytes> packets;
    };
    // No readable file means no window, but an empty file still opens one with no text.
    const Case cases[] = {
        {"missing", [] {}, {}},
        {"a folder", [] { fs::create_directory("server_motd.txt"); }, {}},
        {"a pipe with no writer", [] { ASSERT_EQ(mkfifo("server_motd.txt", 0600), 0); }, {}},
        {"empty", [] { WriteFile("server_motd.txt", ""); }, {Create(kTextWindow, "")}},
        {"binary", [&] { WriteFile("server_motd.txt", binary); }, {Create(kTextWindow, binary)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs::remove_all("server_motd.txt");
        // SendMOTD sets this flag, so it is cleared for each case; otherwise the check below would
        // pass on the previous case's value.
        m_client->m_bInitialWindowsSent = 0;
        c.prepare();
        m_client->SendMOTD();
        EXPECT_EQ(m_client->m_bInitialWindowsSent, 1) << "set whether or not there is a message";
        EXPECT_EQ(TakeBytes(), c.packets);
    }
}

// A huge file still makes one window that fits one datagram; its start is shown as it is.
TEST_F(WindowsTest, HugeFilesAreCutToOneDatagram) {
    const std::string huge(3'000'000, 'h');
    WriteFile("server_motd.txt", huge);
    WriteFile("when_updated.txt", huge);
    WriteFile("updatenews/big.txt", huge);
    m_client->SendMOTD();
    m_client->CreateUpdateNewsStuff();
    for (const Bytes& packet : TakeBytes()) {
        EXPECT_LE(packet.size(), kMaxPacketBytes);
        // Only the text window and the news page carry file contents here; the buttons and header
        // stay short and need only respect the limit.
        if (packet[0] == kCreateWindow && (packet[1] == 29 || packet[1] == 27)) {
            EXPECT_EQ(packet.size(), stc::kTextEndBytes) << "cut, not dropped";
        }
    }
    // Both buttons share this packet, so the caption must be cut to the room left after the first
    // button. More than 60,000 bytes shows that it was cut and not replaced by the short default.
    const Bytes buttons = SpecialButtonBytes();
    EXPECT_LE(buttons.size(), kMaxPacketBytes);
    EXPECT_GT(buttons.size(), 60'000u);
}

// ---------------------------------------------------------------- update news

class NewsTest : public WindowsTest {
protected:
    // Runs after the WindowsTest constructor has entered the test's folder, so the relative names
    // land there. Of these entries only a, b and notes count as news: the extension matches in any
    // case, and a folder or pipe with the right name is passed over.
    NewsTest() {
        WriteFile("updatenews/a.txt", "alpha");
        WriteFile("updatenews/b.TXT", "beta");
        WriteFile("updatenews/notes.txt", "notes page");
        WriteFile("updatenews/readme.md", "not news");
        fs::create_directories("updatenews/folder.txt");
        // EXPECT rather than ASSERT, because a fatal assertion returns from the function in a way
        // that a constructor does not allow.
        EXPECT_EQ(mkfifo("updatenews/pipe.txt", 0600), 0);  // would hang a reader waiting for a writer
    }
};

TEST_F(NewsTest, TheNewsIsBrowsedOverTheFolder) {
    Click(11);
    // The list shows the names without extension, in name order. 67 0B marks the news button, id
    // 11, and 67 0C marks item 12, whose page is shown at once.
    EXPECT_EQ(TakeBytes(), (std::vector<Bytes>{kCloseTextWindow, StcBytes("67 0B 0000FF00"), Create(NewsItem(0), "a"),
                                               Create(NewsItem(1), "b"), Create(NewsItem(2), "notes"),
                                               StcBytes("67 0C 0000FF00"), Create(kNewsPage, "alpha"),
                                               Create(kNewsHeader, kNewsHeaderText)}));
    EXPECT_TRUE(m_client->m_bNewsOpen);

    // 14 - 12 = 2, the third item, notes. One packet moves the mark from 12 to 14, and the page
    // window is created anew with the other text.
    Click(14);
    EXPECT_EQ(TakeBytes(), (std::vector<Bytes>{StcBytes("67 0C 00000000 67 0E 0000FF00"), Create(kNewsPage, "notes page")}));
    Click(15);  // past the list
    Click(27);  // the page itself
    EXPECT_TRUE(TakeBytes().empty());

    // A page is read when shown: one that vanished meanwhile is not found.
    fs::remove("updatenews/b.TXT");
    // The list was read when the news opened, so b keeps its entry and can still be clicked after
    // its file is gone.
    Click(13);
    EXPECT_EQ(TakeBytes(), (std::vector<Bytes>{StcBytes("67 0E 00000000 67 0D 0000FF00"), Create(kNewsPage, "File not found")}));

    Click(11);
    // Removes the three items that were listed, 12 to 14, then the page 27 and the header 28.
    // Unlike the menu's closing, this message depends on how many items there were.
    EXPECT_EQ(TakeBytes(), (std::vector<Bytes>{kCloseTextWindow, StcBytes("67 0B 40400000 66 0C 66 0D 66 0E 66 1B 66 1C")}));
    EXPECT_FALSE(m_client->m_bNewsOpen);
    EXPECT_EQ(m_client->m_iShownNewsItem, -1);
    EXPECT_TRUE(m_client->m_newsFiles.IsEmpty());
}

TEST_F(NewsTest, TheMenuButtonAndTheHeaderCloseTheNews) {
    Player();
    m_client->CreateUpdateNewsStuff();
    TakeBytes();
    Click(0);
    std::vector<Bytes> sent = TakeBytes();
    // Guards the indexing below; the menu's items follow and are not checked here.
    ASSERT_GE(sent.size(), 3u);
    EXPECT_EQ(sent[0], kCloseTextWindow);
    EXPECT_EQ(sent[1], StcBytes("67 0B 40400000 66 0C 66 0D 66 0E 66 1B 66 1C"));
    EXPECT_EQ(sent[2], StcBytes("67 00 0000FF00")) << "then the menu opens";

    // Opening one of the two closes the other, in both directions, and the closing is sent before
    // the new windows.
    Click(11);  // closes the menu, opens the news
    sent = TakeBytes();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent[1], kMenuClosing);
    Click(28);
    EXPECT_EQ(TakeBytes(), std::vector<Bytes>{StcBytes("67 0B 40400000 66 0C 66 0D 66 0E 66 1B 66 1C")});
    Click(28);
    EXPECT_TRUE(TakeBytes().empty());
}

TEST_F(WindowsTest, TheNewsListHoldsAtMostFifteenAndStandsInForAnEmptyFolder) {
    m_client->CreateUpdateNewsStuff();  // no folder at all
    std::vector<Bytes> sent = TakeBytes();
    ASSERT_EQ(sent.size(), 5u);
    EXPECT_EQ(sent[1], Create(NewsItem(0), "teststuff"));
    EXPECT_EQ(sent[3], Create(kNewsPage, "File not found"));
    m_client->DeleteUpdateNewsStuff();
    TakeBytes();

    // The zero padding makes name order equal to number order; without it n10 would sort before
    // n2.
    for (int i = 0; i < 20; ++i) WriteFile("updatenews/n" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".txt", "x");
    // std::filesystem sees ".txt" as a stem without an extension, so a match built on
    // path::extension() would leave this file out.
    WriteFile("updatenews/.txt", "");
    m_client->CreateUpdateNewsStuff();
    sent = TakeBytes();
    // Of 21 files fifteen are listed: the nameless one and n00 to n13. The cut thus comes after
    // sorting. One packet precedes the items and three follow them, so the items sit at 1 to 15.
    ASSERT_EQ(sent.size(), 1u + 15u + 3u);
    EXPECT_EQ(sent[1], Create(NewsItem(0), "")) << "a file named only .txt comes first, with no text";
    EXPECT_EQ(sent[15], Create(NewsItem(14), "n13"));
}

// ---------------------------------------------------------------- help pages

TEST_F(WindowsTest, HelpTopicsMatchWholeWordsInAnyCase) {
    // This page is compared in full; for the other topics only the heading and the last character
    // are checked.
    const std::string goalpad =
        "ADMIN HELP - GOALPAD COMMANDS\nClick on this window to close it.\n\n"
        "/gp [coins] [message] - Converts the selected entity to a goalpad, sets its coin reward to [coins], sets its "
        "message to [message], and sets its respawn point to your current position.\n"
        "/gms [message] - Sets selected goalpad to [message]\n"
        "/ga [coins] - Converts the selected entity to a goalpad, and sets its coin reward to [coins]\n"
        "/grprh - Sets selected goalpad's respawn point to your current position\n"
        "/gps [i] - Sets Rovuzad cost (negative value) or reward (positive value) to [i]";
    struct Case {
        const char* topic;
        std::string start;  // the page begins so
        char last;          // and ends with this character
    };
    // A part of a word such as "goal", an empty topic and a null one all lead to the help menu
    // instead of a page.
    const Case cases[] = {
        {"GOALPAD", goalpad, ']'},
        {"GoalPad", goalpad, ']'},
        {"goal", "ADMIN HELP - HELP MENU\nType one of", 's'},
        {"", "ADMIN HELP - HELP MENU\n", 's'},
        {nullptr, "ADMIN HELP - HELP MENU\n", 's'},
        {"entity", "ADMIN HELP - ENTITY COMMANDS (Part 1)\n", '.'},
        {"entity2", "ADMIN HELP - ENTITY COMMANDS (Part 2)\n", '.'},
        {"powerup", "ADMIN HELP - POWERUP COMMANDS\n", 'n'},
        {"Pop_Princess", "ADMIN HELP - POP PRINCESS COMMANDS\n", 's'},
        {"players", "ADMIN HELP - PLAYER COMMANDS\n", 's'},
        {"lift", "ADMIN HELP - LIFT COMMANDS\n", '\n'},
        {"other", "ADMIN HELP - OTHER COMMANDS\n", '.'},
        {"JAIL", "ADMIN HELP - JAIL COMMANDS\n", '\n'},
        {"vell", "ADMIN HELP - VELL COMMANDS\n", '\n'},
        {"server",
         "TARNWICK\nVersion 1.0.0.28 Hotfix 2\n\nTarnwick was last found at https://tarnwick.example/Projects/KTR/\n",
         '\n'},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.topic == nullptr ? "(null)" : c.topic);
        m_client->SendAdminHelp(c.topic);
        std::vector<Bytes> sent = TakeBytes();
        ASSERT_EQ(sent.size(), 1u);
        const Bytes head = Create(kTextWindow, "");
        ASSERT_GT(sent[0].size(), head.size());
        // The last four bytes of the fixed part hold the text length, which is zero in this model
        // and not in the real packet, so they are left out of the comparison.
        EXPECT_TRUE(std::equal(head.begin(), head.end() - 4, sent[0].begin())) << "the text window";
        const std::string page(sent[0].begin() + long(head.size()), sent[0].end());
        EXPECT_EQ(page.substr(0, c.start.size()), c.start);
        EXPECT_EQ(page.back(), c.last);
    }
    m_client->SendAdminHelp("goal");
    const Bytes menu = TakeBytes()[0];
    // Skips the 31 fixed bytes that precede the text in a window message.
    const std::string menuPage(menu.begin() + 31, menu.end());
    EXPECT_NE(menuPage.find("/help vell - Display vellmorrow's commands"), std::string::npos);
    EXPECT_EQ(menuPage.find("/help jail"), std::string::npos) << "jail and server are typed, not listed";
}

// ---------------------------------------------------------------- scrollable text

class ScrollerTest : public WindowsTest {
protected:
    // Replaces the client's lines with n new ones; Lines(0) just empties the list. The list holds
    // plain pointers, so each string is deleted as it is taken out.
    void Lines(int n) {
        while (!m_client->m_scrollerLines.IsEmpty()) delete m_client->m_scrollerLines.Erase(0);
        for (int i = 1; i <= n; ++i) m_client->m_scrollerLines.Append(new std::string("line " + std::to_string(i)));
    }
    // Lines first to last (counted from 1), each ended by a line feed.
    static std::string View(int first, int last) {
        std::string text;
        for (int i = first; i <= last; ++i) text += "line " + std::to_string(i) + "\n";
        return text;
    }
};

// The view holds 24 lines, so 30 lines leave 30 - 24 = 6 steps.
TEST_F(ScrollerTest, ThirtyLinesScrollSixTimesEachWay) {
    Lines(30);
    m_client->m_bMultiChannel = 1;  // the scroller stays on channel 0 all the same
    m_client->SendScrollableButton();
    std::vector<Bytes> sent = TakeBytes(0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], Create(kScrollUp, "\nUp") + Create(kScrollDown, "\nDn") + Create(ScrollText(8), View(1, 24)));
    EXPECT_TRUE(m_client->m_bScrollerOpen);

    Click(37);
    EXPECT_TRUE(TakeBytes(0).empty()) << "already at the top";
    for (int step = 1; step <= 6; ++step) {
        Click(38);
        EXPECT_EQ(TakeBytes(0), std::vector<Bytes>{Create(ScrollText(0), View(1 + step, 24 + step))}) << step;
    }
    Click(38);
    EXPECT_TRUE(TakeBytes(0).empty()) << "the last 24 lines are shown";
    Click(37);
    EXPECT_EQ(TakeBytes(0), std::vector<Bytes>{Create(ScrollText(0), View(6, 29))});

    Click(36);
    EXPECT_EQ(TakeBytes(0), std::vector<Bytes>{StcBytes("66 24 66 25 66 26")});
    EXPECT_FALSE(m_client->m_bScrollerOpen);
    Click(37);
    Click(38);
    Click(36);
    EXPECT_TRUE(TakeBytes(0).empty()) << "a closed scroller ignores its buttons";

    // Opening again starts from the first line.
    m_client->SendScrollableButton();
    EXPECT_EQ(TakeBytes(0)[0], Create(kScrollUp, "\nUp") + Create(kScrollDown, "\nDn") + Create(ScrollText(8), View(1, 24)));
}

TEST_F(ScrollerTest, AViewThatHoldsEveryLineDoesNotMove) {
    struct Case {
        int lines;
        size_t downMoves;
    };
    // Two clicks down can move at most lines - 24 steps, so 25 lines allow one and the second
    // click sends nothing. The clicks up retrace the same number and end on index 0.
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{24, 0}, Case{25, 1}}) {
        SCOPED_TRACE(c.lines);
        Lines(c.lines);
        m_client->SendScrollableButton();
        TakeBytes(0);
        Click(38);
        Click(38);
        EXPECT_EQ(TakeBytes(0).size(), c.downMoves);
        Click(37);
        Click(37);
        EXPECT_EQ(TakeBytes(0).size(), c.downMoves);
        EXPECT_EQ(m_client->m_uiScrollerFirstLine, 0u);
    }
}

// One huge line still leaves a view that fits one datagram, with the lines after it cut away.
TEST_F(ScrollerTest, AHugeLineIsCutToOneDatagram) {
    Lines(0);
    m_client->m_scrollerLines.Append(new std::string(200'000, 'x'));
    m_client->m_scrollerLines.Append(new std::string("after"));
    m_client->SendScrollableButton();
    const std::vector<Bytes> sent = TakeBytes(0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_LE(sent[0].size(), kMaxPacketBytes);
    EXPECT_GT(sent[0].size(), 60'000u) << "cut, not dropped";
    // The text is the last thing in the packet, so its final byte shows that the cut fell inside
    // the huge line: neither its line feed nor the next line got in.
    EXPECT_EQ(sent[0][sent[0].size() - 1], 'x');
}

TEST_F(ScrollerTest, ALineStopsAtItsFirstZeroByte) {
    Lines(0);
    // 3 + 1 + 6 = 10 characters; without the explicit length the string would already end at the
    // zero and the test would prove nothing.
    m_client->m_scrollerLines.Append(new std::string("tag\0hidden", 10));
    m_client->m_scrollerLines.Append(new std::string(""));
    m_client->SendScrollableButton();
    const Bytes sent = TakeBytes(0)[0];
    const Bytes expected = Create(ScrollText(8), "tag\n\n");
    // The buttons come first in the packet, so the text window is compared from the end. The empty
    // second line still adds its own line feed.
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), sent.end() - long(expected.size())));
}

}  // namespace
