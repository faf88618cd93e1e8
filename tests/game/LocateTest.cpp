// The locate services: what each reports and charges, the windows of a player who cannot pay or
// asks about nothing, and which candidates count.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "game/Game.h"
#include "game/Server_Player.h"
#include "support/RecordingInformer.h"
#include "support/WorldBuilder.h"

namespace {

using testsupport::RecordingInformer;

// Sender that ChatTo expects on each chat line it reads, so a line with the right text under
// another name still fails the test.
const char* const kSpirits = "VOVADU DAVIZEVA";

// Fixture that calls the locate services directly on the game, without running a tick. The
// recording informer stands in for the clients: chat lines are read back from its calls, while
// windows and coins are read from the player itself. Members are built in the order they are
// declared and destroyed in reverse, so the pools and the informer exist before the game and
// outlive it.
class LocateTest : public ::testing::Test {
protected:
    LocateTest() { m_game.SetClientInformer(&m_informer); }

    Server_Player* Player(const std::string& name, ZUMVector at, int64_t coins, const std::string& team = "") {
        return m_build.Place<Server_Player>(kType_Player, at, {16, 16, 16}, [&](Server_Entity* e) {
            auto* p = static_cast<Server_Player*>(e);
            p->m_strName = name;
            p->m_strTeam = team;
            p->m_bOnline = 1;
            p->m_iPocketCoins = coins;
        });
    }
    // A player-built pad of the creator: a BuildingBlock unless another texture is given.
    Server_Entity* Block(Server_Player* creator, ZUMVector at, uint16_t texture = 42) {
        return m_build.Pad(at, {100, 100, 100}, [&](Server_Entity* e) {
            e->SetPlayerBuilt(true);
            e->m_usTexture = texture;
            e->m_pCreator = creator;
        });
    }

    // The one chat line the spirits sent the player, or "" when none or several.
    std::string ChatTo(const Server_Player* p) const {
        // Reads all calls since the last Clear(), so a test that expects a second chat line must
        // clear the informer first. Otherwise two lines are counted and the result is "", which
        // matches no expected text.
        std::string line;
        int lines = 0;
        for (const RecordingInformer::Call& c : m_informer.Calls()) {
            if (c.kind != RecordingInformer::Kind::ChatToPlayer || c.subject != p) continue;
            EXPECT_EQ(c.sender, kSpirits);
            line = c.text;
            ++lines;
        }
        return lines == 1 ? line : std::string();
    }

    // A window leaves the player waiting for ENTER with the warp target on its own position, so
    // closing it moves the player nowhere. The three flags share one check, so a failure does not
    // tell which of them was missing.
    static void ExpectWindow(const Server_Player* p, const std::string& text) {
        EXPECT_EQ(p->m_strModalText, text);
        EXPECT_TRUE(p->m_bWaitingForEnter && p->m_bNoWarpOnEnter && p->m_bModalTextShowing);
        EXPECT_EQ(p->m_vWarpTarget, p->m_vPosition);
    }

    testsupport::ScopedWorldPools m_pools;
    RecordingInformer m_informer;
    Game m_game;
    testsupport::WorldBuilder m_build{m_game};
};

TEST_F(LocateTest, NearestEnemyBuildingBlockChargesOnlyWhenItFindsOne) {
    // One coin short of the 10,000 price. No enemy block exists yet either, but the window speaks
    // of coins, so the price is checked before the search.
    Server_Player* seeker = Player("Seeker", {0, 8, 0}, 9999);
    m_game.Tick_Player_LocateNearestEnemyBuildingBlock(seeker);
    ExpectWindow(seeker, "You do not have enough coins to ask the Zirovu Warrior Spirits where the nearest enemy "
                         "BuildingBlock can be found.\n\nPress ENTER to continue.");
    EXPECT_EQ(seeker->m_iPocketCoins, 9999);
    EXPECT_EQ(m_informer.CountUpdated(seeker), 1u);

    seeker->HandleEnterKey();
    // Exactly the price is enough to ask. The search then finds nothing, and the coins stay at
    // 10,000.
    seeker->m_iPocketCoins = 10000;
    m_game.Tick_Player_LocateNearestEnemyBuildingBlock(seeker);
    ExpectWindow(seeker, "The Zirovu Warrior Spirits have determined that no enemy BuildingBlocks exist in this "
                         "world.  You do not have to pay 10,000 coins.\n\nPress ENTER to continue.");
    EXPECT_EQ(seeker->m_iPocketCoins, 10000);

    seeker->HandleEnterKey();
    Server_Player* enemy = Player("Enemy", {9000, 8, 9000}, 0);
    // Coordinates are thousands of units cut toward zero: -1500.7 gives -1 (rounding down would
    // give -2), 12000 gives 12 and 999 gives 0.
    Block(enemy, {-1500.7f, 12000, 999});
    // Drops the updates of the two windows, so that the count below covers the successful search
    // alone.
    m_informer.Clear();
    m_game.Tick_Player_LocateNearestEnemyBuildingBlock(seeker);
    EXPECT_EQ(ChatTo(seeker), "The nearest enemy BuildingBlock is located at location coordinate (-1, 12, 0).");
    EXPECT_EQ(seeker->m_iPocketCoins, 0);
    EXPECT_FALSE(seeker->m_bModalTextShowing || seeker->m_bWaitingForEnter);
    EXPECT_EQ(m_informer.CountUpdated(seeker), 1u);
}

// Own blocks, team mates' blocks, built pads that are not BuildingBlocks and blocks without a
// creator never count; of equal distances the earlier block in the group wins.
TEST_F(LocateTest, OnlyEnemyBuildingBlocksCountAndTheFirstOfEqualDistancesWins) {
    Server_Player* seeker = Player("Seeker", {0, 8, 0}, 20000, "Red");
    Server_Player* mate = Player("Mate", {500, 8, 0}, 0, "Red");
    Server_Player* enemy = Player("Enemy", {9000, 8, 9000}, 0, "Blue");
    // The next four blocks stand 100 to 400 units away, far closer than the winner at 6000, so
    // counting any one of them would change the reported coordinate.
    Block(seeker, {100, 8, 0});
    Block(mate, {200, 8, 0});
    Block(enemy, {300, 8, 0}, 39);  // a stone block
    Block(nullptr, {400, 8, 0});
    // Ties with the next block at exactly 6000 units and must be placed before it. A later block
    // replaces the best one only when it is strictly nearer, so z = -6000 is reported as -6.
    Block(enemy, {0, 8, -6000});
    Block(enemy, {6000, 8, 0});      // as far, later in the group
    Block(enemy, {0, 8, 7000});

    m_game.Tick_Player_LocateNearestEnemyBuildingBlock(seeker);
    EXPECT_EQ(ChatTo(seeker), "The nearest enemy BuildingBlock is located at location coordinate (0, 0, -6).");
    EXPECT_EQ(seeker->m_iPocketCoins, 10000);
}

// Rank 0 (not ranked yet) counts as the best rank.
TEST_F(LocateTest, NumberOneEnemyBuildingBlockGoesByTheCreatorsRank) {
    Server_Player* seeker = Player("Seeker", {0, 8, 0}, 120000);
    Server_Player* third = Player("Third", {0, 8, 0}, 0);
    Server_Player* second = Player("Second", {0, 8, 0}, 0);
    third->m_uiRank = 3;
    second->m_uiRank = 2;
    // The asker holds the best rank of the three, so its own block would win if it were not left
    // out.
    seeker->m_uiRank = 1;
    Block(seeker, {100, 8, 100});
    // Much nearer than the blocks of the second-ranked player and placed before them, yet it
    // loses: 2 beats 3 whatever the distance.
    Block(third, {2000, 8, 2000});
    Block(second, {-45000, 300, 8000});
    Block(second, {-46000, 300, 8000});

    m_game.Tick_Player_LocateNumberOneEnemyBuildingBlock(seeker);
    EXPECT_EQ(ChatTo(seeker),
              "An enemy BuildingBlock from a player ranked number 2 is located at location coordinate (-45, 0, 8).");
    // The price is 50,000 per find: 120,000 becomes 70,000 here and 20,000 after the next one,
    // which is too little for a third.
    EXPECT_EQ(seeker->m_iPocketCoins, 70000);

    // Its rank is left unset and is reported as 0, which goes ahead of rank 2.
    Server_Player* newcomer = Player("Newcomer", {0, 8, 0}, 0);
    Block(newcomer, {3000, 8, 3000});
    m_informer.Clear();
    m_game.Tick_Player_LocateNumberOneEnemyBuildingBlock(seeker);
    EXPECT_EQ(ChatTo(seeker),
              "An enemy BuildingBlock from a player ranked number 0 is located at location coordinate (3, 0, 3).");
    EXPECT_EQ(seeker->m_iPocketCoins, 20000);

    m_game.Tick_Player_LocateNumberOneEnemyBuildingBlock(seeker);
    ExpectWindow(seeker, "You do not have enough coins to ask the Zirovu Warrior Spirits where an enemy "
                         "BuildingBlock from the highest ranked enemy player can be found.\n\nPress ENTER to continue.");
    EXPECT_EQ(seeker->m_iPocketCoins, 20000);
}

TEST_F(LocateTest, NumberOneServiceWithoutEnemyBlocksCostsNothing) {
    // Holds exactly the price, so the request gets past the coin check and reaches the search,
    // which must pass over the asker's own block.
    Server_Player* seeker = Player("Seeker", {0, 8, 0}, 50000);
    Block(seeker, {100, 8, 100});
    m_game.Tick_Player_LocateNumberOneEnemyBuildingBlock(seeker);
    ExpectWindow(seeker, "The Zirovu Warrior Spirits have determined that no enemy BuildingBlocks exist in this "
                         "world.  You do not have to pay 50,000 coins.\n\nPress ENTER to continue.");
    EXPECT_EQ(seeker->m_iPocketCoins, 50000);
}

// Free: it never touches coins, and a find is only a chat line.
TEST_F(LocateTest, NearestOwnBuildingBlockIsFree) {
    // A negative balance would fail any price check, so getting an answer at all shows that there
    // is none.
    Server_Player* owner = Player("Owner", {10000, 8, 10000}, -5);
    Server_Player* other = Player("Other", {0, 8, 0}, 0);
    m_game.Tick_Player_LocateNearestOwnBuildingBlock(owner);
    ExpectWindow(owner, "The Zirovu Warrior Spirits have determined that you own no BuildingBlocks in this world.");
    EXPECT_EQ(owner->m_iPocketCoins, -5);

    owner->HandleEnterKey();
    // Only 100 units from the asker but owned by someone else. Of the owner's two blocks, one is
    // 30,000 units away and the other about 2,550, so the second is reported: 12500, 108, 9500
    // becomes (12, 0, 9).
    Block(other, {10000, 8, 10100});
    Block(owner, {-20000, 8, 10000});
    Block(owner, {12500, 108, 9500});
    // Placing blocks and pressing ENTER may have left calls behind. They must go before the total
    // number of calls is checked.
    m_informer.Clear();
    m_game.Tick_Player_LocateNearestOwnBuildingBlock(owner);
    EXPECT_EQ(ChatTo(owner), "Your nearest BuildingBlock is located at location coordinate (12, 0, 9).");
    EXPECT_EQ(owner->m_iPocketCoins, -5);
    EXPECT_EQ(m_informer.Calls().size(), 1u) << "nothing but the chat line";
    EXPECT_FALSE(owner->m_bModalTextShowing);
}

// Pocket coins alone make an 11-millionaire; offline players count, team mates and the asker do not.
TEST_F(LocateTest, NearestMillionaireIsAnEnemyWithElevenMillionPocketCoins) {
    Server_Player* seeker = Player("Seeker", {0, 8, 0}, 20000000, "Red");
    // One coin below the limit and the nearest candidate, with a large property value that must
    // not be added to its coins.
    Server_Player* almost = Player("Almost", {100, 8, 0}, 10999999);
    almost->m_iPropertyValue = 90000000;
    Player("Mate", {200, 8, 0}, 50000000, "Red");
    // Placed before the nearer millionaire, so taking the first match instead of the nearest would
    // report x = -60.
    Server_Player* far = Player("Far", {-60000, 8, 0}, 11000000);
    Server_Player* near = Player("Near", {30000, 8, -2000}, 11000000);
    near->m_bOnline = 0;
    m_game.Tick_Player_LocateNearestMillionairePlayer(seeker);
    EXPECT_EQ(ChatTo(seeker), "The nearest enemy 11-Millionaire Player is located at location coordinate (30, 0, -2).");
    // 20,000,000 less the price of 500,000.
    EXPECT_EQ(seeker->m_iPocketCoins, 19500000);
    (void)far;

    // One coin short of the price. Players with enough coins do exist now, so the refusal comes
    // from the asker's balance and not from an empty search.
    Server_Player* poor = Player("Poor", {0, 8, 0}, 499999);
    m_game.Tick_Player_LocateNearestMillionairePlayer(poor);
    ExpectWindow(poor, "You do not have enough coins to ask the Zirovu Warrior Spirits where the nearest enemy "
                       "11-Millionaire Player can be found.\n\nPress ENTER to continue.");
}

TEST_F(LocateTest, NoMillionaireCostsNothing) {
    // The asker has more than eleven million itself and is the only player, so finding nobody
    // shows that it does not count itself.
    Server_Player* seeker = Player("Seeker", {0, 8, 0}, 20000000);
    m_game.Tick_Player_LocateNearestMillionairePlayer(seeker);
    ExpectWindow(seeker, "The Zirovu Warrior Spirits have determined that no enemy 11-Millionaire Players exist in "
                         "this world.  You do not have to pay 500,000 coins.\n\nPress ENTER to continue.");
    EXPECT_EQ(seeker->m_iPocketCoins, 20000000);
}

}  // namespace
