/*
 * Connects an optional library to the server through function pointers in both directions.
 * TryToLoadZumModFrom resolves the library's exports, asks whether it supports the interface and
 * only then hands over the ZumDLLCall functions. When the library calls in, each callback first
 * gets the server from ServerForCall and, where it takes a handle, the player from LivePlayer
 * before it touches game state. The export pointers and hooks are globals that point into the
 * library, so they are nulled before it goes.
 */
#include "server/ZumServer_Mod_Interface.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string_view>

#include "foundation/ChatLog.h"
#include "game/ModHooks.h"
#include "game/Server_Player.h"
#include "platform/Console.h"
#include "platform/DynamicLibrary.h"
#include "platform/Files.h"
#include "server/Server.h"
#include "server/ServerGlobals.h"

platform::DynamicLibrary* g_hZumModLibrary = nullptr;
ZumMod_TellDLLWhatYouSupport Server_TellDLLWhatYouSupport = nullptr;
ZumMod_FindOutIfDLLSupportsThis Server_FindOutIfDLLSupportsThis = nullptr;
ZumMod_GiveFunctionPointerToDLL Server_GiveFunctionPointerToDLL = nullptr;

namespace {

constexpr const char* kModLogName = "ZumServer_Mod.dll";

// A missing symbol stays null through the cast, and the caller decides whether that matters. Fn is
// taken on the caller's word: nothing compares it with the function's real signature.
template <typename Fn>
Fn Export(const platform::DynamicLibrary& library, const char* name) {
    return reinterpret_cast<Fn>(library.Symbol(name));
}

void Report(const std::string& text) {
    LogChat("WARNING", text);
    platform::ConsolePrintf("WARNING: %s\n", text.c_str());
}

void NullExports() {
    Server_TellDLLWhatYouSupport = nullptr;
    Server_FindOutIfDLLSupportsThis = nullptr;
    Server_GiveFunctionPointerToDLL = nullptr;
    QAX_ORIGINAL_CallAtEveryTick = nullptr;
    QAX_ORIGINAL_CallWhenPlayerDefeatsLumabelCube = nullptr;
}

// For a load that fails halfway: g_hZumModLibrary is not set yet, so FreeZumMod would return early
// and leave the resolved pointers behind.
void Unload(std::unique_ptr<platform::DynamicLibrary>& library) {
    NullExports();
    library.reset();
}

// ---- the callbacks' checks

void RefuseCall(const char* callback, const char* why) {
    LogChat("WARNING", std::string("Mod callback ") + callback + " ignored: " + why + ".");
}

// The current server, when this thread may touch it now.
Server* ServerForCall(const char* callback) {
    if (g_pServer == nullptr || !g_pServer->ServerLockHeldByThisThread()) {
        RefuseCall(callback, "called outside the server's main thread and lock");
        return nullptr;
    }
    return g_pServer;
}

// The player the library names, when it is one of the server's players now.
Server_Player* LivePlayer(Server& server, void* handle, const char* callback) {
    if (handle != nullptr) {
        ZUMFastArray_Entity& players = server.Group(kGroup_Players);
        // The handle is only compared, never dereferenced, so one kept after its player has left
        // the group is refused without reading through it.
        for (uint32_t i = 0; i < players.Count(); ++i) {
            Server_Player* player = players.EntityAs<Server_Player>(i);
            if (static_cast<void*>(player) == handle) return player;
        }
    }
    RefuseCall(callback, handle == nullptr ? "no player" : "not a player of this server");
    return nullptr;
}

int64_t SaturatingAdd(int64_t coins, int32_t amount) {
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
    constexpr int64_t kLeast = std::numeric_limits<int64_t>::min();
    // The room left is tested before adding, because signed overflow is undefined. With coins at
    // kMost - 5 and amount 10, coins exceeds kMost - 10 and the result is kMost; with coins at
    // kLeast + 5 and amount -10, it lies below kLeast + 10 and the result is kLeast.
    if (amount > 0 && coins > kMost - amount) return kMost;
    if (amount < 0 && coins < kLeast - amount) return kLeast;
    return coins + amount;
}

}  // namespace

// ---------------------------------------------------------------- loading

bool TryToLoadZumMod() { return TryToLoadZumModFrom(kZumModPath); }

bool TryToLoadZumModFrom(const std::string& path) {
    // Runs before the file check, so a missing or rejected file leaves no library in use rather
    // than the previous one.
    FreeZumMod();
    if (!platform::FileExists(path)) return false;
    auto library = std::make_unique<platform::DynamicLibrary>();
    if (!library->Load(path)) {
        Report(std::string(kModLogName) + " could not be loaded and is not used: " + library->LastError());
        return false;
    }

    const char* missing = nullptr;
    if ((Server_TellDLLWhatYouSupport =
             Export<ZumMod_TellDLLWhatYouSupport>(*library, kZumModExport_TellWhatYouSupport)) == nullptr) {
        missing = kZumModExport_TellWhatYouSupport;
    } else if ((Server_FindOutIfDLLSupportsThis =
                    Export<ZumMod_FindOutIfDLLSupportsThis>(*library, kZumModExport_FindOutIfSupports)) == nullptr) {
        missing = kZumModExport_FindOutIfSupports;
    } else if ((Server_GiveFunctionPointerToDLL =
                    Export<ZumMod_GiveFunctionPointerToDLL>(*library, kZumModExport_GiveFunctionPointer)) == nullptr) {
        missing = kZumModExport_GiveFunctionPointer;
    }
    if (missing != nullptr) {
        Unload(library);
        Report(std::string(kModLogName) + " lacks the export " + missing + " and is not used.");
        return false;
    }
    // These two are optional: a null result is stored as it is and does not stop the load.
    QAX_ORIGINAL_CallAtEveryTick = Export<ModCallAtEveryTick>(*library, kZumModExport_CallAtEveryTick);
    QAX_ORIGINAL_CallWhenPlayerDefeatsLumabelCube =
        Export<ModCallWhenPlayerDefeatsLumabelCube>(*library, kZumModExport_CallWhenPlayerDefeatsLumabelCube);

    // The library hears the interface name before it is asked about it, and gets no callback
    // pointer unless it answers with something other than 0.
    Server_TellDLLWhatYouSupport(kZumModInterfaceName);
    if (Server_FindOutIfDLLSupportsThis(kZumModInterfaceName) == 0) {
        Unload(library);
        return false;
    }
    // The cast to void* drops the signature, so the name alone tells the library how to call each
    // function; changing a parameter here would still compile and break the call.
    Server_GiveFunctionPointerToDLL(kZumModCallback_GetHandleToPlayerByPlayerName,
                                    reinterpret_cast<void*>(&ZumDLLCall_GetHandleToPlayerByPlayerName));
    Server_GiveFunctionPointerToDLL(kZumModCallback_AddCoinsToPlayer,
                                    reinterpret_cast<void*>(&ZumDLLCall_AddCoinsToPlayer));
    Server_GiveFunctionPointerToDLL(kZumModCallback_DisplayPlayerMiniPopupWindow,
                                    reinterpret_cast<void*>(&ZumDLLCall_DisplayPlayerMiniPopupWindow));
    Server_GiveFunctionPointerToDLL(kZumModCallback_DoesPlayerHavePowerup,
                                    reinterpret_cast<void*>(&ZumDLLCall_DoesPlayerHavePowerup));
    // Logged before release(), which leaves the unique_ptr empty; from then on the global owns the
    // library and FreeZumMod deletes it.
    LogChat(kModLogName, "Loaded from " + library->LoadedPath());
    g_hZumModLibrary = library.release();
    return true;
}

void FreeZumMod() {
    if (g_hZumModLibrary == nullptr) return;
    NullExports();
    delete g_hZumModLibrary;
    g_hZumModLibrary = nullptr;
}

// ---------------------------------------------------------------- the callbacks

void* ZumDLLCall_GetHandleToPlayerByPlayerName(const char* name) {
    constexpr const char* kName = "GetHandleToPlayerByPlayerName";
    Server* server = ServerForCall(kName);
    if (server == nullptr) return nullptr;
    if (name == nullptr) {
        RefuseCall(kName, "no name");
        return nullptr;
    }
    return server->AC_LocatePlayerWithName(name);
}

void ZumDLLCall_AddCoinsToPlayer(void* handle, int32_t amount) {
    constexpr const char* kName = "AddCoinsToPlayer";
    Server* server = ServerForCall(kName);
    if (server == nullptr) return;
    Server_Player* player = LivePlayer(*server, handle, kName);
    if (player == nullptr) return;
    // The clients are informed last, so they get the amount after the cap. A negative amount takes
    // coins away.
    player->m_iPocketCoins = SaturatingAdd(player->m_iPocketCoins, amount);
    player->KeepCoinsAtLimit();
    server->InformClients_EntityUpdated(player);
}

void ZumDLLCall_DisplayPlayerMiniPopupWindow(void* handle, const char* text, float duration) {
    constexpr const char* kName = "DisplayPlayerMiniPopupWindow";
    Server* server = ServerForCall(kName);
    if (server == nullptr) return;
    Server_Player* player = LivePlayer(*server, handle, kName);
    if (player == nullptr) return;
    if (text == nullptr || !std::isfinite(duration)) {
        RefuseCall(kName, text == nullptr ? "no text" : "the duration is not a finite number");
        return;
    }
    player->ShowTimedText(text, duration);
    server->InformClients_EntityUpdated(player);
}

bool ZumDLLCall_DoesPlayerHavePowerup(void* handle, const char* powerupName) {
    constexpr const char* kName = "DoesPlayerHavePowerup";
    Server* server = ServerForCall(kName);
    if (server == nullptr) return false;
    Server_Player* player = LivePlayer(*server, handle, kName);
    if (player == nullptr) return false;
    if (powerupName == nullptr) {
        RefuseCall(kName, "no powerup name");
        return false;
    }
    const std::string_view name(powerupName);
    // A slot of that name that is not held does not end the search. Refused calls return false
    // too, so only the log tells them apart.
    for (const PowerupSlot& slot : player->m_aPowerups)
        if (slot.m_strName == name && slot.IsHeld()) return true;
    return false;
}
