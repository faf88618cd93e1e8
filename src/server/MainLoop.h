#pragma once
// The main loop of one server run: a pass ticks the server, hands over to the network thread,
// reads a console key, saves when the two hours are up and looks for the program switch file;
// an exception in a pass takes the crash path. Everything it asks of the outside goes through
// MainLoopEnvironment, so tests run passes one at a time against the fake clock.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "foundation/Packet.h"
#include "foundation/Timer.h"

class Server;
class UDPServerInterface;

struct MainLoopEnvironment {
    // The network endpoint for the server (its thread started); null for none.
    std::function<UDPServerInterface*(Server&)> makeEndpoint;
    // Hands the pass to the network thread and waits for it; throws when that thread has failed.
    std::function<void(UDPServerInterface*)> handshake;
    std::function<int()> pollKey;            // a waiting key, or -1
    std::function<bool()> closeRequested;    // a close signal has come
    std::function<void(uint32_t)> sleepMs;
    std::function<void(const std::string&)> write;  // console output
    // The two saves, each true when its file was written.
    std::function<bool()> savePlayers;
    std::function<bool()> saveWorld;
    std::string switchFile = "zum_exe_switch.txt";
    std::function<bool(const std::string&)> execProgram;  // returns only when it failed
    std::function<bool()> restartSelf;                     // the same; same command line
    std::function<void(int)> exitProcess;                  // never returns

    // The real console, network, files and process, with the server's own save routines.
    static MainLoopEnvironment ForServer(Server& server);
};

class MainLoop {
public:
    enum class PassOutcome : uint8_t {
        Running,  // the loop goes on
        Quit,     // the quit was accepted: TryToQuit next
        Crashed,  // an exception left the pass and the crash path without saves returned
    };

    // save: the keys S and V, the automatic save, the final save and the crash save.
    MainLoop(Server& server, bool save, MainLoopEnvironment environment);

    // Starts the timers, loads when asked, prints the running banner and makes the endpoint.
    void Start(bool load);
    // One pass inside the crash handler. With save on, the crash path does not return.
    PassOutcome RunOnePass();
    // After Quit: the final save and the endpoint's end; the exit status, or nothing when a failed
    // final save keeps the server in service.
    std::optional<int> TryToQuit();
    // Passes until the run ends; the exit status.
    int Run();

private:
    void Pass();
    void CheckCloseRequest();
    void HandleKey(int key);
    void Autosave();
    void LookForProgramSwitch();
    bool FinalSave();
    void Crash(const char* what);
    bool AnyPlayerLoggedIn();
    bool SaveBoth();
    void DeleteEndpoint();
    void Print(const char* format, ...) __attribute__((format(printf, 2, 3)));

    Server& m_server;
    const bool m_save;
    MainLoopEnvironment m_env;
    UDPServerInterface* m_endpoint = nullptr;
    bool m_running = true;
    bool m_closeBySignal = false;
    Timer m_autosaveTimer;
    Timer m_switchTimer;
    Packet m_switchPacket;
};
