#include "server/MenuMain.h"

#include <cstdio>

#include "foundation/ChatLog.h"
#include "foundation/FormatText.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Signals.h"
#include "platform/Socket.h"
#include "server/ServerGlobals.h"
#include "server/ServerMain.h"
#include "server/ZumServer_Mod_Interface.h"

namespace {

constexpr const char* kAutoStartFile = "auto_server.txt";

// One row of the switch table: the file to look for, the line to print when it exists, and the
// function that turns the current port into the new one. The function is a plain pointer, so a
// lambda used here cannot capture anything.
struct PortSwitchFile {
    const char* name;
    const char* consoleLine;
    uint32_t (*apply)(uint32_t port);
};

// Tested in this order; each acts on the port left by the ones before.
const PortSwitchFile kPortSwitchFiles[] = {
    {"test_server_port.txt", "AUTOMATIC SET TEST SERVER PORT\n", TogglePort},
    {"test_server_1988.txt", "SET TEST SERVER PORT: 1988\n", [](uint32_t) -> uint32_t { return 1988; }},
    {"test_server_1989.txt", "SET SERVER PORT: 1989\n", [](uint32_t) -> uint32_t { return 1989; }},
};

const char* const kBannerHeading =
    "Welcome to Tarnwick!\n"
    "For more information, updates, changes and more info, please visit %s\n"
    "More information on this server can also be found by typing /sa\n"
    "===================================\n";

// A printf format whose arguments must come in this order: the port as an int, then the four
// address bytes as unsigned values.
const char* const kRouterAdvice =
    "\nIt appears that this computer is connected to the Internet through a\n"
    "router or other Internet Connection Sharing (ICS) device.  You will\n"
    "need to configure your ICS device so that it forwards UDP packets\n"
    "destined for port %d to IP address %u.%u.%u.%u.  Then, figure out the\n"
    "IP address of your ICS device (look at its instruction manual for help),\n"
    "and then tell your friends the address of the ICS device, so they\n"
    "can connect to ZUM.\n\n";

const char* const kStartMenu =
    "Type choice:\n(L) - Start Server\n(P) - Port switch (NORMALLY NOT NEEDED)\n(Q) - Quit\n"
    "Current port: %d\n";

// Only the existence of a switch file counts.
bool SwitchFileExists(const std::string& name) { return platform::FileExists(name); }

// Fills bytes and returns true only for four numbers from 0 to 255 with nothing after them. On
// false, bytes may be partly written.
bool ParseIPv4(const std::string& text, unsigned bytes[4]) {
    char tail = 0;
    if (std::sscanf(text.c_str(), "%u.%u.%u.%u%c", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &tail) != 4)
        return false;
    for (int i = 0; i < 4; ++i)
        if (bytes[i] > 255) return false;
    return true;
}

int FoldKey(int key) { return key >= 'A' && key <= 'Z' ? key - 'A' + 'a' : key; }

// Waits for one key and echoes it (a pipe has no echo of its own); -1 at the end of input.
int ReadKeyWithEcho() {
    const int key = platform::ConsoleReadKey();
    // Only printable ASCII is echoed; control keys and the -1 for end of input are returned
    // without output.
    if (key >= 32 && key < 127) platform::ConsolePrintf("%c", key);
    return key;
}

// Runs the server, again in this process for as long as a run ends in a crash it did not restart
// from. Returns the exit status of the last run.
int RunServer(bool reportReturnFromCrash) {
    for (;;) {
        const int status = ServerMain(true, true);
        // Runs after every server run, before the result is looked at, so neither a repeat nor a
        // return skips it.
        FreeZumMod();
        // Another run needs both the exception flag and status 0; a nonzero status ends the loop
        // even after an exception.
        if (!g_bException || status != 0) return status;
        if (reportReturnFromCrash) {
            LogChat("CRASH", "DEBUG: Made it back to MenuMain");
            platform::ConsolePrintf("DEBUG: Made it back to MenuMain\n");
        }
    }
}

} // namespace

uint32_t TogglePort(uint32_t port) { return port == kDefaultPort ? kTestPort : kDefaultPort; }

uint32_t ApplyPortSwitchFiles(uint32_t port, const std::function<bool(const std::string&)>& fileExists,
                              std::string& consoleText) {
    // With the first and third files present, port 1983 is toggled to 1984 and then set to 1989,
    // and both lines are appended.
    for (const PortSwitchFile& file : kPortSwitchFiles) {
        if (!fileExists(file.name)) continue;
        consoleText += file.consoleLine;
        port = file.apply(port);
    }
    return port;
}

std::string FormatAddressBanner(const std::vector<std::string>& addresses, uint32_t port) {
    std::string banner;
    for (const std::string& address : addresses) {
        unsigned b[4];
        if (!ParseIPv4(address, b) || b[0] == 127 || b[0] == 0) continue;
        banner += FormatText(kBannerHeading, kProjectWebPage);
        banner += FormatText("This computer's IP address is: %u.%u.%u.%u\n", b[0], b[1], b[2], b[3]);
        if (b[0] == 192) banner += FormatText(kRouterAdvice, static_cast<int>(port), b[0], b[1], b[2], b[3]);
    }
    return banner;
}

int MenuMain() {
    platform::ConsoleOpen();
    platform::InstallCloseSignals();

    std::string lines;
    // Done before the auto-start test, so the switch files take effect with or without the menu.
    g_uiCurrentPort = ApplyPortSwitchFiles(g_uiCurrentPort, SwitchFileExists, lines);
    platform::ConsolePrintf("%s", lines.c_str());

    if (SwitchFileExists(kAutoStartFile)) {
        platform::ConsolePrintf("AUTO SERVER START\nCurrent port: %d\n", static_cast<int>(g_uiCurrentPort));
        return RunServer(true);
    }

    platform::ConsolePrintf("%s", FormatAddressBanner(platform::HostAddresses(), g_uiCurrentPort).c_str());

    for (;;) {
        platform::ConsolePrintf(kStartMenu, static_cast<int>(g_uiCurrentPort));
        const int key = ReadKeyWithEcho();
        // Must precede the plain end-of-input test: a requested close also ends the read but
        // counts as a normal exit with status 0, not 1.
        if (key < 0 && platform::CloseRequested()) return 0;  // nothing to save yet
        if (key < 0) {
            // Without input nobody can ever choose; waiting again would only spin.
            platform::ConsolePrintf("\nNo console input: create %s to start without the menu.\n", kAutoStartFile);
            return 1;
        }
        platform::ConsolePrintf("\n");
        switch (FoldKey(key)) {
        case 'p':
            g_uiCurrentPort = TogglePort(g_uiCurrentPort);
            platform::ConsolePrintf("Current port: %d\n", static_cast<int>(g_uiCurrentPort));
            break;
        case 'l':
            return RunServer(false);
        case 'q':
            return 0;
        // Any other key, Enter included, just shows the menu again.
        default:
            break;
        }
    }
}
