#pragma once
// printf-style formatting into a string, for the texts players are shown.
#include <string>

// Only fixed literals are ever the format; names, labels and messages go in as arguments.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
