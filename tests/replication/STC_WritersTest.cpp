/*
 * Pins the wire bytes of the message writers by running them on packets and comparing the result
 * with byte strings written out by hand. One catalogue pairs a code, a call and the expected
 * bytes; it is walked once with a fresh packet per message and once with a single packet for all
 * of them. The later tests cover the limits on text: a one-byte count allows 255 bytes, and longer
 * texts are cut where the packet reaches stc::kTextEndBytes. That position counts from the start
 * of the packet, so what was appended earlier decides how much of a later text survives.
 */
#include "replication/STC_Writers.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "replication/StcBytes.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Code = STC_MessageCode;

// Values exact in binary, so the expected floats are easy to read.
const ZUMVector kA{1.0f, 2.0f, 3.0f};       // 0000803F 00000040 00004040
// Numbers go out least significant byte first: -1.5f has the bit pattern BFC00000 and so reads
// 0000C0BF here.
const ZUMVector kB{4.0f, -1.5f, 0.5f};      // 00008040 0000C0BF 0000003F
const ZUMVector kC{0.25f, 8.0f, 16.0f};     // 0000803E 00000041 00008041
// These are macros because the expected strings are joined from adjacent literals at compile time,
// which a constant could not take part in. The space at the end keeps the next group apart.
#define A_ "0000803F 00000040 00004040 "
#define B_ "00008040 0000C0BF 0000003F "
#define C_ "0000803E 00000041 00008041 "

// In the expected text, hex digits are bytes in wire order, spaces only separate the fields, and a
// quoted part stands for its own characters.
struct Case {
    Code code;
    std::function<void(Packet&)> write;
    const char* expected;
};

// Its fixed part takes 27 bytes on the wire: code, id 34 (22), four 16-bit numbers (256 gives
// 0001), four 32-bit colours and the final 4 as one byte. The long-text test skips exactly these
// 27 bytes, so a change to the window layout has to be made there too.
const stc::Window kPleaseWait{34, 256, 0, 128, 64, 0xFFFFFF, 0x000000, 0xFFFFFF, 0xB0FFFFFF, 4};
const uint8_t kChunk[] = {1, 2, 3};

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid and both walks see the same cases in the same order.
const std::vector<Case>& Catalogue() {
    using namespace stc;
    // Several values are picked to show how a number is narrowed or widened. Welcome keeps the low
    // 16 bits, so 0x12345 goes out as 4523. A texture is widened with its sign: 40000 is 9C40 in
    // 16 bits, which is negative, hence 409CFFFF. A fast pad's look for texture 1025 and mode 3 is
    // 1 + 6144 = 0x1801, written 0118. Text counts are one byte in some messages and four in
    // others, and the expected strings tell which.
    static const std::vector<Case> cases = {
        // login and connection
        {Code::STC_PLAYER_NAME, [](Packet& p) { AppendPlayerName(p, "bob"); }, "02 03000000 'bob'"},
        {Code::STC_LOGIN_NAME_TAKEN, [](Packet& p) { AppendLoginNameTaken(p); }, "04"},
        {Code::STC_LOGIN_WRONG_PASSWORD, [](Packet& p) { AppendLoginWrongPassword(p); }, "05"},
        {Code::STC_LOGIN_NO_SUCH_PLAYER, [](Packet& p) { AppendLoginNoSuchPlayer(p); }, "06"},
        {Code::STC_LOGIN_ALREADY_ON, [](Packet& p) { AppendLoginAlreadyOn(p); }, "07"},
        {Code::STC_LOGIN_REFUSED, [](Packet& p) { AppendLoginRefused(p); }, "38"},
        {Code::STC_WELCOME, [](Packet& p) { AppendWelcome(p, 0x12345); }, "64 4523"},
        {Code::STC_VERSION, [](Packet& p) { AppendVersion(p); }, "4A 54000000"},
        {Code::STC_QUERY_EXTENSION, [](Packet& p) { AppendQueryExtension(p, "QAX_CSE1", 1); },
         "4C 08000000 'QAX_CSE1' 01"},
        {Code::STC_KEYS_REPLY, [](Packet& p) { AppendKeysReply(p, 0xBEEF); }, "63 EFBE 0000 0000"},
        // entity ids
        {Code::STC_SELECT, [](Packet& p) { AppendSelect(p, 7); }, "2E 07"},
        {Code::STC_BIND_ID, [](Packet& p) { AppendBindId(p, 9, 0x01020304); }, "2F 09 04030201"},
        // creating and removing; looks: texture 1025 keeps its low 10 bits, draw mode 3 adds 6144
        {Code::STC_CREATE, [](Packet& p) { AppendCreate(p, 10); }, "0B 0A"},
        {Code::STC_FASTADD_PAD, [](Packet& p) { AppendFastAddPad(p, kA, kB, 1025, 3); }, "78 " A_ B_ "0118"},
        {Code::STC_FASTADD_PAD_CUBE, [](Packet& p) { AppendFastAddPadCube(p, 2.0f, kB, 5, 1); },
         "79 00000040 " B_ "0508"},
        {Code::STC_FIREBLOCK, [](Packet& p) { AppendFireBlock(p, kA, kB, kC, 0xFFFF); },
         "58 " A_ B_ C_ "FFFFFFFF"},
        {Code::STC_FIREBLOCK_CUBE, [](Packet& p) { AppendFireBlockCube(p, 8.0f, kB, kC, 15); },
         "5A 00000041 " B_ C_ "0F000000"},
        {Code::STC_SCORE_PLAYER, [](Packet& p) { AppendScorePlayer(p, "ann", 3, 0x01020304, 7); },
         "5C 03 'ann' 03 04030201 07000000"},
        {Code::STC_REMOVE, [](Packet& p) { AppendRemove(p); }, "0A"},
        // motion
        {Code::STC_POSITION, [](Packet& p) { AppendPosition(p, kB); }, "70 " B_},
        {Code::STC_POS_SAME_STEP, [](Packet& p) { AppendPosSameStep(p); }, "25"},
        {Code::STC_POS_STEP8, [](Packet& p) { AppendPosStep8(p, 30, -1, 0); }, "26 1E FF 00"},
        {Code::STC_POS_STEP16, [](Packet& p) { AppendPosStep16(p, 300, -2, 1); }, "27 2C01 FEFF 0100"},
        {Code::STC_POS_STEP32, [](Packet& p) { AppendPosStep32(p, kA); }, "28 " A_},
        {Code::STC_POS_RESYNC, [](Packet& p) { AppendPosResync(p, kB, 1.0f, 2.0f, 3.0f); }, "52 " B_ A_},
        {Code::STC_YAW_SAME_STEP, [](Packet& p) { AppendYawSameStep(p); }, "29"},
        {Code::STC_YAW_STEP8, [](Packet& p) { AppendYawStep8(p, -3); }, "2A FD"},
        {Code::STC_YAW_STEP32, [](Packet& p) { AppendYawStep32(p, 0.5f); }, "2C 0000003F"},
        {Code::STC_PITCH, [](Packet& p) { AppendPitch(p, -1.5f); }, "50 0000C0BF"},
        {Code::STC_ROLL, [](Packet& p) { AppendRoll(p, 0.25f); }, "51 0000803E"},
        // looks
        {Code::STC_SIZE, [](Packet& p) { AppendSize(p, kA); }, "13 " A_},
        {Code::STC_SIZE_CUBE, [](Packet& p) { AppendSizeCube(p, 16.0f); }, "5D 00008041"},
        {Code::STC_TEXTURE_SIZE, [](Packet& p) { AppendTextureSize(p, kC); }, "32 " C_},
        {Code::STC_TEXTURE, [](Packet& p) { AppendTexture(p, 40000); }, "1D 409CFFFF"},
        {Code::STC_DRAW_MODE, [](Packet& p) { AppendDrawMode(p, 3); }, "42 03000000"},
        {Code::STC_ALPHA, [](Packet& p) { AppendAlpha(p, 200); }, "7A C8"},
        {Code::STC_BOUNCY, [](Packet& p) { AppendBouncy(p, -2); }, "6C FEFFFFFF"},
        {Code::STC_POWERUP_FLAG, [](Packet& p) { AppendPowerupFlag(p, true); }, "56 01"},
        {Code::STC_LABEL, [](Packet& p) { AppendLabel(p, "hi"); }, "5B 02 'hi'"},
        {Code::STC_LABEL_CACHE_STORE, [](Packet& p) { AppendLabelCacheStore(p, 'h', "hi"); }, "76 68 02 'hi'"},
        {Code::STC_LABEL_CACHE_USE, [](Packet& p) { AppendLabelCacheUse(p, 'h'); }, "77 68"},
        {Code::STC_GOALPAD_WARP, [](Packet& p) { AppendGoalPadWarp(p, true); }, "80 01"},
        {Code::STC_GOALPAD_MESSAGE, [](Packet& p) { AppendGoalPadMessage(p, "go"); }, "81 02000000 'go'"},
        {Code::STC_GOALPAD_TARGET, [](Packet& p) { AppendGoalPadTarget(p, kB); }, "82 " B_},
        // players
        {Code::STC_PLAYER_DISPLAY_NAME, [](Packet& p) { AppendPlayerDisplayName(p, "Zed"); }, "09 03000000 'Zed'"},
        {Code::STC_PLAYER_STATUS, [](Packet& p) { AppendPlayerStatus(p, 3); }, "22 03"},
        {Code::STC_PLAYER_CHAT_ROOM, [](Packet& p) { AppendPlayerChatRoom(p, 2); }, "84 02"},
        {Code::STC_PLAYER_COINS, [](Packet& p) { AppendPlayerCoins(p, 0x80000001u); }, "16 01000080"},
        {Code::STC_PLAYER_PROPERTY, [](Packet& p) { AppendPlayerProperty(p, 1000); }, "57 E8030000"},
        {Code::STC_PLAYER_TEAM, [](Packet& p) { AppendPlayerTeam(p, "red"); }, "71 03000000 'red'"},
        {Code::STC_OWN_SPEED, [](Packet& p) { AppendOwnSpeed(p, 1.5f); }, "6E 0000C03F"},
        {Code::STC_OWN_FLY_MODE, [](Packet& p) { AppendOwnFlyMode(p, 2); }, "6D 02"},
        {Code::STC_OWN_HP, [](Packet& p) { AppendOwnHp(p, 100); }, "0E 64000000"},
        {Code::STC_OWN_MODAL_TEXT, [](Packet& p) { AppendOwnModalText(p, "ok"); }, "1C 02000000 'ok'"},
        {Code::STC_OWN_MODAL_UP, [](Packet& p) { AppendOwnModalUp(p, true); }, "1B 01"},
        {Code::STC_OWN_TIMED_TEXT, [](Packet& p) { AppendOwnTimedText(p, "t"); }, "53 01000000 't'"},
        {Code::STC_OWN_TIMED_TEXT_TIME, [](Packet& p) { AppendOwnTimedTextTime(p, 0.5f); }, "54 0000003F"},
        {Code::STC_OWN_POWERUP_NAME, [](Packet& p) { AppendOwnPowerupName(p, 9, "Hyper"); },
         "4E 09000000 05000000 'Hyper'"},
        {Code::STC_OWN_POWERUP_TIME, [](Packet& p) { AppendOwnPowerupTime(p, 2, 4.0f); }, "4F 02000000 00008040"},
        {Code::STC_OWN_TRIFIRE, [](Packet& p) { AppendOwnTriFire(p, true); }, "7C 01"},
        {Code::STC_OWN_FB_SIZE, [](Packet& p) { AppendOwnFbSize(p, 80.0f); }, "7D 0000A042"},
        {Code::STC_OWN_FB_COOLDOWN, [](Packet& p) { AppendOwnFbCooldown(p, 4); }, "7E 04"},
        {Code::STC_OWN_FB_VELOCITY_SHARE, [](Packet& p) { AppendOwnFbVelocityShare(p, 0.5f); }, "7F 0000003F"},
        {Code::STC_OWN_FB_LIFE, [](Packet& p) { AppendOwnFbLife(p, 25); }, "83 19"},
        // stream control and administrator editor
        {Code::STC_CLIENT_MOVEMENT, [](Packet& p) { AppendClientMovement(p, true, 1); }, "6B 01 01"},
        {Code::STC_OWN_VELOCITY, [](Packet& p) { AppendOwnVelocity(p, kC); }, "6F " C_},
        {Code::STC_TICK_END, [](Packet& p) { AppendTickEnd(p); }, "3B"},
        {Code::STC_SCORES_COMPLETE, [](Packet& p) { AppendScoresComplete(p); }, "3C"},
        {Code::STC_ADMIN_MODE, [](Packet& p) { AppendAdminMode(p, true); }, "43 01"},
        {Code::STC_ADMIN_EDIT_MODE, [](Packet& p) { AppendAdminEditMode(p, 2); }, "46 02"},
        {Code::STC_ADMIN_EDIT_STEP, [](Packet& p) { AppendAdminEditStep(p, 16.0f); }, "44 00008041"},
        {Code::STC_ADMIN_SELECTION, [](Packet& p) { AppendAdminSelection(p, 0); }, "45 00000000"},
        // windows, chat, cost chart and textures
        {Code::STC_CREATE_WINDOW, [](Packet& p) { AppendCreateWindow(p, kPleaseWait, "ab"); },
         "65 22 0001 0000 8000 4000 FFFFFF00 00000000 FFFFFF00 FFFFFFB0 04 02000000 'ab'"},
        {Code::STC_DELETE_WINDOW, [](Packet& p) { AppendDeleteWindow(p, 34); }, "66 22"},
        {Code::STC_SET_WINDOW_COLOUR, [](Packet& p) { AppendSetWindowColour(p, 0, 0xFF0000); }, "67 00 0000FF00"},
        {Code::STC_CHAT_LINE, [](Packet& p) { AppendChatLine(p, "", "hi"); }, "31 00000000 02000000 'hi'"},
        {Code::STC_COST_CHART_ENTRY, [](Packet& p) { AppendCostChartEntry(p, "Rovuzad", 500); },
         "7B 07000000 'Rovuzad' F4010000"},
        {Code::STC_TEXTURE_ANNOUNCE, [](Packet& p) { AppendTextureAnnounce(p, "7.png"); }, "72 05 '7.png'"},
        {Code::STC_TEXTURE_START, [](Packet& p) { AppendTextureStart(p, "7.png"); }, "73 05 '7.png'"},
        {Code::STC_TEXTURE_CHUNK, [](Packet& p) { AppendTextureChunk(p, "7.png", kChunk); }, "74 05 '7.png' 03 010203"},
        {Code::STC_TEXTURE_READY, [](Packet& p) { AppendTextureReady(p, "7.png", 0x10007); }, "75 05 '7.png' 0700"},
    };
    return cases;
}

// Each call starts with an empty packet, so the whole room for text is there and no message
// depends on the one before it.
Bytes Written(const std::function<void(Packet&)>& write) {
    Packet p;
    write(p);
    return p.Bytes();
}

TEST(StcWritersTest, EveryMessageHasItsExactBytes) {
    std::set<uint8_t> codes;
    for (const Case& c : Catalogue()) {
        const uint8_t code = static_cast<uint8_t>(c.code);
        // The cast to int matters: a uint8_t would be streamed as a character instead of a hex
        // number.
        SCOPED_TRACE(testing::Message() << "code 0x" << std::hex << int(code));
        // The set's insert reports false for a code already present, so a code copied from another
        // case is caught here even if its bytes match.
        EXPECT_TRUE(codes.insert(code).second) << "two writers share a code";
        const Bytes bytes = Written(c.write);
        EXPECT_EQ(bytes, StcBytes(c.expected));
        // This one is fatal because the next check reads the first byte, which an empty vector
        // does not have.
        ASSERT_FALSE(bytes.empty());
        // Ties the code column to the bytes: without it a case could name one code and expect the
        // bytes of another.
        EXPECT_EQ(bytes[0], code);
    }
}

// Catches padding, or a writer that relies on starting at offset zero. All messages of the
// catalogue together must end before stc::kTextEndBytes; past that point the writers would cut
// texts and the joined bytes would no longer match.
TEST(StcWritersTest, MessagesFollowEachOtherWithNothingBetween) {
    Packet p;
    for (const Case& c : Catalogue()) c.write(p);
    Bytes expected;
    for (const Case& c : Catalogue()) {
        const Bytes one = StcBytes(c.expected);
        expected.insert(expected.end(), one.begin(), one.end());
    }
    EXPECT_EQ(p.Bytes(), expected);
}

TEST(StcWritersTest, WelcomePacketHoldsItsSixMessagesInOrder) {
    // 65536 + 513 is 0x10201, of which the low 16 bits, 0x0201, go out as 0102. The three
    // extension names have counts of 15, 8 and 21 bytes, written 0F, 08 and 15 in hex.
    EXPECT_EQ(Written([](Packet& p) { stc::AppendWelcomePacket(p, 65536 + 513, "bob"); }),
              StcBytes("64 0102 4C 0F000000 'QAX_MSG_COMMAND' 01 4C 08000000 'QAX_CSE1' 01"
                       " 4C 15000000 'QAX_MULTI_UDP_CHANNEL' 01 02 03000000 'bob' 4A 54000000"));
}

TEST(StcWritersTest, FastPadLookKeepsTenTextureBitsAndAddsTheDrawMode) {
    struct Row { uint16_t texture; uint8_t drawMode; uint16_t look; };
    // The look is the texture modulo 1024 plus 2048 times the draw mode. Texture 1024 therefore
    // becomes 0, 0xFFFF with mode 3 gives 1023 + 6144 = 7167, and 7 with mode 2 gives 7 + 4096 =
    // 4103.
    const Row rows[] = {{0, 0, 0}, {1023, 0, 1023}, {1024, 0, 0}, {1025, 3, 6145}, {0xFFFF, 3, 7167}, {7, 2, 4103}};
    for (const Row& r : rows) EXPECT_EQ(stc::FastPadLook(r.texture, r.drawMode), r.look) << r.texture;
}

// ---- text caps

std::string Bytes300() { return std::string(300, 'n'); }

// The count of these texts is a single byte. Uncut, 300 bytes would be announced as 300 - 256 =
// 44, and a reader would take the rest of the text for the next messages.
TEST(StcWritersTest, ShortTextsAreCutTo255Bytes) {
    const std::string name = Bytes300();
    const std::string first255(255, 'n');
    Packet score, label, store, ready;
    stc::AppendScorePlayer(score, name, 1, 2, 3);
    stc::AppendLabel(label, name);
    stc::AppendLabelCacheStore(store, 'n', name);
    stc::AppendTextureReady(ready, name, 4);
    // The numbers behind the name must follow the cut text directly, with nothing of the dropped
    // 45 bytes between.
    EXPECT_EQ(score.Bytes(), StcBytes("5C FF '" + first255 + "' 01 02000000 03000000"));
    EXPECT_EQ(label.Bytes(), StcBytes("5B FF '" + first255 + "'"));
    EXPECT_EQ(store.Bytes(), StcBytes("76 6E FF '" + first255 + "'"));
    EXPECT_EQ(ready.Bytes(), StcBytes("75 FF '" + first255 + "' 0400"));
}

TEST(StcWritersTest, TextureChunkTakesAtMost255Bytes) {
    const std::vector<uint8_t> file(300, 0xAB);
    Packet p;
    // The result is the number of file bytes taken, here 255 of 300, which leaves 45 for another
    // chunk.
    EXPECT_EQ(stc::AppendTextureChunk(p, "a", file), 255u);
    ASSERT_EQ(p.Size(), 1u + 2u + 1u + 255u);
    // Offset 3 is the chunk's own count: the code, the name's count and the one-letter name come
    // before it.
    EXPECT_EQ(p.Bytes()[3], 255);
    EXPECT_EQ(p.Bytes().back(), 0xAB);
}

// Reads a counted text at the cursor and checks that its count matches the bytes present.
std::string ReadWholeText(Packet& p) {
    std::string text;
    // A failed read is recorded but does not stop the test, so the caller still compares whatever
    // text came back.
    EXPECT_TRUE(p.ReadText(text));
    return text;
}

TEST(StcWritersTest, ALongTextStopsAtTheTextEndAndItsCountMatchesItsBytes) {
    const std::string huge(100000, 'x');
    struct Row {
        const char* what;
        std::function<void(Packet&)> write;
        uint32_t skipBefore;  // bytes from the start to the capped text's count
        uint32_t fixedAfter;  // bytes of the message after the text
    };
    // The rows differ in where the text sits. The powerup name has a code and a 4-byte slot before
    // its count, while the cost chart has a 4-byte price behind the text, for which the cut must
    // leave room.
    const Row rows[] = {
        {"chat line", [&](Packet& p) { stc::AppendChatLine(p, "L", huge); }, 1 + 4 + 1, 0},
        {"window", [&](Packet& p) { stc::AppendCreateWindow(p, kPleaseWait, huge); }, 27, 0},
        {"query extension", [&](Packet& p) { stc::AppendQueryExtension(p, huge, 1); }, 1, 1},
        {"cost chart", [&](Packet& p) { stc::AppendCostChartEntry(p, huge, 9); }, 1, 4},
        {"goal pad message", [&](Packet& p) { stc::AppendGoalPadMessage(p, huge); }, 1, 0},
        {"powerup name", [&](Packet& p) { stc::AppendOwnPowerupName(p, 3, huge); }, 5, 0},
        {"team", [&](Packet& p) { stc::AppendPlayerTeam(p, huge); }, 1, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        Packet p;
        r.write(p);
        // The whole message ends exactly at the limit, trailing fields included. For the cost
        // chart the text therefore gets stc::kTextEndBytes less 9: code, count and price.
        EXPECT_EQ(p.Size(), stc::kTextEndBytes);
        std::vector<uint8_t> skip(r.skipBefore);
        // Reading moves the packet's cursor, so the fixed part has to be consumed before the
        // text's count can be read.
        p.Read(skip.data(), r.skipBefore);
        const std::string text = ReadWholeText(p);
        EXPECT_EQ(text, huge.substr(0, text.size()));
        // A count too small would leave text bytes over here, and one too large would eat into the
        // fields behind the text.
        EXPECT_EQ(p.BytesLeft(), r.fixedAfter);
    }
}

TEST(StcWritersTest, ATextThatFitsExactlyIsKeptWholeAndOneByteMoreIsCut) {
    // The fixed part is 10 bytes, so a line of this length ends exactly at the limit.
    const size_t room = stc::kTextEndBytes - (1 + 4 + 1 + 4);  // code, label "L", line count
    // Both lengths give the same size: with 0 extra the line is kept whole, with 1 extra its last
    // byte is dropped.
    for (const size_t extra : {size_t(0), size_t(1)}) {
        Packet p;
        stc::AppendChatLine(p, "L", std::string(room + extra, 'y'));
        EXPECT_EQ(p.Size(), stc::kTextEndBytes) << extra;
    }
    // One byte less must make a packet one byte shorter, which shows that the size follows the
    // text and is not filled up to the limit.
    Packet below;
    stc::AppendChatLine(below, "L", std::string(room - 1, 'y'));
    EXPECT_EQ(below.Size(), stc::kTextEndBytes - 1);
}

TEST(StcWritersTest, APacketPastTheTextEndGetsEmptyTextsButWholeMessages) {
    Packet p;
    // The packet starts 10 bytes past the limit, so the room for text is below zero. It has to
    // count as none; an unsigned subtraction that wrapped round would let the whole text in.
    p.Append(std::vector<uint8_t>(stc::kTextEndBytes + 10, 0));
    const size_t before = p.Size();
    stc::AppendChatLine(p, "ZuM Server", "hello");
    // Only texts give way: the code and both 4-byte counts are still written, 1 + 4 + 4 bytes, so
    // a reader can still parse the message.
    EXPECT_EQ(p.Size(), before + 9);  // code and two zero counts
}

TEST(StcWritersTest, ManyLongTextsInOnePacketLeaveTheReserveForWhatFollows) {
    const std::string huge(40000, 'z');
    Packet p;
    // This text alone fills the packet up to the limit if 40000 bytes reach that far, and each
    // later message then adds little more than its fixed part.
    stc::AppendCreateWindow(p, kPleaseWait, huge);
    stc::AppendPlayerDisplayName(p, huge);
    for (uint32_t slot = 0; slot < 10; ++slot) stc::AppendOwnPowerupName(p, slot, huge);
    stc::AppendOwnModalText(p, huge);
    // The sum is 100 bytes: 5 for the display name, 9 for each of ten powerup names and 5 for the
    // modal text.
    const size_t fixedPartsAfterTheFirst = 5 + 10 * 9 + 5;  // codes, slots and counts
    EXPECT_LE(p.Size(), stc::kTextEndBytes + fixedPartsAfterTheFirst);
    // Text may fill a packet up to the limit, and the reserve behind it must still lie within the
    // largest packet allowed, or the fixed parts that follow would have no place.
    EXPECT_LE(stc::kTextEndBytes + stc::kTrailingReserveBytes, kMaxPacketBytes);
}

}  // namespace
