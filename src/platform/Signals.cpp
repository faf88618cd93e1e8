#include "platform/Signals.h"

#include <signal.h>

#include <atomic>

namespace platform {
namespace {

static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the handler may only touch lock-free atomics");

std::atomic<bool> g_closeRequested{false};
std::atomic<int> g_closeSignal{0};

void OnCloseSignal(int signal) {
    g_closeSignal.store(signal, std::memory_order_relaxed);
    g_closeRequested.store(true, std::memory_order_release);
}

constexpr int kCloseSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

// SA_RESTART keeps file and socket calls from failing with EINTR; waits that must notice the
// signal (the blocking key read) use poll, which is never restarted.
void InstallCloseSignals() {
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kCloseSignals) sigaction(signal, &action, nullptr);

    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr); // a closed stdout pipe must not kill the server
}

bool CloseRequested() { return g_closeRequested.load(std::memory_order_acquire); }

int CloseSignal() { return g_closeSignal.load(std::memory_order_relaxed); }

void RequestClose() {
    g_closeSignal.store(0, std::memory_order_relaxed);
    g_closeRequested.store(true, std::memory_order_release);
}

void ClearCloseRequest() {
    g_closeRequested.store(false, std::memory_order_release);
    g_closeSignal.store(0, std::memory_order_relaxed);
}

} // namespace platform
