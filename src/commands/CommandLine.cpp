/*
 * Splits a slash line into words and numbers, and holds the text helpers the commands share. Both
 * split functions run one WordScanner along the line, filling the words in order, and then derive
 * the integer and real values from the words already stored. Words are copied out, while the line
 * stays a view into the caller's bytes. The parsers give 0 for text without a number, so a caller
 * cannot tell that from a typed 0.
 */
#include "commands/CommandLine.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace {

char AsciiUpperByte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHexDigit(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Reads a line the way the "%s" and "%d" directives do, from a cursor that only moves forward.
class WordScanner {
public:
    explicit WordScanner(std::string_view line) : m_line(line) {}

    bool Word(std::string& out) {
        SkipSpace();
        if (m_pos == m_line.size()) return false;
        const size_t start = m_pos;
        while (m_pos < m_line.size() && !IsCommandSpace(m_line[m_pos])) ++m_pos;
        out.assign(m_line.substr(start, m_pos - start));
        return true;
    }

    // Scans ahead on a local position and moves the cursor past the number only once a digit is
    // found, so a refused read leaves out unchanged and the cursor at the word. A sign alone is
    // refused. The digits end at the first other byte, even inside a word.
    bool Number(int32_t& out) {
        SkipSpace();
        size_t pos = m_pos;
        if (pos < m_line.size() && (m_line[pos] == '+' || m_line[pos] == '-')) ++pos;
        if (pos == m_line.size() || !IsDigit(m_line[pos])) return false;
        while (pos < m_line.size() && IsDigit(m_line[pos])) ++pos;
        out = ParseIntPrefix(m_line.substr(m_pos, pos - m_pos));
        m_pos = pos;
        return true;
    }

private:
    void SkipSpace() {
        while (m_pos < m_line.size() && IsCommandSpace(m_line[m_pos])) ++m_pos;
    }

    std::string_view m_line;
    size_t m_pos = 0;
};

}  // namespace

bool IsCommandSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view CommandLine::Rest() const {
    const size_t start = command.size() + 1;
    return start < line.size() ? line.substr(start) : std::string_view();
}

CommandLine SplitAdminCommandLine(std::string_view line) {
    CommandLine words;
    words.line = line;
    WordScanner scan(line);
    // Each read runs only if the one before succeeded, so a short line leaves the later fields at
    // their defaults. "/x a b 5 7" gives 5 and 7; in "/x a b 5z 7" the second number read meets
    // 'z', and number2 stays 0.
    if (scan.Word(words.command) && scan.Word(words.parm1) && scan.Word(words.parm2) && scan.Number(words.number1))
        scan.Number(words.number2);
    words.parm1Int = ParseIntPrefix(words.parm1);
    words.parm2Int = ParseIntPrefix(words.parm2);
    words.parm1Float = ParseFloatPrefix(words.parm1);
    return words;
}

CommandLine SplitPlayerCommandLine(std::string_view line) {
    CommandLine words;
    words.line = line;
    WordScanner scan(line);
    if (scan.Word(words.command)) scan.Word(words.parm1);
    words.parm1Int = ParseIntPrefix(words.parm1);
    return words;
}

int32_t ParseIntPrefix(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && IsCommandSpace(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;  // |INT32_MIN|
    int64_t magnitude = 0;
    // Growth stops once the limit is reached, so magnitude stays below ten times the limit and
    // cannot overflow 64 bits. "99999999999" stops growing at 9999999999 and becomes 2147483647,
    // or -2147483648 after a minus.
    for (; pos < text.size() && IsDigit(text[pos]); ++pos)
        if (magnitude < kLimit) magnitude = magnitude * 10 + (text[pos] - '0');
    if (negative) return static_cast<int32_t>(-std::min(magnitude, kLimit));
    return static_cast<int32_t>(std::min(magnitude, kLimit - 1));
}

float ParseFloatPrefix(std::string_view text) {
    size_t pos = 0;
    while (pos < text.size() && IsCommandSpace(text[pos])) ++pos;
    bool negative = false;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) negative = text[pos++] == '-';
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) return 0.0f;  // from_chars would take a second sign
    std::chars_format format = std::chars_format::general;
    // from_chars takes hexadecimal digits without their 0x, so the prefix is skipped here: "0x1A"
    // reads as 26. With no hex digit or point behind it, as in "0xg", the text stays decimal and
    // its leading 0 is the value.
    if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
        const size_t digits = pos + 2;
        const bool hexFollows = digits < text.size() && (IsHexDigit(text[digits]) || text[digits] == '.');
        if (hexFollows) {
            pos = digits;
            format = std::chars_format::hex;
        }
    }
    double value = 0.0;
    const char* first = text.data() + pos;
    const std::from_chars_result r = std::from_chars(first, text.data() + text.size(), value, format);
    if (r.ec != std::errc()) return 0.0f;  // no number, or out of the double range
    const float result = static_cast<float>(negative ? -value : value);
    // from_chars also accepts "inf" and "nan", and 1e39 fits a double but not a float; all of
    // these end as 0.
    return std::isfinite(result) ? result : 0.0f;
}

std::string AsciiUpper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = AsciiUpperByte(c);
    return upper;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiUpperByte(a[i]) != AsciiUpperByte(b[i])) return false;
    return true;
}
