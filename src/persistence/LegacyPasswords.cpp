#include "persistence/LegacyPasswords.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "foundation/ChatLog.h"
#include "game/Server_Player.h"

namespace {

std::atomic<unsigned long long> g_opsLimit{kLegacyHashOpsLimit};
std::atomic<size_t> g_memLimit{kLegacyHashMemLimit};

bool HashOne(const std::string& plain, std::string& out) {
    char text[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(text, plain.data(), plain.size(), g_opsLimit.load(), g_memLimit.load(),
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return false;
    out.assign(text);
    return true;
}

void Wipe(std::string& secret) {
    if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

} // namespace

uint32_t HashLegacyPasswords(std::vector<PlainPasswordToHash>& pending) {
    if (pending.empty()) return 0;
    if (sodium_init() < 0) {
        for (PlainPasswordToHash& item : pending) Wipe(item.plain);
        LogChat("WARNING", "Password hashing is unavailable: players with old plain passwords cannot log in.");
        return static_cast<uint32_t>(pending.size());
    }

    std::vector<std::string> hashes(pending.size());
    std::vector<uint8_t> made(pending.size(), 0);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < pending.size(); i = next++) made[i] = HashOne(pending[i].plain, hashes[i]) ? 1 : 0;
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t threads = std::min<size_t>({cores, kLegacyHashMaxThreads, pending.size()});
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();

    uint32_t failed = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
        // A hash that failed for want of memory with every core busy may succeed alone.
        if (!made[i]) made[i] = HashOne(pending[i].plain, hashes[i]) ? 1 : 0;
        Wipe(pending[i].plain);
        Server_Player* player = pending[i].player;
        if (made[i]) {
            player->m_strPassword = std::move(hashes[i]);
        } else {
            player->m_strPassword.clear();
            ++failed;
            LogChat("WARNING", "Could not hash the old password of player " + player->m_strName +
                                   ": the player cannot log in until an administrator sets a new one.");
        }
    }
    return failed;
}

void SetLegacyHashCostForTests(unsigned long long opsLimit, size_t memLimit) {
    g_opsLimit = opsLimit;
    g_memLimit = memLimit;
}

void RestoreLegacyHashCost() {
    g_opsLimit = kLegacyHashOpsLimit;
    g_memLimit = kLegacyHashMemLimit;
}
