#pragma once
// A Game on the world's pools with the chat log captured, a scratch folder, and helpers to build,
// save and reload save file images.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/ChatLog.h"
#include "foundation/Packet.h"
#include "game/Game.h"
#include "game/Server_Player.h"
#include "persistence/Server_File.h"
#include "support/WorldBuilder.h"
#include "transport/TransportSettings.h"

namespace persisttest {

// "0b 12 00" -> bytes; spaces and line breaks are ignored.
inline std::vector<uint8_t> Hex(std::string_view text) {
    // A byte is built from high and v: 0 then b gives 0 * 16 + 11 = 11. Only digits and lower-case
    // a to f count; other characters are skipped, and a last digit without a partner is dropped.
    std::vector<uint8_t> out;
    int high = -1;
    for (char c : text) {
        int v = -1;
        if (c >= '0' && c <= '9') v = c - '0';
        if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        if (v < 0) continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return out;
}

inline std::string Sha256Hex(const std::vector<uint8_t>& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    std::string out;
    char two[3];
    for (unsigned char b : digest) { std::snprintf(two, sizeof two, "%02x", b); out += two; }
    return out;
}

inline Packet PacketOf(const std::vector<uint8_t>& bytes) {
    Packet p;
    p.Append(bytes);
    return p;
}

inline bool Contains(const std::vector<uint8_t>& hay, std::string_view needle) {
    return std::search(hay.begin(), hay.end(), needle.begin(), needle.end()) != hay.end();
}

// The settings every test starts from: the built-in defaults.
inline void ResetSettings(Game& game) { ResetSettingsToDefaults(game); }

// The live values of the saved settings, in table order.
inline std::vector<double> SavedSettingValues(const Game& game) {
    std::vector<double> values;
    for (const SettingRow& row : SettingsTable())
        if (row.saveCode != 0) values.push_back(SettingValue(row, game));
    return values;
}

class PersistenceTest : public ::testing::Test {
protected:
    PersistenceTest() {
        SetChatLogSink([this](const std::string& line) { m_log.push_back(line); });
        // The folder is named after the test. A parameterised test has a slash in its name, so
        // this can be more than one level deep.
        m_folder = ::testing::TempDir() + "tarnwick_persist_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directories(m_folder);
        ResetSettings(*m_game);
    }
    ~PersistenceTest() override {
        ResetSettings(*m_game);
        delete m_game;
        // The sink captures this, so it has to go before m_log does.
        SetChatLogSink({});
        std::filesystem::remove_all(m_folder);
    }

    Game& G() { return *m_game; }
    testsupport::WorldBuilder& B() { return *m_builder; }

    // A fresh game in place of the current one.
    void FreshGame() {
        // The builder works on the game it was made for and must be replaced with it. Entity
        // pointers taken from the old game must not be used afterwards.
        delete m_game;
        m_game = new Game();
        m_builder = std::make_unique<testsupport::WorldBuilder>(*m_game);
    }

    Server_Player* PlacePlayer(const std::string& name, ZUMVector position) {
        auto* p = m_builder->Place<Server_Player>(kType_Player, position, {10, 20, 10});
        p->m_strName = name;
        p->m_strPassword = std::string(64, 'X');
        p->m_uiHitPoints = 5000;
        p->m_vStartPoint = position;
        return p;
    }

    // The world file of the live settings, with compact save mode as given.
    std::vector<uint8_t> WorldImage(bool compact = false) {
        g_bCompactSaveMode = compact;
        PowerupSpawnTable table{m_positions, m_kinds};
        Packet image;
        BuildWorldFileImage(G(), table, image);
        return image.Bytes();
    }
    std::vector<uint8_t> PlayersImage(bool compact = false) {
        Packet image;
        BuildPlayersFileImage(G(), compact, image);
        return image.Bytes();
    }

    // Replays an image (version byte included) into the current game and the live settings.
    LoadResult Load(const std::vector<uint8_t>& bytes) {
        Packet image = PacketOf(bytes);
        uint8_t version = 0;
        image.ReadU8(version);
        PowerupSpawnTable table{m_positions, m_kinds};
        LoadContext context;
        context.table = &table;
        context.applySettings = true;
        return LoadRoutineV5(G(), image, context);
    }

    // Erase hands back the pointer, which is deleted here. Both lists are emptied together, as row
    // i of one belongs to row i of the other.
    void ClearSpawnTable() {
        while (!m_positions.IsEmpty()) delete m_positions.Erase(m_positions.Count() - 1);
        m_kinds.clear();
    }

    bool LogHas(std::string_view text) const {
        for (const std::string& line : m_log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

    testsupport::ScopedWorldPools m_pools;  // first: outlives every entity
    Game* m_game = new Game();
    std::unique_ptr<testsupport::WorldBuilder> m_builder = std::make_unique<testsupport::WorldBuilder>(*m_game);
    PointerStringList<ZUMVector> m_positions;
    std::vector<uint32_t> m_kinds;
    std::vector<std::string> m_log;
    std::string m_folder;
};

} // namespace persisttest
