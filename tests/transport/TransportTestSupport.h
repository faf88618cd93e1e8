#pragma once
// Fixtures of the transport tests: hex byte strings, a recording Socket2, the fake clock and a
// capture of the chat log.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/ChatLog.h"
#include "platform/Clock.h"
#include "platform/Socket.h"
#include "transport/UDPClient.h"

namespace transport_test {

using Bytes = std::vector<uint8_t>;

// "05 01 41" -> {0x05, 0x01, 0x41}; "" -> {}.
inline Bytes Hex(const std::string& text) {
    Bytes bytes;
    unsigned value = 0;
    int digits = 0;
    for (char ch : text) {
        if (ch == ' ') continue;
        value = value * 16 + unsigned(ch <= '9' ? ch - '0' : (ch | 0x20) - 'a' + 10);
        if (++digits == 2) {
            bytes.push_back(uint8_t(value));
            value = 0;
            digits = 0;
        }
    }
    return bytes;
}

inline std::string ToHex(const Bytes& bytes) {
    std::string text;
    char two[4];
    for (uint8_t b : bytes) {
        std::snprintf(two, sizeof two, text.empty() ? "%02X" : " %02X", b);
        text += two;
    }
    return text;
}

inline std::vector<std::string> ToHex(const std::vector<Bytes>& list) {
    std::vector<std::string> texts;
    for (const Bytes& b : list) texts.push_back(ToHex(b));
    return texts;
}

// Records every datagram a peer sends, in order.
class CaptureSocket {
public:
    CaptureSocket() : m_socket{&Record, this} {}
    Socket2* Socket() { return &m_socket; }

    // Everything sent since the last Take, oldest first.
    std::vector<Bytes> Take() {
        std::vector<Bytes> taken;
        taken.swap(m_sent);
        return taken;
    }
    // As Take, without keep-alives.
    std::vector<Bytes> TakeData() {
        std::vector<Bytes> taken;
        for (Bytes& b : Take())
            if (!(b.size() == 1 && b[0] == kDatagram_KeepAlive)) taken.push_back(std::move(b));
        return taken;
    }
    const platform::SocketAddress& LastTo() const { return m_lastTo; }

private:
    static void Record(void* context, const platform::SocketAddress& to, const uint8_t* bytes, uint32_t length) {
        auto* self = static_cast<CaptureSocket*>(context);
        self->m_lastTo = to;
        self->m_sent.emplace_back(bytes, bytes + length);
    }

    Socket2 m_socket;
    std::vector<Bytes> m_sent;
    platform::SocketAddress m_lastTo;
};

// The fake counter for the guard's lifetime: every Timer moves only when the test moves it.
class FakeClock {
public:
    explicit FakeClock(int64_t start = 1'000'000'000'000) { platform::UseFakeCounter(start); }
    ~FakeClock() { platform::UseRealCounter(); }
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    void Advance(double seconds) { platform::AdvanceFakeSeconds(seconds); }
};

// The chat log's lines for the guard's lifetime, instead of the file.
class LogCapture {
public:
    LogCapture() {
        SetChatLogSink([this](const std::string& line) { m_lines.push_back(line); });
    }
    ~LogCapture() { SetChatLogSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // Lines logged under the name, e.g. "WARNING".
    std::vector<std::string> Under(const std::string& name) const {
        std::vector<std::string> found;
        for (const std::string& line : m_lines)
            if (line.find("] " + name + ": ") != std::string::npos) found.push_back(line);
        return found;
    }

private:
    std::vector<std::string> m_lines;
};

inline std::string Text(const Packet& packet) {
    return std::string(reinterpret_cast<const char*>(packet.Data()), packet.Size());
}

} // namespace transport_test
