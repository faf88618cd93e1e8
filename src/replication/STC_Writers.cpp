#include "replication/STC_Writers.h"

#include <algorithm>

#include "replication/QueryExtensions.h"

namespace stc {
namespace {

constexpr size_t kTextCountBytes = 4;

void Code(Packet& p, STC_MessageCode code) { p.AppendU8(static_cast<uint8_t>(code)); }

// A counted text, cut so the packet keeps its trailing reserve once `fixedAfter` more bytes of
// the same message are written.
void CappedText(Packet& p, std::string_view text, size_t fixedAfter) {
    p.AppendText(text.substr(0, CappedTextBytes(text.size(), p.Size(), fixedAfter)));
}

// The messages made of their code alone.
void CodeOnly(Packet& p, STC_MessageCode code) { Code(p, code); }

void CodeU8(Packet& p, STC_MessageCode code, uint8_t v) {
    Code(p, code);
    p.AppendU8(v);
}
void CodeU32(Packet& p, STC_MessageCode code, uint32_t v) {
    Code(p, code);
    p.AppendU32(v);
}
void CodeI32(Packet& p, STC_MessageCode code, int32_t v) {
    Code(p, code);
    p.AppendI32(v);
}
void CodeF32(Packet& p, STC_MessageCode code, float v) {
    Code(p, code);
    p.AppendF32(v);
}
void CodeVector(Packet& p, STC_MessageCode code, const ZUMVector& v) {
    Code(p, code);
    p.AppendVector(v);
}
void CodeText(Packet& p, STC_MessageCode code, std::string_view text) {
    Code(p, code);
    CappedText(p, text, 0);
}
void CodeShortText(Packet& p, STC_MessageCode code, std::string_view text) {
    Code(p, code);
    p.AppendShortText(text);
}

}  // namespace

size_t CappedTextBytes(size_t textBytes, size_t packetSize, size_t fixedAfter) {
    const size_t used = packetSize + kTextCountBytes + fixedAfter;
    const size_t room = used < kTextEndBytes ? kTextEndBytes - used : 0;
    return std::min(textBytes, room);
}

uint16_t FastPadLook(uint16_t texture, uint8_t drawMode) {
    constexpr uint16_t kTextureBits = 0x3FF;      // the look keeps 10 bits of the texture number
    constexpr uint16_t kDrawModeFactor = 2048;    // draw mode 0..3 sits above bit 10
    return static_cast<uint16_t>((texture & kTextureBits) + (drawMode & 3u) * kDrawModeFactor);
}

// ======== login and connection
// Messages of the code alone (1 byte):
//   STC_LOGIN_NAME_TAKEN 04, STC_LOGIN_WRONG_PASSWORD 05, STC_LOGIN_NO_SUCH_PLAYER 06,
//   STC_LOGIN_ALREADY_ON 07, STC_LOGIN_REFUSED 38, STC_REMOVE 0A, STC_POS_SAME_STEP 25,
//   STC_YAW_SAME_STEP 29, STC_TICK_END 3B, STC_SCORES_COMPLETE 3C
void AppendLoginNameTaken(Packet& p) { CodeOnly(p, STC_MessageCode::STC_LOGIN_NAME_TAKEN); }
void AppendLoginWrongPassword(Packet& p) { CodeOnly(p, STC_MessageCode::STC_LOGIN_WRONG_PASSWORD); }
void AppendLoginNoSuchPlayer(Packet& p) { CodeOnly(p, STC_MessageCode::STC_LOGIN_NO_SUCH_PLAYER); }
void AppendLoginAlreadyOn(Packet& p) { CodeOnly(p, STC_MessageCode::STC_LOGIN_ALREADY_ON); }
void AppendLoginRefused(Packet& p) { CodeOnly(p, STC_MessageCode::STC_LOGIN_REFUSED); }

// Messages of one counted text (5 + n bytes):
//   0  u8   code: STC_PLAYER_NAME 02, STC_GOALPAD_MESSAGE 81, STC_PLAYER_DISPLAY_NAME 09,
//              STC_PLAYER_TEAM 71, STC_OWN_MODAL_TEXT 1C, STC_OWN_TIMED_TEXT 53
//   1  u32  n
//   5  n    bytes
void AppendPlayerName(Packet& p, std::string_view name) {
    CodeText(p, STC_MessageCode::STC_PLAYER_NAME, name);
}

// STC_WELCOME (3 bytes)
//   0  u8   64
//   1  u16  game tick counter, low 16 bits
void AppendWelcome(Packet& p, uint32_t gameTickCounter) {
    Code(p, STC_MessageCode::STC_WELCOME);
    p.AppendU16(static_cast<uint16_t>(gameTickCounter & 0xFFFFu));
}

// STC_VERSION (5 bytes)
//   0  u8   4A
//   1  u32  lowest client version accepted
void AppendVersion(Packet& p, uint32_t lowestVersion) {
    CodeU32(p, STC_MessageCode::STC_VERSION, lowestVersion);
}

// STC_QUERY_EXTENSION (6 + n bytes)
//   0    u8   4C
//   1    u32  n
//   5    n    extension name
//   5+n  u8   value: 0 not supported, otherwise an offer or an answer
void AppendQueryExtension(Packet& p, std::string_view name, uint8_t value) {
    Code(p, STC_MessageCode::STC_QUERY_EXTENSION);
    CappedText(p, name, sizeof(uint8_t));
    p.AppendU8(value);
}

// STC_KEYS_REPLY (7 bytes)
//   0  u8   63
//   1  u16  key word received
//   3  u16  0
//   5  u16  0
void AppendKeysReply(Packet& p, uint16_t keyWord) {
    Code(p, STC_MessageCode::STC_KEYS_REPLY);
    p.AppendU16(keyWord);
    p.AppendU16(0);
    p.AppendU16(0);
}

void AppendWelcomePacket(Packet& p, uint32_t gameTickCounter, std::string_view name) {
    AppendWelcome(p, gameTickCounter);
    AppendQueryExtensionOffers(p);
    AppendPlayerName(p, name);
    AppendVersion(p);
}

// ======== entity ids
// Messages of one u8 (2 bytes):
//   0  u8  code: STC_SELECT 2E (id), STC_CREATE 0B (type), STC_ALPHA 7A, STC_POWERUP_FLAG 56 (0/1),
//             STC_LABEL_CACHE_USE 77 (slot), STC_GOALPAD_WARP 80 (0/1), STC_PLAYER_STATUS 22,
//             STC_PLAYER_CHAT_ROOM 84, STC_OWN_FLY_MODE 6D, STC_OWN_MODAL_UP 1B (0/1),
//             STC_OWN_TRIFIRE 7C (0/1), STC_OWN_FB_COOLDOWN 7E, STC_OWN_FB_LIFE 83,
//             STC_ADMIN_MODE 43 (0/1), STC_ADMIN_EDIT_MODE 46, STC_DELETE_WINDOW 66 (WindowId)
//   1  u8  value
void AppendSelect(Packet& p, uint8_t id) { CodeU8(p, STC_MessageCode::STC_SELECT, id); }

// STC_BIND_ID (6 bytes)
//   0  u8   2F
//   1  u8   id
//   2  u32  mirror handle the id now names
void AppendBindId(Packet& p, uint8_t id, uint32_t mirrorHandle) {
    CodeU8(p, STC_MessageCode::STC_BIND_ID, id);
    p.AppendU32(mirrorHandle);
}

// ======== creating and removing
void AppendCreate(Packet& p, uint8_t type) { CodeU8(p, STC_MessageCode::STC_CREATE, type); }

// STC_FASTADD_PAD (27 bytes)
//   0   u8      78
//   1   f32 x3  size
//   13  f32 x3  position
//   25  u16     look = (texture AND 3FF) + draw mode x 2048
void AppendFastAddPad(Packet& p, const ZUMVector& size, const ZUMVector& position, uint16_t texture,
                      uint8_t drawMode) {
    CodeVector(p, STC_MessageCode::STC_FASTADD_PAD, size);
    p.AppendVector(position);
    p.AppendU16(FastPadLook(texture, drawMode));
}

// STC_FASTADD_PAD_CUBE (19 bytes)
//   0   u8      79
//   1   f32     size on all three axes
//   5   f32 x3  position
//   17  u16     look, as STC_FASTADD_PAD
void AppendFastAddPadCube(Packet& p, float size, const ZUMVector& position, uint16_t texture,
                          uint8_t drawMode) {
    CodeF32(p, STC_MessageCode::STC_FASTADD_PAD_CUBE, size);
    p.AppendVector(position);
    p.AppendU16(FastPadLook(texture, drawMode));
}

// STC_FIREBLOCK (41 bytes)
//   0   u8      58
//   1   f32 x3  size
//   13  f32 x3  position
//   25  f32 x3  velocity
//   37  i32     life in ticks, the 16-bit life sign-extended
void AppendFireBlock(Packet& p, const ZUMVector& size, const ZUMVector& position,
                     const ZUMVector& velocity, uint16_t life) {
    CodeVector(p, STC_MessageCode::STC_FIREBLOCK, size);
    p.AppendVector(position);
    p.AppendVector(velocity);
    p.AppendI32(static_cast<int16_t>(life));
}

// STC_FIREBLOCK_CUBE (33 bytes)
//   0   u8      5A
//   1   f32     size on all three axes
//   5   f32 x3  position
//   17  f32 x3  velocity
//   29  i32     life, as STC_FIREBLOCK
void AppendFireBlockCube(Packet& p, float size, const ZUMVector& position, const ZUMVector& velocity,
                         uint16_t life) {
    CodeF32(p, STC_MessageCode::STC_FIREBLOCK_CUBE, size);
    p.AppendVector(position);
    p.AppendVector(velocity);
    p.AppendI32(static_cast<int16_t>(life));
}

// STC_SCORE_PLAYER (11 + n bytes, n <= 255)
//   0    u8   5C
//   1    u8   n
//   2    n    name
//   2+n  u8   status: bit 0 online and not hidden, bit 1 away from keyboard
//   3+n  u32  pocket coins, low 32 bits
//   7+n  u32  property value, low 32 bits
void AppendScorePlayer(Packet& p, std::string_view name, uint8_t status, uint32_t coins,
                       uint32_t property) {
    CodeShortText(p, STC_MessageCode::STC_SCORE_PLAYER, name);
    p.AppendU8(status);
    p.AppendU32(coins);
    p.AppendU32(property);
}

void AppendRemove(Packet& p) { CodeOnly(p, STC_MessageCode::STC_REMOVE); }

// ======== motion
// Messages of one vector (13 bytes):
//   0  u8      code: STC_POSITION 70, STC_POS_STEP32 28, STC_SIZE 13, STC_TEXTURE_SIZE 32,
//                 STC_GOALPAD_TARGET 82, STC_OWN_VELOCITY 6F
//   1  f32 x3  x, y, z
void AppendPosition(Packet& p, const ZUMVector& position) {
    CodeVector(p, STC_MessageCode::STC_POSITION, position);
}
void AppendPosSameStep(Packet& p) { CodeOnly(p, STC_MessageCode::STC_POS_SAME_STEP); }

// STC_POS_STEP8 (4 bytes)
//   0  u8     26
//   1  i8 x3  change of the position step in tenths, x, y, z
void AppendPosStep8(Packet& p, int8_t x, int8_t y, int8_t z) {
    Code(p, STC_MessageCode::STC_POS_STEP8);
    p.AppendI8(x);
    p.AppendI8(y);
    p.AppendI8(z);
}

// STC_POS_STEP16 (7 bytes)
//   0  u8      27
//   1  i16 x3  change of the position step in tenths, x, y, z
void AppendPosStep16(Packet& p, int16_t x, int16_t y, int16_t z) {
    Code(p, STC_MessageCode::STC_POS_STEP16);
    p.AppendI16(x);
    p.AppendI16(y);
    p.AppendI16(z);
}

void AppendPosStep32(Packet& p, const ZUMVector& change) {
    CodeVector(p, STC_MessageCode::STC_POS_STEP32, change);
}

// STC_POS_RESYNC (25 bytes)
//   0   u8      52
//   1   f32 x3  exact position
//   13  f32     yaw (radians)
//   17  f32     pitch
//   21  f32     roll
void AppendPosResync(Packet& p, const ZUMVector& position, float yaw, float pitch, float roll) {
    CodeVector(p, STC_MessageCode::STC_POS_RESYNC, position);
    p.AppendF32(yaw);
    p.AppendF32(pitch);
    p.AppendF32(roll);
}

void AppendYawSameStep(Packet& p) { CodeOnly(p, STC_MessageCode::STC_YAW_SAME_STEP); }

// STC_YAW_STEP8 (2 bytes)
//   0  u8  2A
//   1  i8  change of the yaw step in tenths
void AppendYawStep8(Packet& p, int8_t tenths) {
    Code(p, STC_MessageCode::STC_YAW_STEP8);
    p.AppendI8(tenths);
}

// Messages of one f32 (5 bytes):
//   0  u8   code: STC_YAW_STEP32 2C, STC_PITCH 50, STC_ROLL 51, STC_SIZE_CUBE 5D, STC_OWN_SPEED 6E,
//              STC_OWN_TIMED_TEXT_TIME 54, STC_OWN_FB_SIZE 7D, STC_OWN_FB_VELOCITY_SHARE 7F,
//              STC_ADMIN_EDIT_STEP 44
//   1  f32  value
void AppendYawStep32(Packet& p, float change) { CodeF32(p, STC_MessageCode::STC_YAW_STEP32, change); }
void AppendPitch(Packet& p, float pitch) { CodeF32(p, STC_MessageCode::STC_PITCH, pitch); }
void AppendRoll(Packet& p, float roll) { CodeF32(p, STC_MessageCode::STC_ROLL, roll); }

// ======== looks
void AppendSize(Packet& p, const ZUMVector& size) { CodeVector(p, STC_MessageCode::STC_SIZE, size); }
void AppendSizeCube(Packet& p, float size) { CodeF32(p, STC_MessageCode::STC_SIZE_CUBE, size); }
void AppendTextureSize(Packet& p, const ZUMVector& textureSize) {
    CodeVector(p, STC_MessageCode::STC_TEXTURE_SIZE, textureSize);
}

// Messages of one 32-bit integer (5 bytes):
//   0  u8   code: STC_TEXTURE 1D (i32, the 16-bit texture number sign-extended),
//              STC_BOUNCY 6C (i32, sign-extended), STC_DRAW_MODE 42 (u32 0..3), STC_PLAYER_COINS 16,
//              STC_PLAYER_PROPERTY 57, STC_OWN_HP 0E, STC_ADMIN_SELECTION 45 (u32)
//   1  32   value
void AppendTexture(Packet& p, uint16_t texture) {
    CodeI32(p, STC_MessageCode::STC_TEXTURE, static_cast<int16_t>(texture));
}
void AppendDrawMode(Packet& p, uint32_t drawMode) { CodeU32(p, STC_MessageCode::STC_DRAW_MODE, drawMode); }
void AppendAlpha(Packet& p, uint8_t alpha) { CodeU8(p, STC_MessageCode::STC_ALPHA, alpha); }
void AppendBouncy(Packet& p, int16_t bouncy) { CodeI32(p, STC_MessageCode::STC_BOUNCY, bouncy); }
void AppendPowerupFlag(Packet& p, bool powerup) {
    CodeU8(p, STC_MessageCode::STC_POWERUP_FLAG, powerup ? 1 : 0);
}

// Messages of one short text (2 + n bytes, n <= 255):
//   0  u8  code: STC_LABEL 5B (n = 0: no label), STC_TEXTURE_ANNOUNCE 72, STC_TEXTURE_START 73
//   1  u8  n
//   2  n   bytes
void AppendLabel(Packet& p, std::string_view label) { CodeShortText(p, STC_MessageCode::STC_LABEL, label); }

// STC_LABEL_CACHE_STORE (3 + n bytes, n <= 255)
//   0  u8  76
//   1  u8  slot
//   2  u8  n
//   3  n   label kept in that slot
void AppendLabelCacheStore(Packet& p, uint8_t slot, std::string_view label) {
    CodeU8(p, STC_MessageCode::STC_LABEL_CACHE_STORE, slot);
    p.AppendShortText(label);
}
void AppendLabelCacheUse(Packet& p, uint8_t slot) {
    CodeU8(p, STC_MessageCode::STC_LABEL_CACHE_USE, slot);
}
void AppendGoalPadWarp(Packet& p, bool clientHandles) {
    CodeU8(p, STC_MessageCode::STC_GOALPAD_WARP, clientHandles ? 1 : 0);
}
void AppendGoalPadMessage(Packet& p, std::string_view message) {
    CodeText(p, STC_MessageCode::STC_GOALPAD_MESSAGE, message);
}
void AppendGoalPadTarget(Packet& p, const ZUMVector& target) {
    CodeVector(p, STC_MessageCode::STC_GOALPAD_TARGET, target);
}

// ======== players
void AppendPlayerDisplayName(Packet& p, std::string_view name) {
    CodeText(p, STC_MessageCode::STC_PLAYER_DISPLAY_NAME, name);
}
void AppendPlayerStatus(Packet& p, uint8_t status) { CodeU8(p, STC_MessageCode::STC_PLAYER_STATUS, status); }
void AppendPlayerChatRoom(Packet& p, uint8_t room) { CodeU8(p, STC_MessageCode::STC_PLAYER_CHAT_ROOM, room); }
void AppendPlayerCoins(Packet& p, uint32_t coins) { CodeU32(p, STC_MessageCode::STC_PLAYER_COINS, coins); }
void AppendPlayerProperty(Packet& p, uint32_t property) {
    CodeU32(p, STC_MessageCode::STC_PLAYER_PROPERTY, property);
}
void AppendPlayerTeam(Packet& p, std::string_view team) { CodeText(p, STC_MessageCode::STC_PLAYER_TEAM, team); }
void AppendOwnSpeed(Packet& p, float speed) { CodeF32(p, STC_MessageCode::STC_OWN_SPEED, speed); }
void AppendOwnFlyMode(Packet& p, uint8_t mode) { CodeU8(p, STC_MessageCode::STC_OWN_FLY_MODE, mode); }
void AppendOwnHp(Packet& p, uint32_t hitPoints) { CodeU32(p, STC_MessageCode::STC_OWN_HP, hitPoints); }
void AppendOwnModalText(Packet& p, std::string_view text) {
    CodeText(p, STC_MessageCode::STC_OWN_MODAL_TEXT, text);
}
void AppendOwnModalUp(Packet& p, bool showing) {
    CodeU8(p, STC_MessageCode::STC_OWN_MODAL_UP, showing ? 1 : 0);
}
void AppendOwnTimedText(Packet& p, std::string_view text) {
    CodeText(p, STC_MessageCode::STC_OWN_TIMED_TEXT, text);
}
void AppendOwnTimedTextTime(Packet& p, float timer) {
    CodeF32(p, STC_MessageCode::STC_OWN_TIMED_TEXT_TIME, timer);
}

// STC_OWN_POWERUP_NAME (9 + n bytes)
//   0  u8   4E
//   1  u32  slot 0..9
//   5  u32  n
//   9  n    name
void AppendOwnPowerupName(Packet& p, uint32_t slot, std::string_view name) {
    CodeU32(p, STC_MessageCode::STC_OWN_POWERUP_NAME, slot);
    CappedText(p, name, 0);
}

// STC_OWN_POWERUP_TIME (9 bytes)
//   0  u8   4F
//   1  u32  slot 0..9
//   5  f32  time
void AppendOwnPowerupTime(Packet& p, uint32_t slot, float time) {
    CodeU32(p, STC_MessageCode::STC_OWN_POWERUP_TIME, slot);
    p.AppendF32(time);
}

void AppendOwnTriFire(Packet& p, bool triFire) { CodeU8(p, STC_MessageCode::STC_OWN_TRIFIRE, triFire ? 1 : 0); }
void AppendOwnFbSize(Packet& p, float size) { CodeF32(p, STC_MessageCode::STC_OWN_FB_SIZE, size); }
void AppendOwnFbCooldown(Packet& p, uint8_t cooldown) {
    CodeU8(p, STC_MessageCode::STC_OWN_FB_COOLDOWN, cooldown);
}
void AppendOwnFbVelocityShare(Packet& p, float share) {
    CodeF32(p, STC_MessageCode::STC_OWN_FB_VELOCITY_SHARE, share);
}
void AppendOwnFbLife(Packet& p, uint8_t life) { CodeU8(p, STC_MessageCode::STC_OWN_FB_LIFE, life); }

// ======== stream control and administrator editor
// STC_CLIENT_MOVEMENT (3 bytes)
//   0  u8  6B
//   1  u8  1 when the client moves its own player, else 0
//   2  u8  sequence number
void AppendClientMovement(Packet& p, bool clientMoves, uint8_t sequence) {
    CodeU8(p, STC_MessageCode::STC_CLIENT_MOVEMENT, clientMoves ? 1 : 0);
    p.AppendU8(sequence);
}
void AppendOwnVelocity(Packet& p, const ZUMVector& velocity) {
    CodeVector(p, STC_MessageCode::STC_OWN_VELOCITY, velocity);
}
void AppendTickEnd(Packet& p) { CodeOnly(p, STC_MessageCode::STC_TICK_END); }
void AppendScoresComplete(Packet& p) { CodeOnly(p, STC_MessageCode::STC_SCORES_COMPLETE); }
void AppendAdminMode(Packet& p, bool editorOn) { CodeU8(p, STC_MessageCode::STC_ADMIN_MODE, editorOn ? 1 : 0); }
void AppendAdminEditMode(Packet& p, uint8_t mode) { CodeU8(p, STC_MessageCode::STC_ADMIN_EDIT_MODE, mode); }
void AppendAdminEditStep(Packet& p, float step) { CodeF32(p, STC_MessageCode::STC_ADMIN_EDIT_STEP, step); }
void AppendAdminSelection(Packet& p, uint32_t mirrorHandle) {
    CodeU32(p, STC_MessageCode::STC_ADMIN_SELECTION, mirrorHandle);
}

// ======== windows, chat, cost chart and textures
// STC_CREATE_WINDOW (31 + n bytes)
//   0   u8   65
//   1   u8   WindowId
//   2   u16  x
//   4   u16  y
//   6   u16  width
//   8   u16  height
//   10  u32  colour A
//   14  u32  colour B, the background
//   18  u32  colour C
//   22  u32  colour D
//   26  u8   flags
//   27  u32  n
//   31  n    text
void AppendCreateWindow(Packet& p, const Window& window, std::string_view text) {
    CodeU8(p, STC_MessageCode::STC_CREATE_WINDOW, window.id);
    p.AppendU16(window.x);
    p.AppendU16(window.y);
    p.AppendU16(window.width);
    p.AppendU16(window.height);
    p.AppendU32(window.colourA);
    p.AppendU32(window.colourB);
    p.AppendU32(window.colourC);
    p.AppendU32(window.colourD);
    p.AppendU8(window.flags);
    CappedText(p, text, 0);
}

void AppendDeleteWindow(Packet& p, uint8_t windowId) {
    CodeU8(p, STC_MessageCode::STC_DELETE_WINDOW, windowId);
}

// STC_SET_WINDOW_COLOUR (6 bytes)
//   0  u8   67
//   1  u8   WindowId
//   2  u32  background 0xRRGGBB
void AppendSetWindowColour(Packet& p, uint8_t windowId, uint32_t background) {
    CodeU8(p, STC_MessageCode::STC_SET_WINDOW_COLOUR, windowId);
    p.AppendU32(background);
}

// STC_CHAT_LINE (9 + a + b bytes)
//   0    u8   31
//   1    u32  a
//   5    a    sender label
//   5+a  u32  b
//   9+a  b    line
void AppendChatLine(Packet& p, std::string_view label, std::string_view line) {
    Code(p, STC_MessageCode::STC_CHAT_LINE);
    CappedText(p, label, kTextCountBytes);
    CappedText(p, line, 0);
}

// STC_COST_CHART_ENTRY (9 + n bytes)
//   0    u8   7B
//   1    u32  n
//   5    n    item name
//   5+n  u32  price in coins
void AppendCostChartEntry(Packet& p, std::string_view item, uint32_t price) {
    Code(p, STC_MessageCode::STC_COST_CHART_ENTRY);
    CappedText(p, item, sizeof(uint32_t));
    p.AppendU32(price);
}

void AppendTextureAnnounce(Packet& p, std::string_view fileName) {
    CodeShortText(p, STC_MessageCode::STC_TEXTURE_ANNOUNCE, fileName);
}
void AppendTextureStart(Packet& p, std::string_view fileName) {
    CodeShortText(p, STC_MessageCode::STC_TEXTURE_START, fileName);
}

// STC_TEXTURE_CHUNK (3 + n + k bytes, n <= 255, k <= 255)
//   0    u8  74
//   1    u8  n
//   2    n   file name
//   2+n  u8  k
//   3+n  k   bytes of the file
size_t AppendTextureChunk(Packet& p, std::string_view fileName, std::span<const uint8_t> bytes) {
    const size_t k = std::min(bytes.size(), kMaxTextureChunkBytes);
    CodeShortText(p, STC_MessageCode::STC_TEXTURE_CHUNK, fileName);
    p.AppendU8(static_cast<uint8_t>(k));
    p.Append(bytes.data(), k);
    return k;
}

// STC_TEXTURE_READY (4 + n bytes, n <= 255)
//   0    u8   75
//   1    u8   n
//   2    n    file name
//   2+n  u16  texture number the file stands for, low 16 bits
void AppendTextureReady(Packet& p, std::string_view fileName, uint32_t textureNumber) {
    CodeShortText(p, STC_MessageCode::STC_TEXTURE_READY, fileName);
    p.AppendU16(static_cast<uint16_t>(textureNumber & 0xFFFFu));
}

}  // namespace stc
