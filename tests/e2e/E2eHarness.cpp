// The harness drives a real child process, so it speaks POSIX directly.
#include "e2e/E2eHarness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Runs a program as a child process in a temporary folder and lets a test wait on its output, its
// exit and its files. Start forks with three pipes, and a reader thread appends stdout and stderr
// to two buffers under m_mutex and signals m_changed; the output waits sleep on that condition,
// and the accessors copy the buffers under the same lock. The exit status is reaped once and kept
// in m_status, which is checked before the pid is used again. The fixture code at the end builds
// on this: switch files first, then the start, the banner lines in order, and the bound port.
extern char** environ;

namespace e2e {

namespace fs = std::filesystem;

std::string ServerBinary() { return TARNWICK_BINARY; }

// ---- TempFolder

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "tarnwick_e2e_XXXXXX").string();
    // mkdtemp overwrites the X's in place, so the pattern has to be a writable string and holds
    // the real path afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(m_path, ec);
}

void TempFolder::WriteFile(const std::string& name, const std::string& content) const {
    const fs::path path = PathOf(name);
    fs::create_directories(path.parent_path());
    // Written aside and renamed, so a running server never reads half a file.
    const fs::path aside = path.string() + ".e2e-tmp";
    // The unnamed stream is destroyed at the end of this statement, so the content is flushed and
    // closed before the rename.
    std::ofstream(aside, std::ios::binary | std::ios::trunc) << content;
    fs::rename(aside, path);
}

// A file that cannot be opened gives nullopt, while an empty one gives "", so callers can tell
// them apart.
std::optional<std::string> TempFolder::ReadFile(const std::string& name) const {
    std::ifstream in(PathOf(name), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool TempFolder::Exists(const std::string& name) const { return fs::exists(PathOf(name)); }

std::vector<std::string> TempFolder::ListFiles(const std::string& subfolder) const {
    std::vector<std::string> names;
    std::error_code ec;
    // With ec, a missing subfolder yields an empty range instead of an exception, and the result
    // is an empty list.
    for (const auto& entry : fs::directory_iterator(subfolder.empty() ? m_path : PathOf(subfolder), ec))
        if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- ServerProcess

namespace {

void CloseFd(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// Exit code 3 gives 3; death by SIGKILL (9) gives 128 + 9 = 137.
std::optional<int> StatusOf(int waitStatus) {
    if (WIFEXITED(waitStatus)) return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus)) return 128 + WTERMSIG(waitStatus);
    return std::nullopt;
}

} // namespace

// The order matters: the child's death closes its pipe ends, which lets the reader reach end of
// file and be joined, and the descriptors it polls are closed after that.
ServerProcess::~ServerProcess() {
    if (m_pid > 0 && !m_status) {
        kill(m_pid, SIGKILL);
        int ws = 0;
        waitpid(m_pid, &ws, 0);
    }
    CloseFd(m_stdin);
    if (m_reader.joinable()) m_reader.join();
    CloseFd(m_stdout);
    CloseFd(m_stderr);
}

// True means the fork worked. A failed chdir or execve shows up later as exit status 126 or 127.
// One object runs one child, since assigning to a joinable m_reader would terminate the program.
bool ServerProcess::Start(const std::string& folder, const std::vector<std::string>& args,
                          const std::string& program) {
    // Everything the child needs is built before the fork: after it only async-signal-safe calls.
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer into argStrings, which must not grow or change from here until execve;
    // envp depends on envStrings the same way.
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    std::map<std::string, std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        // The first '=' splits the entry, so "A=b=c" becomes name A with value "b=c".
        const size_t eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [name, value] : m_env) {
        if (value)
            env[name] = *value;
        else
            env.erase(name);
    }
    std::vector<std::string> envStrings;
    for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
    std::vector<char*> envp;
    for (std::string& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);

    int in[2], out[2], err[2];
    // Close-on-exec drops the child's spare pipe ends at execve. Without it the child would hold a
    // write end of its own stdin and never see end of file after CloseStdin. The dup2 copies do
    // not inherit the flag, so 0, 1 and 2 survive.
    if (pipe2(in, O_CLOEXEC) != 0) return false;
    if (pipe2(out, O_CLOEXEC) != 0) return false;
    if (pipe2(err, O_CLOEXEC) != 0) return false;

    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        if (chdir(folder.c_str()) != 0) _exit(126);
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    // While the parent held a write end of out or err, ReadOutput would never see end of file.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    m_pid = pid;
    m_stdin = in[1];
    m_stdout = out[0];
    m_stderr = err[0];
    m_reader = std::thread([this] { ReadOutput(); });
    return true;
}

// Both streams are drained together, so the child cannot stall on a full stderr pipe while a test
// waits for stdout.
void ServerProcess::ReadOutput() {
    pollfd fds[2] = {{m_stdout, POLLIN, 0}, {m_stderr, POLLIN, 0}};
    int open = 2;
    char buffer[4096];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event counts, not just POLLIN: a hang-up arrives as POLLHUP, and read then
            // returns the remaining bytes and finally 0.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            std::lock_guard lock(m_mutex);
            if (n <= 0) {
                // poll skips negative descriptors, so a finished stream drops out while the other
                // goes on.
                fds[i].fd = -1;
                --open;
            } else {
                (i == 0 ? m_out : m_err).append(buffer, static_cast<size_t>(n));
            }
            m_changed.notify_all();
        }
    }
    std::lock_guard lock(m_mutex);
    // Wakes waiters whose text can no longer arrive, sparing them the full deadline.
    m_outputClosed = true;
    m_changed.notify_all();
}

// After "A\nB\n", a wait for B moves the cursor to 4, and a later wait for A fails. A failed wait
// leaves m_lineCursor alone, so the next one looks at the same lines again.
bool ServerProcess::WaitForLine(const std::string& text, std::chrono::milliseconds deadline) {
    std::unique_lock lock(m_mutex);
    size_t scanned = m_lineCursor;  // start of the first line not yet looked at
    bool found = false;
    m_changed.wait_for(lock, deadline, [&] {
        for (size_t end = m_out.find('\n', scanned); end != std::string::npos; end = m_out.find('\n', scanned)) {
            const std::string_view line(m_out.data() + scanned, end - scanned);
            scanned = end + 1;
            if (line.find(text) != std::string_view::npos) {
                m_lineCursor = scanned;
                found = true;
                return true;
            }
        }
        // Closed output also ends the wait, which is why found is returned and not the result of
        // wait_for.
        return m_outputClosed;
    });
    return found;
}

bool ServerProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds deadline) {
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, deadline, [&] { return m_out.find(text) != std::string::npos || m_outputClosed; }) &&
           m_out.find(text) != std::string::npos;
}

bool ServerProcess::PressKeys(const std::string& keys) {
    size_t done = 0;
    while (done < keys.size()) {
        const ssize_t n = write(m_stdin, keys.data() + done, keys.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

void ServerProcess::CloseStdin() { CloseFd(m_stdin); }

// Once m_status is set the pid has been reaped and the system may give it to another process.
bool ServerProcess::SendSignal(int signal) { return m_pid > 0 && !m_status && kill(m_pid, signal) == 0; }

std::optional<int> ServerProcess::WaitForExit(std::chrono::milliseconds deadline) {
    if (m_status) return m_status;
    if (m_pid <= 0) return std::nullopt;
    const auto until = std::chrono::steady_clock::now() + deadline;
    // A pidfd becomes readable when the child ends, so the wait needs no polling.
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, m_pid, 0));
    for (;;) {
        int ws = 0;
        // Checked before the deadline, so a wait of 0ms still notices a child that has already
        // ended.
        const pid_t r = waitpid(m_pid, &ws, WNOHANG);
        if (r == m_pid) {
            m_status = StatusOf(ws);
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (r < 0 || left.count() <= 0) break;
        // Where pidfd_open is unavailable the descriptor is -1 and the loop falls back to short
        // sleeps.
        if (pidfd >= 0) {
            pollfd p{pidfd, POLLIN, 0};
            poll(&p, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(10)));
        }
    }
    if (pidfd >= 0) close(pidfd);
    return m_status;
}

std::string ServerProcess::Output() const {
    std::lock_guard lock(m_mutex);
    return m_out;
}

std::string ServerProcess::Errors() const {
    std::lock_guard lock(m_mutex);
    return m_err;
}

std::string ServerProcess::Transcript() const {
    std::lock_guard lock(m_mutex);
    return "--- stdout ---\n" + m_out + "\n--- stderr ---\n" + m_err;
}

} // namespace e2e

namespace e2e {

bool WaitForUdpPort(uint16_t port, std::chrono::milliseconds deadline) {
    char wanted[16];
    // The table lists ports in upper-case hex: 1989 is searched for as ":07C5 ".
    std::snprintf(wanted, sizeof wanted, ":%04X ", static_cast<unsigned>(port));
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (std::chrono::steady_clock::now() < end) {
        std::ifstream table("/proc/net/udp");
        std::string line;
        std::getline(table, line);  // the heading
        while (std::getline(table, line)) {
            // "  sl  local_address rem_address ...": the local address is the second column.
            std::istringstream fields(line);
            std::string slot, local;
            fields >> slot >> local;
            // Extraction dropped the space after the column; adding it back ties the match to the
            // end of the address.
            if ((local + " ").find(wanted) != std::string::npos) return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling, not a time-out
    }
    return false;
}

void PrepareAutoStart(const TempFolder& folder) {
    folder.WriteFile("auto_server.txt");
    folder.WriteFile("test_server_1989.txt");
}

std::string ChatLog(const TempFolder& folder) {
    const std::vector<std::string> files = folder.ListFiles("chat_logs");
    if (files.size() != 1) return "";
    return folder.ReadFile("chat_logs/" + files[0]).value_or("");
}

void QuitWithQ(ServerProcess& server) {
    bool saved = false;
    for (int attempt = 0; attempt < 20 && !saved; ++attempt) {
        // Once the final save has begun no further q is sent, and the remaining attempts just wait
        // for its completion line.
        if (server.Output().find("FINAL SAVE TO") == std::string::npos) {
            ASSERT_TRUE(server.PressKeys("q"));
        }
        saved = server.WaitForLine("FINAL SAVE COMPLETE!", 1s);
    }
    ASSERT_TRUE(saved) << server.Transcript();
    EXPECT_EQ(server.WaitForExit(), 0) << server.Transcript();
}

void RunningServerTest::StartServer(const std::vector<std::string>& args) {
    PrepareAutoStart(m_folder);
    ASSERT_TRUE(m_server.Start(m_folder.Path(), args));
    for (const char* line : {"SET SERVER PORT: 1989", "AUTO SERVER START", "Current port: 1989", "THE SERVER IS NOW RUNNING!"})
        ASSERT_TRUE(m_server.WaitForLine(line)) << m_server.Transcript();
    ASSERT_TRUE(WaitForUdpPort(kTestPort)) << m_server.Transcript();
}

void RunningServerTest::TearDown() {
    // An exit status of 0 still makes the optional true, so a server the test has already ended is
    // left alone here.
    if (m_server.Pid() <= 0 || m_server.WaitForExit(0ms)) return;
    m_server.SendSignal(SIGTERM);
    EXPECT_EQ(m_server.WaitForExit(), 0) << m_server.Transcript();
}

} // namespace e2e
