#pragma once
// The optional mod library "ZumServer_Mod.dll", loaded from the working folder at the start of
// each server run, and the four callbacks the server hands it (their forms: ZumServer_Mod_Abi.h).
// Without the library, or when it declines the interface, every export pointer and the game's
// hooks (game/ModHooks.h) stay null and the built-in behaviour applies.
//
// The library runs inside the server with its rights, so only the file in the working folder is
// loaded, by its path, never one found through a library search; the path loaded is logged.
#include <cstdint>
#include <string>

#include "server/ZumServer_Mod_Abi.h"

namespace platform {
class DynamicLibrary;
}

inline constexpr const char* kZumModPath = "./ZumServer_Mod.dll";

extern platform::DynamicLibrary* g_hZumModLibrary;  // null when no library is in use
extern ZumMod_TellDLLWhatYouSupport Server_TellDLLWhatYouSupport;
extern ZumMod_FindOutIfDLLSupportsThis Server_FindOutIfDLLSupportsThis;
extern ZumMod_GiveFunctionPointerToDLL Server_GiveFunctionPointerToDLL;

// Loads kZumModPath (unloading a library already loaded) and hands it the callbacks; true when it
// is in use. A missing file is normal and silent, and so is a library that declines the
// interface; one that cannot be loaded or lacks a required export is reported with a WARNING and
// not used. Main thread, outside the game loop.
bool TryToLoadZumMod();
// The same with another path (one with a '/').
bool TryToLoadZumModFrom(const std::string& path);
// Unloads the library when one is loaded, nulling every export pointer first.
void FreeZumMod();

// The callbacks, as the library calls them. Each works only on the main thread while it holds
// the current server's lock, and only on a player of that server; otherwise, or for a null text or
// a non-finite duration, it does nothing (null, false), and logs one WARNING.
void* ZumDLLCall_GetHandleToPlayerByPlayerName(const char* name);
// Saturates at the 64-bit limits, then keeps the coin caps; the clients are informed.
void ZumDLLCall_AddCoinsToPlayer(void* player, int32_t amount);
void ZumDLLCall_DisplayPlayerMiniPopupWindow(void* player, const char* text, float duration);
bool ZumDLLCall_DoesPlayerHavePowerup(void* player, const char* powerupName);
