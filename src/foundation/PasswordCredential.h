#pragma once
// Password credentials: a player's password exists only as a salted Argon2id hash in the text form
// "$argon2id$v=19$m=...,t=...,p=...$<salt>$<hash>" (about 97 bytes, so longer than any plain
// password of an old players file). Passwords are arbitrary bytes; none is ever logged or kept.
//
// Each call costs one full hash (about 20 ms and 19 MiB): logins run them on the password pool
// (PasswordWorkPool.h), never on the main thread.
// Thread-safe.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace credential {

constexpr unsigned long long kOpsLimit = 2;          // Argon2id passes: about 20 ms on one core
constexpr size_t kMemLimit = size_t{19} << 20;       // 19 MiB: memory-hard, yet small for the main thread
constexpr std::string_view kHashPrefix = "$argon2id$";  // the only scheme a stored credential may use
// Stored in place of a credential that was found damaged: no password verifies against it, and it
// is longer than any old plain password, so it survives a save and a load as it is.
constexpr std::string_view kLockedCredential =
    "!locked: the stored credential was damaged; an administrator must set a new password";

// A new salted hash of the password into out; false (out cleared) when the hash could not be
// made (out of memory).
bool MakeCredential(std::string_view password, std::string& out);

// True only when the credential is an Argon2id hash of this password.
bool VerifyCredential(std::string_view password, const std::string& credential);

// The credential is in the hash form (anything else is refused by VerifyCredential).
bool IsHashCredential(std::string_view credential);

// Overwrites the bytes of a password before its string is freed.
void Wipe(std::string& secret);

// Test hook: the cost of hashes made from now on (verification follows the cost stored in each
// credential). Production code never calls it.
void SetHashCostForTests(unsigned long long opsLimit, size_t memLimit);
void RestoreHashCost();

} // namespace credential
