#pragma once
// The one byte buffer of the server: message batches, datagram payloads and whole save files.
//
// Encodings (little-endian, no alignment, no padding, nothing between values):
//   kind            bytes
//   u8, i8, bool    1 (a bool is 0 or 1)
//   u16, i16        2
//   u32, i32        4
//   f32             4, IEEE 754 single
//   ZUMVector       12: f32 x, f32 y, f32 z
//   text            u32 byte count, then the bytes, no terminator
//   short text      u8 byte count (at most 255), then the bytes, no terminator
//
// Reads are bounded: the cursor never passes the end, and a short read fills only the bytes that
// were present, leaving the rest of the destination as it was.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ZUMVector.h"

static_assert(std::endian::native == std::endian::little, "packets copy host bytes as little-endian");
static_assert(sizeof(float) == 4, "f32 is four bytes");
static_assert(sizeof(ZUMVector) == 12, "a vector is three packed floats");

class Packet {
public:
    static constexpr size_t kReservedBytes = 512;  // one allocation covers a usual message batch
    static constexpr float kDefaultResendRate = 2.0f;
    static constexpr uint32_t kShortTextMax = 255;  // the count must fit its single byte

    float m_fResendRate = kDefaultResendRate;  // sends per second while unacknowledged

    Packet() { m_bytes.reserve(kReservedBytes); }
    // A packet of exactly these bytes, with no room reserved beyond them (a received payload).
    Packet(const uint8_t* data, size_t n) : m_bytes(data, data + n) {}
    Packet(const Packet&) = default;
    Packet& operator=(const Packet&) = default;

    // ---- writing (never moves the cursor)
    void Append(const void* data, size_t n) {
        if (n == 0) return;
        const auto* p = static_cast<const uint8_t*>(data);
        m_bytes.insert(m_bytes.end(), p, p + n);
    }
    void Append(const std::vector<uint8_t>& buffer) { Append(buffer.data(), buffer.size()); }

    void AppendU8(uint8_t v) { m_bytes.push_back(v); }
    void AppendI8(int8_t v) { AppendRaw(v); }
    void AppendBool(bool v) { m_bytes.push_back(v ? 1 : 0); }
    void AppendU16(uint16_t v) { AppendRaw(v); }
    void AppendI16(int16_t v) { AppendRaw(v); }
    void AppendU32(uint32_t v) { AppendRaw(v); }
    void AppendI32(int32_t v) { AppendRaw(v); }
    void AppendF32(float v) { AppendRaw(v); }
    void AppendVector(const ZUMVector& v) {
        AppendF32(v.x);
        AppendF32(v.y);
        AppendF32(v.z);
    }
    // u32 count, then the bytes.
    void AppendText(std::string_view text) {
        AppendU32(static_cast<uint32_t>(text.size()));
        Append(text.data(), text.size());
    }
    // u8 count, then the bytes; a longer text is cut to its first 255 bytes.
    void AppendShortText(std::string_view text) {
        const size_t n = std::min<size_t>(text.size(), kShortTextMax);
        AppendU8(static_cast<uint8_t>(n));
        Append(text.data(), n);
    }

    // ---- reading (never changes the bytes)
    uint32_t BytesLeft() const { return static_cast<uint32_t>(m_bytes.size()) - m_uiReadCursor; }

    // Copies min(n, BytesLeft) bytes to dest, advances past them and returns how many.
    uint32_t Read(void* dest, uint32_t n) {
        const uint32_t k = std::min(n, BytesLeft());
        if (k != 0) std::memcpy(dest, m_bytes.data() + m_uiReadCursor, k);
        m_uiReadCursor += k;
        return k;
    }

    // Typed reads return the bytes copied; fewer than the value's size means it was cut short.
    uint32_t ReadU8(uint8_t& v) { return Read(&v, 1); }
    uint32_t ReadI8(int8_t& v) { return Read(&v, 1); }
    uint32_t ReadU16(uint16_t& v) { return Read(&v, 2); }
    uint32_t ReadI16(int16_t& v) { return Read(&v, 2); }
    uint32_t ReadU32(uint32_t& v) { return Read(&v, 4); }
    uint32_t ReadI32(int32_t& v) { return Read(&v, 4); }
    uint32_t ReadF32(float& v) { return Read(&v, 4); }
    // Any non-zero byte is true; the byte is never copied into the bool itself.
    uint32_t ReadBool(bool& v) {
        uint8_t b = 0;
        const uint32_t k = ReadU8(b);
        if (k != 0) v = b != 0;
        return k;
    }
    uint32_t ReadVector(ZUMVector& v) { return ReadF32(v.x) + ReadF32(v.y) + ReadF32(v.z); }

    // Reads a u32 count and then at most that many of the bytes left into text (replacing it);
    // true when the count and every byte it announces were present.
    bool ReadText(std::string& text) {
        uint32_t count = 0;
        const bool haveCount = ReadU32(count) == 4;
        return ReadCountedBytes(count, text) && haveCount;
    }
    // As ReadText with a u8 count.
    bool ReadShortText(std::string& text) {
        uint8_t count = 0;
        const bool haveCount = ReadU8(count) == 1;
        return ReadCountedBytes(count, text) && haveCount;
    }

    // ---- the byte string
    size_t Size() const { return m_bytes.size(); }
    const uint8_t* Data() const { return m_bytes.data(); }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    size_t Capacity() const { return m_bytes.capacity(); }
    uint32_t ReadCursor() const { return m_uiReadCursor; }
    // Back to a place read before (a message that must be read again later).
    void RewindReadCursor(uint32_t to) { m_uiReadCursor = std::min(to, m_uiReadCursor); }

private:
    template <typename T>
    void AppendRaw(T v) {
        uint8_t raw[sizeof(T)];
        std::memcpy(raw, &v, sizeof(T));
        m_bytes.insert(m_bytes.end(), raw, raw + sizeof(T));
    }

    bool ReadCountedBytes(uint32_t count, std::string& text) {
        const uint32_t k = std::min(count, BytesLeft());
        text.assign(reinterpret_cast<const char*>(m_bytes.data()) + m_uiReadCursor, k);
        m_uiReadCursor += k;
        return k == count;
    }

    std::vector<uint8_t> m_bytes;
    uint32_t m_uiReadCursor = 0;  // never above m_bytes.size()
};
