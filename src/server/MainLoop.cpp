#include "server/MainLoop.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "foundation/ChatLog.h"
#include "persistence/Server_File.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Signals.h"
#include "server/CrashRestartGuard.h"
#include "server/Server.h"
#include "server/ServerGlobals.h"
#include "server/ServerMain.h"
#include "transport/UDPServerInterface.h"

namespace {

constexpr float kAutosaveSeconds = 7200.0f;   // two hours between automatic saves
constexpr float kSwitchLookSeconds = 5.0f;    // how often an idle server looks for the switch file
constexpr uint32_t kIdleSleepMs = 100;        // nobody plays and nothing moves

const char* const kActiveText = "\nServer active...\nType Q to save, stop the server, and quit.\n";

const char* const kSaveHelp =
    "Type S to save the game state to QAX1_DATA.QAX and ZUM_PLAYERS.QAX.\n"
    "Type V to view time till next save.\n"
    "Every two hours, the game will automatically save the game state.\n"
    "Every time a save occurs, the game will also save backup files in\n"
    "the backups folder, which will be located in the same folder that you\n"
    "started this program from.  Each backup of QAX1_DATA.QAX and\n"
    "ZUM_PLAYERS.QAX will have the date and time as part of their file names.\n\n";

const char* const kRunningBanner =
    "**************************\n"
    "THE SERVER IS NOW RUNNING!\n"
    "**************************\n"
    "(S) - Save     (Q) - Save and Quit\n"
    "DO NOT CLICK ON THE X IN THE UPPER-RIGHT CORNER TO QUIT THE SERVER!\n"
    "OTHERWISE, THE SAVE WILL NOT OCCUR!!\n\n";

const char* const kAfterSaveHelp =
    "Server active...\nType Q to save, stop the server, and quit.\n"
    "Type S to save the game state to QAX1_DATA.QAX and ZUM_PLAYERS.QAX.\n"
    "Type V to view time until next save.\n";

// ---- Network endpoint ------------------------------------------------------------------------
// The UDPServerInterface binds g_uiCurrentPort and starts the network thread; new peers get
// their clients from the server's factory. It is always deleted before the server.

// A bind that failed for good has been reported by the interface; there is no server to run.
UDPServerInterface* MakeUDPServerInterface(Server& server) {
    UDPServerOptions options;
    options.port = static_cast<uint16_t>(g_uiCurrentPort);
    UDPServerInterface* endpoint = UDPServerInterface::Create(server.ClientPipeFactory(), options);
    if (endpoint == nullptr) platform::ExitProcess(1);
    return endpoint;
}

// Hands the pass to the network thread and waits for it (at most 33 ms with the thread mode on).
// A network thread that has failed takes the crash path.
void NetworkHandshake(UDPServerInterface* endpoint) {
    if (endpoint != nullptr && !endpoint->HandshakeAfterServerTick())
        throw std::runtime_error("the network thread has failed");
}

int FoldKey(int key) { return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key; }

} // namespace

MainLoopEnvironment MainLoopEnvironment::ForServer(Server& server) {
    MainLoopEnvironment env;
    env.makeEndpoint = MakeUDPServerInterface;
    env.handshake = NetworkHandshake;
    env.pollKey = platform::ConsolePollKey;
    env.closeRequested = platform::CloseRequested;
    env.sleepMs = platform::SleepMilliseconds;
    env.write = platform::ConsoleWrite;
    env.savePlayers = [&server] { return server.SaveRoutine_Players(); };
    env.saveWorld = [&server] { return server.SaveRoutine_WorldWithoutPlayers(); };
    env.execProgram = platform::ExecProgram;
    env.restartSelf = platform::RestartSelf;
    env.exitProcess = platform::ExitProcess;
    return env;
}

MainLoop::MainLoop(Server& server, bool save, MainLoopEnvironment environment)
    : m_server(server), m_save(save), m_env(std::move(environment)) {}

void MainLoop::Print(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    m_env.write(text);
}

void MainLoop::DeleteEndpoint() {
    delete m_endpoint;
    m_endpoint = nullptr;
}

// Players file, then world file, under the server lock (taken here unless this thread holds it
// already, as on the crash path from inside a tick). Both are tried even when the first fails.
bool MainLoop::SaveBoth() {
    const bool take = !m_server.ServerLockHeldByThisThread();
    if (take) m_server.TakeServerLock();
    const bool players = m_env.savePlayers();
    const bool world = m_env.saveWorld();
    if (take) m_server.ReleaseServerLock();
    return players && world;
}

bool MainLoop::AnyPlayerLoggedIn() {
    m_server.TakeServerLock();
    const bool any = m_server.CountLoggedInPlayers() > 0;
    m_server.ReleaseServerLock();
    return any;
}

void MainLoop::Start(bool load) {
    m_autosaveTimer.SetInterval(kAutosaveSeconds);
    m_switchTimer.SetInterval(kSwitchLookSeconds);
    m_switchPacket = Packet();
    m_running = true;

    if (load) {
        Print("LOADING FROM QAX1_DATA.QAX AND ZUM_PLAYERS.QAX...\n");
        m_server.LoadRoutine();
        Print("LOADING COMPLETE\n");
    }

    Print("%s", kActiveText);
    LogChat("LOG", "Server is now active.");
    if (m_save) Print("%s", kSaveHelp);
    Print("%s", kRunningBanner);

    m_endpoint = m_env.makeEndpoint(m_server);
}

MainLoop::PassOutcome MainLoop::RunOnePass() {
    try {
        Pass();
    } catch (const std::exception& e) {
        Crash(e.what());
        return PassOutcome::Crashed;
    } catch (...) {
        Crash(nullptr);
        return PassOutcome::Crashed;
    }
    return m_running ? PassOutcome::Running : PassOutcome::Quit;
}

std::optional<int> MainLoop::TryToQuit() {
    if (FinalSave()) {
        DeleteEndpoint();
        return 0;
    }
    if (m_closeBySignal) {
        DeleteEndpoint();
        return 1;
    }
    m_running = true;  // a failed final save keeps the server in service
    return std::nullopt;
}

int MainLoop::Run() {
    for (;;) {
        const PassOutcome outcome = RunOnePass();
        if (outcome == PassOutcome::Crashed) return 0;
        if (outcome == PassOutcome::Quit)
            if (const std::optional<int> status = TryToQuit()) return *status;
    }
}

void MainLoop::Pass() {
    m_server.TakeServerLock();
    m_server.Tick();
    m_server.ReleaseServerLock();

    // The lock is free during the hand-shake, so the network thread can create a client.
    m_env.handshake(m_endpoint);

    m_server.TakeServerLock();
    const bool idle = m_server.IsIdle();
    m_server.ReleaseServerLock();
    if (idle) m_env.sleepMs(kIdleSleepMs);

    CheckCloseRequest();
    const int key = m_env.pollKey();
    if (key >= 0) HandleKey(key);

    if (m_save && m_autosaveTimer.IsDue()) Autosave();

    // While players are online the timer is not tested, so it stays run out and the file is
    // looked at on the first pass after the last player has gone.
    if (!m_closeBySignal && !AnyPlayerLoggedIn() && m_switchTimer.IsDue()) LookForProgramSwitch();
}

// Closing the console (a signal) quits even with players online: a refused stop would only end
// in a kill that loses everything since the last save.
void MainLoop::CheckCloseRequest() {
    if (m_closeBySignal || !m_env.closeRequested()) return;
    m_closeBySignal = true;
    m_running = false;
    Print("Close requested: saving and stopping the server.\n");
    std::snprintf(g_szBuffer, sizeof g_szBuffer, "Close requested by signal %d.", platform::CloseSignal());
    LogChat("LOG", g_szBuffer);
}

void MainLoop::HandleKey(int key) {
    if (key >= 32 && key < 127) Print("%c", key);
    Print("\n");
    switch (FoldKey(key)) {
    case 'q':
        if (AnyPlayerLoggedIn())
            Print("Cannot quit: Players are logged in.\n");
        else
            m_running = false;
        break;
    case 's':
        if (!m_save) break;
        Print("SAVING TO QAX1_DATA.QAX AND ZUM_PLAYERS.QAX...\n");
        if (SaveBoth()) {
            Print("SAVE COMPLETE!\n%s", kAfterSaveHelp);
            m_autosaveTimer.Restart();
        } else {
            Print("SAVE FAILED!\n");
            LogChat("WARNING", "Save failed.");
        }
        break;
    case 'v': {
        if (!m_save) break;
        const int64_t left = std::max<int64_t>(0, m_autosaveTimer.SecondsLeft());
        std::snprintf(g_szBuffer, sizeof g_szBuffer, "%2dh:%2dm:%2ds until next autosave. \r",
                      static_cast<int>(left / 3600), static_cast<int>((left / 60) % 60),
                      static_cast<int>(left % 60));
        Print("%s", g_szBuffer);
        Print("\n(S) - Save     (Q) - Save and Quit\n");
        break;
    }
    default:
        break;
    }
}

void MainLoop::Autosave() {
    Print("AUTOSAVING TO QAX1_DATA.QAX AND ZUM_PLAYERS.QAX...\n");
    if (SaveBoth()) {
        Print("AUTOSAVE COMPLETE!\n%s", kAfterSaveHelp);
        LogChat("LOG", "AutoSave Complete.");
    } else {
        Print("AUTOSAVE FAILED!\n");
        LogChat("WARNING", "AutoSave failed.");
    }
}

void MainLoop::LookForProgramSwitch() {
    m_switchPacket = Packet();
    if (!ReadQAXFileToPacket(m_switchPacket, m_env.switchFile) || m_switchPacket.Size() == 0) return;

    Print("GOING INTO SWITCH MODE...\n");
    Print("SAVE TO QAX1_DATA.QAX AND ZUM_PLAYERS.QAX...\n");
    if (!SaveBoth()) {
        // The file stays, so the switch is tried again once saving works.
        Print("SAVE FAILED!  THE SWITCH IS CANCELLED.\n");
        LogChat("WARNING", "Save failed: program switch cancelled.");
        return;
    }
    Print("SAVE COMPLETE!\n");

    const std::string path =
        FirstLine(std::string_view(reinterpret_cast<const char*>(m_switchPacket.Data()), m_switchPacket.Size()));
    platform::RemoveFile(m_env.switchFile);
    DeleteEndpoint();

    // The exec leaves no moment after a successful start, so the line is written before it.
    std::snprintf(g_szBuffer, sizeof g_szBuffer, "ZUM Server Switching To: %s", path.c_str());
    LogChat("LOG", g_szBuffer);
    m_env.execProgram(path);  // returns only when the program could not be started

    std::snprintf(g_szBuffer, sizeof g_szBuffer, "Could not start the switch program: %s", path.c_str());
    LogChat("WARNING", g_szBuffer);
    Print("NEW EXE COULD NOT START!!!\n");
    Print("THIS SERVER WILL STAY RUNNING.\n");
    m_endpoint = m_env.makeEndpoint(m_server);
}

// True when the server may stop. A signal-driven close tries a failed save once more.
bool MainLoop::FinalSave() {
    if (!m_save) return true;
    Print("FINAL SAVE TO QAX1_DATA.QAX AND ZUM_PLAYERS.QAX...\n");
    bool saved = SaveBoth();
    if (!saved && m_closeBySignal) {
        Print("FINAL SAVE FAILED!  TRYING ONCE MORE...\n");
        saved = SaveBoth();
    }
    if (saved) {
        Print("FINAL SAVE COMPLETE!\n");
        LogChat("LOG", "Final save complete.  Server stopped.");
        return true;
    }
    if (m_closeBySignal) {
        Print("FINAL SAVE FAILED!  THE SERVER STOPS WITHOUT SAVING.\n");
        LogChat("WARNING", "Final save failed.  Server stopped without saving.");
    } else {
        Print("FINAL SAVE FAILED!  THE SERVER WILL STAY RUNNING.\n");
        LogChat("WARNING", "Final save failed.  Server stays running.");
    }
    return false;
}

void MainLoop::Crash(const char* what) {
    LogChat("CRASH ALERT", "CRASH!!!");
    if (what != nullptr) {
        std::snprintf(g_szBuffer, sizeof g_szBuffer, "Exception: %s", what);
        LogChat("CRASH ALERT", g_szBuffer);
    }
    g_bException = true;

    if (!m_save) {
        if (m_server.ServerLockHeldByThisThread()) m_server.ReleaseServerLock();
        DeleteEndpoint();
        return;
    }

    Print("*********************************\n");
    Print("SERVER CRASH DETECTED!!!  SAVING!\n");
    Print("*********************************\n");
    bool saved = false;
    try {
        saved = SaveBoth();
    } catch (...) {
        saved = false;  // a save that throws must not keep the restart from happening
    }
    if (saved) {
        LogChat("CRASH ALERT", "Saved files after crash");
        Print("Save complete!\n");
    } else {
        LogChat("CRASH ALERT", "Save after crash failed");
        Print("SAVE FAILED!\n");
    }
    Print("*************************************\n");
    Print("SERVER CRASH DETECTED!!!  RESTARTING!\n");
    Print("*************************************\n");

    if (!AllowCrashRestartNow()) {
        Print("TOO MANY CRASH RESTARTS!  THE SERVER STOPS.\n");
        LogChat("CRASH ALERT", "Too many crash restarts: server stopped.");
        m_env.exitProcess(1);
    }
    m_env.restartSelf();  // returns only on failure
    Print("RESTART FAILED!  THE SERVER STOPS.\n");
    LogChat("CRASH ALERT", "Restart after crash failed: server stopped.");
    m_env.exitProcess(1);
}

