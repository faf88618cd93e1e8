// The economy's timed jobs: rankings, tag pad income, BuildingBlock income and the hourly tax,
// each run once on a small world of players.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/Game.h"
#include "game/Server_Player.h"
#include "support/RecordingInformer.h"
#include "support/WorldBuilder.h"

namespace {

using testsupport::RecordingInformer;

// Shared ending of the two messages that tell a player of coins taken; the spared message does not
// carry it. The tests compare whole strings, so the double spaces and the capitals count.
const std::string kTaxTail =
    "Remember to build BuildingBlocks to increase PROPERTY VALUE, because the tax doesn't affect that!  (NET "
    "WORTH = COINS + PROPERTY VALUE)";

// Base of the tests that use one shared world. Those whose result depends on every player present
// build a fresh Game for each case instead, because ranking and tax pass over the whole world.
class EconomyTest : public ::testing::Test {
protected:
    EconomyTest() { m_game.SetClientInformer(&m_informer); }

    // Spaces the players 1000 apart along x by how many exist already: the first stands at 0, the
    // second at 1000, so they never overlap. A rank of 0 means unranked.
    Server_Player* Player(int64_t coins, int64_t property = 0, uint32_t rank = 0, bool online = true) {
        const float x = 1000.0f * static_cast<float>(m_game.Group(kGroup_Players).Count());
        return m_build.Place<Server_Player>(kType_Player, {x, 8.01f, 0}, {16, 16, 16}, [&](Server_Entity* e) {
            auto* p = static_cast<Server_Player*>(e);
            p->m_iPocketCoins = coins;
            p->m_iPropertyValue = property;
            p->m_uiRank = rank;
            p->m_bOnline = online;
        });
    }

    // Keeps the lock time and the income as attributes of the pad. The owner may be null, which
    // gives a pad that counts down but pays nobody.
    Server_Entity* TagPad(Server_Player* owner, uint32_t lockLeft, uint32_t coinsPerSecond) {
        return m_build.Pad({0, -500, 0}, {100, 10, 100}, [&](Server_Entity* e) {
            e->SetTagPad(true);
            e->SetEEA(kEEA_TagPadLockTimeLeft, lockLeft);
            e->SetEEA(kEEA_TagPadCoinsPerSecond, coinsPerSecond);
            e->m_pTagPadOwner = owner;
        });
    }

    // The order of these members matters: they are destroyed from last to first, so the game goes
    // while the informer it points to and the pools are still there.
    testsupport::ScopedWorldPools m_pools;
    RecordingInformer m_informer;
    Game m_game;
    testsupport::WorldBuilder m_build{m_game};
};

// ---- rankings

TEST_F(EconomyTest, RankingsAreDenseByNetWorthAndTellNoClient) {
    struct Case {
        const char* name;
        // One pair of pocket coins and property value for each player, in the order placed; ranks
        // holds the expected rank at the same index.
        std::vector<std::pair<int64_t, int64_t>> coinsAndProperty;
        std::vector<uint32_t> ranks;
    };
    // Worked for the last row: the net worths are -100, 600100, 600100, 0, -2000000000 and
    // 2000000000. The last is rank 1, the two equal ones share 2, 0 follows with 3 rather than 4,
    // then -100 with 4 and the large debt with 5.
    const Case cases[] = {
        {"a single player", {{0, 0}}, {1}},
        {"two tied, one below", {{5000, 0}, {5000, 0}, {3000, 0}}, {1, 1, 2}},
        {"the tie last", {{3000, 0}, {5000, 0}, {5000, 0}}, {2, 1, 1}},
        {"property counts, debts rank last",
         {{-100, 0}, {100, 600000}, {600100, 0}, {0, 0}, {-2000000000, 0}, {2000000000, 0}},
         {4, 2, 2, 3, 5, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game;
        testsupport::WorldBuilder build(game);
        RecordingInformer informer;
        game.SetClientInformer(&informer);
        std::vector<Server_Player*> players;
        for (auto [coins, property] : c.coinsAndProperty) {
            players.push_back(build.Place<Server_Player>(kType_Player, {0, 8, 0}, {16, 16, 16}, [&](Server_Entity* e) {
                auto* p = static_cast<Server_Player*>(e);
                p->m_iPocketCoins = coins;
                p->m_iPropertyValue = property;
            }));
        }
        game.DeterminePlayerRankings();
        for (size_t i = 0; i < players.size(); ++i) EXPECT_EQ(players[i]->m_uiRank, c.ranks[i]) << "player " << i;
        // Nothing clears this informer after the players are placed, so neither the placing nor
        // the ranking may have told a client anything.
        EXPECT_TRUE(informer.Calls().empty());
    }
}

// ---- tag pads

TEST_F(EconomyTest, TagPadsPayTheirOwnersByRankAndCountTheirLockDown) {
    struct Case {
        const char* name;
        uint32_t rank;
        bool online;
        int64_t paid;
    };
    // Each pad pays 7 a run, so 14 stands for a double payment. The rows pin the edges: 10 is the
    // last rank paid once and 11 the first paid twice.
    const Case cases[] = {
        {"the top rank earns nothing", 1, true, 0},
        {"unranked: once", 0, true, 7},
        {"rank 10: once", 10, true, 7},
        {"rank 11: twice", 11, true, 14},
        {"offline owners are paid alike", 11, false, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server_Player* owner = Player(100, 0, c.rank, c.online);
        Server_Entity* pad = TagPad(owner, 2, 7);
        // Drops whatever placing the owner and the pad reported, so that the counts below belong
        // to the job.
        m_informer.Clear();
        m_game.DoTagPadRewards();
        EXPECT_EQ(owner->m_iPocketCoins, 100 + c.paid);
        // Looked at after a single run: a double payment still sends one update, and a payment of
        // nothing sends none.
        EXPECT_EQ(m_informer.CountUpdated(owner), c.rank == 1 ? 0u : 1u);
        EXPECT_EQ(pad->GetEEA(kEEA_TagPadLockTimeLeft), 1u);
        m_game.DoTagPadRewards();
        EXPECT_EQ(pad->GetEEA(kEEA_TagPadLockTimeLeft), 0u);
        // At zero the entry is removed rather than stored as 0, and reading the missing entry
        // gives 0, as the check before this one shows.
        EXPECT_EQ(pad->m_pAttributes->Count(), 1u) << "the lock attribute is gone, coins per second stay";
        m_game.DoTagPadRewards();
        // The third run finds no lock left and still pays, so income does not depend on the lock:
        // at rank 11 the owner ends with 100 + 3 x 14 = 142.
        EXPECT_EQ(owner->m_iPocketCoins, 100 + 3 * c.paid);
        pad->m_pTagPadOwner = nullptr;  // so that later cases pay only their own owner
    }
}

TEST_F(EconomyTest, TagPadIncomeStopsAtTheCoinLimitAndOwnerlessPadsPayNobody) {
    // Only 5 coins of room for an income of at least 100: the payment is cut to what fits, not
    // refused and not added in full.
    Server_Player* rich = Player(Server_Player::kCoinLimit - 5, 0, 20);
    TagPad(rich, 0, 100);
    Server_Entity* ownerless = TagPad(nullptr, 3, 100);
    m_game.DoTagPadRewards();
    EXPECT_EQ(rich->m_iPocketCoins, Server_Player::kCoinLimit);
    // The countdown goes on without an owner, from 3 to 2.
    EXPECT_EQ(ownerless->GetEEA(kEEA_TagPadLockTimeLeft), 2u);
}

// ---- BuildingBlock income

TEST_F(EconomyTest, BuildingBlockIncomeByRankAndNetWorth) {
    struct Case {
        const char* name;
        int64_t coins, property;
        uint32_t rank;
        int64_t income;
    };
    // A block is 600,000 of property, so 1,800,000 makes three. The rows for ranks 2, 3, 5 and 9
    // pay 10 x rank x rank a block (rank 5: 250 x 3 = 750), while rank 12 pays 1000 and not 1440.
    // Net worth is coins plus property: 98,200,000 + 1,800,000 is just on the limit and still
    // earns, one coin more earns nothing.
    const Case cases[] = {
        {"rank 5, three blocks", 1000, 1800000, 5, 750},
        {"rank 5, net worth exactly 100,000,000", 98200000, 1800000, 5, 750},
        {"rank 5, net worth 100,000,001", 98200001, 1800000, 5, 0},
        {"rank 1 never", 1000, 1800000, 1, 0},
        {"unranked never", 1000, 1800000, 0, 0},
        {"rank 2: 40 a block", 0, 600000, 2, 40},
        {"rank 9: 810 a block", 0, 600000, 9, 810},
        {"rank 12, two blocks", 0, 1200000, 12, 2000},
        {"part of a block counts for nothing", 0, 1199999, 12, 1000},
        {"a debtor earns too", -5000000, 1200000, 3, 180},
        {"negative property is no blocks, not a charge", 1000, -1800000, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server_Player* p = Player(c.coins, c.property, c.rank);
        m_informer.Clear();
        m_game.RewardPlayersWhoHaveBBlocks();
        EXPECT_EQ(p->m_iPocketCoins, c.coins + c.income);
        EXPECT_EQ(m_informer.CountUpdated(p), c.income != 0 ? 1u : 0u);
        // Players of earlier cases are still in this world; a call for one of them would show up
        // here as a second one.
        EXPECT_TRUE(m_informer.Calls().size() <= 1u) << "only this case's player earns";
        // This income comes without a message, unlike the tax.
        EXPECT_TRUE(p->m_strTimedText.empty());
        p->m_iPropertyValue = 0;  // so that it earns nothing in the later cases
        p->m_iPocketCoins = c.coins + c.income;
    }
}

// ---- the tax

TEST_F(EconomyTest, TheTaxIsTheExactProductTruncatedTowardZero) {
    struct Case {
        const char* name;
        uint32_t rank;
        int64_t coins, left;
    };
    // Rates are single precision, which decides the last coin. 0.01f lies just under a hundredth,
    // so 1,000 coins give 9.99..., cut to 9, and 991 are left; a debt of 1,000 gives -9.99..., cut
    // to -9, and -991 is left. 0.1f lies just above a tenth, hence the 2 extra coins on
    // 2,000,000,000. For 1,923,787,443 the exact product is just under 19,237,874, and double
    // arithmetic rounds it up to that.
    const Case cases[] = {
        {"rank 1 pays 10% of 1,000", 1, 1000, 900},
        {"rank 15 pays 1%, which is just under a hundredth", 15, 1000, 991},
        {"99 coins at 1% pay nothing", 0, 99, 99},
        {"a debt shrinks", 0, -1000, -991},
        {"2,000,000,000 at 10%: 200,000,002, where f32 arithmetic gives 200,000,000", 1, 2000000000, 1799999998},
        {"2,000,000,000 at 1%: 19,999,999", 10, 2000000000, 1980000001},
        {"1,923,787,443 at 1%: 19,237,873, where double arithmetic gives 19,237,874", 0, 1923787443, 1904549570},
        {"rank 3 pays 79 of 1,000 (8% in single precision)", 3, 1000, 921},
        {"rank 9 pays 2%", 9, 1000, 981},
        {"no coins, no tax", 2, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Game game;
        testsupport::WorldBuilder build(game);
        auto* p = build.Place<Server_Player>(kType_Player, {0, 8, 0}, {16, 16, 16}, [&](Server_Entity* e) {
            auto* q = static_cast<Server_Player*>(e);
            q->m_iPocketCoins = c.coins;
            q->m_uiRank = c.rank;
        });
        game.DoMeanTaxWarrior();
        EXPECT_EQ(p->m_iPocketCoins, c.left);
    }
}

TEST_F(EconomyTest, TheTaxTellsOnlinePlayersWhatItTookAndSparesRichProperty) {
    Server_Player* third = Player(1000, 0, 3);
    Server_Player* unranked = Player(1000, 0, 0);
    Server_Player* eleventh = Player(1000, 0, 11);
    // This property is exactly the amount that spares a player; the next one has 1 less and pays
    // 9% of 5,000, which is 450.
    Server_Player* spared = Player(5000, 100000000, 2);
    Server_Player* notSpared = Player(5000, 99999999, 2);
    Server_Player* offline = Player(1000, 0, 4, false);
    Server_Player* offlineSpared = Player(1000, 100000000, 4, false);
    // A start other than 0 shows that the job adds to the offline time and does not overwrite it.
    offline->m_uiOfflineTime = 5;
    // Cleared for a ranked, an unranked and an offline player, so the flag found set at the end
    // must come from the tax job.
    for (Server_Player* p : {third, unranked, offline}) p->m_bSacredRewardEligible = 0;

    m_game.DoMeanTaxWarrior();

    EXPECT_EQ(third->m_strTimedText,
              "Since you are ranked #3, the MEAN TAX WARRIOR is taking 8% of your coins this hour instead of 1%.  He "
              "has just taken 79 of your coins!  " + kTaxTail);
    EXPECT_EQ(third->m_fMessageTimer, 1.0f);
    const std::string general =
        "It's tax time!  The MEAN TAX WARRIOR takes 1% of all players' coins each hour.  He has just taken 9 of "
        "your coins!  " + kTaxTail;
    // Rank 11 reads the same words as no rank at all: the message that names a rank is not used
    // for a player at the plain 1% rate.
    EXPECT_EQ(unranked->m_strTimedText, general);
    EXPECT_EQ(eleventh->m_strTimedText, general);

    EXPECT_EQ(spared->m_iPocketCoins, 5000);
    EXPECT_EQ(spared->m_strTimedText,
              "The MEAN TAX WARRIOR has spared you because your property value is too high for you to build stuff.");
    EXPECT_EQ(spared->m_fMessageTimer, 1.0f);
    EXPECT_EQ(notSpared->m_iPocketCoins, 5000 - 450);

    // An offline player pays by rank like the others, here 7%, but gets neither the text nor the
    // timer that would show it.
    EXPECT_EQ(offline->m_iPocketCoins, 1000 - 70);
    EXPECT_TRUE(offline->m_strTimedText.empty());
    EXPECT_EQ(offline->m_fMessageTimer, 0.0f);
    EXPECT_EQ(offline->m_uiOfflineTime, 5u + 108000u);
    EXPECT_EQ(offlineSpared->m_iPocketCoins, 1000);
    EXPECT_TRUE(offlineSpared->m_strTimedText.empty());
    EXPECT_EQ(offlineSpared->m_uiOfflineTime, 108000u);

    for (Server_Player* p : {third, unranked, eleventh, spared, notSpared, offline, offlineSpared}) {
        EXPECT_TRUE(p->m_bSacredRewardEligible);
        // One update each, for those who were spared as well.
        EXPECT_EQ(m_informer.CountUpdated(p), 1u);
    }
}

TEST_F(EconomyTest, OfflineTimeStopsAtItsLargestCountInsteadOfWrapping) {
    struct Case {
        uint32_t before, after;
    };
    // The tax adds 108000. The first row lands exactly on the largest value; the second would pass
    // it by 1 and wrap to 0, and must stay at the largest value instead.
    const Case cases[] = {
        {UINT32_MAX - 108000, UINT32_MAX},
        {UINT32_MAX - 107999, UINT32_MAX},
        {UINT32_MAX, UINT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        Game game;
        testsupport::WorldBuilder build(game);
        auto* p = build.Place<Server_Player>(kType_Player, {0, 8, 0}, {16, 16, 16},
                                             [&](Server_Entity* e) { static_cast<Server_Player*>(e)->m_uiOfflineTime = c.before; });
        game.DoMeanTaxWarrior();
        EXPECT_EQ(p->m_uiOfflineTime, c.after);
    }
}

// The text shows the tax in 32 bits, as the players' clients have always read it.
TEST_F(EconomyTest, AHugeTaxIsShownInThirtyTwoBits) {
    Server_Player* p = Player(int64_t{1} << 40, 0, 1);
    m_game.DoMeanTaxWarrior();
    // Worked out from the coins, so it is the full 64-bit amount really taken.
    const int64_t tax = (int64_t{1} << 40) - p->m_iPocketCoins;
    EXPECT_EQ(tax, 109951164416);  // 0.1f lies just above a tenth: 1,638 more than 2^40 / 10
    // 109951164416 less 25 x 2^32 is 2576982016, which is above the largest int32_t and so reads
    // as -1717985280. The coins themselves are not cut this way.
    const std::string shown = std::to_string(static_cast<int32_t>(tax));
    EXPECT_NE(p->m_strTimedText.find("He has just taken " + shown + " of your coins!"), std::string::npos)
        << p->m_strTimedText;
}

}  // namespace
