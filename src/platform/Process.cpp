#include "platform/Process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/Console.h"

namespace platform {
namespace {

std::vector<std::string> g_commandLine;

// execv in place keeps the process id (a service manager keeps tracking it) and the terminal.
// Output is flushed and the terminal restored first; on failure raw mode is put back.
bool ExecInPlace(const char* path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);

    std::fflush(nullptr);
    const bool wasRaw = ConsoleIsRaw();
    ConsoleRestore();
    execv(path, argv.data());
    const int error = errno;
    if (wasRaw) ConsoleOpen();
    errno = error;
    return false;
}

} // namespace

void SetCommandLine(int argc, char** argv) {
    g_commandLine.clear();
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) g_commandLine.emplace_back(argv[i]);
}

const std::vector<std::string>& CommandLine() { return g_commandLine; }

void EnsureStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // open returns the lowest free descriptor, which is fd itself here.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) close(opened);
    }
}

// /proc/self/exe still names the running program when the file on disk was replaced.
bool RestartSelf() {
    std::vector<std::string> args = g_commandLine;
    if (args.empty()) args.emplace_back("/proc/self/exe");
    return ExecInPlace("/proc/self/exe", args);
}

bool ExecProgram(const std::string& program) {
    if (program.empty()) {
        errno = ENOENT;
        return false;
    }
    return ExecInPlace(program.c_str(), {program});
}

std::string GetEnvironment(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value != nullptr ? value : "";
}

void SetEnvironment(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
}

// Ends at once: no destructors or atexit handlers run over a state that may be half broken,
// but output is flushed and the terminal given back.
void ExitProcess(int status) {
    std::fflush(nullptr);
    ConsoleRestore();
    _exit(status);
}

} // namespace platform
