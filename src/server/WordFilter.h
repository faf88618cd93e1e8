#pragma once
// The word filter over chat lines, display names and team names: a fixed table of upper-case
// words, each masked by asterisks of its length, applied in table order. Matching ignores ASCII
// case; everything else keeps its case, and a text never changes length.
#include <span>
#include <string>
#include <string_view>

struct FilterPair {
    std::string_view word;
    std::string_view mask;
};

// The 16 pairs in the order they are applied. The first is a three-letter word between two
// spaces, so it matches whole words only; every other word also matches inside longer words.
std::span<const FilterPair> WordFilterTable();

// Masks every occurrence of the word in the text, the text being taken with one space added at
// each end so that a space-bounded word also matches at the very start and end. Linear in the
// text's length.
void SearchAndReplace(std::string& text, std::string_view word, std::string_view mask);
// The whole table, in order.
void ApplyWordFilter(std::string& text);
