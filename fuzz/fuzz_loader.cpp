// Whole world and players files of any content through the start-up load, as the server reads
// them. The load must return (a crash, a hang or a leak is a finding of its own), the world's
// invariants must hold afterwards, and a save of what was loaded must load again to the same
// state: saved, loaded and saved once more, the second load shows the same entities, spawn rows
// and settings as the first, and the images have the same sizes.
//
// Input: u16 length of the world file (little-endian), the world file, then the players file.
// A file starts with its version byte, as on disk.
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "foundation/PasswordCredential.h"
#include "foundation/ZUMHeap.h"
#include "game/Game.h"
#include "persistence/RichWorld.h"
#include "persistence/SaveFormat.h"
#include "persistence/Server_File.h"
#include "replication/Server_Client.h"
#include "support/WorldInvariants.h"
#include "world/World.h"

namespace {

using fuzzsupport::Broken;
using Bytes = std::vector<uint8_t>;

// One game with what a load fills beside it.
struct Loaded {
    Game game;
    PointerStringList<ZUMVector> positions;
    std::vector<uint32_t> kinds;
    bool complete = true;  // false: a replay asked to end the program (nothing may be saved)

    // The settings are live values shared by every game: each load starts from the defaults.
    Loaded() { ResetSettingsToDefaults(game); }
    ~Loaded() {
        while (!positions.IsEmpty()) delete positions.Erase(positions.Count() - 1);
    }

    // One file as the start-up load reads it: the version first, then the records.
    void LoadFile(const Bytes& bytes, uint8_t oldestVersion) {
        if (!complete) return;
        Packet image;
        image.Append(bytes);
        uint8_t version = 0;
        if (image.ReadU8(version) != 1 || version < oldestVersion || version > kSaveFileVersion) return;
        PowerupSpawnTable table{positions, kinds};
        LoadContext context;
        context.table = &table;
        context.applySettings = true;
        complete = LoadRoutineV5(game, image, context) == LoadResult::Done;
    }
    void Load(const Bytes& world, const Bytes& players) {
        LoadFile(world, kOldestWorldFileVersion);
        LoadFile(players, kOldestPlayersFileVersion);
        game.MatchKestrosWithPlayers();
        game.DeterminePlayerRankings();
        if (auto r = testsupport::WorldInvariantsHold(game); !r) Broken(std::string("after a load: ") + r.message());
    }

    Bytes WorldImage() {
        PowerupSpawnTable table{positions, kinds};
        Packet image;
        BuildWorldFileImage(game, table, image);
        return image.Bytes();
    }
    Bytes PlayersImage() {
        Packet image;
        BuildPlayersFileImage(game, g_bCompactSaveMode, image);
        return image.Bytes();
    }

    // Everything a save keeps, in an order that does not depend on the groups'.
    std::vector<std::string> State() {
        std::vector<std::string> state = persisttest::DescribeSaved(game);
        for (uint32_t i = 0; i < positions.Count(); ++i) {
            std::ostringstream row;
            row << "spawn " << positions[i]->x << ',' << positions[i]->y << ',' << positions[i]->z << ' ' << kinds[i];
            state.push_back(row.str());
        }
        std::ostringstream o;
        o << "settings";
        for (const SettingRow& row : SettingsTable())
            if (row.saveCode != 0) o << ' ' << SettingValue(row, game);
        state.push_back(o.str());
        return state;
    }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::SilenceChatLog();
    CreateServerPools();
    credential::SetHashCostForTests(1, 8192);  // plain passwords are hashed while loading
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::Input in(data, size);
    size_t got = 0;
    const uint8_t* at = in.Take(in.U16(), got);
    const Bytes world(at, at + got);
    at = in.Take(size, got);
    const Bytes players(at, at + got);

    Bytes world1, players1;
    {
        Loaded first;
        first.Load(world, players);
        if (!first.complete) return 0;  // the server ends here without saving
        world1 = first.WorldImage();
        players1 = first.PlayersImage();
    }
    Loaded second;
    second.Load(world1, players1);
    if (!second.complete) Broken("a saved image does not load");
    const Bytes world2 = second.WorldImage(), players2 = second.PlayersImage();
    const std::vector<std::string> secondState = second.State();  // before the next load sets the settings
    Loaded third;
    third.Load(world2, players2);
    if (!third.complete) Broken("a saved image does not load again");
    if (secondState != third.State()) Broken("a save of what was loaded loads to another state");
    if (third.WorldImage().size() != world2.size() || third.PlayersImage().size() != players2.size())
        Broken("a save of what was loaded saves to another size");
    return 0;
}
