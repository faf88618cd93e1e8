#pragma once
// The test mod library's record of its calls and the script its tick hook runs, shared by the
// library (TestMod.cpp) and the tests, which reach it through the library's TestMod_State export.
#include <cstdint>

struct TestModState {
    int32_t declines = 0;  // non-zero: the library declines every interface

    // calls received
    int32_t tellCalls = 0;
    int32_t findOutCalls = 0;
    int32_t giveCalls = 0;
    int32_t tickCalls = 0;
    int32_t defeatCalls = 0;
    char toldInterface[32] = {};
    char askedInterface[32] = {};
    int32_t givenNumbers[8] = {};  // in the order handed over
    void* givenFunctions[8] = {};
    int32_t callOrder[8] = {};     // 1 tell, 2 find out, 3 give, in the order they came
    int32_t calls = 0;

    // what each tick call does with the callbacks, when runScript is set
    int32_t runScript = 0;
    char lookupName[64] = {};
    int32_t useOtherPlayer = 0;   // hand otherPlayer to callbacks 2 to 4 instead of the one found
    void* otherPlayer = nullptr;
    int32_t coinAmount = 0;
    char popupText[64] = {};
    float popupDuration = 0.0f;
    char powerupNames[2][64] = {};

    // what the script got back
    void* foundPlayer = nullptr;
    bool hasPowerup[2] = {};
    void* defeatPlayer = nullptr;
    void* defeatCube = nullptr;
};

extern "C" TestModState* TestMod_State();
