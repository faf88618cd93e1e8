#pragma once
// A client's reading of server-to-client packets, for tests: splits a packet into its messages by
// the catalogue's layouts, follows the id bindings and their recency as the client must, and says
// which mirror handle each entity message applies to. An unknown code, a cut message, an entity
// message with nothing selected or a bind that does not take the oldest id fails the read.
//
// The recency check holds for clients whose ids are freed only by STC_REMOVE; a client that
// retires fire blocks by itself frees ids silently, so such tests turn it off.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

#include "foundation/Packet.h"

namespace stcstream {

struct Message {
    uint8_t code;
    size_t offset;    // in its packet
    size_t size;      // the code byte included
    uint32_t handle;  // the mirror it applies to; 0 for a stand-alone message
};

// Codes that stand alone (stream control, administrator editor, windows, textures).
inline bool StandsAlone(uint8_t code) {
    for (uint8_t c : {0x6B, 0x6F, 0x3B, 0x3C, 0x43, 0x46, 0x44, 0x45, 0x65, 0x66, 0x2E, 0x2F, 0x72, 0x73, 0x74, 0x75})
        if (c == code) return true;
    return false;
}

// Size of the message starting at p[0] with n bytes available; 0 for an unknown code, SIZE_MAX
// when cut.
inline size_t MessageSize(const uint8_t* p, size_t n) {
    auto u32At = [&](size_t at) -> size_t {
        if (at + 4 > n) return SIZE_MAX;
        uint32_t v;
        std::memcpy(&v, p + at, 4);
        return v;
    };
    auto u8At = [&](size_t at) -> size_t { return at < n ? p[at] : SIZE_MAX; };
    auto plus = [](size_t base, size_t count) { return count == SIZE_MAX ? SIZE_MAX : base + count; };
    switch (p[0]) {
        case 0x0A: case 0x25: case 0x29: case 0x3B: case 0x3C: return 1;
        case 0x2E: case 0x0B: case 0x2A: case 0x7A: case 0x56: case 0x77: case 0x80: case 0x22: case 0x84:
        case 0x6D: case 0x1B: case 0x7C: case 0x7E: case 0x83: case 0x43: case 0x46: case 0x66: return 2;
        case 0x6B: return 3;
        case 0x26: return 4;
        case 0x1D: case 0x42: case 0x6C: case 0x5D: case 0x50: case 0x51: case 0x2C: case 0x16: case 0x57:
        case 0x6E: case 0x0E: case 0x54: case 0x7D: case 0x7F: case 0x44: case 0x45: return 5;
        case 0x2F: return 6;
        case 0x27: return 7;
        case 0x4F: return 9;
        case 0x28: case 0x70: case 0x13: case 0x32: case 0x82: case 0x6F: return 13;
        case 0x79: return 19;
        case 0x52: return 25;
        case 0x78: return 27;
        case 0x5A: return 33;
        case 0x58: return 41;
        case 0x5B: return plus(2, u8At(1));
        case 0x76: return plus(3, u8At(2));
        case 0x72: case 0x73: return plus(2, u8At(1));
        case 0x74: return u8At(1) == SIZE_MAX ? SIZE_MAX : plus(3 + p[1], u8At(2 + p[1]));
        case 0x75: return plus(4, u8At(1));
        case 0x5C: return plus(11, u8At(1));
        case 0x09: case 0x71: case 0x1C: case 0x53: case 0x81: return plus(5, u32At(1));
        case 0x4E: return plus(9, u32At(5));
        case 0x65: return plus(31, u32At(27));
        default: return 0;
    }
}

class Reader {
public:
    explicit Reader(bool checkRecency = true) : m_bCheckRecency(checkRecency) {
        for (int id = 0; id < 256; ++id) m_order.push_back(static_cast<uint8_t>(id));  // oldest first
    }

    // Appends the packet's messages to out.
    ::testing::AssertionResult Read(const Packet& packet, std::vector<Message>& out) {
        const uint8_t* p = packet.Data();
        const size_t n = packet.Size();
        for (size_t i = 0; i < n;) {
            const size_t size = MessageSize(p + i, n - i);
            if (size == 0) return ::testing::AssertionFailure() << "unknown code " << int(p[i]) << " at " << i;
            if (size == SIZE_MAX || i + size > n) return ::testing::AssertionFailure() << "message " << int(p[i]) << " cut at " << i;
            const uint8_t code = p[i];
            if (code == 0x2E || code == 0x2F) {
                const uint8_t id = p[i + 1];
                if (code == 0x2F) {
                    if (m_bCheckRecency && id != m_order.front())
                        return ::testing::AssertionFailure() << "bind of id " << int(id) << ", oldest is " << int(m_order.front());
                    uint32_t handle;
                    std::memcpy(&handle, p + i + 2, 4);
                    m_handleOfId[id] = handle;
                } else if (m_handleOfId.count(id) == 0) {
                    return ::testing::AssertionFailure() << "select of unbound id " << int(id);
                }
                MoveTo(id, true);
                m_selected = static_cast<int>(id);
            }
            uint32_t handle = 0;
            if (!StandsAlone(code)) {
                if (m_selected < 0) return ::testing::AssertionFailure() << "entity message " << int(code) << " with nothing selected";
                handle = m_handleOfId[static_cast<uint8_t>(m_selected)];
            } else if (code == 0x2E || code == 0x2F) {
                handle = m_handleOfId[static_cast<uint8_t>(m_selected)];
            }
            out.push_back({code, i, size, handle});
            if (code == 0x0A) {
                const uint8_t id = static_cast<uint8_t>(m_selected);
                MoveTo(id, false);
                m_handleOfId.erase(id);
                m_selected = -1;
            }
            i += size;
        }
        return ::testing::AssertionSuccess();
    }

    // The messages of one packet, failing the test when it cannot be read.
    std::vector<Message> ReadAll(const Packet& packet) {
        std::vector<Message> out;
        EXPECT_TRUE(Read(packet, out));
        return out;
    }

private:
    void MoveTo(uint8_t id, bool newest) {
        m_order.erase(std::find(m_order.begin(), m_order.end(), id));
        if (newest) {
            m_order.push_back(id);
        } else {
            m_order.insert(m_order.begin(), id);
        }
    }

    bool m_bCheckRecency;
    std::vector<uint8_t> m_order;
    std::map<uint8_t, uint32_t> m_handleOfId;
    int m_selected = -1;
};

}  // namespace stcstream
