/*
 * Runs one server life from stack objects: the Server is built and published through g_pServer,
 * the administrator's name is settled, then the main loop runs and yields the exit status. The
 * name comes from the admin file or, if that cannot be read, an environment variable. Both sources
 * get the same trimming and upper-casing.
 */
#include "server/ServerMain.h"

#include <algorithm>

#include "foundation/ChatLog.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "platform/Process.h"
#include "server/MainLoop.h"
#include "server/Server.h"
#include "server/ServerGlobals.h"
#include "server/ZumServer_Mod_Interface.h"

namespace {

constexpr const char* kAdminFile = "qax_admin.ini";
constexpr const char* kFallbackAdminVariable = "TARNWICK_FALLBACK_ADMIN";

} // namespace

std::string FirstLine(std::string_view bytes) {
    // Without a terminator find_first_of gives npos, so min keeps the whole input. The explicit
    // length 3 puts the NUL in the set; "bob\r\nx" yields "bob".
    return std::string(bytes.substr(0, std::min(bytes.size(), bytes.find_first_of(std::string_view("\n\r\0", 3)))));
}

std::string AdminNameFromFileBytes(std::string_view bytes) {
    std::string name = FirstLine(bytes);
    for (char& c : name)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return name;
}

MasterAdmin ReadMasterAdmin(const std::string& path, const std::string& fallbackName) {
    MasterAdmin admin;
    std::string bytes;
    if (platform::ReadWholeFile(path, bytes)) {
        // A readable file decides alone: when it is empty the name is empty too, and the fallback
        // is not consulted.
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
    // Passed as an argument because the name may hold a percent sign.
    platform::ConsolePrintf("%s", admin.consoleText.c_str());

    MainLoop loop(server, save, MainLoopEnvironment::ForServer(server));
    loop.Start(load);
    const int status = loop.Run();
    // Cleared before the loop and then the server are destroyed on return.
    g_pServer = nullptr;
    return status;
}
