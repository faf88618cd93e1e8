/*
 * Spreads the hashing of a batch of plain passwords over helper threads and the calling thread,
 * which draw items from one shared atomic index. While they run, the threads write only to local
 * result slots. After the join the calling thread alone retries failures, wipes the texts, updates
 * the players and logs.
 */
#include "persistence/LegacyPasswords.h"

#include <sodium.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "foundation/ChatLog.h"
#include "foundation/PasswordCredential.h"
#include "game/Server_Player.h"

namespace {

// The login's own credential, so an old password and a new one are hashed alike.
bool HashOne(const std::string& plain, std::string& out) { return credential::MakeCredential(plain, out); }

} // namespace

uint32_t HashLegacyPasswords(std::vector<PlainPasswordToHash>& pending) {
    if (pending.empty()) return 0;
    // sodium_init returns 1 when the library is already initialised, so only a negative result
    // counts as failure.
    if (sodium_init() < 0) {
        for (PlainPasswordToHash& item : pending) credential::Wipe(item.plain);
        LogChat("WARNING", "Password hashing is unavailable: players with old plain passwords cannot log in.");
        return static_cast<uint32_t>(pending.size());
    }

    std::vector<std::string> hashes(pending.size());
    // One byte per item, not a packed bool vector, whose shared bits would make threads writing
    // neighbouring items race.
    std::vector<uint8_t> made(pending.size(), 0);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < pending.size(); i = next++) made[i] = HashOne(pending[i].plain, hashes[i]) ? 1 : 0;
    };
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // The caller works too: 8 cores and 3 passwords give 3 threads, of which 2 are helpers.
    const size_t threads = std::min<size_t>({cores, kLegacyHashMaxThreads, pending.size()});
    std::vector<std::thread> helpers;
    for (size_t t = 1; t < threads; ++t) helpers.emplace_back(work);
    work();
    for (std::thread& helper : helpers) helper.join();

    uint32_t failed = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
        // A hash that failed for want of memory with every core busy may succeed alone.
        if (!made[i]) made[i] = HashOne(pending[i].plain, hashes[i]) ? 1 : 0;
        // The wipe has to come after the retry, which still reads the plain text.
        credential::Wipe(pending[i].plain);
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
