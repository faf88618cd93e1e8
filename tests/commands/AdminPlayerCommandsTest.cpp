/*
 * Runs the administrator commands that act on players as text lines typed by Alice, then checks
 * the reply lines, the player fields and the log. Each test sets Alice's level and coin flag, puts
 * known values into Bob or an offline Carol, and compares everything Alice hears, so an extra line
 * fails as surely as a missing one. An expected empty list means the command must stay silent.
 * Several tests pin the order of the checks inside a command by sending lines that would fail more
 * than one of them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "commands/AdminCommands.h"
#include "commands/CommandFixture.h"
#include "foundation/PasswordCredential.h"
#include "server/Server.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

using commandtest::CommandFixture;
using commandtest::Lines;

// Shared by every lookup that fails, so a command with its own wording for a missing player breaks
// the tests.
constexpr const char* kNotFound = "ZuM Server: PLAYER NOT FOUND";

// Starts each test with Alice at level 99 and holding the coin flag, one level short of the master
// commands. Tests that need another level call MakeAliceAdmin again.
class AdminPlayerCommandsTest : public CommandFixture {
protected:
    AdminPlayerCommandsTest() {
        MakeAliceAdmin(99, true);
        // This setting belongs to the credential namespace, not to the fixture object, so it would
        // carry over into later tests if the destructor did not restore it.
        credential::SetHashCostForTests(1, 8192);
    }
    ~AdminPlayerCommandsTest() override { credential::RestoreHashCost(); }

    // Makes a player that is in the world but has no client, which is what offline means to the
    // commands. The name has to be set before the player is entered, and callers may change other
    // fields through the returned pointer.
    Server_Player* AddOfflinePlayer(const std::string& name) {
        auto* player = new Server_Player();
        player->m_strName = name;
        m_server->AddEntityToZonesAndGroups(player);
        return player;
    }
    // The "LOG" lines since the last call, without their time stamps.
    Lines Logged() {
        // Drains m_log: lines of other kinds are dropped along with the returned ones, so a second
        // call sees only what was logged in between.
        Lines texts;
        for (const std::string& line : m_log) {
            const std::string text = line.substr(line.find("] ") + 2);
            if (text.rfind("LOG: ", 0) == 0) texts.push_back(text);
        }
        m_log.clear();
        return texts;
    }
};

// Both spellings of every player, statistics and saving command reach its entry with its level;
// other cases of the letters do not.
TEST_F(AdminPlayerCommandsTest, EverySpellingReachesItsEntryWithItsLevel) {
    // The level here is the one stored in the table entry. A command may demand more by itself:
    // /saa is listed at administrator level, yet answers "Not level 99!" to level 50.
    const struct {
        const char* longSpelling;
        const char* shortSpelling;
        int16_t level;
    } rows[] = {
        {"/setplayerpos", "/spp", kAccessAdmin},           {"/changeplayerpassword", "/cpp", kAccessMaster},
        {"/display_player_coins", "/dpc", kAccessAdmin},   {"/display_player_time_offline", "/dpto", kAccessAdmin},
        {"/display_player_pos", "/dpp", kAccessAdmin},     {"/warp_player_to_self", "/wpts", kAccessAdmin},
        {"/warp_self_to_player", "/wstp", kAccessAdmin},   {"/kick_player", "/kick", kAccessAdmin},
        {"/give_player_coins", "/gpc", kAccessLevel3},     {"/raise_conflicted_players", "/rcp", kAccessAdmin},
        {"/set_admin_access", "/saa", kAccessAdmin},       {"/enable_admin_coin_changing", "/eacc", kAccessMaster},
        {"/disable_admin_coin_changing", "/dacc", kAccessMaster}, {"/display_admin_access", "/daa", kAccessAdmin},
        {"/hide", "/hide", kAccessAdmin},                  {"/index_admins", "/ia", kAccessAdmin},
        {"/help", "/h", kAccessAdmin},                     {"/stats", "/stats", kAccessAdmin},
        {"/debugstuff1", "/debugstuff1", kAccessAdmin},    {"/holes_in_heap", "/holes_in_heap", kAccessAdmin},
        {"/debugstuff2", "/debugstuff2", kAccessAdmin},    {"/count_zones", "/count_zones", kAccessAdmin},
        {"/count_p_zones", "/count_p_zones", kAccessAdmin}, {"/save", "/save", kAccessAdmin},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.longSpelling);
        for (const char* spelling : {r.longSpelling, r.shortSpelling}) {
            const CommandEntry* entry = FindCommand(m_server->m_adminCommands, spelling);
            // Must be an ASSERT, since the next checks read through the pointer.
            ASSERT_NE(entry, nullptr) << spelling;
            // The short spelling has to lead to the entry carrying the long one, which proves that
            // both name the same command and not two entries of equal level.
            EXPECT_EQ(entry->longSpelling, r.longSpelling);
            EXPECT_EQ(entry->level, r.level);
            EXPECT_EQ(FindCommand(m_server->m_adminCommands, AsciiUpper(spelling)), nullptr);
            // Administrator spellings must be absent from the player table, or an ordinary player
            // could reach them there.
            EXPECT_EQ(FindCommand(m_server->m_playerCommands, spelling), nullptr);
        }
    }
    // An ordinary player's line is not an administrator command, even when it is spelled as one.
    MakeAliceAdmin(0);
    // False means the line was not taken as an administrator command; the hidden flag below shows
    // that it had no effect either.
    EXPECT_FALSE(m_server->AdminCommand(m_aliceClient, "/hide"));
    EXPECT_EQ(m_alice->m_bHidden, 0);
}

// Every command that names a player answers the same when there is none; the name is matched
// ignoring case, and offline players are found too.
TEST_F(AdminPlayerCommandsTest, ANamedPlayerIsFoundIgnoringCaseOrNotFound) {
    const char* commands[] = {"/spp", "/dpc", "/dpto", "/dpp", "/wpts", "/wstp", "/kick", "/gpc",
                              "/eacc", "/dacc", "/daa", "/cpp"};
    // Level 100 and the coin flag are both needed: /eacc, /dacc and /cpp stop below master, and
    // /gpc checks the flag before it looks up the name, so a lower Alice would get other answers.
    MakeAliceAdmin(100, true);
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        EXPECT_EQ(Say(std::string(command) + " nobody 1 2 3"), Lines{kNotFound});
    }
    AddOfflinePlayer("Carol")->m_iPocketCoins = 12;
    // The reply repeats the name as typed, not the stored "Carol".
    EXPECT_EQ(Say("/dpc cAROL"), Lines{"ZuM Server: cAROL has 12 coins."});
    EXPECT_EQ(Say("/saa nobody 5"), Lines{kNotFound});
}

TEST_F(AdminPlayerCommandsTest, DisplaysShowWholeValues) {
    // Larger than a signed 32-bit integer can hold, so a narrowed value would show in the reply.
    m_bob->m_iPocketCoins = 3000000000LL;
    // An hour is 108000 ticks, so this is 216000 ticks, 2 hours and 0 whole days.
    m_bob->m_uiOfflineTime = 2 * 108000;
    m_bob->m_vPosition = {1.5f, -2.25f, 300};
    m_bob->m_sAdminLevel = 7;
    EXPECT_EQ(Say("/display_player_coins bob"), Lines{"ZuM Server: bob has 3000000000 coins."});
    EXPECT_EQ(Say("/dpto BOB"), Lines{"ZuM Server: BOB offline time: 216000 ticks (2 hours) (0 days)"});
    // Above the signed 32-bit range, so the count must be printed unsigned. Both divisions round
    // down: 4000000000 / 108000 gives 37037 hours, and 37037 / 24 gives 1543 days.
    m_bob->m_uiOfflineTime = 4000000000u;
    EXPECT_EQ(Say("/dpto Bob"), Lines{"ZuM Server: Bob offline time: 4000000000 ticks (37037 hours) (1543 days)"});
    EXPECT_EQ(Say("/dpp Bob"), Lines{"ZuM Server: Bob is at (1.50, -2.25, 300.00)"});
    EXPECT_EQ(Say("/daa Bob"), Lines{"ZuM Server: Bob has access level 7."});
}

TEST_F(AdminPlayerCommandsTest, SetPlayerPosClipsToTheWorldAndHoldsAnOnlinePlayer) {
    // The clip differs per axis: x stops at -100000 and 100000, while y stops at -80 and 10000. A
    // missing number counts as 0, as z does in the last row.
    const struct {
        const char* line;
        ZUMVector want;
    } cases[] = {
        {"/spp bob 10 20 30", {10, 20, 30}},
        {"/setplayerpos Bob 200000 -500 0", {100000, -80, 0}},
        {"/spp bob -300000 50000 -7", {-100000, 10000, -7}},
        {"/spp bob abc 5", {0, 5, 0}},  // x from a word that is not a number
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Both fields are set to the opposite of the expected result before each line, so a value
        // left by the previous row cannot pass the test.
        m_bob->m_ucMovementHold = 0;
        m_bob->m_bClientSideMovement = 1;
        EXPECT_EQ(Say(c.line), Lines{});
        EXPECT_EQ(m_bob->m_vPosition, c.want);
        EXPECT_EQ(m_bob->m_ucMovementHold, 5);
        EXPECT_EQ(m_bob->m_bClientSideMovement, 0);
    }
    Server_Player* carol = AddOfflinePlayer("Carol");
    Say("/spp carol 1 2 3");
    EXPECT_EQ(carol->m_vPosition, (ZUMVector{1, 2, 3}));
    // Carol has no client, so she is moved but not held.
    EXPECT_EQ(carol->m_ucMovementHold, 0);
}

TEST_F(AdminPlayerCommandsTest, WarpsMoveOnePlayerToTheOther) {
    m_alice->m_vPosition = {10, 20, 30};
    m_bob->m_vPosition = {-5, 6, 7};
    m_bob->m_bMoving = 0;
    EXPECT_EQ(Say("/wpts bob"), Lines{});
    EXPECT_EQ(m_bob->m_vPosition, (ZUMVector{10, 20, 30}));
    // Warping another player also sets that player's moving flag, whereas the self warp below
    // leaves Alice's at 0. Both warps hold the player who was moved.
    EXPECT_EQ(m_bob->m_bMoving, 1);
    EXPECT_EQ(m_bob->m_ucMovementHold, 5);

    m_bob->m_vPosition = {-5, 6, 7};
    m_alice->m_bMoving = 0;
    EXPECT_EQ(Say("/warp_self_to_player BOB"), Lines{});
    EXPECT_EQ(m_alice->m_vPosition, (ZUMVector{-5, 6, 7}));
    EXPECT_EQ(m_alice->m_bMoving, 0);
    EXPECT_EQ(m_alice->m_ucMovementHold, 5);
}

TEST_F(AdminPlayerCommandsTest, KickNeedsALowerLevelAndAnOnlineClient) {
    // An equal level is refused too, although the reply speaks of a higher one; 98 against 99 is
    // the first that passes.
    m_bob->m_sAdminLevel = 99;
    EXPECT_EQ(Say("/kick bob"), Lines{"ZuM Server: You cannot kick a player with a higher admin level than you."});
    EXPECT_EQ(m_bobClient->m_bKicked, 0);

    AddOfflinePlayer("Carol");
    // An offline player passes the level check but has no client to kick, so nothing is said.
    EXPECT_EQ(Say("/kick carol"), Lines{});

    m_bob->m_sAdminLevel = 98;
    EXPECT_EQ(Say("/kick_player bob"), Lines{"Info: Administrator Alice has kicked Bob off the server."});
    // Bob gets his private line first and then the announcement that Alice also hears, so the kick
    // must not cut him off from later lines at once.
    EXPECT_EQ(Heard(m_bobClient),
              (Lines{"Info: Administrator Alice has kicked you off the server.  You must now disconnect by pressing ESC "
                     "twice.  Behave better the next time you come on.",
                     "Info: Administrator Alice has kicked Bob off the server."}));
    EXPECT_EQ(m_bobClient->m_bKicked, 1);
}

// A kicked client that keeps sending and never takes its kick line is let go after the grace time.
TEST_F(AdminPlayerCommandsTest, AKickedClientThatStaysIsDisconnectedAfterItsGraceTime) {
    ASSERT_EQ(Say("/kick bob").size(), 1u);  // the kick line stays queued at Bob's: never acknowledged
    // One round of server intake: a message from Bob arrives, then PIC is called under the server
    // lock until it reports nothing more to do. The grace time is checked only through such
    // rounds, as advancing the clock alone runs no server code.
    auto intake = [this] {
        intaketest::Deliver(m_bobClient, intaketest::Ready());
        m_server->TakeServerLock();
        while (m_server->PIC()) {
        }
        m_server->ReleaseServerLock();
    };
    intake();
    EXPECT_FALSE(m_bobClient->m_pipe.IsDisconnectSet());
    // One second short of the grace time, so Bob must still be connected. The later 1.5 seconds
    // bring the total to half a second past it.
    platform::AdvanceFakeSeconds(Server_Client::kKickGraceSeconds - 1.0);
    intake();
    EXPECT_FALSE(m_bobClient->m_pipe.IsDisconnectSet());
    platform::AdvanceFakeSeconds(1.5);
    intake();
    EXPECT_TRUE(m_bobClient->m_pipe.IsDisconnectSet());
}

TEST_F(AdminPlayerCommandsTest, GiveCoinsChecksInOrderAndWorksIn64Bits) {
    MakeAliceAdmin(2, true);
    EXPECT_EQ(Say("/gpc bob 5"), Lines{});  // below level 3: nothing at all
    MakeAliceAdmin(3, false);
    m_log.clear();
    // The name does not exist either, so this reply shows that the flag is checked before the
    // player is looked up.
    EXPECT_EQ(Say("/gpc nobody 5"), Lines{"ZuM Server: You don't have the coin changing permission flag."});
    EXPECT_EQ(Logged(), Lines{"LOG: Didn't have coin changing permission flag"});

    MakeAliceAdmin(3, true);
    // A removal that would end below 0 is clipped, and the log then holds the real change, after
    // minus before: 200 with -500 logs -200, and -50 with -1 logs 50. Reaching exactly 0 is no
    // clip. Stopping at the upper limit is not reported as one either, and logs the amount as
    // typed.
    const struct {
        int64_t before;
        const char* amount;
        int64_t after;
        bool clipped;
        const char* logged;  // the amount added, as logged
    } cases[] = {
        {200, "-500", 0, true, "-200"},
        {200, "50", 250, false, "50"},
        {200, "-200", 0, false, "-200"},
        {0, "-2147483648", 0, true, "0"},
        {2000000000, "-2147483648", 0, true, "-2000000000"},
        {1999999990, "100", 2000000000, false, "100"},  // kept at the coin limit
        {-50, "-1", 0, true, "50"},                      // a removal from a negative balance raises it to 0
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        m_bob->m_iPocketCoins = c.before;
        m_log.clear();
        // The clip notice comes before the new balance, in the reply and in the log alike.
        Lines want;
        if (c.clipped) want.push_back("ZuM Server: Can't remove more POCKET coins than a player has.");
        want.push_back("ZuM Server: bob now has " + std::to_string(c.after) + " pocket coins.");
        EXPECT_EQ(Say(std::string("/give_player_coins bob ") + c.amount), want);
        EXPECT_EQ(m_bob->m_iPocketCoins, c.after);
        Lines log;
        if (c.clipped) log.push_back("LOG: Excessive coin removal clipping");
        log.push_back(std::string("LOG: Alice has added ") + c.logged + " pocket coins to bob.");
        EXPECT_EQ(Logged(), log);
    }
}

TEST_F(AdminPlayerCommandsTest, SetAdminAccessChecksInOrder) {
    // The rows follow the order of the checks: a negative level is dropped silently, then Alice's
    // own level is tested, then the ban on granting 100, and only then the name. In the sixth row
    // a level 99 Alice cannot lower a master, and the reply states the level Bob still has.
    const struct {
        int16_t adminLevel;
        int16_t bobLevel;
        const char* line;
        Lines want;
        int16_t bobAfter;
    } cases[] = {
        {50, 0, "/saa nobody -1", {}, 0},
        {50, 0, "/saa nobody 5", {"ZuM Server: Not level 99!"}, 0},
        {99, 0, "/saa nobody 100", {"ZuM Server: You cant make people level 100!"}, 0},
        {99, 0, "/saa bob 100", {"ZuM Server: You cant make people level 100!"}, 0},
        {99, 0, "/set_admin_access bob 42", {"ZuM Server: bob now has access level 42."}, 42},
        {99, 100, "/saa bob 3", {"ZuM Server: bob now has access level 100."}, 100},
        {100, 99, "/saa Bob 0", {"ZuM Server: Bob now has access level 0."}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        MakeAliceAdmin(c.adminLevel);
        m_bob->m_sAdminLevel = c.bobLevel;
        EXPECT_EQ(Say(c.line), c.want);
        EXPECT_EQ(m_bob->m_sAdminLevel, c.bobAfter);
    }
}

// The player tick lets only an administrator switch the editor: one who loses the rights while
// in it would otherwise stay held still in it for good.
TEST_F(AdminPlayerCommandsTest, AnAdministratorDemotedToZeroLeavesTheEditor) {
    m_bob->m_sAdminLevel = 5;
    m_bob->m_bEditorOn = 1;
    m_bob->m_pEditorSelection = AddPad({0, 0, 0}, {10, 10, 10});
    // Going from 5 to 4 keeps Bob an administrator, so the editor stays on; only the drop to 0
    // must clear it, together with the selected entity.
    Say("/saa bob 4");
    EXPECT_EQ(m_bob->m_bEditorOn, 1);
    Say("/saa bob 0");
    EXPECT_EQ(m_bob->m_bEditorOn, 0);
    EXPECT_EQ(m_bob->m_pEditorSelection, nullptr);
}

TEST_F(AdminPlayerCommandsTest, CoinChangingNeedsTheMasterSilently) {
    MakeAliceAdmin(99);
    // Unlike /cpp, which tells a level 99 administrator that a master is needed, this command
    // gives no reply, so the flag is checked to show that nothing happened.
    EXPECT_EQ(Say("/eacc bob"), Lines{});
    EXPECT_EQ(m_bob->m_bMayChangeCoins, 0);
    MakeAliceAdmin(100);
    EXPECT_EQ(Say("/enable_admin_coin_changing bob"), Lines{"ZuM Server: bob now has coin changing permissions."});
    EXPECT_EQ(m_bob->m_bMayChangeCoins, 1);
    EXPECT_EQ(Say("/dacc BOB"), Lines{"ZuM Server: BOB no longer has coin changing permissions."});
    EXPECT_EQ(m_bob->m_bMayChangeCoins, 0);
}

TEST_F(AdminPlayerCommandsTest, HideTogglesAndClearsAwayOnlyWhenHiding) {
    m_alice->m_bAwayFromKeyboard = 1;
    EXPECT_EQ(Say("/hide"), Lines{"ZuM Server: You now appear OFFLINE to other players."});
    EXPECT_EQ(m_alice->m_bHidden, 1);
    EXPECT_EQ(m_alice->m_bAwayFromKeyboard, 0);
    // Set again so that the second /hide can be seen to leave it alone; coming back online must
    // not clear it.
    m_alice->m_bAwayFromKeyboard = 1;
    EXPECT_EQ(Say("/hide"), Lines{"ZuM Server: You now appear ONLINE to other players."});
    EXPECT_EQ(m_alice->m_bHidden, 0);
    EXPECT_EQ(m_alice->m_bAwayFromKeyboard, 1);
}

TEST_F(AdminPlayerCommandsTest, IndexAdminsListsThePlayersAboveLevelZero) {
    m_bob->m_sAdminLevel = -3;  // a negative level makes no administrator
    AddOfflinePlayer("Carol")->m_sAdminLevel = 100;
    // The list goes to Alice's scroller and not to her chat lines, so the result of Say is
    // ignored.
    Say("/ia");
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < m_aliceClient->m_scrollerLines.Count(); ++i) lines.push_back(*m_aliceClient->m_scrollerLines[i]);
    // Sorted so that the test does not depend on the order in which players are walked.
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{"Alice is an admin of level 99", "Carol is an admin of level 100"}));
}

TEST_F(AdminPlayerCommandsTest, PasswordRulesAndOnlyTheHashOfTheUpperCasedTextIsKept) {
    m_bob->m_strPassword = "old";
    MakeAliceAdmin(99);
    EXPECT_EQ(Say("/cpp bob abcd"), Lines{"ZuM Server: You must be a master administrator to use this command."});
    MakeAliceAdmin(100);
    // Accepted lengths run from 4 to 16: three characters or no password at all are too short, and
    // 17 are too long. A refusal must leave the stored password untouched.
    const struct {
        const char* line;
        const char* reply;
    } refused[] = {
        {"/cpp bob abc", "ZuM Server: Password was not set because it is too short."},
        {"/cpp bob", "ZuM Server: Password was not set because it is too short."},
        {"/cpp bob 12345678901234567", "ZuM Server: Password was not set because it is too long."},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(Say(r.line), Lines{r.reply});
        EXPECT_EQ(m_bob->m_strPassword, "old");
    }
    // These cover a password with lower-case letters, one of the longest length, and one of the
    // shortest, 4 bytes, with a byte outside ASCII.
    for (const char* password : {"newpw1", "1234567890123456", "x\xe9yz"}) {
        SCOPED_TRACE(password);
        m_log.clear();
        const std::string line = std::string("/changeplayerpassword BOB ") + password;
        EXPECT_EQ(Say(line), Lines{"ZuM Server: Password for BOB has been set."});
        EXPECT_TRUE(credential::IsHashCredential(m_bob->m_strPassword));
        EXPECT_TRUE(credential::VerifyCredential(AsciiUpper(password), m_bob->m_strPassword));
        // The typed text verifies only when upper-casing does not change it: the digits pass
        // either way, while "newpw1" must fail and "NEWPW1" pass.
        EXPECT_EQ(credential::VerifyCredential(password, m_bob->m_strPassword), AsciiUpper(password) == password);
        // Neither the typed nor the upper-cased password may show up in any log line.
        for (const std::string& logged : m_log) {
            EXPECT_EQ(logged.find(password), std::string::npos) << logged;
            EXPECT_EQ(logged.find(AsciiUpper(password)), std::string::npos) << logged;
        }
    }
}

TEST_F(AdminPlayerCommandsTest, RaiseConflictedPlayersLiftsOncePerTouchInGroupOrder) {
    m_alice->m_vPosition = {5000, 0, 5000};  // touches nothing
    m_alice->m_vSize = {10, 10, 10};
    m_bob->m_vPosition = {0, 0, 0};
    m_bob->m_vSize = {10, 10, 10};
    // The boxes were written straight into the fields, so the zones must be brought up to date
    // before the command looks for touches.
    m_server->UpdateZonesEntityIsIn(m_alice);
    m_server->UpdateZonesEntityIsIn(m_bob);
    // Creation order matters, because the walk meets the pads in that order. Bob at 0 misses the
    // pad at 10000, touches the one at 0 and rises by 10000, then misses the one at 20000, so he
    // ends at 10000.
    AddPad({0, 10000, 0}, {20, 20, 20});  // before the pad Bob stands in: not met again after the lift
    AddPad({0, 0, 0}, {20, 20, 20});
    AddPad({0, 20000, 0}, {20, 20, 20});
    m_bob->m_bMoving = 0;
    EXPECT_EQ(Say("/rcp"), Lines{});
    EXPECT_EQ(m_bob->m_bMoving, 1);
    EXPECT_EQ(m_bob->m_vPosition.y, 10000.0f);
    EXPECT_EQ(m_alice->m_vPosition.y, 0.0f);
    // Now in the first pad: lifted into the third, which the same walk then meets too.
    EXPECT_EQ(AC_RaiseConflictedPlayers(*m_server), 2u);
    EXPECT_EQ(m_bob->m_vPosition.y, 30000.0f);
}

}  // namespace
