#include "server/WordFilter.h"

#include <iterator>

#include "commands/CommandLine.h"

namespace {

// clang-format off
constexpr FilterPair kWordFilter[] = {
    {" ASS ",    " *** "},     // whole word only: the spaces are part of the word and stay
    {"FUCK",     "****"},
    {"SHIT",     "****"},
    {"CUNT",     "****"},
    {"ASSHOLE",  "*******"},   // begins with the whole-word entry's word, so masks on its own
    {"BITCH",    "*****"},
    {"WHORE",    "*****"},
    {"FAGGOT",   "******"},
    {"FAG",      "***"},
    {"PUSSY",    "*****"},
    {"DICK",     "****"},
    {"SLUT",     "****"},
    {"BULLSHIT", "********"},
    {"TWAT",     "****"},
    {"FUK",      "***"},
    {"NIGGER",   "******"},
};
// clang-format on

constexpr bool IsMaskOf(const FilterPair& pair, bool keepsEndSpaces) {
    if (pair.word.size() != pair.mask.size()) return false;
    for (size_t i = 0; i < pair.word.size(); ++i) {
        const bool end = i == 0 || i + 1 == pair.word.size();
        const char expected = (keepsEndSpaces && end) ? ' ' : '*';
        if (pair.mask[i] != expected) return false;
        if (keepsEndSpaces && end ? pair.word[i] != ' ' : !(pair.word[i] >= 'A' && pair.word[i] <= 'Z')) return false;
    }
    return true;
}

constexpr bool TableIsWellFormed() {
    constexpr size_t kLengths[] = {5, 4, 4, 4, 7, 5, 5, 6, 3, 5, 4, 4, 8, 4, 3, 6};
    if (std::size(kWordFilter) != std::size(kLengths)) return false;
    for (size_t i = 0; i < std::size(kWordFilter); ++i) {
        if (kWordFilter[i].word.size() != kLengths[i]) return false;
        if (!IsMaskOf(kWordFilter[i], i == 0)) return false;
    }
    return kWordFilter[4].word.starts_with(kWordFilter[0].word.substr(1, 3));
}
static_assert(TableIsWellFormed(), "16 upper-case words of the fixed lengths, masked by asterisks");

}  // namespace

std::span<const FilterPair> WordFilterTable() { return kWordFilter; }

// Each search resumes at the start of the last match rather than at the text's start: a mask
// holds only '*' (and the first entry's kept spaces), which no word contains, so no match can
// begin earlier, and resuming at the start keeps the first entry's overlapping matches
// (" ASS ASS ") that resuming at the end would miss.
void SearchAndReplace(std::string& text, std::string_view word, std::string_view mask) {
    if (word.empty() || word.size() != mask.size()) return;
    std::string output = ' ' + text + ' ';
    std::string search = AsciiUpper(output);
    for (size_t at = search.find(word); at != std::string::npos; at = search.find(word, at)) {
        output.replace(at, mask.size(), mask);
        search.replace(at, mask.size(), mask);
    }
    text.assign(output, 1, output.size() - 2);
}

void ApplyWordFilter(std::string& text) {
    for (const FilterPair& pair : kWordFilter) SearchAndReplace(text, pair.word, pair.mask);
}
