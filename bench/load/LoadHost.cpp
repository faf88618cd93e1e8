// The driver runs a real child process and many client sockets, so it speaks POSIX directly.
#include "load/LoadHost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace loadbench {

namespace fs = std::filesystem;

namespace {

// Launches programs with fork and execv, watches them through waitpid and /proc, and moves
// datagrams over non-blocking loopback sockets. ChildProcess holds the pid from Start until
// Running, Stop or the destructor collects the exit status; m_reaped records that, so a collected
// pid, which the kernel may reuse, is not signalled again. ReapWithin is the timed wait shared by
// Stop and RunToEnd. A socket needs Open before Send or Receive, and WaitReadable tells which
// descriptors to read. A stop signal only sets a flag, which StopRequested reports.
constexpr int kReapPollMs = 20;  // how often a stopping child is looked at

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    return a;
}

// Folds a waitpid status into one number as shells do: exit code 3 stays 3, death by SIGKILL (9)
// becomes 128 + 9 = 137.
int StatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return -1;
}

// The pointers lead into the strings' own buffers, so the vector must stay alive and unchanged
// until execv. The closing null is how execv finds the end.
std::vector<char*> ArgVector(std::vector<std::string>& strings) {
    std::vector<char*> argv;
    for (std::string& s : strings) argv.push_back(s.data());
    argv.push_back(nullptr);
    return argv;
}

// Waits for the child for at most ms; true when it ended (status filled).
bool ReapWithin(int pid, int ms, int& status) {
    // The child is checked before the first sleep, so ms = 0 still makes one check. The limit
    // rounds up to whole steps: ms = 50 checks at 0, 20, 40 and 60, then gives up.
    for (int waited = 0;; waited += kReapPollMs) {
        int ws = 0;
        const pid_t r = waitpid(pid, &ws, WNOHANG);
        if (r == pid) {
            status = StatusOf(ws);
            return true;
        }
        if (r < 0 && errno != EINTR) {
            status = -1;
            return true;  // not our child any more
        }
        if (waited >= ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(kReapPollMs));
    }
}

} // namespace

// ---- ScratchFolder

ScratchFolder::~ScratchFolder() {
    // The path stays empty until Make succeeds, so a folder that was never made removes nothing.
    // The error_code overload reports a failed removal without throwing out of the destructor.
    if (m_path.empty() || m_keep) return;
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

bool ScratchFolder::Make(const std::string& prefix) {
    // mkdtemp overwrites the six X characters in place, so the string must be writable and
    // afterwards holds the real folder name.
    std::string pattern = (fs::temp_directory_path() / (prefix + "XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) return false;
    m_path = pattern;
    return true;
}

bool ScratchFolder::WriteFile(const std::string& name, const std::string& content) const {
    std::ofstream out(m_path + "/" + name, std::ios::binary | std::ios::trunc);
    out << content;
    return bool(out);
}

bool ScratchFolder::CopyIn(const std::string& from, const std::string& name) const {
    std::error_code ec;
    fs::copy_file(from, m_path + "/" + name, fs::copy_options::overwrite_existing, ec);
    return !ec;
}

// ---- ChildProcess

ChildProcess::~ChildProcess() {
    // SIGKILL cannot be caught or ignored, so the blocking wait after it ends; without that wait
    // the child would stay a zombie.
    if (m_pid > 0 && !m_reaped) {
        kill(m_pid, SIGKILL);
        int ws = 0;
        waitpid(m_pid, &ws, 0);
    }
    if (m_stdin >= 0) close(m_stdin);
}

bool ChildProcess::Start(const std::string& program, const std::vector<std::string>& args,
                         const std::string& folder, const std::string& logFile) {
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), args.begin(), args.end());
    // Built before the fork because the child of a threaded process must not allocate: another
    // thread may have held the heap lock when the fork happened.
    std::vector<char*> argv = ArgVector(strings);

    int in[2];
    // The close-on-exec flag drops the original descriptors at execv, while the dup2 copies on 0,
    // 1 and 2 do not inherit it and survive into the program.
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    const int log = open(logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (log < 0) {
        close(in[0]);
        close(in[1]);
        return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(in[0]);
        close(in[1]);
        close(log);
        return false;
    }
    if (pid == 0) {  // only async-signal-safe calls from here
        dup2(in[0], 0);
        dup2(log, 1);
        dup2(log, 2);
        // A relative program path is resolved after this chdir, whereas the log was opened before
        // it. Failures here surface later as exit status 126 or 127; Start has already returned
        // true.
        if (chdir(folder.c_str()) != 0) _exit(126);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    close(in[0]);
    close(log);
    // Holding the write end open keeps the child's stdin from reaching end of file.
    m_stdin = in[1];
    m_pid = pid;
    m_reaped = false;
    return true;
}

bool ChildProcess::Running() {
    if (m_pid <= 0 || m_reaped) return false;
    int ws = 0;
    const pid_t r = waitpid(m_pid, &ws, WNOHANG);
    if (r == m_pid) {
        // This waitpid consumed the exit status, so it is kept for a later Stop to return.
        m_reaped = true;
        m_status = StatusOf(ws);
        return false;
    }
    return true;
}

int ChildProcess::Stop(int graceMs) {
    if (m_pid <= 0) return -1;
    if (m_reaped) return m_status;
    kill(m_pid, SIGTERM);
    int status = -1;
    if (!ReapWithin(m_pid, graceMs, status)) {
        kill(m_pid, SIGKILL);
        ReapWithin(m_pid, 5000, status);
    }
    m_reaped = true;
    m_status = status;
    return status;
}

int RunToEnd(const std::string& program, const std::vector<std::string>& args, int timeoutMs) {
    std::vector<std::string> strings{program};
    strings.insert(strings.end(), args.begin(), args.end());
    std::vector<char*> argv = ArgVector(strings);
    const pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = -1;
    if (!ReapWithin(pid, timeoutMs, status)) {
        kill(pid, SIGKILL);
        ReapWithin(pid, 5000, status);
        // A run that timed out gives -1, not the 137 its SIGKILL would otherwise produce.
        return -1;
    }
    return status;
}

// ---- /proc

namespace {

// User + system CPU seconds from a /proc stat file; negative when it cannot be read.
double CpuSecondsOf(const std::string& statPath) {
    std::ifstream stat(statPath);
    std::string line;
    if (!std::getline(stat, line)) return -1;
    // The command name may hold spaces and parentheses: the fields start after the last ')'.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 > line.size()) return -1;
    // Skips the parenthesis and the space after it: in "12 (a b) S 1" the last ')' is at index 7,
    // so reading starts at 9 with the state.
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; fields >> field; ++i) {  // field 3 is the state
        if (i == 14) utime = std::strtoull(field.c_str(), nullptr, 10);
        if (i == 15) {
            stime = std::strtoull(field.c_str(), nullptr, 10);
            break;
        }
    }
    const long hz = sysconf(_SC_CLK_TCK);
    // Both counters are in clock ticks: at 100 ticks a second, 250 user and 50 system ticks make
    // 3.0 seconds.
    return double(utime + stime) / double(hz > 0 ? hz : 100);
}

} // namespace

ProcessSample SampleProcess(int pid) {
    ProcessSample s;
    if (pid <= 0) return s;
    const std::string base = "/proc/" + std::to_string(pid);
    s.cpuSeconds = CpuSecondsOf(base + "/stat");
    if (s.cpuSeconds < 0) return s;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(base + "/task", ec)) {
        // A thread can end between the listing and this read; its negative result leaves it out of
        // the sample.
        const double cpu = CpuSecondsOf(task.path().string() + "/stat");
        if (cpu >= 0) s.threadCpu.emplace_back(std::atoi(task.path().filename().c_str()), cpu);
    }
    std::string line;

    std::ifstream status(base + "/status");
    while (std::getline(status, line)) {
        auto value = [&](const char* key) -> uint64_t {
            // strtoull skips the padding and stops at the unit, so "VmRSS:   2048 kB" yields 2048.
            return std::strtoull(line.c_str() + std::char_traits<char>::length(key), nullptr, 10);
        };
        if (line.rfind("VmRSS:", 0) == 0) s.rssKiB = value("VmRSS:");
        if (line.rfind("VmHWM:", 0) == 0) s.peakRssKiB = value("VmHWM:");
        if (line.rfind("Threads:", 0) == 0) s.threads = uint32_t(value("Threads:"));
    }
    // The process's own status sums the switches of all its threads: the main thread's are its task's.
    constexpr const char* kWaitsKey = "voluntary_ctxt_switches:";
    // The key must match at the start of the line, which keeps the "nonvoluntary_ctxt_switches:"
    // line from being taken for it.
    std::ifstream mainStatus(base + "/task/" + std::to_string(pid) + "/status");
    while (std::getline(mainStatus, line))
        if (line.rfind(kWaitsKey, 0) == 0)
            s.mainThreadWaits =
                int64_t(std::strtoull(line.c_str() + std::char_traits<char>::length(kWaitsKey), nullptr, 10));
    s.ok = true;
    return s;
}

// ---- sockets

ClientSocket::~ClientSocket() {
    if (m_fd >= 0) close(m_fd);
}

bool ClientSocket::Open(uint16_t serverPort, uint32_t localAddress) {
    m_serverPort = serverPort;
    m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return false;
    sockaddr_in local = Loopback(0);
    local.sin_addr.s_addr = htonl(localAddress);
    if (bind(m_fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(m_fd);
        m_fd = -1;
        return false;
    }
    return true;
}

bool ClientSocket::Send(const uint8_t* data, size_t size) {
    if (m_fd < 0) return false;
    const sockaddr_in to = Loopback(m_serverPort);
    for (int tries = 0; tries < 4; ++tries) {
        const ssize_t n = sendto(m_fd, data, size, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (n >= 0) return size_t(n) == size;
        // Only an interrupted call is retried; a full send buffer returns false at once, and that
        // datagram is not queued.
        if (errno != EINTR) return false;
    }
    return false;
}

long ClientSocket::Receive(uint8_t* buffer, size_t capacity) {
    if (m_fd < 0) return -1;
    for (int tries = 0; tries < 16; ++tries) {  // bounded: EINTR and ICMP reports of earlier sends
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const ssize_t n = recvfrom(m_fd, buffer, capacity, 0, reinterpret_cast<sockaddr*>(&from), &length);
        if (n >= 0) {
            // A result of 0 therefore does not prove the queue is empty: a stranger's datagram or
            // an empty one gives it too.
            if (from.sin_port != htons(m_serverPort) || from.sin_addr.s_addr != htonl(INADDR_LOOPBACK)) return 0;
            return long(n);
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
        if (errno == EINTR || errno == ECONNREFUSED) continue;
        return -1;
    }
    return 0;
}

void WaitReadable(const std::vector<int>& fds, int timeoutMs, std::vector<size_t>& ready) {
    thread_local std::vector<pollfd> polls;
    polls.resize(fds.size());
    for (size_t i = 0; i < fds.size(); ++i) polls[i] = pollfd{fds[i], POLLIN, 0};
    // Cleared before the wait, so a time-out or an interrupted poll leaves no stale indexes. The
    // entries are positions in fds, not descriptors.
    ready.clear();
    const int n = poll(polls.data(), nfds_t(polls.size()), timeoutMs);
    if (n <= 0) return;
    for (size_t i = 0; i < polls.size(); ++i)
        if (polls[i].revents & (POLLIN | POLLERR)) ready.push_back(i);
}

namespace {
std::atomic<bool> g_stopRequested{false};
// Runs in signal context, where little more than a lock-free atomic store is allowed.
void OnStopSignal(int) { g_stopRequested.store(true); }
} // namespace

void InstallStopSignals() {
    struct sigaction action {};
    // The flags stay zero, without SA_RESTART, so a signal interrupts a blocking poll and
    // WaitReadable returns early, letting its caller check StopRequested.
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
}

bool StopRequested() { return g_stopRequested.load(); }

std::string OwnFolder() {
    std::error_code ec;
    // The link names the running executable whatever the working directory or argv[0] is.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : self.parent_path().string();
}

} // namespace loadbench
