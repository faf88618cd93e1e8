#pragma once
// The own process: command line, restart and switch by exec, environment.
#include <string>
#include <vector>

namespace platform {

// Remembers the command line; call first in main.
void SetCommandLine(int argc, char** argv);
const std::vector<std::string>& CommandLine();

// Opens /dev/null on any of descriptors 0, 1 and 2 that is closed, so that no later file or
// socket takes their place; call at the top of main.
void EnsureStandardDescriptors();

// Replaces this process (same pid) with a fresh copy of the running program and the same
// arguments. Flushes output and restores the console first. Returns only on failure.
bool RestartSelf();
// Replaces this process with the named program (relative to the working folder or absolute),
// with no arguments beyond its own name. Returns only on failure.
bool ExecProgram(const std::string& program);

std::string GetEnvironment(const std::string& name);   // empty when unset
void SetEnvironment(const std::string& name, const std::string& value);

[[noreturn]] void ExitProcess(int status);

} // namespace platform
