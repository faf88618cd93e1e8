// Loading rules, damaged files, old plain passwords and the start-up load of both files.
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "foundation/PasswordCredential.h"
#include "persistence/LegacyPasswords.h"
#include "persistence/RichWorld.h"
#include "platform/Files.h"

namespace persisttest {
namespace {

// ---- hand-made records

void Head(Packet& p, uint8_t type, ZUMVector pos = {0, 100, 0}, ZUMVector size = {10, 10, 10}, int32_t texture = 12,
          int32_t drawMode = 0) {
    // The value 1 opens an entity record, and the type code follows it. With 12 bytes to a vector
    // the head takes 1 + 1 + 12 + 12 + 4 + 12 + 4 + 4 = 50 bytes, the offset RoundTripTest relies
    // on to find what comes after it. The order of the appends is the file format, so moving one
    // shifts every later field.
    p.AppendU8(1);
    p.AppendU8(type);
    p.AppendVector(pos);
    p.AppendVector(size);
    p.AppendF32(0.0f);
    p.AppendVector({128, 128, 128});
    p.AppendI32(texture);
    p.AppendI32(drawMode);
}
// The 8 bytes that follow the head of a pad. Without them the loader would take the start of the
// next record for the rest of the pad.
void PadBody(Packet& p) {
    p.AppendU32(0);
    p.AppendU32(0);
}
// Writes the fixed part of a player record, which ends with the 12 bytes of the start point. The
// admin level is not in it: a test that needs one appends record 15 afterwards. Coins are unsigned
// 32-bit here, so a file can carry more than the loader lets a player keep.
void Player(Packet& p, const std::string& name, const std::string& credential, uint32_t hp = 5000,
            uint32_t coins = 1000) {
    Head(p, kType_Player);
    p.AppendText(name);
    p.AppendText(credential);
    p.AppendU32(hp);
    p.AppendU8(0);
    p.AppendU8(0);
    p.AppendU8(0);
    p.AppendText("");
    p.AppendU32(coins);
    p.AppendVector({0, 0, 0});
    p.AppendVector({0, 100, 0});
}
void Keyed(Packet& p, std::string_view key, const std::vector<uint8_t>& payload) { AppendKeyedRecord(p, key, payload); }
std::vector<uint8_t> U32Bytes(uint32_t v) {
    Packet p;
    p.AppendU32(v);
    return p.Bytes();
}
// The version byte has to come first. Load() reads past it without a check, while the start-up
// load refuses a file by it.
Packet File() {
    Packet p;
    p.AppendU8(kSaveFileVersion);
    return p;
}
// 64 characters, the same credential that PlacePlayer gives its players.
const std::string kHash(64, 'X');

using Loading = PersistenceTest;

// Takes entity 0 unchecked, so the game must hold a loaded player. The pointer dies with the next
// FreshGame().
Server_Player* OnlyPlayer(Game& g) { return g.Group(kGroup_Players).EntityAs<Server_Player>(0); }

TEST_F(Loading, PlayerFieldsAreClamped) {
    // Hit points and coins above their limit are cut to it (25000 gives 20000), but an admin level
    // outside 0 to 100 becomes 0, not the nearest bound: 150 gives 0, not 100. In the last case
    // 0x10032 keeps its low 16 bits, 0x32, which is 50.
    const struct {
        uint32_t hp, coins;
        int32_t admin;
        uint32_t wantHp;
        int64_t wantCoins;
        int16_t wantAdmin;
    } cases[] = {
        {25000, 3000000000u, 150, 20000, 2000000000, 0},
        {20000, 2000000000u, 100, 20000, 2000000000, 100},
        {1, 0, -5, 1, 0, 0},
        {5000, 10, 0x10032, 5000, 10, 50},  // the level is the low 16 bits
    };
    for (const auto& c : cases) {
        // Each case needs an empty players group, or entity 0 would still be the player of the
        // first case.
        FreshGame();
        Packet f = File();
        Player(f, "Ann", kHash, c.hp, c.coins);
        f.AppendU8(15);
        f.AppendI32(c.admin);
        ASSERT_EQ(Load(f.Bytes()), LoadResult::Done);
        const Server_Player* p = OnlyPlayer(G());
        EXPECT_EQ(p->m_uiHitPoints, c.wantHp);
        EXPECT_EQ(p->m_iPocketCoins, c.wantCoins);
        EXPECT_EQ(p->m_sAdminLevel, c.wantAdmin);
    }
}

TEST_F(Loading, SendBufferLimit) {
    // The two ends behave differently: a value below 6 is raised to 6, while one above 126 falls
    // to 16 and is not cut to 126. The limit is a global, so each file overwrites what the one
    // before it left.
    for (const auto& [stored, loaded] : {std::pair{3u, 6u}, {6u, 6u}, {40u, 40u}, {126u, 126u}, {127u, 16u}}) {
        Packet f = File();
        Keyed(f, "QAX_UDP_SEND_BUFFER_LIMIT_CODE", U32Bytes(stored));
        ASSERT_EQ(Load(f.Bytes()), LoadResult::Done);
        EXPECT_EQ(g_uiUdpSendBufferLimit.load(), loaded) << stored;
    }
}

// Settings that would divide by zero or overflow a counter are taken into their range.
TEST_F(Loading, MoverSettingsAreClamped) {
    // For each setting a value out of range comes first and one in range second, so the variables
    // end the loop at 3 and 64.
    const struct {
        const char* name;
        double stored;
        double loaded;
    } cases[] = {
        {"g_iPropertyMovingGroups", 0, 1},    {"g_iPropertyMovingGroups", 3, 3},
        {"g_iMaxPropertyMovePerTick", -5, 0}, {"g_iMaxPropertyMovePerTick", 9, 9},
        {"m_uiRoamingTickSkip", 100000, 64},  {"m_uiRoamingTickSkip", 64, 64},
    };
    for (const auto& c : cases) {
        const SettingRow& row = *FindSetting(c.name);
        LoadSetting(row, G(), c.stored);
        EXPECT_EQ(SettingValue(row, G()), c.loaded) << c.name << ' ' << c.stored;
    }
    // Reads the variables themselves, which shows that the rows write to the live settings and not
    // just to something SettingValue reads back.
    EXPECT_EQ(g_iPropertyMovingGroups, 3);
    EXPECT_EQ(G().m_uiRoamingTickSkip, 64u);
}

// ---- the start-up load, with files

class StartUp : public PersistenceTest {
protected:
    void Write(const char* name, const std::vector<uint8_t>& bytes) {
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(platform::WriteFileAtomic(m_folder + name, bytes.data(), bytes.size()));
    }
    // Runs the real start-up load on the scratch folder. The hook makes no powerups: it counts its
    // calls and notes how many players were loaded at that moment, which is how a test sees the
    // order of the steps. The table is a local, so it serves this one call.
    StartUpLoadResult Run() {
        PowerupSpawnTable table{m_positions, m_kinds};
        StartUpHooks hooks;
        hooks.context.table = &table;
        hooks.context.applySettings = true;
        hooks.folder = m_folder;
        hooks.makeAllPowerupsSpawn = [this] {
            ++m_spawns;
            m_playersAtSpawn = G().Group(kGroup_Players).Count();
        };
        return LoadSaveFiles(G(), hooks);
    }
    // Files in backups whose names end with the suffix.
    std::vector<std::string> Backups(const std::string& suffix) {
        std::vector<std::string> found;
        // No backups folder means that nothing was copied, which is an empty result and not an
        // error.
        if (!std::filesystem::exists(m_folder + kBackupFolder)) return found;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder + kBackupFolder)) {
            const std::string name = entry.path().filename().string();
            // Matches on the ending because backup names start with a time. A short suffix also
            // finds the longer kinds: "_ZUM_Players.qax" matches a name ending in
            // "_unloaded_ZUM_Players.qax" too.
            if (name.ends_with(suffix)) found.push_back(entry.path().string());
        }
        return found;
    }
    std::vector<uint8_t> ReadBack(const std::string& path) {
        std::vector<uint8_t> bytes;
        platform::ReadWholeFile(path, bytes);
        return bytes;
    }
    // Gives the same bytes on each call, so a test can compare a copy on disk with a second call.
    std::vector<uint8_t> OnePlayerFile() {
        Packet f = File();
        Player(f, "Ann", kHash);
        return f.Bytes();
    }
    std::vector<uint8_t> WorldFileWithOnePad() {
        Packet f = File();
        Head(f, kType_NormalPad);
        PadBody(f);
        return f.Bytes();
    }

    int m_spawns = 0;
    // Starts at 99, a count no test here reaches, so a 0 proves that the hook ran before any
    // player was loaded.
    uint32_t m_playersAtSpawn = 99;
};

TEST_F(StartUp, NoWorldFileKeepsThePlayersFileAside) {
    Write(kPlayersFileName, OnePlayerFile());
    // Without a world file the players file is not loaded either, even though it is good. It is
    // copied to the backups unchanged and the powerup hook does not run.
    EXPECT_EQ(Run(), StartUpLoadResult::NoWorldFile);
    EXPECT_EQ(G().Group(kGroup_Players).Count(), 0u);
    EXPECT_EQ(m_spawns, 0);
    const auto copies = Backups("_unloaded_ZUM_Players.qax");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadBack(copies[0]), OnePlayerFile());
    EXPECT_TRUE(LogHas("WARNING"));
}

TEST_F(StartUp, RefusedWorldVersionStillLoadsPlayers) {
    // The first byte, 04, is refused as a version. Unlike a missing world file this does not end
    // the load: the file is copied aside, the powerup hook runs and the players still come in.
    Write(kWorldFileName, Hex("04 09 00 00 00 00 00 00 00 00"));
    Write(kPlayersFileName, OnePlayerFile());
    EXPECT_EQ(Run(), StartUpLoadResult::Loaded);
    EXPECT_TRUE(LogHas("Incorrect load file"));
    EXPECT_EQ(Backups("_unloaded_QAX1_Data.qax").size(), 1u);
    EXPECT_EQ(m_spawns, 1);
    EXPECT_EQ(m_playersAtSpawn, 0u);  // powerups come before the players file
    EXPECT_EQ(G().Group(kGroup_Players).Count(), 1u);
}

TEST_F(StartUp, RefusedPlayersVersionAndTheSmallestWorldFile) {
    // A version byte with no records after it is a complete world file.
    Write(kWorldFileName, Hex("0b"));
    Write(kPlayersFileName, Hex("05"));
    EXPECT_EQ(Run(), StartUpLoadResult::Loaded);
    // The two messages differ by the word "player", so the text searched for here cannot match the
    // one for the players file.
    EXPECT_FALSE(LogHas("Incorrect load file"));
    EXPECT_TRUE(LogHas("Incorrect load player file"));
    EXPECT_EQ(Backups("_unloaded_ZUM_Players.qax").size(), 1u);
}

TEST_F(StartUp, BadCommandByteIsFatal) {
    // The version is accepted, but 28 is no known command. That is fatal, where a refused version
    // is not, and the load stops before the powerup hook.
    Write(kWorldFileName, Hex("0b 28"));
    EXPECT_EQ(Run(), StartUpLoadResult::Fatal);
    EXPECT_TRUE(LogHas("Loading World Error: Bad Command Byte In Data File"));
    EXPECT_EQ(m_spawns, 0);
}

TEST_F(StartUp, SaveWritesTheFileAndAnIdenticalBackup) {
    B().Pad({0, 50, 0}, {10, 10, 10});
    PowerupSpawnTable table{m_positions, m_kinds};
    ASSERT_TRUE(SaveWorldFile(G(), table, m_folder));
    ASSERT_TRUE(SavePlayersFile(G(), false, m_folder));
    const std::vector<uint8_t> world = ReadBack(m_folder + kWorldFileName);
    // RoundTripTest expects 547 bytes for a world file without entities, so a larger file must
    // contain the pad.
    ASSERT_GT(world.size(), 547u);
    const auto copies = Backups("_QAX1_Data.qax");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadBack(copies[0]), world);
    const auto playerCopies = Backups("_ZUM_Players.qax");
    ASSERT_EQ(playerCopies.size(), 1u);
    // Has to come before the failing save below, because the log is never cleared in this test.
    EXPECT_FALSE(LogHas("WARNING"));
    // The players file holds credentials: it and its backup are for the owner's eyes only.
    for (const std::string& path : {m_folder + kPlayersFileName, playerCopies[0]}) {
        // The word struct is needed, since stat is also the name of the function called next.
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
        // The mask drops the file type bits and leaves the permissions.
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
    }

    // A folder that cannot be written: reported, and a failure.
    EXPECT_FALSE(SaveWorldFile(G(), table, m_folder + "missing/"));
    EXPECT_TRUE(LogHas("WARNING"));
}

// A save file that is there but cannot be read stops the start, and nothing touches it.
TEST_F(StartUp, UnreadableSaveFileIsFatalAndLeftAlone) {
    namespace fs = std::filesystem;
    enum Kind { Folder, ReadError };
    struct Case {
        const char* what;
        const char* name;
        Kind kind;
        bool worldFile;  // a good world file beside it
    };
    const Case cases[] = {
        {"world file is a folder", kWorldFileName, Folder, false},
        {"world file gives a read error", kWorldFileName, ReadError, false},
        {"players file is a folder", kPlayersFileName, Folder, true},
        {"players file gives a read error", kPlayersFileName, ReadError, true},
        {"players file unreadable without a world file", kPlayersFileName, ReadError, false},
    };
    for (const Case& c : cases) {
        FreshGame();
        // Both the log and the folder are emptied for each case, so a message or file from the
        // case before cannot satisfy the checks.
        m_log.clear();
        m_spawns = 0;
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        if (c.worldFile) Write(kWorldFileName, WorldFileWithOnePad());
        const std::string path = m_folder + c.name;
        if (c.kind == Folder) fs::create_directory(path);
        // Reading this process's memory at offset 0 fails with an I/O error, even for root.
        if (c.kind == ReadError) fs::create_symlink("/proc/self/mem", path);

        // The last case sets this apart from NoWorldFile: a missing world file beside a players
        // file that can be read gives NoWorldFile, but beside one that cannot be read it gives
        // Fatal.
        EXPECT_EQ(Run(), StartUpLoadResult::Fatal) << c.what;
        EXPECT_TRUE(LogHas("exists but cannot be read")) << c.what;
        EXPECT_EQ(G().Group(kGroup_Players).Count(), 0u) << c.what;
        if (c.kind == Folder) {
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(path))) << c.what;
        } else {
            // symlink_status looks at the link itself. A status that follows links would describe
            // the target, and is_symlink would then be false.
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path))) << c.what;
        }
    }
}

TEST_F(StartUp, PartlyLoadedFileIsCopiedAsideFirst) {
    Write(kWorldFileName, Hex("0b"));
    std::vector<uint8_t> players = OnePlayerFile();
    // The start point is the last 12 bytes, so 7 of them remain: x and part of y. The player is
    // still kept, and the copy must hold the shortened bytes exactly.
    players.resize(players.size() - 5);  // cut inside the start point
    Write(kPlayersFileName, players);
    EXPECT_EQ(Run(), StartUpLoadResult::Loaded);
    EXPECT_EQ(G().Group(kGroup_Players).Count(), 1u);
    const auto copies = Backups("_partly_loaded_ZUM_Players.qax");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadBack(copies[0]), players);
    EXPECT_EQ(Backups("_partly_loaded_QAX1_Data.qax").size(), 0u) << "the whole world file was read";
    struct stat info {};
    ASSERT_EQ(stat(copies[0].c_str(), &info), 0);
    // The copy holds credentials like the file it came from, so it gets the same permissions.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(StartUp, TemporaryFilesOfAKilledSaveAreRemoved) {
    namespace fs = std::filesystem;
    // The fixture creates only m_folder, so the backups folder is made here.
    fs::create_directories(m_folder + kBackupFolder);
    const std::vector<std::string> leftovers = {std::string(kBackupFolder) + "/1_4_2027_3_4_5_ZUM_Players.qax.tmp",
                                                std::string(kBackupFolder) + "/1_4_2027_3_4_6_QAX1_Data.qax.tmp",
                                                std::string(kWorldFileName) + ".tmp"};
    // The name of the first leftover without its ".tmp" ending: a finished backup must survive the
    // removal of its unfinished twin.
    const std::string kept = std::string(kBackupFolder) + "/1_4_2027_3_4_5_ZUM_Players.qax";
    for (const std::string& name : leftovers) Write(name.c_str(), Hex("0b 01"));
    Write(kept.c_str(), Hex("0b"));
    Write(kWorldFileName, Hex("0b"));
    EXPECT_EQ(Run(), StartUpLoadResult::Loaded);
    for (const std::string& name : leftovers) EXPECT_FALSE(fs::exists(m_folder + name)) << name;
    EXPECT_TRUE(fs::exists(m_folder + kept));
}


// The links to owners live only in memory: after a save and a start-up load they come back from
// the labels, with the property value and palace count they make.
TEST_F(StartUp, OwnersAreLinkedAgainAfterASaveAndALoad) {
    // Ann's property value is not set here, so the number checked at the end must come from the
    // load. The pointer is valid only until FreshGame().
    Server_Player* ann = PlacePlayer("Ann", {5000, 8, 5000});
    PlacePlayer("Bob", {5000, 8, 6000});
    auto owned = [&](uint8_t code, ZUMVector at, const std::function<void(Server_Entity*)>& setup) {
        return B().Place(code, at, {300, 300, 300}, [&](Server_Entity* e) {
            e->SetLabel("Ann");
            e->m_pCreator = ann;
            setup(e);
        });
    };
    owned(kType_KestroCube, {8000, 150, 0}, [](Server_Entity* e) { e->SetMovingBit(false); });
    owned(kType_NormalPad, {9000, 150, 0}, [](Server_Entity* e) {
        e->SetPlayerBuilt(true);
        e->m_usTexture = 42;
    });
    // Both images read the live game, so they must be written before FreshGame() deletes it. The
    // cube and the player-built pad go into the players file, but the world file is needed too, or
    // the load would end as NoWorldFile.
    Write(kWorldFileName, WorldImage());
    Write(kPlayersFileName, PlayersImage());

    FreshGame();
    ASSERT_EQ(Run(), StartUpLoadResult::Loaded);
    Server_Player* loadedAnn = nullptr;
    ZUMFastArray_Entity& players = G().Group(kGroup_Players);
    // Looks Ann up by name, because Bob is loaded too and the order in the group is not relied on.
    for (uint32_t i = 0; i < players.Count(); ++i)
        if (players.EntityAs<Server_Player>(i)->m_strName == "Ann") loadedAnn = players.EntityAs<Server_Player>(i);
    ASSERT_NE(loadedAnn, nullptr);
    ASSERT_EQ(G().Group(kGroup_KestroCubes).Count(), 1u);
    EXPECT_EQ(G().Group(kGroup_KestroCubes).EntityAs<Server_Entity>(0)->m_pCreator, loadedAnn);
    ASSERT_EQ(G().Group(kGroup_PlayerBuiltPads).Count(), 1u);
    EXPECT_EQ(G().Group(kGroup_PlayerBuiltPads).EntityAs<Server_Entity>(0)->m_pCreator, loadedAnn);
    EXPECT_EQ(loadedAnn->m_iPropertyValue, 600000);
}

} // namespace
} // namespace persisttest
