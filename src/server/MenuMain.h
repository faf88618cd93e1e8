#pragma once
// The process entry's work: the console, the port switch files, automatic start, the address
// banner and the start menu.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// 1983 becomes 1984; any other port becomes 1983.
uint32_t TogglePort(uint32_t port);

// Applies the port switch files in their fixed order, each acting on the port the ones before
// left (so a later file wins), and appends the console line of each file present to consoleText.
uint32_t ApplyPortSwitchFiles(uint32_t port, const std::function<bool(const std::string&)>& fileExists,
                              std::string& consoleText);

// The banner for the host's IPv4 addresses in dotted form: the heading lines and the address line
// for every address whose first byte is neither 127 nor 0, plus the router advice for 192.x.x.x.
std::string FormatAddressBanner(const std::vector<std::string>& addresses, uint32_t port);

// Opens the console and runs the start-up: returns the process's exit status (1 when the start
// menu meets the end of its input).
int MenuMain();
