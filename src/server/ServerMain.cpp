#include "server/ServerMain.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <vector>

#include "foundation/ChatLog.h"
#include "foundation/Packet.h"
#include "foundation/Timer.h"
#include "persistence/Server_File.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "platform/Signals.h"
#include "server/CrashRestartGuard.h"
#include "server/Server.h"
#include "server/ServerGlobals.h"
#include "server/ZumServer_Mod_Interface.h"
#include "transport/UDPServerInterface.h"

namespace {

constexpr const char* kAdminFile = "qax_admin.ini";
constexpr const char* kSwitchFile = "zum_exe_switch.txt";
constexpr const char* kFallbackAdminVariable = "TARNWICK_FALLBACK_ADMIN";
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

void DeleteUDPServerInterface(UDPServerInterface*& endpoint) {
    delete endpoint;
    endpoint = nullptr;
}

// Hands the pass to the network thread and waits for it (at most 33 ms with the thread mode on).
// A network thread that has failed takes the crash path.
void NetworkHandshake(UDPServerInterface* endpoint) {
    if (endpoint != nullptr && !endpoint->HandshakeAfterServerTick())
        throw std::runtime_error("the network thread has failed");
}

// ---- File reading seam -----------------------------------------------------------------------
// Appends the whole file to the packet; false only when it cannot be opened.
bool ReadFileToPacket(Packet& packet, const char* name) { return ReadQAXFileToPacket(packet, name); }

// The bytes before the first LF, CR or NUL.
std::string FirstLine(const uint8_t* data, size_t size) {
    const uint8_t* end = std::find_if(data, data + size, [](uint8_t b) { return b == '\n' || b == '\r' || b == 0; });
    return std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(end - data));
}

int FoldKey(int key) { return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key; }

// One run of the server, from the end of its start-up to its quit or crash.
class ServerRun {
public:
    ServerRun(Server& server, bool save) : m_server(server), m_save(save) {}

    void Start(bool load);
    // Runs the main loop until the quit is done; returns the exit status.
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

    Server& m_server;
    const bool m_save;
    UDPServerInterface* m_endpoint = nullptr;
    bool m_running = true;
    bool m_closeBySignal = false;
    Timer m_autosaveTimer;
    Timer m_switchTimer;
    Packet m_switchPacket;
};

// Players file, then world file, under the server lock (taken here unless this thread holds it
// already, as on the crash path from inside a tick). Both are tried even when the first fails.
bool ServerRun::SaveBoth() {
    const bool take = !m_server.ServerLockHeldByThisThread();
    if (take) m_server.TakeServerLock();
    const bool players = m_server.SaveRoutine_Players();
    const bool world = m_server.SaveRoutine_WorldWithoutPlayers();
    if (take) m_server.ReleaseServerLock();
    return players && world;
}

bool ServerRun::AnyPlayerLoggedIn() {
    m_server.TakeServerLock();
    const bool any = m_server.CountLoggedInPlayers() > 0;
    m_server.ReleaseServerLock();
    return any;
}

void ServerRun::Start(bool load) {
    m_autosaveTimer.SetInterval(kAutosaveSeconds);
    m_switchTimer.SetInterval(kSwitchLookSeconds);
    m_switchPacket = Packet();
    m_running = true;

    if (load) {
        platform::ConsolePrintf("LOADING FROM QAX1_DATA.QAX AND ZUM_PLAYERS.QAX...\n");
        m_server.LoadRoutine();
        platform::ConsolePrintf("LOADING COMPLETE\n");
    }

    platform::ConsolePrintf("%s", kActiveText);
    LogChat("LOG", "Server is now active.");
    if (m_save) platform::ConsolePrintf("%s", kSaveHelp);
    platform::ConsolePrintf("%s", kRunningBanner);

    m_endpoint = MakeUDPServerInterface(m_server);
}

int ServerRun::Run() {
    for (;;) {
        while (m_running) {
            try {
                Pass();
            } catch (const std::exception& e) {
                Crash(e.what());
                return 0;
            } catch (...) {
                Crash(nullptr);
                return 0;
            }
        }
        if (FinalSave()) break;
        if (m_closeBySignal) {
            DeleteUDPServerInterface(m_endpoint);
            return 1;
        }
        m_running = true;  // a failed final save keeps the server in service
    }
    DeleteUDPServerInterface(m_endpoint);
    return 0;
}

void ServerRun::Pass() {
    m_server.TakeServerLock();
    m_server.Tick();
    m_server.ReleaseServerLock();

    // The lock is free during the hand-shake, so the network thread can create a client.
    NetworkHandshake(m_endpoint);

    m_server.TakeServerLock();
    const bool idle = m_server.IsIdle();
    m_server.ReleaseServerLock();
    if (idle) platform::SleepMilliseconds(kIdleSleepMs);

    CheckCloseRequest();
    const int key = platform::ConsolePollKey();
    if (key >= 0) HandleKey(key);

    if (m_save && m_autosaveTimer.IsDue()) Autosave();

    // While players are online the timer is not tested, so it stays run out and the file is
    // looked at on the first pass after the last player has gone.
    if (!m_closeBySignal && !AnyPlayerLoggedIn() && m_switchTimer.IsDue()) LookForProgramSwitch();
}

// Closing the console (a signal) quits even with players online: a refused stop would only end
// in a kill that loses everything since the last save.
void ServerRun::CheckCloseRequest() {
    if (m_closeBySignal || !platform::CloseRequested()) return;
    m_closeBySignal = true;
    m_running = false;
    platform::ConsolePrintf("Close requested: saving and stopping the server.\n");
    std::snprintf(g_szBuffer, sizeof g_szBuffer, "Close requested by signal %d.", platform::CloseSignal());
    LogChat("LOG", g_szBuffer);
}

void ServerRun::HandleKey(int key) {
    if (key >= 32 && key < 127) platform::ConsolePrintf("%c", key);
    platform::ConsolePrintf("\n");
    switch (FoldKey(key)) {
    case 'q':
        if (AnyPlayerLoggedIn())
            platform::ConsolePrintf("Cannot quit: Players are logged in.\n");
        else
            m_running = false;
        break;
    case 's':
        if (!m_save) break;
        platform::ConsolePrintf("SAVING TO QAX1_DATA.QAX AND ZUM_PLAYERS.QAX...\n");
        if (SaveBoth()) {
            platform::ConsolePrintf("SAVE COMPLETE!\n%s", kAfterSaveHelp);
            m_autosaveTimer.Restart();
        } else {
            platform::ConsolePrintf("SAVE FAILED!\n");
            LogChat("WARNING", "Save failed.");
        }
        break;
    case 'v': {
        if (!m_save) break;
        const int64_t left = std::max<int64_t>(0, m_autosaveTimer.SecondsLeft());
        std::snprintf(g_szBuffer, sizeof g_szBuffer, "%2dh:%2dm:%2ds until next autosave. \r",
                      static_cast<int>(left / 3600), static_cast<int>((left / 60) % 60),
                      static_cast<int>(left % 60));
        platform::ConsolePrintf("%s", g_szBuffer);
        platform::ConsolePrintf("\n(S) - Save     (Q) - Save and Quit\n");
        break;
    }
    default:
        break;
    }
}

void ServerRun::Autosave() {
    platform::ConsolePrintf("AUTOSAVING TO QAX1_DATA.QAX AND ZUM_PLAYERS.QAX...\n");
    if (SaveBoth()) {
        platform::ConsolePrintf("AUTOSAVE COMPLETE!\n%s", kAfterSaveHelp);
        LogChat("LOG", "AutoSave Complete.");
    } else {
        platform::ConsolePrintf("AUTOSAVE FAILED!\n");
        LogChat("WARNING", "AutoSave failed.");
    }
}

void ServerRun::LookForProgramSwitch() {
    m_switchPacket = Packet();
    if (!ReadFileToPacket(m_switchPacket, kSwitchFile) || m_switchPacket.Size() == 0) return;

    platform::ConsolePrintf("GOING INTO SWITCH MODE...\n");
    platform::ConsolePrintf("SAVE TO QAX1_DATA.QAX AND ZUM_PLAYERS.QAX...\n");
    if (!SaveBoth()) {
        // The file stays, so the switch is tried again once saving works.
        platform::ConsolePrintf("SAVE FAILED!  THE SWITCH IS CANCELLED.\n");
        LogChat("WARNING", "Save failed: program switch cancelled.");
        return;
    }
    platform::ConsolePrintf("SAVE COMPLETE!\n");

    const std::string path = FirstLine(m_switchPacket.Data(), m_switchPacket.Size());
    platform::RemoveFile(kSwitchFile);
    DeleteUDPServerInterface(m_endpoint);

    // The exec leaves no moment after a successful start, so the line is written before it.
    std::snprintf(g_szBuffer, sizeof g_szBuffer, "ZUM Server Switching To: %s", path.c_str());
    LogChat("LOG", g_szBuffer);
    platform::ExecProgram(path);  // returns only when the program could not be started

    std::snprintf(g_szBuffer, sizeof g_szBuffer, "Could not start the switch program: %s", path.c_str());
    LogChat("WARNING", g_szBuffer);
    platform::ConsolePrintf("NEW EXE COULD NOT START!!!\n");
    platform::ConsolePrintf("THIS SERVER WILL STAY RUNNING.\n");
    m_endpoint = MakeUDPServerInterface(m_server);
}

// True when the server may stop. A signal-driven close tries a failed save once more.
bool ServerRun::FinalSave() {
    if (!m_save) return true;
    platform::ConsolePrintf("FINAL SAVE TO QAX1_DATA.QAX AND ZUM_PLAYERS.QAX...\n");
    bool saved = SaveBoth();
    if (!saved && m_closeBySignal) {
        platform::ConsolePrintf("FINAL SAVE FAILED!  TRYING ONCE MORE...\n");
        saved = SaveBoth();
    }
    if (saved) {
        platform::ConsolePrintf("FINAL SAVE COMPLETE!\n");
        LogChat("LOG", "Final save complete.  Server stopped.");
        return true;
    }
    if (m_closeBySignal) {
        platform::ConsolePrintf("FINAL SAVE FAILED!  THE SERVER STOPS WITHOUT SAVING.\n");
        LogChat("WARNING", "Final save failed.  Server stopped without saving.");
    } else {
        platform::ConsolePrintf("FINAL SAVE FAILED!  THE SERVER WILL STAY RUNNING.\n");
        LogChat("WARNING", "Final save failed.  Server stays running.");
    }
    return false;
}

void ServerRun::Crash(const char* what) {
    LogChat("CRASH ALERT", "CRASH!!!");
    if (what != nullptr) {
        std::snprintf(g_szBuffer, sizeof g_szBuffer, "Exception: %s", what);
        LogChat("CRASH ALERT", g_szBuffer);
    }
    g_bException = true;

    if (!m_save) {
        if (m_server.ServerLockHeldByThisThread()) m_server.ReleaseServerLock();
        DeleteUDPServerInterface(m_endpoint);
        return;
    }

    platform::ConsolePrintf("*********************************\n");
    platform::ConsolePrintf("SERVER CRASH DETECTED!!!  SAVING!\n");
    platform::ConsolePrintf("*********************************\n");
    bool saved = false;
    try {
        saved = SaveBoth();
    } catch (...) {
        saved = false;  // a save that throws must not keep the restart from happening
    }
    if (saved) {
        LogChat("CRASH ALERT", "Saved files after crash");
        platform::ConsolePrintf("Save complete!\n");
    } else {
        LogChat("CRASH ALERT", "Save after crash failed");
        platform::ConsolePrintf("SAVE FAILED!\n");
    }
    platform::ConsolePrintf("*************************************\n");
    platform::ConsolePrintf("SERVER CRASH DETECTED!!!  RESTARTING!\n");
    platform::ConsolePrintf("*************************************\n");

    if (!AllowCrashRestartNow()) {
        platform::ConsolePrintf("TOO MANY CRASH RESTARTS!  THE SERVER STOPS.\n");
        LogChat("CRASH ALERT", "Too many crash restarts: server stopped.");
        platform::ExitProcess(1);
    }
    platform::RestartSelf();  // returns only on failure
    platform::ConsolePrintf("RESTART FAILED!  THE SERVER STOPS.\n");
    LogChat("CRASH ALERT", "Restart after crash failed: server stopped.");
    platform::ExitProcess(1);
}

} // namespace

std::string AdminNameFromFileBytes(std::string_view bytes) {
    std::string name = FirstLine(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

MasterAdmin ReadMasterAdmin(const std::string& path, const std::string& fallbackName) {
    MasterAdmin admin;
    std::string bytes;
    if (platform::ReadWholeFile(path, bytes)) {
        admin.name = AdminNameFromFileBytes(bytes);
        admin.consoleText = "qax_admin.ini says the master admin is: " + admin.name + "\n";
        return admin;
    }
    admin.name = AdminNameFromFileBytes(fallbackName);
    admin.consoleText = "WARNING!  NO qax_admin.ini FILE PRESENT!\n";
    if (admin.name.empty())
        admin.consoleText += "No admin powers granted: set TARNWICK_FALLBACK_ADMIN or create qax_admin.ini.\n";
    else
        admin.consoleText += "Admin powers granted to " + admin.name + ".\n";
    return admin;
}

int ServerMain(bool load, bool save) {
    Server server;
    g_pServer = &server;
    g_bException = false;

    platform::ConsolePrintf("\n\n");
    LogChat("LOG", "Starting Server");

    if (TryToLoadZumMod()) {
        platform::ConsolePrintf("Successfully loaded ZumServer_Mod.dll...\n");
        LogChat("ZumServer_Mod.dll", "Successfully loaded ZumServer_Mod.dll...");
    }

    MasterAdmin admin = ReadMasterAdmin(kAdminFile, platform::GetEnvironment(kFallbackAdminVariable));
    g_strAdminName = std::move(admin.name);
    platform::ConsolePrintf("%s", admin.consoleText.c_str());

    ServerRun run(server, save);
    run.Start(load);
    const int status = run.Run();
    g_pServer = nullptr;
    return status;
}
