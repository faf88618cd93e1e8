#pragma once
// A slash line split into the words and numbers the commands read. Words are separated by the
// C locale's white space (space, \t, \n, \v, \f, \r); numbers are read without the process
// locale and saturate instead of wrapping, so a line means the same on every machine.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

constexpr size_t kCommandLineMax = 1024;  // bytes; a longer line is never a command

struct CommandLine {
    std::string_view line;     // the whole line as received; the caller keeps it alive
    std::string command;       // the first word, '/' included
    std::string parm1;         // the second word
    std::string parm2;         // the third word (administrator lines)
    int32_t number1 = 0;       // the fourth word as a decimal integer (administrator lines)
    int32_t number2 = 0;       // the next integer after it (administrator lines)
    int32_t parm1Int = 0;      // parm1 read as an integer prefix
    int32_t parm2Int = 0;      // parm2 read as an integer prefix (administrator lines)
    float parm1Float = 0.0f;   // parm1 read as a real prefix (administrator lines)

    // The free text of "/msg" and its kin: everything after the command word and exactly one
    // separator character; empty when the line ends before that.
    std::string_view Rest() const;
};

// Administrator lines: command, parm1, parm2, then two integers. The integers follow scanf's
// "%d": each starts where the one before stopped, and the first that is not a number leaves
// itself and the next at 0.
CommandLine SplitAdminCommandLine(std::string_view line);
// Player lines: command, parm1 and parm1Int only.
CommandLine SplitPlayerCommandLine(std::string_view line);

// Leading white space, an optional sign, then decimal digits up to the first other byte; 0 when
// there are none; saturated to the int32 range.
int32_t ParseIntPrefix(std::string_view text);
// Leading white space, then the longest real number (decimal or 0x hexadecimal) as a float;
// 0 when there is none or when it is not finite.
float ParseFloatPrefix(std::string_view text);

bool IsCommandSpace(char c);
// ASCII letters only; every other byte is left as it is.
std::string AsciiUpper(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
