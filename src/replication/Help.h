#pragma once
// The help pages shown in a client's text window, one per topic word, and the help menu page for
// any other word.
#include <string_view>

// The project's web page, named in the console banner and on the "server" help page.
inline constexpr const char* kProjectWebPage = "https://tarnwick.example/Projects/KTR/";

// The page of the topic: its word matched whole and ignoring letter case, else the help menu
// page. The text lives as long as the program.
const char* HelpPage(std::string_view topic);
