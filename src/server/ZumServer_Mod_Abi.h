#pragma once
// What a mod library "ZumServer_Mod.dll" and the server agree on: the names of its exports, the
// interface the server offers, and the callbacks it hands over with their numbers. A mod includes
// this header alone and exports its functions unmangled (extern "C").
//
// Everything runs on the server's main thread, inside the game tick, with the server lock held; a
// callback called at any other time does nothing. A mod must not start threads or register exit
// handlers: the library is unloaded after every run of the server.
#include <cstdint>

// The interface the server offers and asks the library about.
inline constexpr const char* kZumModInterfaceName = "QAX_ORIGINAL";

// Exports the server looks up: the first three are required, the last two optional.
inline constexpr const char* kZumModExport_TellWhatYouSupport = "Server_TellDLLWhatYouSupport";
inline constexpr const char* kZumModExport_FindOutIfSupports = "Server_FindOutIfDLLSupportsThis";
inline constexpr const char* kZumModExport_GiveFunctionPointer = "Server_GiveFunctionPointerToDLL";
inline constexpr const char* kZumModExport_CallAtEveryTick = "QAX_ORIGINAL_CallAtEveryTick";
inline constexpr const char* kZumModExport_CallWhenPlayerDefeatsLumabelCube =
    "QAX_ORIGINAL_CallWhenPlayerDefeatsLumabelCube";

extern "C" {
// Told the interface name once at load.
typedef void (*ZumMod_TellDLLWhatYouSupport)(const char* interfaceName);
// Asked right after; 0 declines, and the library is unloaded without callbacks.
typedef int (*ZumMod_FindOutIfDLLSupportsThis)(const char* interfaceName);
// Handed each callback, numbers 1 to 4 in that order.
typedef void (*ZumMod_GiveFunctionPointerToDLL)(int32_t number, void* function);
// Once per game tick.
typedef void (*ZumMod_CallAtEveryTick)(void);
// When a player's fire block defeats a roaming cube; replaces the player's built-in reward.
typedef void (*ZumMod_CallWhenPlayerDefeatsLumabelCube)(void* player, void* cube);

// The callbacks. A player is the pointer callback 1 returned or the defeat hook was handed.
// 1: the player of that name (online or offline, letter case ignored), or null.
typedef void* (*ZumDLLCall_GetHandleToPlayerByPlayerName_Fn)(const char* name);
// 2: adds the amount to the player's pocket coins, within the coin limits.
typedef void (*ZumDLLCall_AddCoinsToPlayer_Fn)(void* player, int32_t amount);
// 3: shows the text to the player for the duration, in message-timer units.
typedef void (*ZumDLLCall_DisplayPlayerMiniPopupWindow_Fn)(void* player, const char* text, float duration);
// 4: whether one of the player's powerup slots holds exactly this name, running or permanent.
typedef bool (*ZumDLLCall_DoesPlayerHavePowerup_Fn)(void* player, const char* powerupName);
}

enum ZumModCallbackNumber : int32_t {
    kZumModCallback_GetHandleToPlayerByPlayerName = 1,
    kZumModCallback_AddCoinsToPlayer = 2,
    kZumModCallback_DisplayPlayerMiniPopupWindow = 3,
    kZumModCallback_DoesPlayerHavePowerup = 4,
};
