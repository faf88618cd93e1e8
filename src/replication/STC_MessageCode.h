#pragma once
// The code byte of every server-to-client message.
//
// A packet holds messages back to back with nothing between them and no count in front; each is
// its code byte and then its fields in the order given here. Encodings are those of Packet:
// little-endian integers, f32 IEEE single, text = u32 count + bytes, short text = u8 count + at
// most 255 bytes, vector = f32 x, y, z.
//
// "entity" marks a message that applies to the entity the client has selected (the last
// STC_SELECT or STC_BIND_ID of the stream); every other message stands alone.
//
// Each message is written by exactly one function of STC_Writers.h.
#include <cstdint>

enum class STC_MessageCode : uint8_t {
    // ---- login and connection (each in a packet of its own on channel 0 unless said otherwise)
    STC_PLAYER_NAME = 0x02,           // text: the name the client logged in with
    STC_LOGIN_NAME_TAKEN = 0x04,      // none
    STC_LOGIN_WRONG_PASSWORD = 0x05,  // none
    STC_LOGIN_NO_SUCH_PLAYER = 0x06,  // none
    STC_LOGIN_ALREADY_ON = 0x07,      // none
    STC_LOGIN_REFUSED = 0x38,         // none
    STC_WELCOME = 0x64,               // u16: game tick counter, low 16 bits
    STC_VERSION = 0x4A,               // u32: lowest client version accepted
    STC_QUERY_EXTENSION = 0x4C,       // text: extension name; u8: value (0 = not supported)
    STC_KEYS_REPLY = 0x63,            // u16: key word received; u16: 0; u16: 0

    // ---- entity ids
    STC_SELECT = 0x2E,   // u8: id
    STC_BIND_ID = 0x2F,  // u8: id; u32: mirror handle (the id now names it and is selected)

    // ---- creating and removing (entity)
    STC_CREATE = 0x0B,            // u8: type (1 player, 8 and 9 roaming cubes, 10 defender, 4 others)
    STC_FASTADD_PAD = 0x78,       // vector: size; vector: position; u16: look
    STC_FASTADD_PAD_CUBE = 0x79,  // f32: size on all axes; vector: position; u16: look
    STC_FIREBLOCK = 0x58,         // vector: size; vector: position; vector: velocity; i32: life
    STC_FIREBLOCK_CUBE = 0x5A,    // f32: size; vector: position; vector: velocity; i32: life
    STC_SCORE_PLAYER = 0x5C,      // short text: name; u8: status; u32: coins; u32: property value
    STC_REMOVE = 0x0A,            // none

    // ---- motion (entity)
    STC_POSITION = 0x70,       // vector: exact position
    STC_POS_SAME_STEP = 0x25,  // none: move by the unchanged position step
    STC_POS_STEP8 = 0x26,      // i8 x3: change of the position step in tenths
    STC_POS_STEP16 = 0x27,     // i16 x3: change of the position step in tenths
    STC_POS_STEP32 = 0x28,     // f32 x3: change of the position step
    STC_POS_RESYNC = 0x52,     // vector: position; f32: yaw; f32: pitch; f32: roll; step becomes 0
    STC_YAW_SAME_STEP = 0x29,  // none: turn by the unchanged yaw step
    STC_YAW_STEP8 = 0x2A,      // i8: change of the yaw step in tenths
    STC_YAW_STEP32 = 0x2C,     // f32: change of the yaw step
    STC_PITCH = 0x50,          // f32: pitch
    STC_ROLL = 0x51,           // f32: roll

    // ---- looks (entity)
    STC_SIZE = 0x13,               // vector: size (full extents)
    STC_SIZE_CUBE = 0x5D,          // f32: size on all three axes
    STC_TEXTURE_SIZE = 0x32,       // vector: texture size
    STC_TEXTURE = 0x1D,            // i32: texture number, the 16-bit number sign-extended
    STC_DRAW_MODE = 0x42,          // u32: draw mode 0..3
    STC_ALPHA = 0x7A,              // u8: alpha
    STC_BOUNCY = 0x6C,             // i32: bouncy amount, low 16 bits sign-extended
    STC_POWERUP_FLAG = 0x56,       // u8: 1 when the pad is a powerup
    STC_LABEL = 0x5B,              // short text: label; length 0 = no label
    STC_LABEL_CACHE_STORE = 0x76,  // u8: slot; short text: label kept in that slot
    STC_LABEL_CACHE_USE = 0x77,    // u8: slot whose label the entity now has
    STC_GOALPAD_WARP = 0x80,       // u8: 1 when the client handles this goal pad itself
    STC_GOALPAD_MESSAGE = 0x81,    // text: goal pad message
    STC_GOALPAD_TARGET = 0x82,     // vector: warp target

    // ---- players (entity; the OWN rows only for the client's own player)
    STC_PLAYER_DISPLAY_NAME = 0x09,    // text: name
    STC_PLAYER_STATUS = 0x22,          // u8: bit 0 online and not hidden, bit 1 away from keyboard
    STC_PLAYER_CHAT_ROOM = 0x84,       // u8: chat room
    STC_PLAYER_COINS = 0x16,           // u32: pocket coins, low 32 bits
    STC_PLAYER_PROPERTY = 0x57,        // u32: property value, low 32 bits
    STC_PLAYER_TEAM = 0x71,            // text: team name
    STC_OWN_SPEED = 0x6E,              // f32: speed factor
    STC_OWN_FLY_MODE = 0x6D,           // u8: 0, 1 or 2
    STC_OWN_HP = 0x0E,                 // u32: hit points
    STC_OWN_MODAL_TEXT = 0x1C,         // text
    STC_OWN_MODAL_UP = 0x1B,           // u8: 1 while the modal text is showing
    STC_OWN_TIMED_TEXT = 0x53,         // text
    STC_OWN_TIMED_TEXT_TIME = 0x54,    // f32: message timer
    STC_OWN_POWERUP_NAME = 0x4E,       // u32: slot 0..9; text: name
    STC_OWN_POWERUP_TIME = 0x4F,       // u32: slot 0..9; f32: time
    STC_OWN_TRIFIRE = 0x7C,            // u8: tri-fire
    STC_OWN_FB_SIZE = 0x7D,            // f32: fire block size
    STC_OWN_FB_COOLDOWN = 0x7E,        // u8: fire block cooldown
    STC_OWN_FB_VELOCITY_SHARE = 0x7F,  // f32: share of the shooter's velocity
    STC_OWN_FB_LIFE = 0x83,            // u8: fire block life

    // ---- stream control and administrator editor (stand alone, inside update packets)
    STC_CLIENT_MOVEMENT = 0x6B,  // u8: 1 when the client moves its own player; u8: sequence number
    STC_OWN_VELOCITY = 0x6F,     // f32: x; f32: y plus the vertical speed; f32: z
    STC_TICK_END = 0x3B,         // none: the updates of one game tick are complete
    STC_SCORES_COMPLETE = 0x3C,  // none: the first full score list is complete
    STC_ADMIN_MODE = 0x43,       // u8: editor on
    STC_ADMIN_EDIT_MODE = 0x46,  // u8: editor mode
    STC_ADMIN_EDIT_STEP = 0x44,  // f32: editor step
    STC_ADMIN_SELECTION = 0x45,  // u32: mirror handle of the selected entity, 0 for none

    // ---- windows, chat, cost chart and textures (stand alone)
    STC_CREATE_WINDOW = 0x65,      // u8: WindowId; u16: x, y, width, height; u32: colours A, B
                                   //   (background), C, D; u8: flags; text
    STC_DELETE_WINDOW = 0x66,      // u8: WindowId
    STC_SET_WINDOW_COLOUR = 0x67,  // u8: WindowId; u32: background 0xRRGGBB
    STC_CHAT_LINE = 0x31,          // text: sender label; text: line
    STC_COST_CHART_ENTRY = 0x7B,   // text: item name; u32: price in coins
    STC_TEXTURE_ANNOUNCE = 0x72,   // short text: file name
    STC_TEXTURE_START = 0x73,      // short text: file name
    STC_TEXTURE_CHUNK = 0x74,      // short text: file name; u8: n; n bytes of the file
    STC_TEXTURE_READY = 0x75,      // short text: file name; u16: texture number
};
