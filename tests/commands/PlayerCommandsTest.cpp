/*
 * Sends a player's commands as chat lines and checks the replies and the state they leave:
 * whispers, teams, the ignore list, chat rooms, and which lines stay out of chat and the log. Each
 * line goes through Say, which empties both clients' queues before it runs, so what Bob hears has
 * to be read after one Say and before the next. The whisper rows set up their whole state each
 * time, while the team and ignore-list steps build on what earlier ones left, so their order
 * matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "commands/CommandFixture.h"
#include "commands/PlayerCommands.h"
#include "replication/Server_Client.h"

namespace {

using commandtest::CommandFixture;
using commandtest::Lines;

class PlayerCommandsTest : public CommandFixture {};

TEST_F(PlayerCommandsTest, WhispersFindTheVisibleNamedPlayerAndHonourTheIgnoreList) {
    struct Row {
        const char* name;
        std::string line;
        int16_t aliceLevel, bobLevel;
        bool bobHidden, bobIgnoresAlice;
        Lines aliceHears, bobHears;
    };
    // The name is the line's first word, but the message is whatever follows its second space, so
    // "/m  bob hi" with two spaces delivers "bob hi" and not "hi". With no name given, the reply
    // carries an empty one, hence its double space. An ignore list yields only to a strictly
    // higher level: 6 against 5 gets through, 5 against 5 does not.
    const Row rows[] = {
        {"any case, sender sees the name as typed", "/m bob hi there", 0, 0, false, false,
         {"Alice (whispers to bob): hi there"}, {"Alice (whispers to you): hi there"}},
        {"long spelling", "/msg BOB hi", 0, 0, false, false, {"Alice (whispers to BOB): hi"}, {"Alice (whispers to you): hi"}},
        {"no message", "/m bob", 0, 0, false, false, {"Alice (whispers to bob): "}, {"Alice (whispers to you): "}},
        {"a second space keeps the name in the message", "/m  bob hi", 0, 0, false, false,
         {"Alice (whispers to bob): bob hi"}, {"Alice (whispers to you): bob hi"}},
        {"hidden is offline", "/m bob hi", 0, 0, true, false, {"INFO: bob is not online at this time."}, {}},
        {"nobody", "/m carol hi", 0, 0, false, false, {"INFO: carol is not online at this time."}, {}},
        {"empty", "/m", 0, 0, false, false, {"INFO:  is not online at this time."}, {}},
        {"ignored", "/m bob hi", 0, 0, false, true,
         {"INFO: The whisper could not be delivered because you are on bob's ignore list."}, {}},
        {"equal levels do not override", "/m bob hi", 5, 5, false, true,
         {"INFO: The whisper could not be delivered because you are on bob's ignore list."}, {}},
        {"a higher level overrides", "/m bob hi", 6, 5, false, true, {"Alice (whispers to bob): hi"},
         {"Alice (whispers to you): hi"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        m_alice->m_sAdminLevel = r.aliceLevel;
        m_bob->m_sAdminLevel = r.bobLevel;
        m_bob->m_bHidden = r.bobHidden ? 1 : 0;
        while (!m_bob->m_ignoreList.IsEmpty()) delete m_bob->m_ignoreList.Erase(0);
        // The list holds heap strings, which the loop above deletes before the next row. The name
        // goes in as capitals because that is the form "/ignore" files.
        if (r.bobIgnoresAlice) m_bob->m_ignoreList.Append(new std::string("ALICE"));
        EXPECT_EQ(Say(r.line), r.aliceHears);
        EXPECT_EQ(Heard(m_bobClient), r.bobHears);
    }
}

TEST_F(PlayerCommandsTest, JoiningATeamChecksPlaceNameAndSizeInOrder) {
    struct Row {
        std::string line;
        ZUMVector position;
        Lines heard;
        const char* team;  // Alice's team afterwards
    };
    // Alice's team carries over from row to row: the join of "Wolves" has to come before the rows
    // that expect "WOLVES", and "/leaveteam" before the last one. Names of 3 and 13 characters
    // fall just outside the 4 to 12 allowed. A first coordinate of 3000 and a second of 5000 still
    // pass and half a unit more does not, while -90000 in the second does not bring the distance
    // reply. Replies repeat the name as typed, but the team is stored in capitals.
    const Row rows[] = {
        {"/jt abc", {0, 0, 0}, {"Error: Team names must be at least four characters long."}, ""},
        {"/jt abcdefghijklm", {0, 0, 0}, {"Error: Team names cannot exceed 12 characters."}, ""},
        {"/jt ab-cd", {0, 0, 0}, {"Error: Team names can only have letters and numbers in them."}, ""},
        {"/jt wolves", {3000.5f, 0, 0},
         {"Error: You must be close to the starting point at location 0, 0, 0 in order to join a team."}, ""},
        {"/jt wolves", {0, 5000.5f, 0},
         {"Error: You must be close to the starting point at location 0, 0, 0 in order to join a team."}, ""},
        {"/jointeam Wolves", {3000, 5000, -3000}, {"Info: You have joined team Wolves."}, "WOLVES"},
        {"/jt WOLVES", {0, -90000, 0}, {"Error: You are already a member of this team."}, "WOLVES"},
        {"/jt shit1", {0, 0, 0}, {"Error: Team names cannot contain offensive language."}, "WOLVES"},
        {"/lt", {3000.5f, 0, 0},
         {"Error: You must be close to the starting point at location 0, 0, 0 in order to leave a team."}, "WOLVES"},
        {"/leaveteam", {0, 0, 0}, {"Info: You no longer belong to a team."}, ""},
        {"/lt", {0, 0, 0}, {"Error: You are not a member of any team."}, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        m_alice->m_vPosition = r.position;
        EXPECT_EQ(Say(r.line), r.heard);
        EXPECT_EQ(m_alice->m_strTeam, r.team);
    }
}

TEST_F(PlayerCommandsTest, ATeamOfFifteenOnlineOrOfflineTakesNoMore) {
    m_bob->m_strTeam = "WOLVES";
    // These 14 plus Bob make 15, the count at which joining stops. The offline members have no
    // client; filing them in the world is enough for them to be counted.
    for (int i = 0; i < 14; ++i) {
        auto* offline = new Server_Player();
        offline->m_strName = "Member" + std::to_string(i);
        offline->m_strTeam = "WOLVES";
        m_server->AddEntityToZonesAndGroups(offline);
    }
    EXPECT_EQ(Say("/jt wolves"), Lines{"Error: You cannot join this team because it has 15 or more people in it."});
    // Fourteen are left, so Alice gets in as the fifteenth; together the two replies fix the bound
    // exactly.
    m_bob->m_strTeam.clear();
    EXPECT_EQ(Say("/jt wolves"), Lines{"Info: You have joined team wolves."});
}

TEST_F(PlayerCommandsTest, TheIgnoreListKeepsUpperCaseNamesOnceAndIsBounded) {
    EXPECT_EQ(Say("/ignore bob"), Lines{"Info: BOB is now on your ignore list (1 people now on your ignore list)."});
    EXPECT_EQ(Say("/ignore Bob"), Lines{"Info: BOB is already on your ignore list."});
    // A missing name is filed as an empty entry and counts like any other, which makes 2. In the
    // printed list it shows only as an extra space before the total, and it is the one entry left
    // once BOB is taken off.
    EXPECT_EQ(Say("/ignore"), Lines{"Info:  is now on your ignore list (2 people now on your ignore list)."});
    EXPECT_EQ(Say("/dil"), Lines{"Your Ignore List: BOB  (2 total)"});
    EXPECT_EQ(Say("/unignore carol"), Lines{"Info: You weren't ignoring CAROL to begin with."});
    EXPECT_EQ(Say("/unignore bob"), Lines{"Info: BOB is no longer on your ignore list (1 people now on your ignore list)."});
    EXPECT_EQ(Say("/display_ignore_list"), Lines{"Your Ignore List:  (1 total)"});

    // Longer than any name: it could never match, so it is not kept.
    EXPECT_EQ(Say("/ignore " + std::string(31, 'x')), Lines{"Info: Player names are at most 30 characters long."});
    // Starts from the current count, 1 for the empty name, and gives each entry a different
    // number, since a repeated name would be answered without being added and leave the list short
    // of its maximum.
    for (size_t i = m_alice->m_ignoreList.Count(); i < kIgnoreListMax; ++i) Say("/ignore n" + std::to_string(i));
    EXPECT_EQ(m_alice->m_ignoreList.Count(), kIgnoreListMax);
    EXPECT_EQ(Say("/ignore onemore"), Lines{"Info: Your ignore list is full."});
    EXPECT_EQ(m_alice->m_ignoreList.Count(), kIgnoreListMax);
}

TEST_F(PlayerCommandsTest, ChatRoomsAreClampedAndSetOnClientAndPlayer) {
    struct Row {
        std::string line;
        int room;
        Lines heard;
    };
    // Rooms run from 1 to 255, and a missing or unreadable number ends up as 1. Room 0 means no
    // room and is reached here only by the two leaving commands, so "/chatchannel 0" gives 1. The
    // clamp has to come before any narrowing: 300 cut to eight bits would be room 44, not 255.
    const Row rows[] = {
        {"/chatroom 7", 7, {"ZuM Server: You are now in chat channel 7."}},
        {"/chatchannel 0", 1, {"ZuM Server: You are now in chat channel 1."}},
        {"/chatroom -3", 1, {"ZuM Server: You are now in chat channel 1."}},
        {"/chatroom", 1, {"ZuM Server: You are now in chat channel 1."}},
        {"/chatroom abc", 1, {"ZuM Server: You are now in chat channel 1."}},
        {"/chatroom 300", 255, {"ZuM Server: You are now in chat channel 255."}},
        {"/chatroom 99999999999", 255, {"ZuM Server: You are now in chat channel 255."}},
        {"/nochat", 0, {"ZuM Server: You are no longer in any ZUM chat room."}},
        {"/leavechat", 0, {"ZuM Server: You are no longer in any ZUM chat room."}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(Say(r.line), r.heard);
        // The room is kept twice, on the connection and on the player, and a command has to change
        // both.
        EXPECT_EQ(m_aliceClient->m_ucChatRoom, r.room);
        EXPECT_EQ(m_alice->m_ucChatRoom, r.room);
    }
}

TEST_F(PlayerCommandsTest, PlayerCommandsAreNeverChatNorLogged) {
    // Clearing here makes the emptiness check below cover these lines alone, not anything logged
    // while the players were set up.
    m_log.clear();
    for (const char* line : {"/m bob hi", "/jt abc", "/dil", "/sa", "/bp", "/decola", "/uncola", "/nochat"}) {
        SCOPED_TRACE(line);
        Say(line);
        EXPECT_EQ(Heard(m_bobClient).size(), std::string(line) == "/m bob hi" ? 1u : 0u);
    }
    EXPECT_TRUE(m_log.empty());
    // A case variant is no command: it goes out as chat.
    m_aliceClient->m_ucChatRoom = 1;
    // The loop ended with "/nochat", which took Alice out of her room. Both clients are put into
    // room 1 so that an ordinary chat line can pass between them.
    m_bobClient->m_ucChatRoom = 1;
    Say("/M bob hi");
    EXPECT_EQ(Heard(m_bobClient), Lines{"ALICE: /M bob hi"});
}

}  // namespace
