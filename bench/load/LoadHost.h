#pragma once
// What the load driver needs of the machine, outside the server's own platform layer: a child
// process in a folder of its own, its CPU time and memory from /proc, a set of client UDP sockets
// waited on together, and a scratch folder. The driver is a test tool that runs the real program,
// so this part speaks POSIX directly (as the end-to-end harness does).
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace loadbench {

// A fresh folder under the system's temporary folder; removed with its content unless kept.
class ScratchFolder {
public:
    ScratchFolder() = default;
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    bool Make(const std::string& prefix);
    void Keep() { m_keep = true; }
    const std::string& Path() const { return m_path; }
    bool WriteFile(const std::string& name, const std::string& content) const;
    bool CopyIn(const std::string& from, const std::string& name) const;

private:
    std::string m_path;
    bool m_keep = false;
};

// One run of the server: started in a folder with stdin an idle pipe (no key is ever pressed) and
// stdout and stderr appended to a log file there.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();  // kills and reaps a child still running
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const std::string& program, const std::vector<std::string>& args, const std::string& folder,
               const std::string& logFile);
    int Pid() const { return m_pid; }
    bool Running();
    // SIGTERM (the server saves and quits), then SIGKILL when it has not ended within graceMs.
    // The exit status, or 128 + signal; -1 when there was no child.
    int Stop(int graceMs);

private:
    int m_pid = -1;
    int m_stdin = -1;
    bool m_reaped = false;
    int m_status = -1;
};

// Runs a program to its end (at most timeoutMs, then killed); its exit status, or -1.
int RunToEnd(const std::string& program, const std::vector<std::string>& args, int timeoutMs);

// The process's CPU time (user + system, seconds) and memory, read from /proc/<pid>/stat and status.
struct ProcessSample {
    bool ok = false;
    double cpuSeconds = 0;
    uint64_t rssKiB = 0;
    uint64_t peakRssKiB = 0;  // VmHWM
    uint32_t threads = 0;
    std::vector<std::pair<int, double>> threadCpu;  // (thread id, CPU seconds) of each thread
    // The main thread (tid == pid) blocks on the network thread's event once a pass, so its
    // voluntary context switches count its passes; -1 when they could not be read.
    int64_t mainThreadWaits = -1;
};
ProcessSample SampleProcess(int pid);

// A client's UDP socket, bound to 127.0.0.1 on a port of the kernel's choosing, non-blocking.
class ClientSocket {
public:
    ClientSocket() = default;
    ~ClientSocket();
    ClientSocket(const ClientSocket&) = delete;
    ClientSocket& operator=(const ClientSocket&) = delete;

    // Bound to a port of its own on localAddress (host byte order), an address of 127.0.0.0/8.
    bool Open(uint16_t serverPort, uint32_t localAddress);
    int Fd() const { return m_fd; }
    // One datagram to the server; false when the kernel refused it.
    bool Send(const uint8_t* data, size_t size);
    // One datagram from the server into buffer: its length, 0 when none waits (a datagram of
    // another sender is read and dropped, counting as none), -1 on an error.
    long Receive(uint8_t* buffer, size_t capacity);

private:
    int m_fd = -1;
    uint16_t m_serverPort = 0;
};

// Waits until any of the sockets is readable or the time-out passes; ready gets the indexes.
void WaitReadable(const std::vector<int>& fds, int timeoutMs, std::vector<size_t>& ready);

// SIGINT, SIGTERM and SIGHUP end the run early (the server is still stopped and the folder
// removed) instead of killing the driver at once.
void InstallStopSignals();
bool StopRequested();

// The absolute path of the running program's folder ("" when unknown).
std::string OwnFolder();

} // namespace loadbench
