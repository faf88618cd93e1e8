#pragma once
// Expected bytes written as text: hex digits (spaces ignored) and 'quoted' ASCII runs, so a case
// reads like its byte table: "31 00000000 02000000 'hi'".
#include <cctype>
#include <cstdint>
#include <string_view>
#include <vector>

inline std::vector<uint8_t> StcBytes(std::string_view text) {
    std::vector<uint8_t> out;
    int high = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\'') {
            for (++i; i < text.size() && text[i] != '\''; ++i) out.push_back(uint8_t(text[i]));
            continue;
        }
        if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
        const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(uint8_t(high * 16 + v));
            high = -1;
        }
    }
    return out;
}
