// The mod library: loading and its refusals, the calls the library gets at load, the tick hook
// using every callback inside a real game tick, and the callbacks' checks of what a library hands
// them. The test libraries are built beside this program (TestMod.cpp).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <string>
#include <thread>

#include "game/ModHooks.h"
#include "platform/DynamicLibrary.h"
#include "server/ServerFixture.h"
#include "server/ServerGlobals.h"
#include "server/TestModState.h"
#include "server/ZumServer_Mod_Interface.h"

namespace {

using servertest::ServerFixture;

// The three paths come from macros supplied by the build. State compares against the first two to
// choose a handle, so the paths have to differ.
const std::string kWholeMod = TW_TEST_MOD;
const std::string kRequiredOnlyMod = TW_TEST_MOD_REQUIRED_ONLY;
const std::string kModWithoutGive = TW_TEST_MOD_WITHOUT_GIVE;

class ModLibraryTest : public ServerFixture {
protected:
    // The callbacks take no server argument, so the global pointer is set for the length of each
    // test.
    ModLibraryTest() { g_pServer = m_server; }
    ~ModLibraryTest() override {
        // Frees whatever library the test left loaded, so its hooks do not reach into the next
        // test. The peek handles are members and are destroyed after this body, hence after the
        // server's unload.
        FreeZumMod();
        g_pServer = nullptr;
    }

    // The library's own record, reached through a handle of our own: it keeps the library mapped
    // (and the record alive) across the server's unloads.
    TestModState& State(const std::string& path) {
        // Any path other than the first two falls to m_peekNoGive, so State is meant for the three
        // test libraries alone.
        platform::DynamicLibrary& peek = path == kWholeMod ? m_peekWhole : path == kRequiredOnlyMod ? m_peekRequired : m_peekNoGive;
        if (!peek.IsLoaded()) {
            EXPECT_TRUE(peek.Load(path)) << peek.LastError();
        }
        auto state = reinterpret_cast<TestModState* (*)()>(peek.Symbol("TestMod_State"));
        EXPECT_NE(state, nullptr);
        TestModState* s = state();
        // The map gives false for an address it has not seen, so the first call in a test wipes
        // the record, even one left in a library that stayed mapped. Later calls keep the counts
        // gathered since.
        if (!m_reset[s]) {
            *s = TestModState{};
            m_reset[s] = true;
        }
        return *s;
    }

    Server_Player* Alice() {
        Server_Client* client = Connect();
        Server_Player* alice = LogIn(client, "alice");
        // The starting balance on which the coin expectations build: 1000 - 5000 = -4000, for
        // example.
        alice->m_iPocketCoins = 1000;
        m_aliceClient = client;
        return alice;
    }

    // Counts warnings of whatever text, so a test can also show that there were no unexpected
    // ones; the bracket ties the match to the level field of the line.
    size_t Warnings() const {
        size_t n = 0;
        for (const std::string& line : m_log)
            if (line.find("] WARNING: ") != std::string::npos) ++n;
        return n;
    }

    // Runs one server pass with a game tick in it.
    void GameTickPass() {
        // One unit past the interval, so the tick is due whether the timer compares with "greater"
        // or with "greater or equal".
        platform::AdvanceFakeCounter(m_server->m_gameTickTimer.m_iInterval + 1);
        Tick();
    }

    platform::DynamicLibrary m_peekWhole, m_peekRequired, m_peekNoGive;
    // Keyed by the record's address; true once this test has wiped that record.
    std::map<TestModState*, bool> m_reset;
    Server_Client* m_aliceClient = nullptr;
};

TEST_F(ModLibraryTest, AnAcceptingLibraryIsToldTheInterfaceAndGetsTheFourCallbacksInOrder) {
    // Fetched before the load, because the wipe in State would otherwise erase the calls the load
    // makes.
    TestModState& mod = State(kWholeMod);
    ASSERT_TRUE(TryToLoadZumModFrom(kWholeMod));

    EXPECT_STREQ(mod.toldInterface, "QAX_ORIGINAL");
    EXPECT_STREQ(mod.askedInterface, "QAX_ORIGINAL");
    // An assertion that stops the test, as the next line reads six entries of callOrder.
    ASSERT_EQ(mod.calls, 6);
    // 1 stands for being told the interface, 2 for being asked about it and 3 for being given a
    // callback, which happens four times.
    EXPECT_EQ(std::vector<int32_t>(mod.callOrder, mod.callOrder + 6), (std::vector<int32_t>{1, 2, 3, 3, 3, 3}));
    EXPECT_EQ(std::vector<int32_t>(mod.givenNumbers, mod.givenNumbers + 4), (std::vector<int32_t>{1, 2, 3, 4}));
    // The numbers 1 to 4 are tied to particular functions; handing them over in another order
    // would make a library call the wrong one.
    EXPECT_EQ(mod.givenFunctions[0], reinterpret_cast<void*>(&ZumDLLCall_GetHandleToPlayerByPlayerName));
    EXPECT_EQ(mod.givenFunctions[1], reinterpret_cast<void*>(&ZumDLLCall_AddCoinsToPlayer));
    EXPECT_EQ(mod.givenFunctions[2], reinterpret_cast<void*>(&ZumDLLCall_DisplayPlayerMiniPopupWindow));
    EXPECT_EQ(mod.givenFunctions[3], reinterpret_cast<void*>(&ZumDLLCall_DoesPlayerHavePowerup));
    EXPECT_NE(g_hZumModLibrary, nullptr);
    ASSERT_NE(QAX_ORIGINAL_CallAtEveryTick, nullptr);
    ASSERT_NE(QAX_ORIGINAL_CallWhenPlayerDefeatsLumabelCube, nullptr);
    const std::string where = std::filesystem::canonical(kWholeMod).string();
    EXPECT_EQ(CountLog("ZumServer_Mod.dll: Loaded from " + where), 1u);
    EXPECT_EQ(Warnings(), 0u);

    int cube = 0;
    // Neither address points to an object of the type it is cast to. They serve as tokens to show
    // that the hook passes both arguments through in order, so the library may record them but not
    // read through them.
    QAX_ORIGINAL_CallWhenPlayerDefeatsLumabelCube(reinterpret_cast<Server_Player*>(&mod),
                                                  reinterpret_cast<Server_LumabelCube*>(&cube));
    EXPECT_EQ(mod.defeatCalls, 1);
    EXPECT_EQ(mod.defeatPlayer, &mod);
    EXPECT_EQ(mod.defeatCube, &cube);

    // Freed, nothing of it is left to call; loaded again, it is asked afresh.
    FreeZumMod();
    EXPECT_EQ(g_hZumModLibrary, nullptr);
    EXPECT_EQ(Server_TellDLLWhatYouSupport, nullptr);
    EXPECT_EQ(Server_FindOutIfDLLSupportsThis, nullptr);
    EXPECT_EQ(Server_GiveFunctionPointerToDLL, nullptr);
    EXPECT_EQ(QAX_ORIGINAL_CallAtEveryTick, nullptr);
    EXPECT_EQ(QAX_ORIGINAL_CallWhenPlayerDefeatsLumabelCube, nullptr);
    ASSERT_TRUE(TryToLoadZumModFrom(kWholeMod));
    // The record outlived the unload through the peek handle, so the counts add up over both
    // loads: 1 + 1 tells and 4 + 4 gives.
    EXPECT_EQ(mod.tellCalls, 2);
    EXPECT_EQ(mod.giveCalls, 8);
}

TEST_F(ModLibraryTest, LibrariesThatAreMissingDeclineOrLackAnExportAreNotUsed) {
    const std::string notALibrary = std::filesystem::temp_directory_path() / "tarnwick_not_a_mod.dll";
    std::ofstream(notALibrary) << "not a shared object";
    struct Case {
        const char* what;
        std::string path;
        // Whether the file exports TestMod_State; for the other rows no record can be fetched.
        bool isTestMod;
        bool declines;
        bool used;
        // A library that declines has been told once but is given nothing. One that lacks a
        // required export is not called at all, so the exports are checked before the first call.
        int32_t tells, gives;
        const char* warning;  // the log line's text after "WARNING: ", null for none
    };
    const Case cases[] = {
        {"no file", "./no_such_folder/ZumServer_Mod.dll", false, false, false, 0, 0, nullptr},
        {"declines", kWholeMod, true, true, false, 1, 0, nullptr},
        {"lacks an export", kModWithoutGive, true, false, false, 0, 0,
         "ZumServer_Mod.dll lacks the export Server_GiveFunctionPointerToDLL and is not used."},
        {"not a library", notALibrary, false, false, false, 0, 0, nullptr},
        {"required exports only", kRequiredOnlyMod, true, false, true, 1, 4, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.clear();
        TestModState* mod = c.isTestMod ? &State(c.path) : nullptr;
        if (mod != nullptr) {
            *mod = TestModState{};
            // Set before the load, because the library is asked for its answer during it.
            mod->declines = c.declines;
        }
        EXPECT_EQ(TryToLoadZumModFrom(c.path), c.used);
        EXPECT_EQ(g_hZumModLibrary != nullptr, c.used);
        // Null in the used row as well: the two hooks are optional exports, and a library without
        // them is still accepted.
        EXPECT_EQ(QAX_ORIGINAL_CallAtEveryTick, nullptr);
        EXPECT_EQ(QAX_ORIGINAL_CallWhenPlayerDefeatsLumabelCube, nullptr);
        if (mod != nullptr) {
            EXPECT_EQ(mod->tellCalls, c.tells);
            EXPECT_EQ(mod->giveCalls, c.gives);
        }
        if (c.warning != nullptr) {
            EXPECT_EQ(CountLog(std::string("WARNING: ") + c.warning), 1u);
        }
        if (c.path == notALibrary) {
            // A file that exists but is no library earns a warning, while a missing file or a
            // library that declines stays silent.
            EXPECT_EQ(Warnings(), 1u) << "a file that cannot be loaded is reported";
        } else if (c.warning == nullptr) {
            EXPECT_EQ(Warnings(), 0u);
        }
        if (!c.used) {
            EXPECT_EQ(Server_TellDLLWhatYouSupport, nullptr);
        }
        // Also called when nothing was kept, so it has to cope with no library being loaded; the
        // next row then starts clean.
        FreeZumMod();
    }
    std::filesystem::remove(notALibrary);
}

TEST_F(ModLibraryTest, TheTickHookRunsInEveryGameTickAndUsesEachCallback) {
    Server_Player* alice = Alice();
    // A time of -100 marks a permanent powerup, and 0 one that has run out although its name is
    // still in the slot.
    alice->m_aPowerups[0] = {"Jump High Effect", -100.0f, kPowerup_JumpHigh};
    alice->m_aPowerups[1] = {"Spirit of Kestro", 0.0f, kPowerup_SpiritOfKestro};
    TestModState& mod = State(kWholeMod);
    mod.runScript = 1;
    // Differs in case from the login name "alice", so the lookup has to ignore case.
    std::strcpy(mod.lookupName, "ALICE");
    mod.coinAmount = -5000;
    std::strcpy(mod.popupText, "Welcome back");
    mod.popupDuration = 12.5f;
    std::strcpy(mod.powerupNames[0], "Jump High Effect");
    std::strcpy(mod.powerupNames[1], "Spirit of Kestro");
    ASSERT_TRUE(TryToLoadZumModFrom(kWholeMod));

    // The pass runs but the fake counter has not moved, so the hook must follow the game tick and
    // not the pass.
    Tick();  // no game tick due yet
    EXPECT_EQ(mod.tickCalls, 0);
    GameTickPass();
    EXPECT_EQ(mod.tickCalls, 1);
    EXPECT_EQ(mod.foundPlayer, alice);
    EXPECT_EQ(alice->m_iPocketCoins, -4000) << "no floor";
    EXPECT_EQ(alice->m_strTimedText, "Welcome back");
    // Still the full 12.5 after the pass, so the pass that shows the popup takes no time off it.
    EXPECT_EQ(alice->m_fMessageTimer, 12.5f);
    EXPECT_TRUE(mod.hasPowerup[0]) << "permanent";
    EXPECT_FALSE(mod.hasPowerup[1]) << "run out";
    EXPECT_TRUE(m_aliceClient->IsPending(alice)) << "the clients are told";
    EXPECT_EQ(Warnings(), 0u);

    GameTickPass();
    EXPECT_EQ(mod.tickCalls, 2);
    // The script runs again in each tick: -4000 - 5000 = -9000.
    EXPECT_EQ(alice->m_iPocketCoins, -9000);
}

TEST_F(ModLibraryTest, CallbacksGivenANullOrStalePlayerOrABadDurationDoNothingAndWarnOncePerCall) {
    Server_Player* alice = Alice();
    TestModState& mod = State(kWholeMod);
    ASSERT_TRUE(TryToLoadZumModFrom(kWholeMod));
    mod.runScript = 1;
    std::strcpy(mod.lookupName, "alice");
    mod.coinAmount = 50;
    std::strcpy(mod.popupText, "hi");
    std::strcpy(mod.powerupNames[0], "Jump High Effect");
    alice->m_aPowerups[0] = {"Jump High Effect", 3.0f, kPowerup_JumpHigh};
    int notAPlayer = 0;
    struct Case {
        const char* what;
        // When true, the script hands other to the callbacks in place of the player it looked up.
        bool useOther;
        void* other;
        float duration;
        // A refused player gives 4, since the lookup by name takes no player and does not warn. A
        // bad duration gives 1, from the popup alone, and the coins still go through: 1000 + 50 =
        // 1050.
        size_t warnings;  // from the five callback calls of one script run
        int64_t coinsAfter;
        const char* textAfter;
    };
    const Case cases[] = {
        {"null player", true, nullptr, 1.0f, 4, 1000, ""},
        {"stale player", true, &notAPlayer, 1.0f, 4, 1000, ""},
        {"not-a-number duration", false, nullptr, std::nanf(""), 1, 1050, ""},
        {"infinite duration", false, nullptr, INFINITY, 1, 1050, ""},
        {"good", false, nullptr, 2.0f, 0, 1050, "hi"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All rows share one player, so coins and text go back to their starting values before
        // each tick.
        alice->m_iPocketCoins = 1000;
        alice->m_strTimedText.clear();
        mod.useOtherPlayer = c.useOther;
        mod.otherPlayer = c.other;
        mod.popupDuration = c.duration;
        mod.hasPowerup[0] = !c.useOther;  // must come back false for a refused player
        m_log.clear();
        GameTickPass();
        EXPECT_EQ(Warnings(), c.warnings);
        EXPECT_EQ(alice->m_iPocketCoins, c.coinsAfter);
        EXPECT_EQ(alice->m_strTimedText, c.textAfter);
        EXPECT_EQ(mod.hasPowerup[0], !c.useOther);
    }

    // A null name finds no one.
    m_log.clear();
    // Without the lock the callbacks would be refused for that reason, and the three warnings
    // would prove nothing about null names and texts.
    m_server->TakeServerLock();
    EXPECT_EQ(ZumDLLCall_GetHandleToPlayerByPlayerName(nullptr), nullptr);
    EXPECT_FALSE(ZumDLLCall_DoesPlayerHavePowerup(alice, nullptr));
    ZumDLLCall_DisplayPlayerMiniPopupWindow(alice, nullptr, 1.0f);
    m_server->ReleaseServerLock();
    EXPECT_EQ(Warnings(), 3u);
    // The text from the last row is still there: a null text is refused and does not clear what is
    // shown.
    EXPECT_EQ(alice->m_strTimedText, "hi");
}

TEST_F(ModLibraryTest, CallbacksOutsideTheMainThreadsLockDoNothing) {
    Server_Player* alice = Alice();
    ZumDLLCall_AddCoinsToPlayer(alice, 5);  // this thread, lock not held
    EXPECT_EQ(ZumDLLCall_GetHandleToPlayerByPlayerName("alice"), nullptr);
    m_server->TakeServerLock();
    // The lock is held, but by the thread that started this one, so the check has to ask who holds
    // it and not just whether it is held. A callback that waited for the lock here would hang, as
    // the holder is waiting in join.
    std::thread other([&] {
        ZumDLLCall_AddCoinsToPlayer(alice, 5);
        ZumDLLCall_DisplayPlayerMiniPopupWindow(alice, "from afar", 1.0f);
    });
    other.join();
    EXPECT_EQ(ZumDLLCall_GetHandleToPlayerByPlayerName("ALICE"), alice) << "with the lock it works";
    m_server->ReleaseServerLock();
    EXPECT_EQ(alice->m_iPocketCoins, 1000);
    EXPECT_EQ(alice->m_strTimedText, "");
    // Two refused calls on this thread without the lock and two on the other thread; the lookup
    // under the lock adds none.
    EXPECT_EQ(Warnings(), 4u);
}

TEST_F(ModLibraryTest, CoinsSaturateThenKeepTheCoinCaps) {
    Server_Player* alice = Alice();
    constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
    constexpr int64_t kLeast = std::numeric_limits<int64_t>::min();
    struct Case {
        int64_t coins, property;
        int32_t amount;
        int64_t after;
    };
    // Saturation comes before the caps. kMost - 10 + 100 would overflow, so it stops at kMost and
    // is then cut to 2'000'000'000. At the low end there is no cap, so kLeast stays. In the last
    // row pocket and property make 2'500'000'100 together, and the pocket drops to 1'000'000'000
    // to bring the sum to 2'000'000'000.
    const Case cases[] = {
        {1000, 0, -5000, -4000},
        {1'999'999'000, 0, 5000, 2'000'000'000},
        {kMost - 10, 0, 100, 2'000'000'000},
        {kLeast + 10, 0, -100, kLeast},
        {1'500'000'000, 1'000'000'000, 100, 1'000'000'000},  // net worth capped, cut from the pocket
    };
    m_server->TakeServerLock();
    for (const Case& c : cases) {
        alice->m_iPocketCoins = c.coins;
        alice->m_iPropertyValue = c.property;
        ZumDLLCall_AddCoinsToPlayer(alice, c.amount);
        EXPECT_EQ(alice->m_iPocketCoins, c.after) << c.coins << " + " << c.amount;
    }
    m_server->ReleaseServerLock();
}

TEST_F(ModLibraryTest, APowerupCountsWhenItsExactNameIsRunningOrPermanent) {
    Server_Player* alice = Alice();
    alice->m_aPowerups[0] = {"Tri Fire", 0.0f, kPowerup_TriFire};    // run out
    alice->m_aPowerups[1] = {"Tri Fire", 4.0f, kPowerup_TriFire};    // running: this one counts
    alice->m_aPowerups[2] = {"Jailed", -5.0f, kPowerup_Jailed};      // below 0 but not permanent
    alice->m_aPowerups[3] = {"Cola", -100.0f, kPowerup_ColaOfZirovu};
    m_server->TakeServerLock();
    // The run-out slot 0 has the same name, so the search may not stop at the first match.
    EXPECT_TRUE(ZumDLLCall_DoesPlayerHavePowerup(alice, "Tri Fire"));
    // Unlike the player lookup, powerup names are compared with their case.
    EXPECT_FALSE(ZumDLLCall_DoesPlayerHavePowerup(alice, "tri fire"));
    EXPECT_FALSE(ZumDLLCall_DoesPlayerHavePowerup(alice, "Tri Fir"));
    // Being below zero is not enough; only the permanent mark or time left counts.
    EXPECT_FALSE(ZumDLLCall_DoesPlayerHavePowerup(alice, "Jailed"));
    EXPECT_TRUE(ZumDLLCall_DoesPlayerHavePowerup(alice, "Cola"));
    m_server->ReleaseServerLock();
}

}  // namespace
