/*
 * Turns a name and a text into one stamped line and appends it to the file named after the local
 * day. LogChat formats the line before taking the mutex, then holds the lock while the line goes
 * to the sink or the file. The folder and sink setters take the same lock, so a change never lands
 * in the middle of a write.
 */
#include "foundation/ChatLog.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "platform/Files.h"

namespace {

constexpr const char* kDefaultFolder = "chat_logs";

std::mutex g_chatLogMutex;  // guards the hooks and keeps lines from interleaving
std::string g_chatLogFolder = kDefaultFolder;
ChatLogSink g_chatLogSink;

} // namespace

std::string ChatLogFileName(const platform::LocalTime& when) {
    char name[64];
    std::snprintf(name, sizeof name, "zum_chat_%d_%d_%d.log", when.month, when.day, when.year);
    return name;
}

std::string FormatChatLogLine(const platform::LocalTime& when, const std::string& name,
                              const std::string& text) {
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "[%d/%d/%d %d:%d:%d] ", when.month, when.day, when.year,
                  when.hour, when.minute, when.second);
    std::string line;
    line.reserve(std::min(kChatLogLineMax, sizeof stamp + name.size() + 2 + text.size()));
    line += stamp;
    line += name;
    line += ": ";
    line += text;
    // The limit covers stamp, name and text together. LogChat adds CR LF after this cut, so an
    // overlong line still ends properly.
    if (line.size() > kChatLogLineMax) line.resize(kChatLogLineMax);
    for (char& c : line) {
        // The cast matters where char is signed: bytes from 128 up, as in UTF-8 text, would
        // compare as negative and be blanked.
        if (static_cast<unsigned char>(c) < 32) c = ' ';
    }
    return line;
}

void LogChat(const std::string& name, const std::string& text) {
    const platform::LocalTime now = platform::NowLocal();  // once, for the file and the line
    std::string line = FormatChatLogLine(now, name, text);

    std::lock_guard<std::mutex> lock(g_chatLogMutex);
    if (g_chatLogSink) {
        g_chatLogSink(line);
        return;
    }
    platform::MakeDirectory(g_chatLogFolder);  // an existing folder, or a failure, is ignored
    line += "\r\n";
    // One append keeps the line and its CR LF together even if another process writes the file.
    platform::AppendToFile(g_chatLogFolder + "/" + ChatLogFileName(now), line.data(), line.size());
}

void LogChat(const char* name, const char* text) {
    // A std::string must not be built from a null pointer, hence the tests. Passing strings also
    // selects the other overload instead of calling this one again.
    LogChat(std::string(name ? name : ""), std::string(text ? text : ""));
}

void SetChatLogFolder(const std::string& folder) {
    std::lock_guard<std::mutex> lock(g_chatLogMutex);
    g_chatLogFolder = folder.empty() ? kDefaultFolder : folder;
}

std::string GetChatLogFolder() {
    std::lock_guard<std::mutex> lock(g_chatLogMutex);
    return g_chatLogFolder;
}

void SetChatLogSink(ChatLogSink sink) {
    std::lock_guard<std::mutex> lock(g_chatLogMutex);
    g_chatLogSink = std::move(sink);
}
