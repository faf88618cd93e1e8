#pragma once
// The operator's console: a terminal in raw mode, or bytes from stdin, one key each.
#include <cstdarg>
#include <string>

namespace platform {

// Puts a terminal stdin into raw non-blocking mode (restored by ConsoleRestore, at exit and
// before exec). With a pipe or file on stdin, every byte read is one key press.
void ConsoleOpen();
void ConsoleRestore();
bool ConsoleIsRaw();       // true while the terminal is in raw mode

// Reads keys from fd instead of stdin (tests); the caller keeps ownership of fd.
void ConsoleUseDescriptor(int fd);

// True when a key is waiting; never blocks.
bool ConsoleKeyPressed();
// Waits for one key and returns it (0..255), or -1 when stdin has ended or a close signal
// (platform/Signals.h) is pending; ConsoleInputEnded tells the two apart.
int ConsoleReadKey();
// Returns a waiting key without blocking, or -1 when none is waiting (or stdin has ended).
int ConsolePollKey();
// True once stdin has reported its end.
bool ConsoleInputEnded();

// Formatted console output on stdout, flushed at once so that watchers see each line.
void ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void ConsoleVPrintf(const char* format, va_list args);
// Writes text verbatim (never used as a format), flushed.
void ConsoleWrite(const std::string& text);
void ConsoleFlush();

// A message box: a line on stderr (the caller also logs a "WARNING" line).
void MessageBoxLine(const std::string& title, const std::string& text);

} // namespace platform
