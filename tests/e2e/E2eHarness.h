#pragma once
// End-to-end harness: runs the built server binary in a temporary working folder, with a pipe on
// its stdin (key presses) and its stdout and stderr captured, and reads the files it leaves.
//
// Every wait has a deadline and returns as soon as its condition holds; nothing sleeps for a
// fixed time.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

using namespace std::chrono_literals;
constexpr std::chrono::milliseconds kDefaultDeadline = 20s;  // sanitizer builds start slowly

// The path of the server binary under test (set by the build).
std::string ServerBinary();

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string PathOf(const std::string& name) const { return m_path + "/" + name; }

    // Writes a file (making its folders), replacing any earlier content at once.
    void WriteFile(const std::string& name, const std::string& content = "") const;
    std::optional<std::string> ReadFile(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // Names of the regular files in a subfolder ("" for the folder itself), sorted.
    std::vector<std::string> ListFiles(const std::string& subfolder = "") const;

private:
    std::string m_path;
};

// Waits until a UDP socket is bound to the port on this machine (the server prints its banner
// just before it binds, so a datagram sent at the banner could arrive at a closed port).
bool WaitForUdpPort(uint16_t port, std::chrono::milliseconds deadline = kDefaultDeadline);

// One run of a program. The destructor kills a process that is still running and reaps it.
class ServerProcess {
public:
    ServerProcess() = default;
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // Environment for the child: the harness's own, with these changes. By default the variables
    // of the server's own settings are removed, so the caller's shell cannot leak into a test.
    void SetEnv(const std::string& name, const std::string& value) { m_env[name] = value; }
    void UnsetEnv(const std::string& name) { m_env[name] = std::nullopt; }

    // Starts program (default: the server binary) in folder with the given arguments.
    bool Start(const std::string& folder, const std::vector<std::string>& args = {},
               const std::string& program = ServerBinary());
    int Pid() const { return m_pid; }

    // Waits for a complete stdout line containing text, after the line matched last; on success
    // the next wait starts after this line, so a series of waits checks order.
    bool WaitForLine(const std::string& text, std::chrono::milliseconds deadline = kDefaultDeadline);
    // Waits until the whole stdout so far contains text (anywhere, lines complete or not).
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds deadline = kDefaultDeadline);

    // Writes bytes to the child's stdin: each byte is one key press.
    bool PressKeys(const std::string& keys);
    void CloseStdin();
    bool SendSignal(int signal);

    // Waits for the child to end: its exit status, or 128 + the signal that killed it; nothing
    // when the deadline passed first.
    std::optional<int> WaitForExit(std::chrono::milliseconds deadline = kDefaultDeadline);

    std::string Output() const;  // stdout so far
    std::string Errors() const;  // stderr so far
    // Both, for failure messages.
    std::string Transcript() const;

private:
    void ReadOutput();

    std::map<std::string, std::optional<std::string>> m_env = {
        {"TARNWICK_FALLBACK_ADMIN", std::nullopt},
        {"TARNWICK_CRASH_RESTARTS", std::nullopt},
    };
    int m_pid = -1;
    int m_stdin = -1;
    int m_stdout = -1;
    int m_stderr = -1;
    std::thread m_reader;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_out;
    std::string m_err;
    bool m_outputClosed = false;
    size_t m_lineCursor = 0;  // stdout offset after the last line matched
    std::optional<int> m_status;
};

// The port the fixtures' switch file chooses.
constexpr uint16_t kTestPort = 1989;

// Makes folder start the server at once, without the menu, on kTestPort.
void PrepareAutoStart(const TempFolder& folder);

// The one chat log file a run left in folder; "" unless there is exactly one.
std::string ChatLog(const TempFolder& folder);

// Quits a running server with Q and checks that it saved and exited 0. Q is refused while a
// player is logged in, and the server sees a disconnect a moment after it was sent: Q is pressed
// again until the final save runs.
void QuitWithQ(ServerProcess& server);

// A server started automatically in a fresh folder, bound to kTestPort when the test body begins.
// At the end a server still running is closed as the operator closes the console, and must save
// and exit 0; a test that ends the server itself checks how it ended.
class RunningServerTest : public ::testing::Test {
protected:
    void SetUp() override { StartServer(); }
    void TearDown() override;

    // The start with these arguments, for a fixture whose SetUp calls it itself.
    void StartServer(const std::vector<std::string>& args = {});

    TempFolder m_folder;
    ServerProcess m_server;
};

} // namespace e2e
