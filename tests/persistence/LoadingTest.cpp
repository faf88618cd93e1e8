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
    p.AppendU8(1);
    p.AppendU8(type);
    p.AppendVector(pos);
    p.AppendVector(size);
    p.AppendF32(0.0f);
    p.AppendVector({128, 128, 128});
    p.AppendI32(texture);
    p.AppendI32(drawMode);
}
void PadBody(Packet& p) {
    p.AppendU32(0);
    p.AppendU32(0);
}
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
Packet File() {
    Packet p;
    p.AppendU8(kSaveFileVersion);
    return p;
}
const std::string kHash(64, 'X');

using Loading = PersistenceTest;

Server_Player* OnlyPlayer(Game& g) { return g.Group(kGroup_Players).EntityAs<Server_Player>(0); }

TEST_F(Loading, PlayerFieldsAreClamped) {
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
    for (const auto& [stored, loaded] : {std::pair{3u, 6u}, {6u, 6u}, {40u, 40u}, {126u, 126u}, {127u, 16u}}) {
        Packet f = File();
        Keyed(f, "QAX_UDP_SEND_BUFFER_LIMIT_CODE", U32Bytes(stored));
        ASSERT_EQ(Load(f.Bytes()), LoadResult::Done);
        EXPECT_EQ(m_loadedSettings.udpSendBufferLimit, loaded) << stored;
    }
}

// Settings that would divide by zero or overflow a counter are taken into their range.
TEST_F(Loading, MoverSettingsAreClamped) {
    WorldFileSettings s;
    s.propertyMovingGroups = 0;
    s.maxPropertyMovePerTick = -5;
    s.roamingTickSkip = 100000;
    ApplySavedSettings(s, G());
    EXPECT_EQ(g_iPropertyMovingGroups, 1);
    EXPECT_EQ(g_iMaxPropertyMovePerTick, 0);
    EXPECT_EQ(G().m_uiRoamingTickSkip, 64u);
    s.propertyMovingGroups = 3;
    s.maxPropertyMovePerTick = 9;
    s.roamingTickSkip = 64;
    ApplySavedSettings(s, G());
    EXPECT_EQ(g_iPropertyMovingGroups, 3);
    EXPECT_EQ(g_iMaxPropertyMovePerTick, 9);
    EXPECT_EQ(G().m_uiRoamingTickSkip, 64u);
}

// A straight lift's file record has no progress: after a restart the lift goes on from where
// it was saved rather than jumping back to its start.
TEST_F(Loading, AStraightLiftResumesWhereItWasSaved) {
    Server_Entity* lift = B().Lift({0, 600, 0}, {50, 10, 50}, {0, 300, 0}, {0, 900, 0}, 25.0f);
    lift->m_pLift->m_fProgress = 0.5f;
    lift->m_pLift->m_ucDirection = 1;
    const std::vector<uint8_t> image = WorldImage();
    FreshGame();
    ASSERT_EQ(Load(image), LoadResult::Done);
    ASSERT_EQ(G().Group(kGroup_Lifts).Count(), 1u);
    Server_Entity* loaded = G().Group(kGroup_Lifts).EntityAs<Server_Entity>(0);
    EXPECT_EQ(loaded->m_pLift->m_fProgress, 0.5f);
    G().Tick_Signal_LMCs_SFCs_Lifts();
    G().Tick_Lifts();
    EXPECT_EQ(loaded->m_vPosition, (ZUMVector{0, 625, 0}));
    G().ProcessUpdatesAndRemoves();
}

TEST_F(Loading, PadRecordsAndTheirDefaults) {
    Packet f = File();
    Head(f, kType_NormalPad, {0, 100, 0}, {10, 10, 10}, 0, 7);  // texture 0 loads as 8
    PadBody(f);
    f.AppendU8(47);  // tag pad amount, compact, without a starting lock time
    f.AppendU32(25);
    f.AppendU8(48);
    f.AppendU8(200);
    Head(f, kType_NormalPad, {0, 200, 0}, {10, 10, 10}, 5, 0);  // texture 5 draws in mode 1
    PadBody(f);
    f.AppendU8(48);
    f.AppendU8(255);
    f.AppendU8(7);  // spawn rows: y 7.9 dropped, 8.0 kept
    f.AppendVector({1, 7.9f, 1});
    f.AppendU32(3);
    f.AppendU8(7);
    f.AppendVector({1, 8.0f, 1});
    f.AppendU32(4);
    ASSERT_EQ(Load(f.Bytes()), LoadResult::Done);

    const ZUMFastArray_Entity& pads = G().Group(kGroup_All);
    ASSERT_EQ(pads.Count(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const Entity* e = pads.GetEntity(i);
        if (e->m_vPosition.y == 100) {
            EXPECT_EQ(e->m_usTexture, 8);
            EXPECT_EQ(e->GetDrawMode(), 3);
            EXPECT_EQ(e->GetEEA(kEEA_TagPadStartingLockTime), 10800u);
            EXPECT_EQ(e->GetEEA(kEEA_TagPadCoinsPerSecond), 25u);
            EXPECT_EQ(e->GetEEA(kEEA_InverseAlpha), 55u);
        } else {
            EXPECT_EQ(e->GetDrawMode(), 1);
            EXPECT_EQ(e->GetEEA(kEEA_InverseAlpha), 0u);
        }
    }
    ASSERT_EQ(m_kinds, std::vector<uint32_t>{4});
}

TEST_F(Loading, FramingAndLabels) {
    Packet f = File();
    Keyed(f, "QAX_PLAYER_TEAMNAME", Hex("03 00 00 00 52 65 64"));  // no entity yet: dropped
    f.Append(Hex("17 05 00 00 00 28 01 02 03 04 05"));            // a length hint skips code 40
    Keyed(f, "SOMETHING_NEWER", Hex("01 02 03 04 05 06 07"));       // an unknown key is skipped whole
    Head(f, kType_KestroCube);
    f.AppendU8(12);
    f.AppendText("Ann");
    Head(f, kType_KestroCube);
    f.AppendU8(62);
    Head(f, kType_NormalPad);
    PadBody(f);
    Packet spline;
    spline.Append(Hex("01 00 00 80 3f 00 00 00 3f 02 00 00 00"));
    spline.AppendVector({1, 2, 3});
    spline.AppendVector({4, 5, 6});
    Keyed(f, "QAX_ENTITY_SPLINELIFTINFO", spline.Bytes());
    ASSERT_EQ(Load(f.Bytes()), LoadResult::Done);

    const ZUMFastArray_Entity& kestros = G().Group(kGroup_KestroCubes);
    ASSERT_EQ(kestros.Count(), 2u);
    for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(*kestros.GetEntity(i)->GetLabel(), "Ann");
    ASSERT_EQ(G().Group(kGroup_NormalPads).Count(), 1u);
    const Server_Entity* lift = G().Group(kGroup_NormalPads).EntityAs<Server_Entity>(0);
    ASSERT_NE(lift->m_pLift, nullptr);
    EXPECT_TRUE(lift->m_pLift->m_ucSpline && lift->m_pLift->m_ucFinalized);
    EXPECT_EQ(lift->m_pLift->m_controlPoints.Count(), 2u);
    EXPECT_EQ(lift->m_pLift->m_fProgress, 0.5f);
}

TEST_F(Loading, FatalRecords) {
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        LoadResult result;
    } cases[] = {
        {"bad command byte", Hex("0b 28"), LoadResult::BadCommandByte},
        {"code 0", Hex("0b 00"), LoadResult::BadCommandByte},
        {"bad entity type", Hex("0b 01 02"), LoadResult::BadEntityType},
        {"fire block", Hex("0b 01 06"), LoadResult::FireBlockEntity},
    };
    for (const auto& c : cases) EXPECT_EQ(Load(c.bytes), c.result) << c.name;
}

// Every entity's floats are finite and its kind is one the files hold.
void ExpectSaneWorld(Game& g, const char* what) {
    const ZUMFastArray_Entity& all = g.Group(kGroup_All);
    for (uint32_t i = 0; i < all.Count(); ++i) {
        const Entity* e = all.GetEntity(i);
        for (float v : {e->m_vPosition.x, e->m_vPosition.y, e->m_vPosition.z, e->m_vSize.x, e->m_vSize.y,
                        e->m_vSize.z, e->GetYaw(), e->GetPitch(), e->GetRoll()}) {
            ASSERT_TRUE(std::isfinite(v)) << what;
        }
        if (e->HasLabel()) {
            ASSERT_LE(e->GetLabel()->size(), kMaxLabelBytes) << what;
        }
    }
}

TEST_F(Loading, DamagedFilesLoadWithoutHarm) {
    std::vector<std::pair<const char*, Packet>> cases;
    auto add = [&](const char* name) -> Packet& { return cases.emplace_back(name, File()).second; };
    {
        Packet& f = add("NaN size, infinite position");
        Head(f, kType_NormalPad, {INFINITY, 0, -INFINITY}, {NAN, NAN, 10});
        PadBody(f);
    }
    {
        Packet& f = add("huge finite size and position");
        Head(f, kType_NormalPad, {3e38f, -3e38f, 3e38f}, {3e38f, 3e38f, 3e38f});
        PadBody(f);
    }
    {
        Packet& f = add("spline with a huge count");
        Head(f, kType_NormalPad);
        PadBody(f);
        f.Append(Hex("ff 01 00 00 80 3f 00 00 00 3f ff ff ff ff"));
        f.AppendVector({1, 2, 3});
        f.Append(Hex("00 00 80"));  // the end of the file cuts the second point short
    }
    {
        Packet& f = add("label whose count runs past the end");
        Head(f, kType_KestroCube);
        f.Append(Hex("0c ff ff ff ff 41 42 43"));
    }
    {
        Packet& f = add("label longer than a client is sent");
        Head(f, kType_KestroCube);
        f.AppendU8(12);
        f.AppendText(std::string(100000, 'L'));
    }
    {
        Packet& f = add("length hint and keyed payload beyond the end");
        f.Append(Hex("17 ff ff ff ff 28 01"));
        f.Append(Hex("18 03 00 00 00 41 42 43 ff ff ff 7f 01 02"));
    }
    {
        Packet& f = add("keyed record with a key count beyond the end");
        f.Append(Hex("18 ff ff ff 0f 41 42"));
    }
    {
        Packet& f = add("entity records before any entity");
        // {code, payload bytes}: all zero, so every text is empty.
        for (const auto& [code, size] : {std::pair<uint8_t, size_t>{3, 22}, {4, 4}, {6, 4}, {8, 120}, {9, 8},
                                         {10, 4}, {11, 5}, {12, 4}, {13, 4}, {14, 4}, {15, 4}, {20, 1}, {62, 0}}) {
            f.AppendU8(code);
            f.Append(std::vector<uint8_t>(size, 0));
        }
        for (const auto& [key, size] : {std::pair<const char*, size_t>{"QAX_ENTITY_LIFTINFO", 29},
                                        {"QAX_TAGPAD_AMOUNT", 4}, {"QAX_STORED_COINS", 4}, {"KTR_ROVUZAD", 4},
                                        {"QAX_WAS_MOVING_AT_SAVE_TIME", 1}, {"QAX_IGNORE_LIST_ENTRY", 4},
                                        {"QAX_PALACECUBE_HP", 4}, {"QAX_ENTITY_SPLINELIFTINFO", 13},
                                        {"QAX_POCKET_COINS_I64", 8}})
            Keyed(f, key, std::vector<uint8_t>(size, 0));
    }
    {
        Packet& f = add("player records on a pad");
        Head(f, kType_NormalPad);
        PadBody(f);
        f.AppendU8(8);
        f.Append(std::vector<uint8_t>(120, 0));
        f.Append(Hex("0d 01 00 00 00 0f 05 00 00 00 14 01"));
        Keyed(f, "QAX_PALACECUBE_HP", U32Bytes(5));
    }
    for (auto& [name, image] : cases) {
        FreshGame();
        EXPECT_EQ(Load(image.Bytes()), LoadResult::Done) << name;
        ExpectSaneWorld(G(), name);
    }
}

class Truncation : public RichWorldTest, public ::testing::WithParamInterface<int> {};

// Every prefix of rich files, cut at and between record boundaries, loads without harm.
TEST_P(Truncation, EveryPrefixLoads) {
    credential::SetHashCostForTests(1, crypto_pwhash_MEMLIMIT_MIN);  // a cut credential is a short one
    BuildRichWorld();
    const bool compact = GetParam() & 1;
    const std::vector<uint8_t> full = GetParam() & 2 ? PlayersImage(compact) : RichWorldImage(compact);
    for (size_t n = 1; n < full.size(); ++n) {
        FreshGame();
        const std::vector<uint8_t> prefix(full.begin(), full.begin() + static_cast<ptrdiff_t>(n));
        ASSERT_EQ(Load(prefix), LoadResult::Done) << "prefix of " << n << " bytes";
        ExpectSaneWorld(G(), "prefix");
        ClearSpawnTable();
    }
    credential::RestoreHashCost();
}

INSTANTIATE_TEST_SUITE_P(WorldAndPlayers, Truncation, ::testing::Values(0, 1, 2, 3));

TEST_F(Loading, OldPlainPasswordsBecomeHashes) {
    Packet f = File();
    Player(f, "Ann", "password");
    Player(f, "Bob", "");
    Player(f, "Cid", std::string(50, 'p'));  // the longest plain password
    ASSERT_EQ(Load(f.Bytes()), LoadResult::Done);

    const ZUMFastArray_Entity& players = G().Group(kGroup_Players);
    ASSERT_EQ(players.Count(), 3u);
    for (uint32_t i = 0; i < players.Count(); ++i) {
        const auto* p = players.EntityAs<Server_Player>(i);
        std::string plain(50, 'p');
        if (p->m_strName == "Ann") plain = "password";
        if (p->m_strName == "Bob") plain.clear();
        ASSERT_TRUE(p->m_strPassword.starts_with("$argon2id$")) << p->m_strName;
        EXPECT_EQ(crypto_pwhash_str_verify(p->m_strPassword.c_str(), plain.data(), plain.size()), 0) << p->m_strName;
        EXPECT_NE(crypto_pwhash_str_verify(p->m_strPassword.c_str(), "Password", 8), 0);
    }
    const std::vector<uint8_t> saved = PlayersImage(false);
    EXPECT_FALSE(Contains(saved, "password"));
    for (const std::string& line : m_log) EXPECT_EQ(line.find("password"), std::string::npos) << line;
}

TEST_F(Loading, GoalPadCoinsOfEitherSignComeBack) {
    for (const int32_t coins : {-50, 0, 50}) {
        FreshGame();
        Server_Entity* pad = B().Pad({0, 50, 0}, {10, 10, 10});
        pad->m_pGoalPad = new GoalPadStuff();
        pad->m_pGoalPad->m_iCoins = coins;
        const std::vector<uint8_t> image = WorldImage();
        FreshGame();
        ASSERT_EQ(Load(image), LoadResult::Done);
        ClearSpawnTable();
        ASSERT_EQ(G().Group(kGroup_All).Count(), 1u);
        const auto* loaded = G().Group(kGroup_All).EntityAs<Server_Entity>(0);
        ASSERT_NE(loaded->m_pGoalPad, nullptr);
        EXPECT_EQ(loaded->m_pGoalPad->m_iCoins, coins);
    }
}

// A damaged file cannot make one entity cover the whole grid: sizes beyond the world are cut.
TEST_F(Loading, SizesLargerThanTheWorldAreCut) {
    Packet f = File();
    Head(f, kType_NormalPad, {0, 100, 0}, {1e30f, 16, 3e5f});
    PadBody(f);
    Head(f, kType_NormalPad, {0, 200, 0}, {200000, 20000, 8});
    PadBody(f);
    ASSERT_EQ(Load(f.Bytes()), LoadResult::Done);
    const ZUMFastArray_Entity& pads = G().Group(kGroup_All);
    ASSERT_EQ(pads.Count(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const Entity* e = pads.GetEntity(i);
        const ZUMVector want = e->m_vPosition.y == 100 ? ZUMVector{kLoadedSizeMax.x, 16, kLoadedSizeMax.z}
                                                       : ZUMVector{200000, 20000, 8};
        EXPECT_EQ(e->m_vSize.x, want.x);
        EXPECT_EQ(e->m_vSize.y, want.y);
        EXPECT_EQ(e->m_vSize.z, want.z);
    }
    EXPECT_TRUE(LogHas("larger than the world"));
    ExpectSaneWorld(G(), "huge pad");
}

// A credential cut short by the end of the file, or one that begins like a hash, never becomes a
// plain password: the player stays, locked out, and the operator is told.
TEST_F(Loading, DamagedCredentialsLockThePlayerOut) {
    std::string hash;
    ASSERT_TRUE(credential::MakeCredential("secret", hash));
    struct Case {
        const char* what;
        Packet file;
        std::string guessable;  // a password that would log in if the text were taken as plain
    };
    std::vector<Case> cases;
    {
        Packet f = File();
        Head(f, kType_Player);
        f.AppendText("Ann");
        f.AppendU32(static_cast<uint32_t>(hash.size()));
        f.Append(std::vector<uint8_t>(hash.begin(), hash.begin() + 30));  // the file ends inside the hash
        cases.push_back({"cut inside the hash", std::move(f), hash.substr(0, 30)});
    }
    {
        Packet f = File();
        Head(f, kType_Player);
        f.AppendText("Ann");
        f.Append(Hex("61 00 00"));  // the file ends inside the credential's count
        cases.push_back({"cut inside the count", std::move(f), ""});
    }
    {
        Packet f = File();
        Player(f, "Ann", hash.substr(0, 40));
        cases.push_back({"begins like a hash", std::move(f), hash.substr(0, 40)});
    }
    for (Case& c : cases) {
        FreshGame();
        m_log.clear();
        ASSERT_EQ(Load(c.file.Bytes()), LoadResult::Done) << c.what;
        const Server_Player* p = OnlyPlayer(G());
        ASSERT_NE(p, nullptr) << c.what;
        EXPECT_EQ(p->m_strName, "Ann") << c.what;
        EXPECT_FALSE(credential::VerifyCredential(c.guessable, p->m_strPassword)) << c.what;
        EXPECT_FALSE(credential::VerifyCredential("secret", p->m_strPassword)) << c.what;
        EXPECT_TRUE(LogHas("The stored password of player Ann is damaged")) << c.what;
    }

    // The lock survives a save and a load: it is not a short text the next load would take as plain.
    const std::vector<uint8_t> saved = PlayersImage();
    FreshGame();
    ASSERT_EQ(Load(saved), LoadResult::Done);
    EXPECT_EQ(OnlyPlayer(G())->m_strPassword, credential::kLockedCredential);
}

// ---- the start-up load, with files

class StartUp : public PersistenceTest {
protected:
    void Write(const char* name, const std::vector<uint8_t>& bytes) {
        ASSERT_TRUE(platform::WriteFileAtomic(m_folder + name, bytes.data(), bytes.size()));
    }
    StartUpLoadResult Run() {
        PowerupSpawnTable table{m_positions, m_kinds};
        StartUpHooks hooks;
        hooks.context.table = &table;
        hooks.context.settings = &m_loadedSettings;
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
        if (!std::filesystem::exists(m_folder + kBackupFolder)) return found;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder + kBackupFolder)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(suffix)) found.push_back(entry.path().string());
        }
        return found;
    }
    std::vector<uint8_t> ReadBack(const std::string& path) {
        std::vector<uint8_t> bytes;
        platform::ReadWholeFile(path, bytes);
        return bytes;
    }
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
    uint32_t m_playersAtSpawn = 99;
};

TEST_F(StartUp, NoWorldFileKeepsThePlayersFileAside) {
    Write(kPlayersFileName, OnePlayerFile());
    EXPECT_EQ(Run(), StartUpLoadResult::NoWorldFile);
    EXPECT_EQ(G().Group(kGroup_Players).Count(), 0u);
    EXPECT_EQ(m_spawns, 0);
    const auto copies = Backups("_unloaded_ZUM_Players.qax");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadBack(copies[0]), OnePlayerFile());
    EXPECT_TRUE(LogHas("WARNING"));
}

TEST_F(StartUp, RefusedWorldVersionStillLoadsPlayers) {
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
    Write(kWorldFileName, Hex("0b"));
    Write(kPlayersFileName, Hex("05"));
    EXPECT_EQ(Run(), StartUpLoadResult::Loaded);
    EXPECT_FALSE(LogHas("Incorrect load file"));
    EXPECT_TRUE(LogHas("Incorrect load player file"));
    EXPECT_EQ(Backups("_unloaded_ZUM_Players.qax").size(), 1u);
}

TEST_F(StartUp, BadCommandByteIsFatal) {
    Write(kWorldFileName, Hex("0b 28"));
    EXPECT_EQ(Run(), StartUpLoadResult::Fatal);
    EXPECT_TRUE(LogHas("Loading World Error: Bad Command Byte In Data File"));
    EXPECT_EQ(m_spawns, 0);
}

TEST_F(StartUp, SaveWritesTheFileAndAnIdenticalBackup) {
    B().Pad({0, 50, 0}, {10, 10, 10});
    PowerupSpawnTable table{m_positions, m_kinds};
    WorldFileSettings settings;
    ASSERT_TRUE(SaveWorldFile(G(), table, settings, m_folder));
    ASSERT_TRUE(SavePlayersFile(G(), false, m_folder));
    const std::vector<uint8_t> world = ReadBack(m_folder + kWorldFileName);
    ASSERT_GT(world.size(), 547u);
    const auto copies = Backups("_QAX1_Data.qax");
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(ReadBack(copies[0]), world);
    const auto playerCopies = Backups("_ZUM_Players.qax");
    ASSERT_EQ(playerCopies.size(), 1u);
    EXPECT_FALSE(LogHas("WARNING"));
    // The players file holds credentials: it and its backup are for the owner's eyes only.
    for (const std::string& path : {m_folder + kPlayersFileName, playerCopies[0]}) {
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0) << path;
        EXPECT_EQ(info.st_mode & 0777, 0600u) << path;
    }

    // A folder that cannot be written: reported, and a failure.
    EXPECT_FALSE(SaveWorldFile(G(), table, settings, m_folder + "missing/"));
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
        m_log.clear();
        m_spawns = 0;
        fs::remove_all(m_folder);
        fs::create_directories(m_folder);
        if (c.worldFile) Write(kWorldFileName, WorldFileWithOnePad());
        const std::string path = m_folder + c.name;
        if (c.kind == Folder) fs::create_directory(path);
        // Reading this process's memory at offset 0 fails with an I/O error, even for root.
        if (c.kind == ReadError) fs::create_symlink("/proc/self/mem", path);

        EXPECT_EQ(Run(), StartUpLoadResult::Fatal) << c.what;
        EXPECT_TRUE(LogHas("exists but cannot be read")) << c.what;
        EXPECT_EQ(G().Group(kGroup_Players).Count(), 0u) << c.what;
        if (c.kind == Folder) {
            EXPECT_TRUE(fs::is_directory(fs::symlink_status(path))) << c.what;
        } else {
            EXPECT_TRUE(fs::is_symlink(fs::symlink_status(path))) << c.what;
        }
    }
}

TEST_F(StartUp, PartlyLoadedFileIsCopiedAsideFirst) {
    Write(kWorldFileName, Hex("0b"));
    std::vector<uint8_t> players = OnePlayerFile();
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
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(StartUp, TemporaryFilesOfAKilledSaveAreRemoved) {
    namespace fs = std::filesystem;
    fs::create_directories(m_folder + kBackupFolder);
    const std::vector<std::string> leftovers = {std::string(kBackupFolder) + "/1_4_2027_3_4_5_ZUM_Players.qax.tmp",
                                                std::string(kBackupFolder) + "/1_4_2027_3_4_6_QAX1_Data.qax.tmp",
                                                std::string(kWorldFileName) + ".tmp"};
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
    Write(kWorldFileName, WorldImage());
    Write(kPlayersFileName, PlayersImage());

    FreshGame();
    ASSERT_EQ(Run(), StartUpLoadResult::Loaded);
    Server_Player* loadedAnn = nullptr;
    ZUMFastArray_Entity& players = G().Group(kGroup_Players);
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
