#include "foundation/PasswordCredential.h"

#include <sodium.h>

#include <atomic>
#include <cstdlib>

namespace credential {
namespace {

std::atomic<unsigned long long> g_opsLimit{kOpsLimit};
std::atomic<size_t> g_memLimit{kMemLimit};

// sodium_init is idempotent and thread-safe; it fails only when no random source can be opened,
// and a server that cannot make salts must not make credentials.
void EnsureSodium() {
    static const bool ready = sodium_init() >= 0;
    if (!ready) std::abort();
}

} // namespace

bool MakeCredential(std::string_view password, std::string& out) {
    EnsureSodium();
    char text[crypto_pwhash_STRBYTES];
    const int rc = crypto_pwhash_str(text, password.data(), password.size(), g_opsLimit.load(), g_memLimit.load());
    if (rc != 0) {
        out.clear();
        return false;
    }
    out.assign(text);
    sodium_memzero(text, sizeof text);
    return true;
}

bool VerifyCredential(std::string_view password, const std::string& credential) {
    if (!IsHashCredential(credential)) return false;
    EnsureSodium();
    return crypto_pwhash_str_verify(credential.c_str(), password.data(), password.size()) == 0;
}

bool IsHashCredential(std::string_view credential) {
    // The library reads a terminated string of at most STRBYTES - 1 bytes; an inner NUL would make
    // it verify a different string than the one stored.
    return credential.size() > kHashPrefix.size() && credential.size() < crypto_pwhash_STRBYTES &&
           credential.substr(0, kHashPrefix.size()) == kHashPrefix &&
           credential.find('\0') == std::string_view::npos;
}

void Wipe(std::string& secret) {
    if (!secret.empty()) sodium_memzero(secret.data(), secret.size());
    secret.clear();
}

void SetHashCostForTests(unsigned long long opsLimit, size_t memLimit) {
    g_opsLimit = opsLimit;
    g_memLimit = memLimit;
}

void RestoreHashCost() {
    g_opsLimit = kOpsLimit;
    g_memLimit = kMemLimit;
}

} // namespace credential
