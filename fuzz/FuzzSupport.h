#pragma once
// What every fuzz target shares: a reader over the input, a check that stops the run with a
// reason, and the chat log turned off (the targets must not fill a folder with lines).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "foundation/ChatLog.h"

namespace fuzzsupport {

// A broken invariant is a finding: libFuzzer keeps the input that led here.
[[noreturn]] inline void Broken(const std::string& what) {
    std::fprintf(stderr, "INVARIANT BROKEN: %s\n", what.c_str());
    std::fflush(stderr);
    std::abort();
}
inline void Check(bool holds, const char* what) {
    if (!holds) Broken(what);
}

// Reads the input front to back; past the end every read gives zeros and Done turns true.
class Input {
public:
    Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    bool Done() const { return m_at >= m_size; }
    uint8_t U8() { return m_at < m_size ? m_data[m_at++] : 0; }
    uint16_t U16() {
        const uint16_t low = U8();
        return uint16_t(low | U8() << 8);
    }
    // Up to n bytes from here (fewer at the end of the input).
    const uint8_t* Take(size_t n, size_t& got) {
        got = n < m_size - m_at ? n : m_size - m_at;
        const uint8_t* at = m_data + m_at;
        m_at += got;
        return at;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_at = 0;
};

// Lines go nowhere for the whole run.
inline void SilenceChatLog() {
    SetChatLogSink([](const std::string&) {});
}

}  // namespace fuzzsupport
