// A mod library for the tests: records every call the server makes and, on each tick, uses the
// four callbacks as its script says. Built three ways: whole, without the optional hooks
// (TW_TEST_MOD_REQUIRED_ONLY) and without the export that hands over the callbacks
// (TW_TEST_MOD_WITHOUT_GIVE).
#include <cstring>

#include "server/ZumServer_Mod_Abi.h"
#include "server/TestModState.h"

namespace {

// Holds both sides of the exchange: the exported hooks write down what they receive, and a test
// reads that and sets the script through the pointer from TestMod_State. Callbacks handed over are
// kept here by number and looked up again on each scripted tick, so they must arrive before such a
// tick can use them. Nothing in the library resets the record.
TestModState g_state;

void Copy(char (&to)[32], const char* from) {
    // Copies at most 31 bytes, so the zero the array starts with stays as terminator; strncpy pads
    // a shorter name with zeros, wiping the previous one. Null is recorded as empty.
    std::strncpy(to, from != nullptr ? from : "", sizeof to - 1);
}

void Note(int32_t call) {
    if (g_state.calls < 8) g_state.callOrder[g_state.calls] = call;
    ++g_state.calls;
}

template <typename Fn>
Fn Callback(int32_t number) {
    // giveCalls keeps counting past the 8 stored entries, hence the second bound. If a number was
    // given twice, the first function wins.
    for (int32_t i = 0; i < g_state.giveCalls && i < 8; ++i)
        if (g_state.givenNumbers[i] == number) return reinterpret_cast<Fn>(g_state.givenFunctions[i]);
    return nullptr;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) TestModState* TestMod_State() { return &g_state; }

__attribute__((visibility("default"))) void Server_TellDLLWhatYouSupport(const char* name) {
    ++g_state.tellCalls;
    Note(1);
    Copy(g_state.toldInterface, name);
}

__attribute__((visibility("default"))) int Server_FindOutIfDLLSupportsThis(const char* name) {
    ++g_state.findOutCalls;
    Note(2);
    Copy(g_state.askedInterface, name);
    return g_state.declines ? 0 : 1;
}

#ifndef TW_TEST_MOD_WITHOUT_GIVE
__attribute__((visibility("default"))) void Server_GiveFunctionPointerToDLL(int32_t number, void* function) {
    if (g_state.giveCalls < 8) {
        g_state.givenNumbers[g_state.giveCalls] = number;
        g_state.givenFunctions[g_state.giveCalls] = function;
    }
    // Raised only after storing, because the old count is the slot index.
    ++g_state.giveCalls;
    Note(3);
}
#endif

#ifndef TW_TEST_MOD_REQUIRED_ONLY
__attribute__((visibility("default"))) void QAX_ORIGINAL_CallAtEveryTick() {
    ++g_state.tickCalls;
    if (!g_state.runScript) return;
    auto find = Callback<ZumDLLCall_GetHandleToPlayerByPlayerName_Fn>(kZumModCallback_GetHandleToPlayerByPlayerName);
    auto add = Callback<ZumDLLCall_AddCoinsToPlayer_Fn>(kZumModCallback_AddCoinsToPlayer);
    auto popup = Callback<ZumDLLCall_DisplayPlayerMiniPopupWindow_Fn>(kZumModCallback_DisplayPlayerMiniPopupWindow);
    auto has = Callback<ZumDLLCall_DoesPlayerHavePowerup_Fn>(kZumModCallback_DoesPlayerHavePowerup);
    // One missing callback skips the whole script, leaving earlier results as they were.
    if (find == nullptr || add == nullptr || popup == nullptr || has == nullptr) return;
    g_state.foundPlayer = find(g_state.lookupName);
    // The lookup runs and is recorded even when otherPlayer replaces its result.
    void* player = g_state.useOtherPlayer ? g_state.otherPlayer : g_state.foundPlayer;
    add(player, g_state.coinAmount);
    popup(player, g_state.popupText, g_state.popupDuration);
    for (int i = 0; i < 2; ++i) g_state.hasPowerup[i] = has(player, g_state.powerupNames[i]);
}

__attribute__((visibility("default"))) void QAX_ORIGINAL_CallWhenPlayerDefeatsLumabelCube(void* player, void* cube) {
    ++g_state.defeatCalls;
    // Only the latest defeat's pointers are kept, and they are never dereferenced here.
    g_state.defeatPlayer = player;
    g_state.defeatCube = cube;
}
#endif

}  // extern "C"
