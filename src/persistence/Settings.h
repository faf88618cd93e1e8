#pragma once
// The one table of tunable settings: every value and switch an administrator changes by command,
// with where its live value is, its default, its range, its commands and, for the saved ones, its
// record in the world file. The save, the load, the settings commands and the statistics read it;
// a setting is added with one row.
//
// The live values stay where the rules read them (the globals of their own layers, members of the
// Game, of the commanding client); a row only points at its value. Every value is clamped to its
// row's range when it is set and when it is loaded, so no rule divides by zero or runs without end
// on a bad value, and a non-finite real becomes 0.
//
// Main thread only (the two transport switches are atomics the network thread reads).
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "game/GameSettings.h"   // the settings the game rules read
#include "game/MoverSettings.h"  // the moving pads' two settings

class Game;
class Server_Client;

extern bool g_bCompactSaveMode;        // save extension records in their compact form
extern bool g_bImprovedCTSResponse;    // take in every queued client packet per pass, not one
extern uint32_t g_uiTickWorkers;       // threads sharing the game tick's per-client work; 0: by the cores

enum class SettingType : uint8_t { U32, I32, F32, Bool };

// Whose value it is: the server's, or the commanding client's own (never saved).
enum class SettingScope : uint8_t { Server, Client };

// What one of a setting's commands does with the line.
enum class SettingCommandKind : uint8_t {
    None,     // no such command
    Integer,  // the first parameter read as an integer
    Real,     // the first parameter read as a real
    TurnOn,
    TurnOff,
    Toggle,
};

// What else follows a change by command.
enum class SettingEffect : uint8_t { None, ShareByteBudget };

struct SettingCommand {
    std::string_view longSpelling;
    std::string_view shortSpelling;  // empty: the long spelling only
    SettingCommandKind kind = SettingCommandKind::None;
    // The answer after the change; its one "%d", "%f" or "%s" stands for the value as stored.
    const char* reply = nullptr;
};

using SettingGetter = double (*)(const Game& game, const Server_Client* client);
using SettingPutter = void (*)(Game& game, Server_Client* client, double value);

constexpr int16_t kSettingLevelAnyAdministrator = 1;  // the administrator commands' least level

// One setting. Fields left out of a row keep these defaults.
struct SettingRow {
    std::string_view name;
    SettingType type = SettingType::Bool;
    SettingScope scope = SettingScope::Server;
    uint8_t saveCode = 0;            // its world file record (a SaveCommandCode); 0: not saved
    double defaultValue = 0.0;
    double min = 0.0, max = 1.0;     // the range it is kept in, when set and when loaded
    SettingGetter get = nullptr;
    SettingPutter put = nullptr;
    std::array<SettingCommand, 2> commands{};
    int16_t level = kSettingLevelAnyAdministrator;
    // Not null: only an administrator who may change coins changes it; others get this answer.
    const char* coinPermissionRefusal = nullptr;
    const char* replyForZero = nullptr;  // the answer when the value is 0; null: the command's reply
    SettingEffect effect = SettingEffect::None;
    // The value a stored one loads as, when loading has a rule of its own; null: clamped.
    double (*loadedAs)(double stored) = nullptr;
};

// Every setting; the saved ones first, in the order of their records in the world file.
std::span<const SettingRow> SettingsTable();

// The row of that name, save code or command spelling; null when none.
const SettingRow* FindSetting(std::string_view name);
const SettingRow* FindSettingBySaveCode(uint8_t code);
// The command too, through command.
const SettingRow* FindSettingByCommand(std::string_view spelling, const SettingCommand** command);

// The value in the row's range; a non-finite value is 0 before it is clamped. Integer types keep
// the whole part.
double ClampSetting(const SettingRow& row, double value);

// The live value. client: the commanding client, for the per-client rows (null gives the default).
double SettingValue(const SettingRow& row, const Game& game, const Server_Client* client = nullptr);
double SettingValue(std::string_view name, const Game& game);
// Stores the clamped value and returns it. A per-client row without a client stores nothing.
double SetSetting(const SettingRow& row, Game& game, double value, Server_Client* client = nullptr);
// A value read from the world file, by the row's load rule.
double LoadSetting(const SettingRow& row, Game& game, double stored);

// Every server setting back to its default (start-up state; tests).
void ResetSettingsToDefaults(Game& game);
