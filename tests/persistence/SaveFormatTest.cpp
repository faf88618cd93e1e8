// The record framing, the key table and byte-exact images of small files.
#include <gtest/gtest.h>

#include "persistence/SaveFormat.h"
#include "persistence/Server_File.h"
#include "persistence/PersistenceFixture.h"

namespace persisttest {
namespace {

// The lookup answers 0 for a key it does not know, so the cases with 0 are misses: wrong case, a
// bare prefix, the empty key and a trailing space must not match.
TEST(SaveFormatKeys, LookUpIsExactAndCaseSensitive) {
    const struct {
        const char* key;
        uint8_t code;
    } cases[] = {
        {"QAX_ENTITY_SPLINELIFTINFO", 255}, {"QAX_NP_LABEL", 14},  {"QAX_FILE_ADD_ENTITY", 1},
        {"KTR_ENTITY_JAIL_DISALLOW", 253},  {"KTR_ENTITY_JAIL_RELEASE", 254},
        {"qax_np_label", 0},                {"QAX_", 0},           {"", 0},
        {"QAX_NP_LABEL ", 0},               {"QAX_POCKET_COINS_I64", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(LoadRoutine_TranslateStringToCommand(c.key), c.code) << c.key;

    // Every code with a key comes back from its key; the framing codes have none.
    for (int code = 0; code < 256; ++code) {
        // The counter is an int because a uint8_t one would wrap from 255 to 0 and the loop would
        // not end; the cast is exact for 0 to 255.
        const std::string_view key = SaveCommandKey(static_cast<uint8_t>(code));
        if (!key.empty()) {
            EXPECT_EQ(LoadRoutine_TranslateStringToCommand(key), code) << key;
        }
    }
    // 24 is the byte 18 hex that opens a keyed record, so a key translating to it would blur the
    // two record forms.
    EXPECT_TRUE(SaveCommandKey(23).empty());
    EXPECT_TRUE(SaveCommandKey(24).empty());
}

TEST(SaveFormatKeys, ExtensionRecordForms) {
    const uint8_t one = 1;
    Packet compact, keyed;
    Append_QAX_StringCommand(compact, "QAX_COMPACT_SAVE_MODE", std::span<const uint8_t>(&one, 1), true);
    Append_QAX_StringCommand(keyed, "QAX_COMPACT_SAVE_MODE", std::span<const uint8_t>(&one, 1), false);
    // Compact form: the key's code, 3b hex or 59, then the payload with no length in front, so a
    // reader has to know the payload's size from the code.
    EXPECT_EQ(compact.Bytes(), Hex("3b 01"));
    // Keyed form: 18 hex, the key length as a little-endian 32-bit number (15 hex is 21
    // characters), the key without a terminating zero, then the payload length 1 and the payload
    // byte.
    std::vector<uint8_t> expected = Hex("18 15 00 00 00");
    for (char c : std::string_view("QAX_COMPACT_SAVE_MODE")) expected.push_back(static_cast<uint8_t>(c));
    for (uint8_t b : Hex("01 00 00 00 01")) expected.push_back(b);
    EXPECT_EQ(keyed.Bytes(), expected);

    // A key without a code stays keyed in compact mode too.
    Packet unknown;
    Append_QAX_StringCommand(unknown, "ZZZZZ", std::span<const uint8_t>(&one, 1), true);
    EXPECT_EQ(unknown.Bytes()[0], 24);
}

using SmallFiles = PersistenceTest;

TEST_F(SmallFiles, EmptyWorldWithDefaultSettings) {
    const std::vector<uint8_t> keyed = WorldImage(false);
    EXPECT_EQ(keyed.size(), 547u);
    EXPECT_EQ(Sha256Hex(keyed), "c0f0de2bc9cfe58ac4bff7047146d870021d6025abc0b8ae949ce2fb70cd69aa");
    // 62 bytes against 547 keyed. Code bytes are followed by bare values: 32 64 00 00 00 is code
    // 50 with 100, and 3b 01 is the very record the extension test builds.
    EXPECT_EQ(WorldImage(true), Hex("0b 12 00 00 00 00 13 00 15 06 00 00 00 1b 00 00 00 00 32 64 00 00 00 34 e8 03 00 00"
                                    "36 0a d7 a3 3c 37 42 60 e5 3b 3d 8f c2 75 3d 38 01 00 00 00 39 08 00 00 00 3a 05 00"
                                    "00 00 3b 01 3f 01"));
}

// One plain world pad and one spawn row.
TEST_F(SmallFiles, WorldPadAndSpawnRowAreAFixedPoint) {
    Server_Entity* pad = B().Pad({100, 50, -200}, {400, 100, 400});
    pad->m_usTexture = 12;
    pad->SetDrawMode(0);
    m_positions.Append(new ZUMVector{500, 100, 500});
    m_kinds.push_back(5);

    const std::vector<uint8_t> image = WorldImage(false);
    // Floats are little-endian, so 00 00 c8 42 is 100. The last row is code 7, the position 500,
    // 100, 500 and the kind 5 in four bytes. After the 0b come 58 + 9 + 23 + 17 = 107 bytes, just
    // what 654 has over the empty world's 547.
    const std::vector<uint8_t> records = Hex(
        "0b"
        "01 04 00 00 c8 42 00 00 48 42 00 00 48 c3 00 00 c8 43 00 00 c8 42 00 00 c8 43"
        "00 00 00 00 00 00 00 43 00 00 00 43 00 00 00 43 0c 00 00 00 00 00 00 00"
        "00 00 00 00 00 00 00 00"
        "09 00 00 00 00 00 00 00 00"
        "03 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
        "07 00 00 fa 43 00 00 c8 42 00 00 fa 43 05 00 00 00");
    ASSERT_EQ(image.size(), 654u);
    EXPECT_TRUE(std::equal(records.begin(), records.end(), image.begin()));
    EXPECT_EQ(Sha256Hex(image), "cc256f4a67141a8bbb52f82d8c7140b098afd63db1b2e7ff65529b1029893f0a");

    FreshGame();
    ClearSpawnTable();
    m_positions.Append(new ZUMVector{1, 2, 3});  // rows are appended to what is there
    m_kinds.push_back(7);
    ASSERT_EQ(Load(image), LoadResult::Done);
    EXPECT_EQ(m_positions.Count(), 2u);
    EXPECT_EQ(m_kinds[1], 5u);
    // The row put in before the load still stands at index 0. Position and kind share an index, so
    // it is taken out of both arrays, which leaves only the loaded row to be written again. Erase
    // hands the vector back and the caller deletes it.
    delete m_positions.Erase(0);
    m_kinds.erase(m_kinds.begin());
    EXPECT_EQ(WorldImage(false), image);
}

// One player "Bob" with a 64-byte credential.
TEST_F(SmallFiles, PlayersFileWithOnePlayer) {
    Server_Player* bob = PlacePlayer("Bob", {400, 200, -200});
    bob->m_usTexture = 1;
    bob->m_vTextureSize = {128, 128, 128};
    bob->SetDrawMode(0);
    bob->m_iPocketCoins = 1000;
    bob->m_uiOfflineTime = 108000;

    const std::vector<uint8_t> image = PlayersImage(false);
    ASSERT_EQ(image.size(), 371u);
    EXPECT_EQ(Sha256Hex(image), "4f94d6c6cecd6ce2a5e8cd18c51036af6e2ca4a705a77399a8084dfdde74a27a");
    // The entity record is 164 bytes: 50 + 7 + 68 + 4 + 3 + 4 + 4 + 24.
    EXPECT_EQ(image[165], 0x09);
    // A keyed record of 32 bytes: 18 hex, key length 19, the key's characters, payload length 4
    // and four zero bytes.
    const std::vector<uint8_t> tail = Hex(
        "18 13 00 00 00 51 41 58 5f 50 4c 41 59 45 52 5f 54 45 41 4d 4e 41 4d 45 04 00 00 00 00 00 00 00");
    EXPECT_TRUE(std::equal(tail.rbegin(), tail.rend(), image.rbegin()));

    FreshGame();
    ASSERT_EQ(Load(image), LoadResult::Done);
    ASSERT_EQ(G().Group(kGroup_Players).Count(), 1u);
    auto* loaded = G().Group(kGroup_Players).EntityAs<Server_Player>(0);
    EXPECT_EQ(loaded->m_strName, "Bob");
    EXPECT_EQ(loaded->m_strPassword, std::string(64, 'X'));
    EXPECT_EQ(loaded->m_iPocketCoins, 1000);
    EXPECT_EQ(loaded->m_uiOfflineTime, 108000u);
    EXPECT_EQ(loaded->m_bMoving, 1);
    EXPECT_EQ(PlayersImage(false), image);
}

TEST_F(SmallFiles, SplineLiftPayload) {
    Server_Entity* pad = B().Pad({0, 100, 0}, {100, 10, 100});
    pad->m_pLift = new LiftStuff();
    pad->m_pLift->m_ucSpline = 1;
    pad->m_pLift->m_ucFinalized = 1;
    pad->m_pLift->m_ucDirection = 1;
    pad->m_pLift->m_fSpeed = 2.0f;
    pad->m_pLift->m_fProgress = 0.5f;
    for (ZUMVector v : {ZUMVector{0, 10, 0}, ZUMVector{100, 10, 0}, ZUMVector{100, 10, 100}, ZUMVector{0, 10, 100}})
        pad->m_pLift->m_controlPoints.Append(new ZUMVector(v));
    Packet compact;
    Append_QAX_ENTITY_LIFTINFO(compact, *pad, true);
    // Code 255, one flag byte, speed 2.0, progress 0.5, the point count 4 and four points of three
    // floats: 1 + 1 + 4 + 4 + 4 + 48 = 62 bytes.
    EXPECT_EQ(compact.Bytes(), Hex("ff 01 00 00 00 40 00 00 00 3f 04 00 00 00 00 00 00 00 00 00 20 41 00 00 00 00"
                                   "00 00 c8 42 00 00 20 41 00 00 00 00 00 00 c8 42 00 00 20 41 00 00 c8 42 00 00"
                                   "00 00 00 00 20 41 00 00 c8 42"));
    Packet keyed;
    Append_QAX_ENTITY_LIFTINFO(keyed, *pad, false);
    // Marker, key length, the 25 characters of the key, payload length, and the same 61 bytes that
    // follow the code in the compact form.
    EXPECT_EQ(keyed.Size(), 1u + 4u + 25u + 4u + 61u);

    pad->m_pLift->m_ucFinalized = 0;  // an unfinished spline is not saved
    Packet none;
    Append_QAX_ENTITY_LIFTINFO(none, *pad, true);
    EXPECT_EQ(none.Size(), 0u);
}

} // namespace
} // namespace persisttest
