/*
 * Checks a byte buffer that is filled by Append calls and emptied by Read calls moving a cursor
 * towards the end. Numeric reads return the number of bytes taken, while text reads return whether
 * the whole text was there. The tests fix the exact byte layout, then the round trip, then what
 * happens when fewer bytes remain than were asked for. The last one replays random reads and
 * compares each with a result worked out separately.
 */
#include "foundation/Packet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Runs the writer on a new packet and returns a copy of its bytes, as the packet itself ends with
// the call.
Bytes Written(const std::function<void(Packet&)>& write) {
    Packet p;
    write(p);
    return p.Bytes();
}

TEST(PacketTest, NewPacketIsEmptyWithDefaultRateAndReservedBytes) {
    Packet p;
    EXPECT_EQ(p.m_fResendRate, 2.0f);
    EXPECT_EQ(p.Size(), 0u);
    EXPECT_EQ(p.ReadCursor(), 0u);
    EXPECT_EQ(p.BytesLeft(), 0u);
    // Reserved storage is separate from content: capacity is at least 512 while the size is still
    // 0.
    EXPECT_GE(p.Capacity(), 512u);
}

TEST(PacketTest, EveryEncodingIsLittleEndianAndPacked) {
    const std::string s300(300, 'x');
    // A short text has a one-byte length, so 300 characters are cut to 255. The result is the byte
    // 255 and then 255 characters, 256 bytes in all.
    Bytes first255 = {255};
    first255.insert(first255.end(), 255, 'x');

    struct Case {
        const char* what;
        std::function<void(Packet&)> write;
        Bytes expected;
    };
    // Text carries a four-byte count and short text a one-byte count, and neither ends in a
    // terminator. Negative values appear in two's complement, so -2 as 16 bits is FE FF. The last
    // case shows there is no padding: 1, 2 and 3 in widths of 1, 2 and 4 take 7 bytes.
    const Case cases[] = {
        {"u8", [](Packet& p) { p.AppendU8(0xAB); }, {0xAB}},
        {"i8", [](Packet& p) { p.AppendI8(-1); }, {0xFF}},
        {"bool true", [](Packet& p) { p.AppendBool(true); }, {1}},
        {"bool false", [](Packet& p) { p.AppendBool(false); }, {0}},
        {"u16", [](Packet& p) { p.AppendU16(0x1234); }, {0x34, 0x12}},
        {"i16", [](Packet& p) { p.AppendI16(-2); }, {0xFE, 0xFF}},
        {"u32 1", [](Packet& p) { p.AppendU32(1); }, {1, 0, 0, 0}},
        {"i32", [](Packet& p) { p.AppendI32(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"f32 2.0", [](Packet& p) { p.AppendF32(2.0f); }, {0, 0, 0, 0x40}},
        {"vector", [](Packet& p) { p.AppendVector({1.0f, 2.0f, -2.0f}); },
         {0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0, 0xC0}},
        {"text abc", [](Packet& p) { p.AppendText("abc"); }, {3, 0, 0, 0, 'a', 'b', 'c'}},
        {"empty text", [](Packet& p) { p.AppendText(""); }, {0, 0, 0, 0}},
        {"short text abc", [](Packet& p) { p.AppendShortText("abc"); }, {3, 'a', 'b', 'c'}},
        {"short text of 300 bytes", [&](Packet& p) { p.AppendShortText(s300); }, first255},
        {"raw bytes", [](Packet& p) { p.Append("\x01\x02", 2); }, {1, 2}},
        {"buffer", [](Packet& p) { p.Append(Bytes{9, 8, 7}); }, {9, 8, 7}},
        {"values follow each other",
         [](Packet& p) {
             p.AppendU8(1);
             p.AppendU16(2);
             p.AppendU32(3);
         },
         {1, 2, 0, 3, 0, 0, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Written(c.write), c.expected) << c.what;
}

// The bytes carry no type marks, so the reads must follow the order and kinds of the writes
// exactly. Several values lie in the upper half of the unsigned range or are negative, which would
// show a signed and unsigned mix-up.
TEST(PacketTest, EveryKindReadsBackWhatWasWritten) {
    Packet p;
    p.AppendU8(200);
    p.AppendI8(-100);
    p.AppendBool(true);
    p.AppendU16(65000);
    p.AppendI16(-30000);
    p.AppendU32(4000000000u);
    p.AppendI32(-2000000000);
    p.AppendF32(-1.5f);
    p.AppendVector({0.25f, -8.0f, 1e30f});
    p.AppendText("hello");
    p.AppendShortText("hi");

    uint8_t u8 = 0; int8_t i8 = 0; bool b = false; uint16_t u16 = 0; int16_t i16 = 0;
    uint32_t u32 = 0; int32_t i32 = 0; float f = 0; ZUMVector v{}; std::string text, shortText;
    EXPECT_EQ(p.ReadU8(u8), 1u);
    EXPECT_EQ(p.ReadI8(i8), 1u);
    EXPECT_EQ(p.ReadBool(b), 1u);
    EXPECT_EQ(p.ReadU16(u16), 2u);
    EXPECT_EQ(p.ReadI16(i16), 2u);
    EXPECT_EQ(p.ReadU32(u32), 4u);
    EXPECT_EQ(p.ReadI32(i32), 4u);
    EXPECT_EQ(p.ReadF32(f), 4u);
    EXPECT_EQ(p.ReadVector(v), 12u);
    EXPECT_TRUE(p.ReadText(text));
    EXPECT_TRUE(p.ReadShortText(shortText));
    // Nothing left over means the reads took exactly as many bytes as the writes produced.
    EXPECT_EQ(p.BytesLeft(), 0u);

    EXPECT_EQ(u8, 200);
    EXPECT_EQ(i8, -100);
    EXPECT_TRUE(b);
    EXPECT_EQ(u16, 65000);
    EXPECT_EQ(i16, -30000);
    EXPECT_EQ(u32, 4000000000u);
    EXPECT_EQ(i32, -2000000000);
    EXPECT_EQ(f, -1.5f);
    EXPECT_EQ(v.x, 0.25f);
    EXPECT_EQ(v.y, -8.0f);
    EXPECT_EQ(v.z, 1e30f);
    EXPECT_EQ(text, "hello");
    EXPECT_EQ(shortText, "hi");
}

TEST(PacketTest, ShortReadFillsOnlyThePresentLowBytes) {
    Packet p;
    p.Append("\x11\x22", 2);
    // A recognisable starting value shows which bytes the read replaced. The two present bytes, 11
    // and 22, overwrite DD and CC, and the high half AABB stays.
    uint32_t v = 0xAABBCCDD;
    EXPECT_EQ(p.ReadU32(v), 2u);
    EXPECT_EQ(v, 0xAABB2211u);
    EXPECT_EQ(p.BytesLeft(), 0u);
    EXPECT_EQ(p.ReadCursor(), p.Size());

    // With the cursor at the end a read returns 0 and leaves its target alone, so callers need to
    // check the count or set a default first.
    uint8_t after = 0x5A;
    EXPECT_EQ(p.ReadU8(after), 0u);
    EXPECT_EQ(after, 0x5A);
    EXPECT_EQ(p.ReadU32(v), 0u);
    EXPECT_EQ(v, 0xAABB2211u);
}

TEST(PacketTest, ReadTextWithMissingBytesTakesWhatIsLeftAndFails) {
    struct Case {
        const char* what;
        Bytes bytes;
        bool ok;
        std::string text;
    };
    // In the first case the count asks for 10, but only 4 characters follow: all 4 are taken and
    // the read reports failure. In the second the count itself is incomplete, so its 2 bytes are
    // used up and the text comes back empty.
    const Case cases[] = {
        {"count 10, 4 bytes left", {10, 0, 0, 0, 'a', 'b', 'c', 'd'}, false, "abcd"},
        {"count cut short", {3, 0}, false, ""},
        {"nothing at all", {}, false, ""},
        {"count 0", {0, 0, 0, 0}, true, ""},
        {"exact", {2, 0, 0, 0, 'o', 'k'}, true, "ok"},
    };
    for (const Case& c : cases) {
        Packet p;
        p.Append(c.bytes);
        // Old content shows that the text is replaced even when the read fails.
        std::string text = "previous";
        EXPECT_EQ(p.ReadText(text), c.ok) << c.what;
        EXPECT_EQ(text, c.text) << c.what;
        EXPECT_EQ(p.BytesLeft(), 0u) << c.what;
        uint8_t next = 7;
        EXPECT_EQ(p.ReadU8(next), 0u) << c.what;
    }
}

TEST(PacketTest, AnyNonZeroByteReadsAsTrue) {
    Packet p;
    // The explicit length matters because the first byte is zero and would end a C string.
    p.Append("\x00\x01\x07\xFF", 4);
    const bool expected[] = {false, true, true, true};
    for (bool e : expected) {
        // Starts as the opposite of the expected value, so a read that leaves it unset is caught.
        bool b = !e;
        EXPECT_EQ(p.ReadBool(b), 1u);
        EXPECT_EQ(b, e);
    }
}

// Random reads of every kind over random bytes: the cursor never passes the end, each read takes
// exactly min(asked, left), and the bytes never change.
TEST(PacketTest, BoundedReadsHoldTheirInvariantsOnArbitraryInput) {
    // A fixed seed gives the same sequence on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 200; ++round) {
        Packet p;
        const size_t size = rng() % 40;
        for (size_t i = 0; i < size; ++i) p.AppendU8(static_cast<uint8_t>(rng()));
        const Bytes original = p.Bytes();

        for (int step = 0; step < 30; ++step) {
            const uint32_t left = p.BytesLeft();
            const uint32_t cursor = p.ReadCursor();
            uint32_t expectedTaken = 0;
            uint32_t taken = 0;
            switch (rng() % 6) {
            case 0: { uint8_t v; taken = p.ReadU8(v); expectedTaken = std::min(1u, left); break; }
            case 1: { uint16_t v; taken = p.ReadU16(v); expectedTaken = std::min(2u, left); break; }
            case 2: { uint32_t v; taken = p.ReadU32(v); expectedTaken = std::min(4u, left); break; }
            case 3: { ZUMVector v; taken = p.ReadVector(v); expectedTaken = std::min(12u, left); break; }
            case 4: {
                uint8_t buf[16];
                // At most 16, the size of the buffer above.
                const uint32_t n = rng() % 17;
                taken = p.Read(buf, n);
                expectedTaken = std::min(n, left);
                break;
            }
            default: {
                std::string text;
                const bool ok = p.ReadText(text);
                // ReadText returns only success or failure, so the bytes taken come from how far
                // the cursor moved.
                taken = p.ReadCursor() - cursor;
                // Too few bytes for the count: the read fails and still consumes the rest.
                if (left < 4) {
                    EXPECT_FALSE(ok);
                    expectedTaken = left;
                } else {
                    uint32_t count;
                    // Reads the count from the saved copy at the old cursor, independently of the
                    // packet. Copying bytes avoids an unaligned access, and the result matches the
                    // wire order on a little-endian host.
                    std::memcpy(&count, original.data() + cursor, 4);
                    // Taking the minimum before adding 4 keeps the sum at or below left. Adding 4
                    // to a count of 0xFFFFFFFF first would wrap to 3.
                    expectedTaken = 4 + std::min(count, left - 4);
                    EXPECT_EQ(ok, count <= left - 4);
                    EXPECT_EQ(text.size(), expectedTaken - 4);
                }
            }
            }
            // Stops at the first mismatch, since later steps depend on the cursor being right.
            ASSERT_EQ(taken, expectedTaken);
            ASSERT_EQ(p.ReadCursor(), cursor + taken);
            ASSERT_LE(p.ReadCursor(), p.Size());
        }
        EXPECT_EQ(p.Bytes(), original);
    }
}

} // namespace
