#pragma once
// Plain passwords found in an older players file become salted hash credentials while loading.
// The credential has the form the login checks: libsodium's Argon2id string "$argon2id$...".
#include <cstdint>
#include <string>
#include <vector>

class Server_Player;

constexpr unsigned kLegacyHashMaxThreads = 48;          // bounds the memory of a wide machine to about 1 GiB

struct PlainPasswordToHash {
    Server_Player* player;
    std::string plain;  // wiped once hashed
};

// Hashes each plain password into its player's credential, spread over the machine's cores, and
// wipes the plain texts. Returns how many could not be hashed: those players are left with an
// empty credential (no password verifies) and a "WARNING" line names them. Nothing secret is
// printed or logged.
uint32_t HashLegacyPasswords(std::vector<PlainPasswordToHash>& pending);

