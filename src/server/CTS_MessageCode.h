#pragma once
// The client-to-server messages. A client packet holds messages back to back: one code byte, then
// that code's fields, nothing between messages. Encodings as in foundation/Packet.h: little-endian
// integers, f32 IEEE single, text = u32 count + bytes, short text = u8 count + bytes.
//
// Every code not listed is unknown and ends the processing of its packet as malformed.
#include <cstdint>

enum class CTS_MessageCode : uint8_t {
    CTS_KEYS = 1,                      // u16 key word
    CTS_EXISTING_LOGIN = 4,            // text name; text password
    CTS_NEW_LOGIN = 5,                 // text name; text password
    CTS_CLIENT_READY = 6,              // (no fields)
    CTS_CHAT = 8,                      // text line
    CTS_CLIENT_VERSION = 9,            // u8 version
    CTS_MAX_PACKET_SIZE = 10,          // u32 bytes
    CTS_KEYS_2 = 11,                   // u8 extra keys
    CTS_QUERY_EXTENSION = 12,          // text extension name
    CTS_QUERY_EXTENSION_RESPONSE = 13, // text extension name; u8 answer
    CTS_WINDOW_CLICK = 22,             // u8 WindowId
    CTS_KEYS_V79_MOVE = 23,            // u16 key word; u16 unused; f32 yaw; f32 heading (radians); u8 throttle 0..255
    CTS_CLIENT_SIDE_MOVE = 24,         // u8 movement sequence; f32 x, y, z position; f32 yaw; f32 x, y, z velocity
    CTS_OPTION_FLAG = 25,              // u8 options (bit 0: fly key)
    CTS_CLIENT_SIDE_MOVE_POS = 26,     // f32 x, y, z position
    CTS_CLIENT_SIDE_MOVE_YAW = 27,     // f32 yaw
    CTS_CLIENT_SIDE_MOVE_VEL = 28,     // f32 x, y, z velocity
    CTS_MOVE_SEQUENCE = 29,            // u8 movement sequence
    CTS_SERVER_FILE_INFO = 30,         // short text file name; u32 size; u32 byte sum
};

// The kinds of field a message is made of, as the intake checks them before any handler runs.
enum class CTS_Field : uint8_t {
    U8,
    U16,
    U32,
    Angle,      // f32, finite
    Position,   // 3 x f32, each finite and within kMaxClientCoordinate of the origin
    Velocity,   // 3 x f32, each finite (large values are legitimate)
    Text,       // u32 count + bytes
    ShortText,  // u8 count + bytes
};

constexpr float kMaxClientCoordinate = 1.0e7f;  // far outside the world, far inside what the zone grid steps through
constexpr uint32_t kCTS_MaxFields = 5;          // the longest message has five fields
