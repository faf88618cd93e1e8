#pragma once
// The save file format shared by the world file and the players file.
//
// A file is the byte image of one Packet:
//   offset  type     meaning
//   0       u8       version (kSaveFileVersion when written)
//   1       records  one after the other up to the end: no count, no terminator, no checksum
//
// Every record begins with a u8 SaveCommandCode:
//   core record      u8 code, payload
//   keyed record     u8 24, u32 key length k, k key bytes, u32 payload length n, n payload bytes
//                    (the extension codes while compact save mode is off; a reader that does not
//                    know the key skips n bytes)
//   compact record   u8 code, payload (the extension codes while compact save mode is on)
//   length hint      u8 23, u32 count (never written: the next record, if unknown, is skipped)
//
// Record 1 makes an entity; every entity record after it, up to the next record 1, applies to it.
// Settings and powerup-table records apply to no entity. Payloads use the Packet encodings.
#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/Packet.h"

constexpr uint8_t kSaveFileVersion = 11;          // written by this server
constexpr uint8_t kOldestWorldFileVersion = 5;    // world files from 5 to 11 read alike
constexpr uint8_t kOldestPlayersFileVersion = 6;  // players files from 6 to 11 read alike

// The record codes. "core": always u8 code + payload. "ext": keyed or compact by the mode.
// "never written": still read. Fields in payload order.
enum class SaveCommandCode : uint8_t {
    QAX_FILE_ADD_ENTITY = 1,             // core: entity record (see the reader's byte table)
    QAX_LAST_ENTITY_RESTRICTED = 2,      // never written: nothing
    QAX_NORMALPAD_EXTENSION_ONE = 3,     // core: u8 building (0 defender building allowed, 2 not);
                                         //   u8 pad flags (bit 0 goal data, 1 tag pad, 2 no-flying,
                                         //   3 flying); text goal message; u32 attribute 6;
                                         //   vec3 goal warp point
    QAX_NORMALPAD_EXTENSION_TWO = 4,     // core: i32 goal pad coins
    QAX_PLAYER_FB_STRENGTH = 5,          // never written: u32
    QAX_NORMALPAD_TEXTURE_68 = 6,        // never written: u32 texture
    QAX_TEMP_POWERUP_TABLE_ADD = 7,      // core: vec3 position; u32 PowerupId
    QAX_PLAYER_TEMP_EFFECTS = 8,         // core: ten slots of {text name; f32 time; u32 PowerupId}
    QAX_EXTRA_ROTATION = 9,              // core: f32 pitch; f32 roll
    QAX_BOUNCY_PAD = 10,                 // core: u32 attribute 1
    QAX_PLAYER_CREATED_BLOCK = 11,       // core: u8 player-built bit; u32 0
    QAX_KESTROCUBE_OWNER_NAME = 12,      // core: text label
    QAX_OFFPLAYER_COINS = 13,            // core: u32 property value, low 32 bits
    QAX_NP_LABEL = 14,                   // core: text label
    QAX_ADMIN_LEVEL = 15,                // core: i32 admin level
    QAX_NP_NETWORTH = 16,                // never written: u32
    QAX_KC_NETWORTH = 17,                // never written: u32
    QAX_POP_PRINCESS_SKIP = 18,          // ext: u32 roaming tick-skip
    QAX_IRS_BUILD_ENABLE = 19,           // ext: u8 IRS building switch
    QAX_ADMIN_PERMIT_COIN_CHANGING = 20, // core: u8 1
    QAX_UDP_SEND_BUFFER_LIMIT_CODE = 21, // ext: u32 g_uiUdpSendBufferLimit
    QAX_TICKS_SINCE_LAST_LOGIN = 22,     // ext: u32 offline time in ticks
    LengthHint = 23,                     // framing: u32 count
    KeyedRecord = 24,                    // framing: key and payload length, see above
    QAX_PLAYER_TEAMNAME = 25,            // ext: text team
    QAX_ENTITY_LIFTINFO = 26,            // ext: u8 direction; vec3 A; vec3 B; f32 speed
    QAX_TOTAL_SERVER_RATE_LIMIT = 27,    // ext: u32 byte budget
    QAX_STONEBLOCK_BONUS = 44,           // never written: u32
    QAX_IGNORE_LIST_ENTRY = 45,          // ext: text name
    QAX_PALACECUBE_HP = 46,              // ext: u32 hit points
    QAX_TAGPAD_AMOUNT = 47,              // ext: u32 attribute 4
    QAX_ALPHA_BLEND_FACTOR = 48,         // ext: u8 255 - attribute 5
    QAX_TAGPAD_LOCK_TIME = 49,           // ext: u32 attribute 3
    QAX_SET_GRUMBOLD_TEXTURE = 50,       // ext: u32 g_uiGrumboldTexture
    QAX_STORED_COINS = 51,               // ext: u32 stored coins
    QAX_REWARD_HITTING_GRUMBOLD = 52,    // ext: u32 g_uiRewardHittingGrumbold
    QAX_TAGPAD_STARTING_LOCK_TIME = 53,  // ext: u32 attribute 2
    QAX_KESTRO_SHRINK_PER_HIT = 54,      // ext: f32 g_fKestroShrinkPerHit
    QAX_STONEBLOCK_SHRINK_PER_HIT = 55,  // ext: f32 g_fStoneBlockShrinkPerHit
    QAX_KESTRO_COINS_STOLEN_PER_HIT = 56,// ext: i32 g_iKestroCoinsStolenPerHit
    QAX_PROPERTY_MOVING_GROUPS = 57,     // ext: i32 g_iPropertyMovingGroups
    QAX_MAX_PROPERTY_MOVE_PER_TICK = 58, // ext: i32 g_iMaxPropertyMovePerTick
    QAX_COMPACT_SAVE_MODE = 59,          // ext: u8 g_bCompactSaveMode
    QAX_WAS_MOVING_AT_SAVE_TIME = 60,    // ext: u8 moving bit (0 as written)
    QAX_BUILDINGBLOCK_SHRINK_PER_HIT = 61, // ext: f32 g_fBuildingBlockShrinkPerHit
    QAX_NP_LABEL_SAME_AS_LAST = 62,      // core, compact mode only: nothing (the last label again)
    QAX_BOOL_IMPROVED_CTS_RESPONSE = 63, // ext: u8 g_bImprovedCTSResponse
    KTR_ROVUZAD = 252,                   // ext: i32 Rovuzad value of the goal pad data
    KTR_ENTITY_JAIL_DISALLOW = 253,      // ext: u8 1
    KTR_ENTITY_JAIL_RELEASE = 254,       // ext: u8 1
    QAX_ENTITY_SPLINELIFTINFO = 255,     // ext: u8 direction; f32 speed; f32 progress; u32 n;
                                         //   n vec3 control points
};

constexpr uint8_t Code(SaveCommandCode code) { return static_cast<uint8_t>(code); }

// Key of this server's own extension record, always written keyed (never compact) so that older
// readers skip it: i64 pocket coins of the current player, written only when they do not fit the
// entity record's u32.
constexpr std::string_view kPocketCoins64Key = "QAX_POCKET_COINS_I64";

// The key of a code, or empty for a code without one (framing codes and unused codes).
std::string_view SaveCommandKey(uint8_t code);

// The code whose key equals key exactly (case-sensitive), or 0 with the console line
// "LoadRoutine: Skipping over unsupported command: <key>". The two jail keys print their own line.
uint8_t LoadRoutine_TranslateStringToCommand(std::string_view key);

// Appends one extension record: in compact save mode, when the key has a code, the code byte and
// the payload; otherwise the keyed form.
void Append_QAX_StringCommand(Packet& file, std::string_view key, std::span<const uint8_t> payload,
                              bool compact);
void Append_QAX_StringCommand(Packet& file, std::string_view key, const Packet& payload, bool compact);
// The keyed form whatever the mode.
void AppendKeyedRecord(Packet& file, std::string_view key, std::span<const uint8_t> payload);
