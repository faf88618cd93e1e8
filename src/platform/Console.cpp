#include "platform/Console.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "platform/Signals.h"

// Keys are read by one thread (the main thread); output may come from any thread.
namespace platform {
namespace {

constexpr int kCloseCheckMs = 250; // a blocking key read looks at the close request this often

int g_fd = 0;
int g_lookahead = -1; // a key seen by ConsoleKeyPressed, not yet taken
std::atomic<bool> g_ended{false};
bool g_raw = false;
bool g_atexitRegistered = false;
termios g_saved{};

void RestoreAtExit() { ConsoleRestore(); }

// Reads one byte when one arrives within timeoutMs (-1 when none did); marks the end of input.
int FetchByte(int timeoutMs) {
    pollfd p{g_fd, POLLIN, 0};
    const int ready = poll(&p, 1, timeoutMs);
    if (ready < 0) {
        if (errno != EINTR) g_ended = true;
        return -1;
    }
    if (ready == 0) return -1;
    if (p.revents & POLLNVAL) {
        g_ended = true;
        return -1;
    }
    unsigned char byte = 0;
    const ssize_t n = read(g_fd, &byte, 1);
    if (n == 1) return byte;
    if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) return -1;
    g_ended = true; // 0 is the end of input; EIO is a terminal that has gone away
    return -1;
}

} // namespace

// Raw mode: no line buffering and no echo (the program echoes), one byte per read. ISIG stays on
// so Ctrl-C still signals. A background job leaves the terminal alone and reads no keys, since
// touching it would stop the process with SIGTTOU or SIGTTIN.
void ConsoleOpen() {
    if (g_raw || !isatty(g_fd)) return;
    const pid_t foreground = tcgetpgrp(g_fd);
    if (foreground != -1 && foreground != getpgrp()) {
        g_ended = true;
        return;
    }
    if (tcgetattr(g_fd, &g_saved) != 0) return;
    termios raw = g_saved;
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(g_fd, TCSANOW, &raw) != 0) return;
    g_raw = true;
    if (!g_atexitRegistered) {
        g_atexitRegistered = true;
        std::atexit(RestoreAtExit);
    }
}

void ConsoleRestore() {
    if (!g_raw) return;
    tcsetattr(g_fd, TCSANOW, &g_saved);
    g_raw = false;
}

bool ConsoleIsRaw() { return g_raw; }

void ConsoleUseDescriptor(int fd) {
    ConsoleRestore();
    g_fd = fd;
    g_lookahead = -1;
    g_ended = false;
}

bool ConsoleKeyPressed() {
    if (g_lookahead >= 0) return true;
    if (g_ended) return false;
    g_lookahead = FetchByte(0);
    return g_lookahead >= 0;
}

int ConsoleReadKey() {
    for (;;) {
        if (g_lookahead >= 0) return std::exchange(g_lookahead, -1);
        if (g_ended || CloseRequested()) return -1;
        const int key = FetchByte(kCloseCheckMs);
        if (key >= 0) return key;
    }
}

int ConsolePollKey() {
    if (g_lookahead >= 0) return std::exchange(g_lookahead, -1);
    if (g_ended) return -1;
    return FetchByte(0);
}

bool ConsoleInputEnded() { return g_ended && g_lookahead < 0; }

void ConsolePrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ConsoleVPrintf(format, args);
    va_end(args);
}

void ConsoleVPrintf(const char* format, va_list args) {
    std::vfprintf(stdout, format, args);
    std::fflush(stdout);
}

void ConsoleWrite(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void ConsoleFlush() { std::fflush(stdout); }

void MessageBoxLine(const std::string& title, const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", title.c_str(), text.c_str());
    std::fflush(stderr);
}

} // namespace platform
