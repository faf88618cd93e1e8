#pragma once
// The two save files: the world file (every entity that belongs to nobody, the powerup spawn
// table and the saved settings) and the players file (the players and everything they built).
// Each is built whole in one Packet and written in one piece, with a time-stamped copy in
// "backups"; each is read whole and replayed record by record (format: persistence/SaveFormat.h).
//
// These functions work on the Game; the Server supplies what only it holds (the spawn table, the
// name filter, the powerup spawning) through the structures below. The saved settings are the rows
// of the settings table (persistence/Settings.h) that have a record.
//
// Main thread only: saves under the server lock, the load before the network thread exists.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/Packet.h"
#include "foundation/PointerStringList.h"
#include "foundation/ZUMVector.h"
#include "persistence/SaveFormat.h"
#include "persistence/Settings.h"
#include "platform/Files.h"
#include "world/World.h"

class Game;
class Server_Entity;
class Server_Player;

inline constexpr const char* kWorldFileName = "QAX1_Data.qax";
inline constexpr const char* kPlayersFileName = "ZUM_Players.qax";
inline constexpr const char* kBackupFolder = "backups";

constexpr size_t kLegacyPasswordMaxBytes = 50;  // a stored credential this short is a plain password
constexpr size_t kMaxLabelBytes = 255;          // clients are sent at most this much of a label
constexpr uint32_t kPlayerHitPointsMax = 20000;
constexpr float kPowerupRowMinY = 8.0f;         // a spawn row lower than this is dropped at load
// The largest size a loaded entity keeps on each axis.
inline constexpr ZUMVector kLoadedSizeMax = kLargestEntitySize;

// The server's powerup spawn table: row i is positions[i] with kinds[i].
struct PowerupSpawnTable {
    PointerStringList<ZUMVector>& positions;
    std::vector<uint32_t>& kinds;
};

// ---- saving

// The world file's image: version, world entities (group 0 sorted), spawn rows, the saved settings'
// live values; the form of the extension records follows g_bCompactSaveMode. World entities with
// texture 5 are left with draw mode 1.
void BuildWorldFileImage(Game& game, const PowerupSpawnTable& table, Packet& image);
// The players file's image: version, kept players, defender cubes, palace cubes, player-built pads.
void BuildPlayersFileImage(Game& game, bool compact, Packet& image);
// A player is written when an administrator, or offline at most 90 days and either worth more than
// 1000 coins or offline at most 15 days.
bool IsPlayerKeptInSave(const Server_Player& player);

// Record 1 of a player (type 1 and the player body).
void Append_QAX_FILE_ADD_ENTITY_Player(Packet& image, const Server_Player& player);
// The lift record of the entity: straight lift, finalised spline, or nothing.
void Append_QAX_ENTITY_LIFTINFO(Packet& image, const Server_Entity& entity, bool compact);

// Writes the copy "backups/<month>_<day>_<year>_<hour>_<minute>_<second>_<name>", then the file,
// each through a temporary file and a rename. On failure: a "WARNING" chat log line and a console
// line, false. folder ("" or ending in '/') is where both go.
bool WritePacketToQAXFile(const Packet& image, const std::string& name, const std::string& folder = "");

// The players file holds credentials: it and every copy of it are readable by their owner only.
platform::FileAccess SaveFileAccess(const std::string& name);

// "backups/<month>_<day>_<year>_<hour>_<minute>_<second>_<infix><name>" for the local time now.
std::string BackupPath(const std::string& name, const std::string& infix);

// Build and write; false when a write failed (already reported).
bool SaveWorldFile(Game& game, const PowerupSpawnTable& table, const std::string& folder = "");
bool SavePlayersFile(Game& game, bool compact, const std::string& folder = "");

// ---- loading

// Appends the whole file to the packet; false (nothing appended) when it cannot be opened. An
// empty file appends nothing and gives true.
bool ReadQAXFileToPacket(Packet& packet, const std::string& name);

// What a replay may touch besides the game.
struct LoadContext {
    PowerupSpawnTable* table = nullptr;        // rows of the spawn table; dropped when null
    // Set by a replay that found the image cut short or a stored credential it could not take:
    // what was read is in the world, but a save would lose the rest.
    bool partial = false;
    // Settings records set the live settings (clamped by the settings table); false: dropped.
    bool applySettings = false;
    // The display name of a loaded player (the word filter); null: the name unfiltered.
    std::function<void(Server_Player*)> applyFilteringToName;
};

enum class LoadResult : uint8_t {
    Done,             // the whole image was replayed (a truncated one too)
    BadCommandByte,   // a code without a handler outside a keyed record or a length hint
    BadEntityType,    // record 1 of a type that is not saved
    FireBlockEntity,  // record 1 of a fire block
};

// Replays the records of one image whose cursor stands after the version byte. Plain passwords of
// players read are replaced by salted hashes before it returns. A result other than Done means the
// program must end without saving: the world is then only partly loaded.
LoadResult LoadRoutineV5(Game& game, Packet& image, LoadContext& context);

// The start-up load.
struct StartUpHooks {
    LoadContext context;
    std::function<void()> makeAllPowerupsSpawn;  // after the world file, before the players file
    std::string folder;                          // "" or ending in '/'
};
enum class StartUpLoadResult : uint8_t { NoWorldFile, Loaded, Fatal };
// Removes the temporary files a save killed half-way leaves; then the world file; only when it
// exists, the powerups spawned, the players file, the owners linked and the rankings. A file that
// exists but is not read, or loads only in part, is first copied into backups. Fatal (also for a
// save file that exists but cannot be opened or read): the message has been shown and logged;
// the caller ends the program without saving.
StartUpLoadResult LoadSaveFiles(Game& game, StartUpHooks& hooks);
