// Every record kind survives a save and a load, in both record forms, and the savers' choices.
#include <gtest/gtest.h>

#include "persistence/RichWorld.h"

namespace persisttest {
namespace {

// The bool parameter picks the record form, true for compact and false for keyed, and is handed to
// RichWorldImage and PlayersImage, so one test body covers both writers and the loader for each.
class RoundTrip : public RichWorldTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RoundTrip, EveryRecordKindComesBack) {
    const bool compact = GetParam();
    BuildRichWorld();
    const std::vector<uint8_t> world = RichWorldImage(compact);
    const std::vector<uint8_t> players = PlayersImage(compact);
    const std::vector<std::string> before = DescribeSaved(G());
    const std::vector<double> settingsBefore = SavedSettingValues(G());
    const std::vector<ZUMVector> rows{*m_positions[0], *m_positions[1]};

    FreshGame();
    ResetSettings(G());
    ClearSpawnTable();
    ASSERT_EQ(Load(world), LoadResult::Done);
    ASSERT_EQ(Load(players), LoadResult::Done);

    EXPECT_EQ(DescribeSaved(G()), before);
    ASSERT_EQ(m_positions.Count(), 2u);
    EXPECT_EQ(m_positions[1]->x, rows[1].x);
    EXPECT_EQ(m_kinds, (std::vector<uint32_t>{5, 64}));
    EXPECT_EQ(SavedSettingValues(G()), settingsBefore);

    // Saved again, the files hold the same records (group order aside): the same sizes.
    EXPECT_EQ(RichWorldImage(compact).size(), world.size());
    EXPECT_EQ(PlayersImage(compact).size(), players.size());
}

// The generator turns the parameter into a readable suffix, so a failure in the keyed form is
// reported as BothForms/RoundTrip.EveryRecordKindComesBack/Keyed.
INSTANTIATE_TEST_SUITE_P(BothForms, RoundTrip, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Compact" : "Keyed"; });

using Saving = PersistenceTest;

TEST_F(Saving, PlayersKeptByLevelOfflineTimeAndWorth) {
    // The rows pin both sides of each limit. Up to 38880000 offline a level 0 player is kept
    // whatever the worth, even -50. Beyond that the worth must exceed 1000, so 1000 is dropped and
    // 1001 is kept. Past 233280000 even 5000000 coins do not help. The level 3 player is kept at
    // 400000000 with no coins at all.
    const struct {
        int16_t admin;
        uint32_t offline;
        int64_t coins;
        bool kept;
    } cases[] = {
        {0, 40000000, 1000, false},  {0, 40000000, 1001, true},    {0, 233280001, 5000000, false},
        {0, 233280000, 5000000, true}, {3, 400000000, 0, true},    {0, 38880000, -50, true},
        {0, 38880001, -50, false},   {0, 0, 0, true},
    };
    for (const auto& c : cases) {
        // A new player for each row keeps the values of one case from leaking into the next.
        Server_Player p;
        p.m_sAdminLevel = c.admin;
        p.m_uiOfflineTime = c.offline;
        p.m_iPocketCoins = c.coins;
        EXPECT_EQ(IsPlayerKeptInSave(p), c.kept) << c.admin << ' ' << c.offline << ' ' << c.coins;
    }
    // Worth counts property value too, in 64 bits.
    Server_Player rich;
    // This time is past 38880000, so the worth decides. The sum is 4000000000; in a signed 32-bit
    // integer it would wrap to -294967296 and the player would be dropped.
    rich.m_uiOfflineTime = 40000000;
    rich.m_iPocketCoins = 2000000000;
    rich.m_iPropertyValue = 2000000000;
    EXPECT_TRUE(IsPlayerKeptInSave(rich));
}

TEST_F(Saving, CompactLabelsRepeatTheLastLabelOfTheFile) {
    for (float x : {0.0f, 100.0f}) B().Place(kType_KestroCube, {x, 20, 50}, {40, 40, 40})->SetLabel("Ann");
    // A defender cube record: head 50, label, stored coins; the moving bit is set, so no record 60.
    const std::vector<uint8_t> compact = PlayersImage(true);
    // The first label takes 8 bytes: a code, a four-byte length and "Ann". The second takes a
    // single code byte because the text repeats. Coins are a code and four bytes, which gives 1 +
    // 63 + 56 = 120. The assertion must stop the test on a mismatch, since fixed offsets are read
    // next.
    ASSERT_EQ(compact.size(), 1u + (50 + 8 + 5) + (50 + 1 + 5));
    // Offset 51 is the first byte after the leading byte and the 50-byte head. Code 12 carries the
    // label text in full.
    EXPECT_EQ(compact[51], 12);
    // The second cube's head starts at offset 64, so its label code is at 114. Code 62 stands for
    // the label written last.
    EXPECT_EQ(compact[1 + 63 + 50], 62);
    const std::vector<uint8_t> keyed = PlayersImage(false);
    EXPECT_EQ(keyed[1 + 50], 12);
    // In keyed form both labels are written in full. The coins record grows from 5 to 29 bytes:
    // the opening byte, the key length, a 16-byte key, the payload length and the four-byte value.
    EXPECT_EQ(keyed.size(), 1u + 2 * (50 + 8 + 1 + 4 + 16 + 4 + 4));

    FreshGame();
    ASSERT_EQ(Load(compact), LoadResult::Done);
    const ZUMFastArray_Entity& kestros = G().Group(kGroup_KestroCubes);
    ASSERT_EQ(kestros.Count(), 2u);
    // The second cube's record holds no text, so its name proves that the loader remembers the
    // last label from one entity to the next.
    for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(*kestros.GetEntity(i)->GetLabel(), "Ann");
}

TEST_F(Saving, UnlabelledThingsAndWhatTheWorldFileLeavesOut) {
    // A first unlabelled defender cube in compact mode repeats the empty last label.
    B().Place(kType_KestroCube, {0, 20, 50}, {40, 40, 40});
    EXPECT_EQ(PlayersImage(true)[51], 62);
    // The cube has to go, so that the palace cube is the first entity and its label record again
    // starts at offset 51.
    FreshGame();
    // An unlabelled palace cube still gets its label record, with the empty text.
    B().Place(kType_PalaceCube, {0, 20, 50}, {40, 40, 40});
    const std::vector<uint8_t> palace = PlayersImage(false);
    // 0e is code 14, QAX_NP_LABEL, followed by a four-byte text length of zero.
    EXPECT_EQ(std::vector<uint8_t>(palace.begin() + 51, palace.begin() + 56), Hex("0e 00 00 00 00"));
    // Players, built things, palaces and powerups are not world entities: an empty world file.
    PlacePlayer("Ann", {0, 0, 0});
    B().Pad({0, 5, 0}, {5, 5, 5}, [](Server_Entity* e) { e->SetPlayerBuilt(true); });
    B().Pad({0, 50, 0}, {5, 5, 5})->m_pGoalPad = new GoalPadStuff{{}, {}, {}, 0, 7, 0};
    // 547 bytes is the size of a keyed world file with default settings and no entities, so none
    // of the three things placed above added a record.
    EXPECT_EQ(WorldImage(false).size(), 547u);
}

TEST_F(Saving, NoPlainPasswordIsEverWritten) {
    Server_Player* p = PlacePlayer("Ann", {0, 0, 0});
    p->m_strPassword = "secret12";  // not a hash: a credential that failed to be made
    const std::vector<uint8_t> image = PlayersImage(false);
    // The raw bytes are searched, so the text would be found in whichever record it was written.
    EXPECT_FALSE(Contains(image, "secret12"));
    FreshGame();
    ASSERT_EQ(Load(image), LoadResult::Done);
    const auto* loaded = G().Group(kGroup_Players).EntityAs<Server_Player>(0);
    // The loaded credential is longer than a legacy password can be. The next check needs a
    // non-zero result, which is how libsodium reports that the empty password does not match.
    EXPECT_GT(loaded->m_strPassword.size(), kLegacyPasswordMaxBytes);
    EXPECT_NE(crypto_pwhash_str_verify(loaded->m_strPassword.c_str(), "", 0), 0);
}

TEST_F(Saving, NegativePocketCoinsSurviveInARecordOldReadersSkip) {
    Server_Player* p = PlacePlayer("Ann", {0, 0, 0});
    p->m_iPocketCoins = -500;
    const std::vector<uint8_t> image = PlayersImage(true);
    // A keyed record states the lengths of its key and its payload, so a reader that does not know
    // the key can step over the whole record.
    EXPECT_TRUE(Contains(image, kPocketCoins64Key));  // keyed even in compact mode
    FreshGame();
    ASSERT_EQ(Load(image), LoadResult::Done);
    EXPECT_EQ(G().Group(kGroup_Players).EntityAs<Server_Player>(0)->m_iPocketCoins, -500);
}

} // namespace
} // namespace persisttest
