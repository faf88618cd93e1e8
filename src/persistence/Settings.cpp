/*
 * Binds each adjustable server value to its storage, range, default, save record and chat commands
 * through the rows of one table. Values travel as double, and each row carries a pair of functions
 * that read and write the real variable, whether it is a global, a member of Game or a member of
 * one client. Callers find a row by name, save code or command spelling, then read it with
 * SettingValue or change it with SetSetting, which clamps first. Loading goes through LoadSetting,
 * where a row may replace the clamp with a rule of its own. The world file is written from the
 * same rows, so their order is also the order of the saved records.
 */
#include "persistence/Settings.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <limits>

#include "game/Game.h"
#include "persistence/SaveFormat.h"
#include "replication/Server_Client.h"
#include "transport/TransportSettings.h"
#include "world/EntityKinds.h"

// These three variables are the storage itself; rows further down point at them. Their starting
// values agree with the row defaults, so a reset at the start changes nothing.
bool g_bCompactSaveMode = false;
bool g_bImprovedCTSResponse = true;
uint32_t g_uiTickWorkers = 0;

namespace {

using SCC = SaveCommandCode;
using Kind = SettingCommandKind;

// A double is exact for whole numbers up to 2^53, so both integer limits are held without rounding
// and comparing against them is reliable.
constexpr double kU32Max = std::numeric_limits<uint32_t>::max();
constexpr double kI32Max = std::numeric_limits<int32_t>::max();
constexpr double kF32Max = FLT_MAX;
constexpr double kCommandUdpSendBufferLimitMax = 16;  // more buys nothing and costs memory per client
constexpr double kMinGrumboldTexture = 2;             // 0 and 1 are no textures a client can draw
constexpr double kMaxGrumboldTexture = 255;
constexpr double kMostTickWorkers = 64;               // past this the threads only wait on one another

// ---- reaching a live value, whatever kind of variable holds it

template <typename T>
double Read(const T& v) { return static_cast<double>(v); }
// Chosen over the plain version whenever the variable is atomic, as it is the more specialised
// template. Relaxed order is enough to get an untorn value, but it promises nothing about the
// order in which other data becomes visible.
template <typename T>
double Read(const std::atomic<T>& v) { return static_cast<double>(v.load(std::memory_order_relaxed)); }
// Converting a double that does not fit the integer type is undefined in C++, so the value has to
// be brought into range before it gets here. SetSetting does that with ClampSetting.
template <typename T>
void Write(T& v, double value) { v = static_cast<T>(value); }
template <typename T>
void Write(std::atomic<T>& v, double value) { v.store(static_cast<T>(value), std::memory_order_relaxed); }

// The variable's address is a template argument, so each setting gets an ordinary function of its
// own. The unused parameters are there to give all getters one signature, which lets a row store
// them as plain pointers.
template <auto* Global>
double GetGlobal(const Game&, const Server_Client*) { return Read(*Global); }
template <auto* Global>
void PutGlobal(Game&, Server_Client*, double value) { Write(*Global, value); }
template <auto Member>
double GetGame(const Game& game, const Server_Client*) { return Read(game.*Member); }
template <auto Member>
void PutGame(Game& game, Server_Client*, double value) { Write(game.*Member, value); }
// Follows the client pointer without a test. SettingValue and SetSetting turn away a missing
// client before they call it, and any new caller must do the same.
template <auto Member>
double GetClient(const Game&, const Server_Client* client) { return Read(client->*Member); }
template <auto Member>
void PutClient(Game&, Server_Client* client, double value) { Write(client->*Member, value); }

// Each macro fills the two neighbouring fields .get and .put. Designated initialisers must follow
// the order of declaration, so in a row the macro stands after .max and before .commands.
#define TW_GLOBAL(g) .get = GetGlobal<&g>, .put = PutGlobal<&g>
#define TW_GAME(m) .get = GetGame<&Game::m>, .put = PutGame<&Game::m>
#define TW_CLIENT(m) .get = GetClient<&Server_Client::m>, .put = PutClient<&Server_Client::m>

// The result goes straight into the variable from LoadSetting, so the row's minimum and maximum,
// which bound the chat command, are not applied to it. The argument must already be finite.
double UdpSendBufferLimitLoadedAs(double stored) { return UdpSendBufferLimitFromSave(static_cast<uint32_t>(stored)); }

// A row that does not use this has save code 0, which the writer skips and the lookup by code
// refuses.
constexpr uint8_t Saved(SCC code) { return Code(code); }

// clang-format off
const SettingRow kSettings[] = {
    // ---- saved, in the order of their records in the world file
    {.name = "m_uiRoamingTickSkip", .type = SettingType::U32, .saveCode = Saved(SCC::QAX_POP_PRINCESS_SKIP),
     .defaultValue = 0, .min = 0, .max = kMaxRoamingTickSkip, TW_GAME(m_uiRoamingTickSkip),
     .commands = {{{"/set_pop_princess_skip", "/spps", Kind::Integer, "Pop Princess Skip value is now %d"}}}},
    {.name = "m_bIRSBuildingOn", .saveCode = Saved(SCC::QAX_IRS_BUILD_ENABLE), TW_GAME(m_bIRSBuildingOn),
     .commands = {{{"/enable_irs", "/ei", Kind::TurnOn, "IRS Building Enabled"},
                   {"/disable_irs", "/di", Kind::TurnOff, "IRS Building Disabled"}}}},
    {.name = "g_uiUdpSendBufferLimit", .type = SettingType::U32, .saveCode = Saved(SCC::QAX_UDP_SEND_BUFFER_LIMIT_CODE),
     .defaultValue = kDefaultUdpSendBufferLimit, .min = kMinLoadedUdpSendBufferLimit, .max = kCommandUdpSendBufferLimitMax,
     TW_GLOBAL(g_uiUdpSendBufferLimit),
     .commands = {{{"/udp_send_buffer_limit", "/usbl", Kind::Integer, "UDP Send Buffer Limit is now: %d"}}},
     .loadedAs = UdpSendBufferLimitLoadedAs},
    {.name = "m_uiByteBudget", .type = SettingType::U32, .saveCode = Saved(SCC::QAX_TOTAL_SERVER_RATE_LIMIT),
     .defaultValue = 0, .min = 0, .max = kU32Max, TW_GAME(m_uiByteBudget),
     .commands = {{{"/set_byte_send_limit", "/sbsl", Kind::Integer,
                    "The server is now limited to sending %d total bytes per 1/30th second over the Internet."}}},
     .replyForZero = "The server is no longer limited to how many bytes per 1/30th second it can send over the Internet.",
     .effect = SettingEffect::ShareByteBudget},
    {.name = "g_uiGrumboldTexture", .type = SettingType::U32, .saveCode = Saved(SCC::QAX_SET_GRUMBOLD_TEXTURE),
     .defaultValue = kDefaultGrumboldTexture, .min = kMinGrumboldTexture, .max = kMaxGrumboldTexture,
     TW_GLOBAL(g_uiGrumboldTexture),
     .commands = {{{"/set_grumbold_texture", "/sgt", Kind::Integer, "Any GrumboldCubes created from now on will have texture %d."}}}},
    {.name = "g_uiRewardHittingGrumbold", .type = SettingType::U32, .saveCode = Saved(SCC::QAX_REWARD_HITTING_GRUMBOLD),
     .defaultValue = kDefaultRewardHittingGrumbold, .min = 0, .max = kU32Max, TW_GLOBAL(g_uiRewardHittingGrumbold),
     .commands = {{{"/set_reward_hitting_grumbold", "/srhg", Kind::Integer, "Reward for hitting Grumbold with a FireBlock is now %d."}}},
     .coinPermissionRefusal = "Sorry, you need coin changing permissions to use this command."},
    {.name = "g_fKestroShrinkPerHit", .type = SettingType::F32, .saveCode = Saved(SCC::QAX_KESTRO_SHRINK_PER_HIT),
     .defaultValue = kDefaultKestroShrinkPerHit, .min = 0, .max = kF32Max, TW_GLOBAL(g_fKestroShrinkPerHit),
     .commands = {{{"/set_kestro_shrink_per_hit", "/sksph", Kind::Real, "Kestro shrink per hit value is now %f"}}}},
    {.name = "g_fStoneBlockShrinkPerHit", .type = SettingType::F32, .saveCode = Saved(SCC::QAX_STONEBLOCK_SHRINK_PER_HIT),
     .defaultValue = kDefaultStoneBlockShrinkPerHit, .min = 0, .max = kF32Max, TW_GLOBAL(g_fStoneBlockShrinkPerHit),
     .commands = {{{"/set_sb_shrink_per_hit", "/sssph", Kind::Real, "StoneBlock shrink per hit value is now %f"}}}},
    {.name = "g_fBuildingBlockShrinkPerHit", .type = SettingType::F32, .saveCode = Saved(SCC::QAX_BUILDINGBLOCK_SHRINK_PER_HIT),
     .defaultValue = kDefaultBuildingBlockShrinkPerHit, .min = 0, .max = kF32Max, TW_GLOBAL(g_fBuildingBlockShrinkPerHit),
     .commands = {{{"/set_bb_shrink_per_hit", "/sbbsph", Kind::Real, "BuildingBlock shrink per hit value is now %f"}}}},
    {.name = "g_iKestroCoinsStolenPerHit", .type = SettingType::I32, .saveCode = Saved(SCC::QAX_KESTRO_COINS_STOLEN_PER_HIT),
     .defaultValue = kDefaultKestroCoinsStolenPerHit, .min = 0, .max = kI32Max, TW_GLOBAL(g_iKestroCoinsStolenPerHit),
     .commands = {{{"/set_kestro_coins_stolen_per_hit", "/skcsph", Kind::Integer, "Kestro coins stolen per hit value is now %d"}}}},
    {.name = "g_iPropertyMovingGroups", .type = SettingType::I32, .saveCode = Saved(SCC::QAX_PROPERTY_MOVING_GROUPS),
     .defaultValue = kDefaultPropertyMovingGroups, .min = kMinPropertyMovingGroups, .max = kI32Max,
     TW_GLOBAL(g_iPropertyMovingGroups),
     .commands = {{{"/set_property_moving_groups", "/spmg", Kind::Integer, "Propety Moving Groups now set to %d"}}}},
    {.name = "g_iMaxPropertyMovePerTick", .type = SettingType::I32, .saveCode = Saved(SCC::QAX_MAX_PROPERTY_MOVE_PER_TICK),
     .defaultValue = kDefaultMaxPropertyMovePerTick, .min = kMinPropertyMovePerTick, .max = kI32Max,
     TW_GLOBAL(g_iMaxPropertyMovePerTick),
     .commands = {{{"/set_max_property_move_per_tick", "/smpmpt", Kind::Integer, "Max property move per second now set to %d"}}}},
    {.name = "g_bCompactSaveMode", .saveCode = Saved(SCC::QAX_COMPACT_SAVE_MODE), TW_GLOBAL(g_bCompactSaveMode),
     .commands = {{{"/compact_save_on", "", Kind::TurnOn,
                    "Compact save mode ON!  Future save files with this mode on may be incompatible with other versions of the ZUM server!!!"},
                   {"/compact_save_off", "", Kind::TurnOff,
                    "Compact save mode OFF!  Future save files with this mode off are more likely to be compatible with other versions of the ZUM server."}}}},
    {.name = "g_bImprovedCTSResponse", .saveCode = Saved(SCC::QAX_BOOL_IMPROVED_CTS_RESPONSE), .defaultValue = 1,
     TW_GLOBAL(g_bImprovedCTSResponse),
     .commands = {{{"/improved_cts_on", "", Kind::TurnOn, "Improved CTS on"},
                   {"/improved_cts_off", "", Kind::TurnOff, "Improved CTS false"}}}},

    // ---- not saved
    {.name = "g_bUDPThreadMode", .defaultValue = 1, TW_GLOBAL(g_bUDPThreadMode),
     .commands = {{{"/yes_udp_thread", "", Kind::TurnOn, "UDP Thread Mode Enabled"},
                   {"/no_udp_thread", "", Kind::TurnOff, "UDP Thread Mode Disabled"}}}},
    {.name = "m_bLiftsOn", .defaultValue = 1, TW_GAME(m_bLiftsOn),
     .commands = {{{"/startlifts", "/startlifts", Kind::TurnOn, "Lifts started"},
                   {"/stoplifts", "/stoplifts", Kind::TurnOff, "Lifts stopped (NOTE: Not saved in data file)"}}}},
    {.name = "m_bRoamingCubesOn", .defaultValue = 1, TW_GAME(m_bRoamingCubesOn),
     .commands = {{{"/start_princesses", "/start_p", Kind::TurnOn, "Princesses started"},
                   {"/stop_princesses", "/stop_p", Kind::TurnOff, "Princesses stopped (NOTE: Not saved in data file)"}}}},
    {.name = "m_bOfflinePlayerScanOn", .defaultValue = 1, TW_GAME(m_bOfflinePlayerScanOn),
     .commands = {{{"/off_pscan_on", "", Kind::TurnOn, "Offline player scan on"},
                   {"/off_pscan_off", "", Kind::TurnOff, "Offline player scan off"}}}},
    {.name = "g_uiTickWorkers", .type = SettingType::U32, .defaultValue = 0, .min = 0, .max = kMostTickWorkers,
     TW_GLOBAL(g_uiTickWorkers),
     .commands = {{{"/set_tick_workers", "/stwk", Kind::Integer, "Tick workers now set to %d (0: as many as the cores allow)"}}}},
    {.name = "m_bStraightUpdate", .scope = SettingScope::Client, TW_CLIENT(m_bStraightUpdate),
     .commands = {{{"/straight_update_on", "", Kind::TurnOn, "Straight update on (this client only)"},
                   {"/straight_update_off", "", Kind::TurnOff, "Straight update off (this client only)"}}}},
    {.name = "m_bClientMovementAllowed", .scope = SettingScope::Client, .defaultValue = 1,
     TW_CLIENT(m_bClientMovementAllowed),
     .commands = {{{"/client_side_move", "/csm", Kind::Toggle, "Client side movement is now %s."}}}},
};
// clang-format on

#undef TW_GLOBAL
#undef TW_GAME
#undef TW_CLIENT

}  // namespace

// The table is a constant array that lives as long as the program, so pointers to its rows and
// commands may be kept.
std::span<const SettingRow> SettingsTable() { return kSettings; }

// Compares the whole name, case included, and gives null for an unknown one.
const SettingRow* FindSetting(std::string_view name) {
    for (const SettingRow& row : kSettings)
        if (row.name == name) return &row;
    return nullptr;
}

const SettingRow* FindSettingBySaveCode(uint8_t code) {
    // All unsaved rows share code 0. Without this test a lookup of 0 would return the first of
    // them, g_bUDPThreadMode, as if it had a record.
    if (code == 0) return nullptr;
    for (const SettingRow& row : kSettings)
        if (row.saveCode == code) return &row;
    return nullptr;
}

// Both spellings are compared whole, with the slash and in the same case. The command pointer may
// be null when only the row is wanted, and it is left as it was when nothing matches, so look at
// the returned row first.
const SettingRow* FindSettingByCommand(std::string_view spelling, const SettingCommand** command) {
    for (const SettingRow& row : kSettings) {
        for (const SettingCommand& c : row.commands) {
            // Rows have a fixed number of command slots, and those not filled in are of kind None.
            // Skipping them, and the empty short spellings below, keeps an empty input from
            // matching anything.
            if (c.kind == Kind::None) continue;
            if (spelling == c.longSpelling || (!c.shortSpelling.empty() && spelling == c.shortSpelling)) {
                if (command != nullptr) *command = &c;
                return &row;
            }
        }
    }
    return nullptr;
}

double ClampSetting(const SettingRow& row, double value) {
    // Comes first because NaN fails every comparison and would slip through both range tests.
    // Infinity also becomes 0 rather than the maximum; for the Grumbold texture that 0 is then
    // raised to 2.
    if (!std::isfinite(value)) value = 0.0;
    // Leaves before the range tests, since on/off rows give no minimum or maximum. Any nonzero
    // number counts as on, so 0.5 and -1 both become 1.
    if (row.type == SettingType::Bool) return value != 0.0 ? 1.0 : 0.0;
    // Cuts towards zero before the range is tested. For the Grumbold texture 3.9 becomes 3, 1.9
    // becomes 1 and is then raised to 2, and 300 is lowered to 255.
    if (row.type != SettingType::F32) value = std::trunc(value);
    if (value < row.min) value = row.min;
    // For a real the upper limit is at most FLT_MAX, so the conversion to float below cannot
    // overflow. The value returned is then exactly what a later read gives: 0.1 comes back as the
    // float nearest to it.
    if (value > row.max) value = row.max;
    // A real is kept as the f32 the rules read.
    return row.type == SettingType::F32 ? static_cast<double>(static_cast<float>(value)) : value;
}

double SettingValue(const SettingRow& row, const Game& game, const Server_Client* client) {
    // Without a client there is no variable to read, so the default stands in and the getter is
    // not called with null.
    if (row.scope == SettingScope::Client && client == nullptr) return row.defaultValue;
    return row.get(game, client);
}

double SettingValue(std::string_view name, const Game& game) {
    const SettingRow* row = FindSetting(name);
    // An unknown name gives 0.0, which looks the same as a setting that is zero, so a misspelt
    // name goes unnoticed. No client is passed on, so a client setting yields its default.
    return row == nullptr ? 0.0 : SettingValue(*row, game);
}

// Returns the clamped value that was stored, not the one asked for, so a caller can report what
// really holds now.
double SetSetting(const SettingRow& row, Game& game, double value, Server_Client* client) {
    const double stored = ClampSetting(row, value);
    // Nothing is written in this case, although the return value looks like that of a successful
    // call.
    if (row.scope == SettingScope::Client && client == nullptr) return stored;
    row.put(game, client, stored);
    return stored;
}

double LoadSetting(const SettingRow& row, Game& game, double stored) {
    if (row.loadedAs == nullptr) return SetSetting(row, game, stored);
    // Non-finite input becomes 0 here because this path skips ClampSetting, and the row's function
    // converts the number to an integer.
    const double value = row.loadedAs(std::isfinite(stored) ? stored : 0.0);
    // Passes no client, so a row with its own loading rule must be of server scope; the setter of
    // a client row would follow the null pointer.
    row.put(game, nullptr, value);
    return value;
}

void ResetSettingsToDefaults(Game& game) {
    for (const SettingRow& row : kSettings)
        if (row.scope == SettingScope::Server) row.put(game, nullptr, row.defaultValue);
}
