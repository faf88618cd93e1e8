/*
 * Translates between the one-byte command codes of a save file and their text keys, and appends
 * extension records in a keyed or a compact form. Both lookup directions are built on first use
 * from the single table kKeys, so a new command needs one entry there. A keyed record carries its
 * key and payload size; a compact one is just the code byte and the payload. Compact writing goes
 * through the same key look-up as loading and falls back to the keyed form when the key has no
 * code.
 */
#include "persistence/SaveFormat.h"

#include <array>
#include <string>
#include <unordered_map>

#include "platform/Console.h"

namespace {

// The key is a view of a string literal, which lives as long as the program, so both tables below
// can keep views without copying the text.
struct KeyEntry {
    SaveCommandCode code;
    std::string_view key;
};

// Every code that has a key. The framing codes 23 and 24 have none.
constexpr KeyEntry kKeys[] = {
    {SaveCommandCode::QAX_FILE_ADD_ENTITY, "QAX_FILE_ADD_ENTITY"},
    {SaveCommandCode::QAX_LAST_ENTITY_RESTRICTED, "QAX_LAST_ENTITY_RESTRICTED"},
    {SaveCommandCode::QAX_NORMALPAD_EXTENSION_ONE, "QAX_NORMALPAD_EXTENSION_ONE"},
    {SaveCommandCode::QAX_NORMALPAD_EXTENSION_TWO, "QAX_NORMALPAD_EXTENSION_TWO"},
    {SaveCommandCode::QAX_PLAYER_FB_STRENGTH, "QAX_PLAYER_FB_STRENGTH"},
    {SaveCommandCode::QAX_NORMALPAD_TEXTURE_68, "QAX_NORMALPAD_TEXTURE_68"},
    {SaveCommandCode::QAX_TEMP_POWERUP_TABLE_ADD, "QAX_TEMP_POWERUP_TABLE_ADD"},
    {SaveCommandCode::QAX_PLAYER_TEMP_EFFECTS, "QAX_PLAYER_TEMP_EFFECTS"},
    {SaveCommandCode::QAX_EXTRA_ROTATION, "QAX_EXTRA_ROTATION"},
    {SaveCommandCode::QAX_BOUNCY_PAD, "QAX_BOUNCY_PAD"},
    {SaveCommandCode::QAX_PLAYER_CREATED_BLOCK, "QAX_PLAYER_CREATED_BLOCK"},
    {SaveCommandCode::QAX_KESTROCUBE_OWNER_NAME, "QAX_KESTROCUBE_OWNER_NAME"},
    {SaveCommandCode::QAX_OFFPLAYER_COINS, "QAX_OFFPLAYER_COINS"},
    {SaveCommandCode::QAX_NP_LABEL, "QAX_NP_LABEL"},
    {SaveCommandCode::QAX_ADMIN_LEVEL, "QAX_ADMIN_LEVEL"},
    {SaveCommandCode::QAX_NP_NETWORTH, "QAX_NP_NETWORTH"},
    {SaveCommandCode::QAX_KC_NETWORTH, "QAX_KC_NETWORTH"},
    {SaveCommandCode::QAX_POP_PRINCESS_SKIP, "QAX_POP_PRINCESS_SKIP"},
    {SaveCommandCode::QAX_IRS_BUILD_ENABLE, "QAX_IRS_BUILD_ENABLE"},
    {SaveCommandCode::QAX_ADMIN_PERMIT_COIN_CHANGING, "QAX_ADMIN_PERMIT_COIN_CHANGING"},
    {SaveCommandCode::QAX_UDP_SEND_BUFFER_LIMIT_CODE, "QAX_UDP_SEND_BUFFER_LIMIT_CODE"},
    {SaveCommandCode::QAX_TICKS_SINCE_LAST_LOGIN, "QAX_TICKS_SINCE_LAST_LOGIN"},
    {SaveCommandCode::QAX_PLAYER_TEAMNAME, "QAX_PLAYER_TEAMNAME"},
    {SaveCommandCode::QAX_ENTITY_LIFTINFO, "QAX_ENTITY_LIFTINFO"},
    {SaveCommandCode::QAX_TOTAL_SERVER_RATE_LIMIT, "QAX_TOTAL_SERVER_RATE_LIMIT"},
    {SaveCommandCode::QAX_STONEBLOCK_BONUS, "QAX_STONEBLOCK_BONUS"},
    {SaveCommandCode::QAX_IGNORE_LIST_ENTRY, "QAX_IGNORE_LIST_ENTRY"},
    {SaveCommandCode::QAX_PALACECUBE_HP, "QAX_PALACECUBE_HP"},
    {SaveCommandCode::QAX_TAGPAD_AMOUNT, "QAX_TAGPAD_AMOUNT"},
    {SaveCommandCode::QAX_ALPHA_BLEND_FACTOR, "QAX_ALPHA_BLEND_FACTOR"},
    {SaveCommandCode::QAX_TAGPAD_LOCK_TIME, "QAX_TAGPAD_LOCK_TIME"},
    {SaveCommandCode::QAX_SET_GRUMBOLD_TEXTURE, "QAX_SET_GRUMBOLD_TEXTURE"},
    {SaveCommandCode::QAX_STORED_COINS, "QAX_STORED_COINS"},
    {SaveCommandCode::QAX_REWARD_HITTING_GRUMBOLD, "QAX_REWARD_HITTING_GRUMBOLD"},
    {SaveCommandCode::QAX_TAGPAD_STARTING_LOCK_TIME, "QAX_TAGPAD_STARTING_LOCK_TIME"},
    {SaveCommandCode::QAX_KESTRO_SHRINK_PER_HIT, "QAX_KESTRO_SHRINK_PER_HIT"},
    {SaveCommandCode::QAX_STONEBLOCK_SHRINK_PER_HIT, "QAX_STONEBLOCK_SHRINK_PER_HIT"},
    {SaveCommandCode::QAX_KESTRO_COINS_STOLEN_PER_HIT, "QAX_KESTRO_COINS_STOLEN_PER_HIT"},
    {SaveCommandCode::QAX_PROPERTY_MOVING_GROUPS, "QAX_PROPERTY_MOVING_GROUPS"},
    {SaveCommandCode::QAX_MAX_PROPERTY_MOVE_PER_TICK, "QAX_MAX_PROPERTY_MOVE_PER_TICK"},
    {SaveCommandCode::QAX_COMPACT_SAVE_MODE, "QAX_COMPACT_SAVE_MODE"},
    {SaveCommandCode::QAX_WAS_MOVING_AT_SAVE_TIME, "QAX_WAS_MOVING_AT_SAVE_TIME"},
    {SaveCommandCode::QAX_BUILDINGBLOCK_SHRINK_PER_HIT, "QAX_BUILDINGBLOCK_SHRINK_PER_HIT"},
    {SaveCommandCode::QAX_NP_LABEL_SAME_AS_LAST, "QAX_NP_LABEL_SAME_AS_LAST"},
    {SaveCommandCode::QAX_BOOL_IMPROVED_CTS_RESPONSE, "QAX_BOOL_IMPROVED_CTS_RESPONSE"},
    {SaveCommandCode::KTR_ROVUZAD, "KTR_ROVUZAD"},
    {SaveCommandCode::KTR_ENTITY_JAIL_DISALLOW, "KTR_ENTITY_JAIL_DISALLOW"},
    {SaveCommandCode::KTR_ENTITY_JAIL_RELEASE, "KTR_ENTITY_JAIL_RELEASE"},
    {SaveCommandCode::QAX_ENTITY_SPLINELIFTINFO, "QAX_ENTITY_SPLINELIFTINFO"},
};

// Indexed directly by code: 256 slots cover every uint8_t value, so no bounds check is needed. A
// code without an entry in kKeys keeps an empty view.
const std::array<std::string_view, 256>& KeysByCode() {
    static const std::array<std::string_view, 256> keys = [] {
        std::array<std::string_view, 256> byCode{};
        for (const KeyEntry& e : kKeys) byCode[Code(e.code)] = e.key;
        return byCode;
    }();
    return keys;
}

// Built once: a large keyed file looks a key up for every extension record.
const std::unordered_map<std::string_view, uint8_t>& CodesByKey() {
    // The map is keyed by the text itself, so a key must match exactly, letter case included.
    // Should kKeys ever list a key twice, emplace keeps the first entry.
    static const std::unordered_map<std::string_view, uint8_t> codes = [] {
        std::unordered_map<std::string_view, uint8_t> byKey;
        for (const KeyEntry& e : kKeys) byKey.emplace(e.key, Code(e.code));
        return byKey;
    }();
    return codes;
}

} // namespace

// Gives an empty view for a code without a key, so a caller must test for that before writing a
// keyed record with the result.
std::string_view SaveCommandKey(uint8_t code) { return KeysByCode()[code]; }

// Returns 0 for an unknown key, after a console line. That makes 0 the "no code" mark: a command
// in kKeys with code 0 could not be told from an unsupported one.
uint8_t LoadRoutine_TranslateStringToCommand(std::string_view key) {
    const auto& codes = CodesByKey();
    const auto it = codes.find(key);
    if (it == codes.end()) {
        // The key is file data: written verbatim, never as a format.
        platform::ConsoleWrite("LoadRoutine: Skipping over unsupported command: " + std::string(key) + "\n");
        return 0;
    }
    if (it->second == Code(SaveCommandCode::KTR_ENTITY_JAIL_DISALLOW))
        platform::ConsolePrintf("(String Translate) We found a KTR_ENTITY_JAIL_DISALLOW while reading the datafile!\n");
    else if (it->second == Code(SaveCommandCode::KTR_ENTITY_JAIL_RELEASE))
        platform::ConsolePrintf("(String Translate) We found a KTR_ENTITY_JAIL_RELEASE while reading the datafile!\n");
    return it->second;
}

// Order is the format: framing code, key, 32-bit payload size, payload. With a 4-byte payload, the
// size field holds 4 and exactly 4 bytes follow it. The size lets a reader step over a record
// whose key it does not know. The payload must be shorter than 4 GiB to fit the field.
void AppendKeyedRecord(Packet& file, std::string_view key, std::span<const uint8_t> payload) {
    file.AppendU8(Code(SaveCommandCode::KeyedRecord));
    file.AppendText(key);
    file.AppendU32(static_cast<uint32_t>(payload.size()));
    file.Append(payload.data(), payload.size());
}

// The compact form stores no size, so whoever reads it must know from the code how long the
// payload is. Changing the payload layout of an existing command therefore shifts everything after
// it in a compact file, while a keyed record still shows where it ends.
void Append_QAX_StringCommand(Packet& file, std::string_view key, std::span<const uint8_t> payload,
                              bool compact) {
    if (compact) {
        const uint8_t code = LoadRoutine_TranslateStringToCommand(key);
        // A key without a code drops through to the keyed form, so the record is still written in
        // full, even in compact mode.
        if (code != 0) {
            file.AppendU8(code);
            file.Append(payload.data(), payload.size());
            return;
        }
    }
    AppendKeyedRecord(file, key, payload);
}

// Same record from a payload built up in a Packet; the span only borrows its bytes for the length
// of the call.
void Append_QAX_StringCommand(Packet& file, std::string_view key, const Packet& payload, bool compact) {
    Append_QAX_StringCommand(file, key, std::span<const uint8_t>(payload.Data(), payload.Size()), compact);
}
