#pragma once
// The chat log, which is also the server's event log: one file a local day in "chat_logs",
// each entry "[month/day/year hour:minute:second] name: text" and CR LF.
#include <functional>
#include <string>

#include "platform/Clock.h"

constexpr size_t kChatLogLineMax = 16383;  // bytes of a line before its CR LF; longer lines are cut

// Appends one line to today's chat log. Control bytes (below 32) become spaces, so no name or
// text can forge a line. A file that cannot be written loses the line silently. Thread-safe.
void LogChat(const std::string& name, const std::string& text);
// A null pointer is taken as an empty text.
void LogChat(const char* name, const char* text);

// The line as LogChat writes it, without CR LF: formatted, cut and cleaned.
std::string FormatChatLogLine(const platform::LocalTime& when, const std::string& name,
                              const std::string& text);
// "zum_chat_<month>_<day>_<year>.log", without the folder.
std::string ChatLogFileName(const platform::LocalTime& when);

// Test hooks. The folder defaults to "chat_logs" under the working folder. While a sink is set,
// lines go to it (without CR LF) instead of the file; an empty function removes it. A sink must
// not log (LogChat holds its lock while calling it).
void SetChatLogFolder(const std::string& folder);
std::string GetChatLogFolder();
using ChatLogSink = std::function<void(const std::string& line)>;
void SetChatLogSink(ChatLogSink sink);
