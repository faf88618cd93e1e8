/*
 * Drives the administrator's settings commands and checks that the reply, the stored value, the
 * settings table and the saved world agree. Lines go in through Say, and results are mostly read
 * back by setting name through the table, so one list of cases can serve integers, floats and
 * switches alike. Some settings are globals of the program and others belong to the server or to a
 * single client, so the fixture resets them around each test. Further tests cover the coin
 * permission, the sharing of the byte budget, per-client switches, a save and load round trip, and
 * the defaults.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "commands/CommandFixture.h"
#include "persistence/Server_File.h"
#include "persistence/Settings.h"
#include "server/Server.h"
#include "transport/TransportSettings.h"

namespace {

using commandtest::CommandFixture;
using commandtest::Lines;

// Alice starts at the lowest administrator level with the coin permission, enough for each line in
// the case table. Every test begins from the defaults, whatever ran before it.
class SettingsCommandsTest : public CommandFixture {
protected:
    SettingsCommandsTest() {
        MakeAliceAdmin(1, true);
        ResetSettingsToDefaults(*m_server);
    }
    // The globals outlive this test's server, so they are put back for whatever runs next in the
    // same process. The fixture's server still exists here, because a base class is destroyed
    // after this body has run.
    ~SettingsCommandsTest() override { ResetSettingsToDefaults(*m_server); }

    // Reads a setting by its table name; a per-client setting needs the client passed as well. An
    // unknown name fails the test and yields -1, a value no caller here expects, instead of
    // following a null row. EXPECT is used because ASSERT cannot return from a function that has a
    // result.
    double Value(const char* name, const Server_Client* client = nullptr) {
        const SettingRow* row = FindSetting(name);
        EXPECT_NE(row, nullptr) << name;
        return row == nullptr ? -1 : SettingValue(*row, *m_server, client);
    }
};

// One line from Alice and its outcome. The double holds switches, 32-bit integers and floats
// alike, and the fractions used, 0.5, 0.25 and 0.125, are exact in binary, so they can be compared
// for equality. The reply leaves out the server's label, which the test puts in front.
struct Case {
    const char* line;
    const char* setting;
    double value;       // after the line
    const char* reply;  // from "ZuM Server"
};

// clang-format off
const Case kCases[] = {
    {"/set_tick_workers 4", "g_uiTickWorkers", 4, "Tick workers now set to 4 (0: as many as the cores allow)"},
    {"/stwk 900", "g_uiTickWorkers", 64, "Tick workers now set to 64 (0: as many as the cores allow)"},
    {"/stwk -1", "g_uiTickWorkers", 0, "Tick workers now set to 0 (0: as many as the cores allow)"},
    {"/udp_send_buffer_limit 10", "g_uiUdpSendBufferLimit", 10, "UDP Send Buffer Limit is now: 10"},
    {"/usbl 3", "g_uiUdpSendBufferLimit", 6, "UDP Send Buffer Limit is now: 6"},
    {"/usbl 40", "g_uiUdpSendBufferLimit", 16, "UDP Send Buffer Limit is now: 16"},
    {"/usbl -2147483648", "g_uiUdpSendBufferLimit", 6, "UDP Send Buffer Limit is now: 6"},
    {"/set_grumbold_texture 77", "g_uiGrumboldTexture", 77, "Any GrumboldCubes created from now on will have texture 77."},
    {"/sgt 1", "g_uiGrumboldTexture", 2, "Any GrumboldCubes created from now on will have texture 2."},
    {"/sgt 300", "g_uiGrumboldTexture", 255, "Any GrumboldCubes created from now on will have texture 255."},
    {"/set_reward_hitting_grumbold 55", "g_uiRewardHittingGrumbold", 55, "Reward for hitting Grumbold with a FireBlock is now 55."},
    {"/srhg -5", "g_uiRewardHittingGrumbold", 0, "Reward for hitting Grumbold with a FireBlock is now 0."},
    {"/srhg 99999999999", "g_uiRewardHittingGrumbold", 2147483647, "Reward for hitting Grumbold with a FireBlock is now 2147483647."},
    {"/set_kestro_shrink_per_hit 0.5", "g_fKestroShrinkPerHit", 0.5, "Kestro shrink per hit value is now 0.500000"},
    {"/sksph -0.5", "g_fKestroShrinkPerHit", 0, "Kestro shrink per hit value is now 0.000000"},
    {"/sksph abc", "g_fKestroShrinkPerHit", 0, "Kestro shrink per hit value is now 0.000000"},
    {"/sksph nan", "g_fKestroShrinkPerHit", 0, "Kestro shrink per hit value is now 0.000000"},
    {"/sksph inf", "g_fKestroShrinkPerHit", 0, "Kestro shrink per hit value is now 0.000000"},
    {"/sksph 1e40", "g_fKestroShrinkPerHit", 0, "Kestro shrink per hit value is now 0.000000"},
    {"/set_sb_shrink_per_hit 0.25", "g_fStoneBlockShrinkPerHit", 0.25, "StoneBlock shrink per hit value is now 0.250000"},
    {"/sssph -1", "g_fStoneBlockShrinkPerHit", 0, "StoneBlock shrink per hit value is now 0.000000"},
    {"/sssph -nan", "g_fStoneBlockShrinkPerHit", 0, "StoneBlock shrink per hit value is now 0.000000"},
    {"/set_bb_shrink_per_hit 0.125", "g_fBuildingBlockShrinkPerHit", 0.125, "BuildingBlock shrink per hit value is now 0.125000"},
    {"/sbbsph -infinity", "g_fBuildingBlockShrinkPerHit", 0, "BuildingBlock shrink per hit value is now 0.000000"},
    {"/set_kestro_coins_stolen_per_hit 4", "g_iKestroCoinsStolenPerHit", 4, "Kestro coins stolen per hit value is now 4"},
    {"/skcsph -4", "g_iKestroCoinsStolenPerHit", 0, "Kestro coins stolen per hit value is now 0"},
    {"/set_property_moving_groups 3", "g_iPropertyMovingGroups", 3, "Propety Moving Groups now set to 3"},
    {"/spmg 0", "g_iPropertyMovingGroups", 1, "Propety Moving Groups now set to 1"},
    {"/spmg -2147483648", "g_iPropertyMovingGroups", 1, "Propety Moving Groups now set to 1"},
    {"/set_max_property_move_per_tick 9", "g_iMaxPropertyMovePerTick", 9, "Max property move per second now set to 9"},
    {"/smpmpt -1", "g_iMaxPropertyMovePerTick", 0, "Max property move per second now set to 0"},
    {"/set_pop_princess_skip 3", "m_uiRoamingTickSkip", 3, "Pop Princess Skip value is now 3"},
    {"/spps -5", "m_uiRoamingTickSkip", 0, "Pop Princess Skip value is now 0"},
    {"/spps 100", "m_uiRoamingTickSkip", 64, "Pop Princess Skip value is now 64"},
    {"/set_byte_send_limit 90000", "m_uiByteBudget", 90000,
     "The server is now limited to sending 90000 total bytes per 1/30th second over the Internet."},
    {"/sbsl -7", "m_uiByteBudget", 0,
     "The server is no longer limited to how many bytes per 1/30th second it can send over the Internet."},
    {"/compact_save_on", "g_bCompactSaveMode", 1,
     "Compact save mode ON!  Future save files with this mode on may be incompatible with other versions of the ZUM server!!!"},
    {"/compact_save_off", "g_bCompactSaveMode", 0,
     "Compact save mode OFF!  Future save files with this mode off are more likely to be compatible with other versions of the ZUM server."},
    {"/improved_cts_off", "g_bImprovedCTSResponse", 0, "Improved CTS false"},
    {"/improved_cts_on", "g_bImprovedCTSResponse", 1, "Improved CTS on"},
    {"/no_udp_thread", "g_bUDPThreadMode", 0, "UDP Thread Mode Disabled"},
    {"/yes_udp_thread", "g_bUDPThreadMode", 1, "UDP Thread Mode Enabled"},
    {"/enable_irs", "m_bIRSBuildingOn", 1, "IRS Building Enabled"},
    {"/di", "m_bIRSBuildingOn", 0, "IRS Building Disabled"},
    {"/ei", "m_bIRSBuildingOn", 1, "IRS Building Enabled"},
    {"/disable_irs", "m_bIRSBuildingOn", 0, "IRS Building Disabled"},
    {"/stoplifts", "m_bLiftsOn", 0, "Lifts stopped (NOTE: Not saved in data file)"},
    {"/startlifts", "m_bLiftsOn", 1, "Lifts started"},
    {"/stop_princesses", "m_bRoamingCubesOn", 0, "Princesses stopped (NOTE: Not saved in data file)"},
    {"/start_p", "m_bRoamingCubesOn", 1, "Princesses started"},
    {"/stop_p", "m_bRoamingCubesOn", 0, "Princesses stopped (NOTE: Not saved in data file)"},
    {"/start_princesses", "m_bRoamingCubesOn", 1, "Princesses started"},
    {"/off_pscan_off", "m_bOfflinePlayerScanOn", 0, "Offline player scan off"},
    {"/off_pscan_on", "m_bOfflinePlayerScanOn", 1, "Offline player scan on"},
};
// clang-format on

TEST_F(SettingsCommandsTest, EveryCommandClampsStoresAndAnswersTheStoredValue) {
    // The cases run in order on one server with no reset between them. Out-of-range numbers go to
    // the nearest bound: "/usbl 3" stores 6 and "/usbl 40" stores 16. "/usbl -2147483648" must
    // also give 6; taken as unsigned it would be huge and end at 16. For the shrink values,
    // anything not finite becomes 0, including 1e40, which is beyond the range of a float.
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Say(c.line), Lines{std::string("ZuM Server: ") + c.reply});
        // Checked apart from the reply, so that a command cannot announce the clamped number while
        // storing the one typed.
        EXPECT_EQ(Value(c.setting), c.value);
    }
}

// Each command of the settings table is in the administrator table, for any administrator, and
// the cases above reach every server setting that has a command.
TEST_F(SettingsCommandsTest, EverySettingCommandIsAnAdministratorEntry) {
    std::set<std::string> covered;
    for (const Case& c : kCases) covered.insert(c.setting);
    for (const SettingRow& row : SettingsTable()) {
        for (const SettingCommand& command : row.commands) {
            // A row can hold command slots that are not in use; they have no spelling to look up.
            if (command.kind == SettingCommandKind::None) continue;
            SCOPED_TRACE(command.longSpelling);
            for (std::string_view spelling : {command.longSpelling, command.shortSpelling}) {
                // A command may have just one spelling. Looking up the empty one would find
                // nothing, as the last check confirms, and the ASSERT below would end the test.
                if (spelling.empty()) continue;
                const CommandEntry* entry = FindCommand(m_server->m_adminCommands, spelling);
                ASSERT_NE(entry, nullptr) << spelling;
                EXPECT_EQ(entry->level, kAccessAdmin);
            }
        }
        // Applies to each row of server scope, so a new one needs a line in kCases before this
        // passes. Per-client rows are left to the test of the per-client switches.
        if (row.scope == SettingScope::Server) {
            EXPECT_TRUE(covered.count(std::string(row.name))) << row.name;
        }
    }
    EXPECT_EQ(FindCommand(m_server->m_adminCommands, ""), nullptr);  // no spelling is empty
}

TEST_F(SettingsCommandsTest, TheRewardNeedsCoinPermission) {
    // Replaces the fixture's rights: even level 50 does not stand in for the coin permission. The
    // value checked afterwards, 1000, is the default from the reset, which shows that the refused
    // 5 was not stored.
    MakeAliceAdmin(50, false);
    EXPECT_EQ(Say("/srhg 5"), Lines{"ZuM Server: Sorry, you need coin changing permissions to use this command."});
    EXPECT_EQ(Value("g_uiRewardHittingGrumbold"), 1000);
}

TEST_F(SettingsCommandsTest, TheByteBudgetIsSharedOutAtOnce) {
    Say("/sbsl 9000");
    // 9000 bytes divided between the two connected clients gives 4500 each, and no server tick is
    // run between the command and the check. A budget of 0 means no limit, and the client's cap
    // follows it to 0.
    EXPECT_EQ(m_aliceClient->m_uiByteCap, 4500u);
    EXPECT_EQ(m_bobClient->m_uiByteCap, 4500u);
    Say("/sbsl 0");
    EXPECT_EQ(m_aliceClient->m_uiByteCap, 0u);
}

TEST_F(SettingsCommandsTest, PerClientSwitchesChangeOnlyTheCommandingClient) {
    EXPECT_EQ(Say("/straight_update_on"), Lines{"ZuM Server: Straight update on (this client only)"});
    EXPECT_EQ(m_aliceClient->m_bStraightUpdate, 1);
    EXPECT_EQ(m_bobClient->m_bStraightUpdate, 0);
    EXPECT_EQ(Say("/straight_update_off"), Lines{"ZuM Server: Straight update off (this client only)"});
    EXPECT_EQ(m_aliceClient->m_bStraightUpdate, 0);

    // Neither this line nor "/client_side_move" says which state is wanted: the first finds the
    // switch on and turns it off, the second finds it off and turns it on again. The two therefore
    // have to stay in this order, while Bob's switch keeps its 1.
    EXPECT_EQ(Say("/csm"), Lines{"ZuM Server: Client side movement is now DISABLED."});
    EXPECT_EQ(m_aliceClient->m_bClientMovementAllowed, 0);
    EXPECT_EQ(m_bobClient->m_bClientMovementAllowed, 1);
    EXPECT_EQ(Say("/client_side_move"), Lines{"ZuM Server: Client side movement is now ENABLED."});
    EXPECT_EQ(m_aliceClient->m_bClientMovementAllowed, 1);
}

// Every saved setting, set to a value of its own, comes back from the world file; values out of
// range or not finite in a file are taken into range as they load.
TEST_F(SettingsCommandsTest, SavedSettingsComeBackFromTheWorldFileInRange) {
    for (bool compact : {false, true}) {
        SCOPED_TRACE(compact);
        // Each line sets something other than the default, for example 3 moving groups against 8
        // and a skip of 7 against 0, so a value that was not restored shows up as a difference.
        for (const char* line : {"/usbl 12", "/sgt 77", "/srhg 55", "/sksph 0.5", "/sssph 0.25", "/sbbsph 0.125",
                                 "/skcsph 4", "/spmg 3", "/smpmpt 9", "/spps 7", "/sbsl 90000", "/ei", "/improved_cts_off"})
            Say(line);
        // Set directly, and again in each pass, because the resets put it back to 0. It has to be
        // in place before the image is built so that both save modes are covered.
        g_bCompactSaveMode = compact;
        std::vector<double> saved;
        // A save code of 0 marks a setting that is not written to the file. Both lists are filled
        // in table order, so they can be compared element by element.
        for (const SettingRow& row : SettingsTable())
            if (row.saveCode != 0) saved.push_back(SettingValue(row, *m_server));

        PointerStringList<ZUMVector> positions;
        std::vector<uint32_t> kinds;
        PowerupSpawnTable table{positions, kinds};
        Packet image;
        BuildWorldFileImage(*m_server, table, image);
        // Without this reset the old values would still be in place, and the comparison would pass
        // even if the loader restored nothing.
        ResetSettingsToDefaults(*m_server);
        uint8_t version = 0;
        // The image begins with its version byte. Reading it moves the packet on to where
        // LoadRoutineV5 is to start.
        image.ReadU8(version);
        LoadContext context;
        context.table = &table;
        context.applySettings = true;
        ASSERT_EQ(LoadRoutineV5(*m_server, image, context), LoadResult::Done);
        std::vector<double> loaded;
        for (const SettingRow& row : SettingsTable())
            if (row.saveCode != 0) loaded.push_back(SettingValue(row, *m_server));
        EXPECT_EQ(loaded, saved);
        ResetSettingsToDefaults(*m_server);
    }

    // The loader's ranges are not always the command's. A reward of 4000000000 fits in an unsigned
    // 32-bit number and is kept, whereas "/srhg" stops at 2147483647; a skip of the same size is
    // cut to 64. Texture 1 rises to 2 and 4000 falls to 255, and values that are not finite become
    // 0.
    const struct {
        const char* name;
        double stored;
        double loaded;
    } fromFile[] = {
        {"g_fKestroShrinkPerHit", std::nan(""), 0},  {"g_fStoneBlockShrinkPerHit", -2, 0},
        {"g_fBuildingBlockShrinkPerHit", INFINITY, 0}, {"g_uiGrumboldTexture", 1, 2},
        {"g_uiGrumboldTexture", 4000, 255},           {"g_iPropertyMovingGroups", -3, 1},
        {"g_iKestroCoinsStolenPerHit", -3, 0},         {"m_uiRoamingTickSkip", 4000000000.0, 64},
        {"g_uiUdpSendBufferLimit", 5, 6},              {"g_uiUdpSendBufferLimit", 40, 40},  // the loader keeps more than the command allows
        {"g_uiRewardHittingGrumbold", 4000000000.0, 4000000000.0},
    };
    for (const auto& f : fromFile) {
        SCOPED_TRACE(f.name);
        // Each name listed above has to match a row of the table, since the result is used
        // directly.
        const SettingRow& row = *FindSetting(f.name);
        // LoadSetting returns the value it settled on; the next line reads the setting again to
        // confirm that this is also what was stored.
        EXPECT_EQ(LoadSetting(row, *m_server, f.stored), f.loaded);
        EXPECT_EQ(SettingValue(row, *m_server), f.loaded);
    }
}

TEST_F(SettingsCommandsTest, DefaultsAreTheProgramsStartingValues) {
    // The fractions carry an f suffix because the settings are floats: 0.02f widened to double is
    // not the same number as 0.02, and the comparison is exact.
    const struct {
        const char* name;
        double value;
    } defaults[] = {
        {"g_uiUdpSendBufferLimit", 6}, {"g_uiGrumboldTexture", 100}, {"g_uiRewardHittingGrumbold", 1000},
        {"g_fKestroShrinkPerHit", 0.02f}, {"g_fStoneBlockShrinkPerHit", 0.007f}, {"g_fBuildingBlockShrinkPerHit", 0.06f},
        {"g_iKestroCoinsStolenPerHit", 1}, {"g_iPropertyMovingGroups", 8}, {"g_iMaxPropertyMovePerTick", 5},
        {"g_bCompactSaveMode", 0}, {"g_bImprovedCTSResponse", 1}, {"g_bUDPThreadMode", 1}, {"m_uiByteBudget", 0},
        {"m_uiRoamingTickSkip", 0}, {"m_bIRSBuildingOn", 0}, {"m_bLiftsOn", 1}, {"m_bRoamingCubesOn", 1},
        {"m_bOfflinePlayerScanOn", 1},
    };
    // The fixture's reset was applied to m_server, not to this one, so its member settings still
    // hold what construction gave them.
    Server fresh;  // a fresh game's members; the globals as the program starts them
    for (const auto& d : defaults) {
        SCOPED_TRACE(d.name);
        // The default is written down twice, in the table and as the starting value, and a change
        // to one has to be made to the other. The two per-client settings are read from Alice's
        // connection instead, as a server alone has no value for them.
        EXPECT_EQ(FindSetting(d.name)->defaultValue, d.value);
        EXPECT_EQ(SettingValue(d.name, fresh), d.value);
    }
    EXPECT_EQ(Value("m_bStraightUpdate", m_aliceClient), 0);
    EXPECT_EQ(Value("m_bClientMovementAllowed", m_aliceClient), 1);
}

}  // namespace
