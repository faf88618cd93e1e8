#pragma once
// One writer per server-to-client message: each appends its code byte and fields, in their exact
// layout, to the end of a Packet. Nothing else lays out a server-to-client message.
//
// Texts are capped so that no packet outgrows one datagram: a counted text is cut so that its
// packet stays within kTextEndBytes once the message's own fields after it are written, which
// leaves kTrailingReserveBytes for the fixed-size messages that may still follow it in the same
// packet. Short texts are cut to 255 bytes by their one-byte count. The count written is always
// the number of bytes that follow it.
//
// Byte tables are above each writer in STC_Writers.cpp (offsets from the code byte).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/Packet.h"
#include "foundation/ZUMVector.h"
#include "replication/STC_MessageCode.h"
#include "transport/DatagramCode.h"

namespace stc {

// A packet travels as one datagram and is never split, so it holds at most ::kMaxPacketBytes
// (65505: the largest IPv4 UDP payload, 65507, less the 2-byte datagram header).
constexpr size_t kTrailingReserveBytes = 4096;  // behind a text: the rest of an entity, the tick end,
                                                //   the few small windows sharing a packet
constexpr size_t kTextEndBytes = ::kMaxPacketBytes - kTrailingReserveBytes;  // 61409; no text reaches past
constexpr size_t kMaxTextureChunkBytes = 255;   // the chunk's byte count is one byte

constexpr uint32_t kLowestClientVersion = 84;  // older clients lack messages of this catalogue

// The bytes of a counted text that its writer keeps in a packet now holding `packetSize` bytes,
// when `fixedAfter` bytes of the message follow the text.
size_t CappedTextBytes(size_t textBytes, size_t packetSize, size_t fixedAfter);

// The look of a fast-created pad: the texture's low 10 bits plus the draw mode times 2048.
uint16_t FastPadLook(uint16_t texture, uint8_t drawMode);

// The fields of STC_CREATE_WINDOW ahead of its text, in wire order.
struct Window {
    uint8_t id = 0;  // WindowId
    uint16_t x = 0;
    uint16_t y = 0;
    uint16_t width = 0;
    uint16_t height = 0;
    uint32_t colourA = 0;  // 0xRRGGBB
    uint32_t colourB = 0;  // background, 0xRRGGBB; the one colour STC_SET_WINDOW_COLOUR replaces
    uint32_t colourC = 0;  // 0xRRGGBB
    uint32_t colourD = 0;  // 0xAARRGGBB
    uint8_t flags = 0;
};

// ---- login and connection
void AppendPlayerName(Packet& p, std::string_view name);
void AppendLoginNameTaken(Packet& p);
void AppendLoginWrongPassword(Packet& p);
void AppendLoginNoSuchPlayer(Packet& p);
void AppendLoginAlreadyOn(Packet& p);
void AppendLoginRefused(Packet& p);
void AppendWelcome(Packet& p, uint32_t gameTickCounter);  // keeps the low 16 bits
void AppendVersion(Packet& p, uint32_t lowestVersion = kLowestClientVersion);
void AppendQueryExtension(Packet& p, std::string_view name, uint8_t value);
void AppendKeysReply(Packet& p, uint16_t keyWord);
// The whole welcome of a successful login: welcome, the extension offers, the name, the version.
void AppendWelcomePacket(Packet& p, uint32_t gameTickCounter, std::string_view name);

// ---- entity ids
void AppendSelect(Packet& p, uint8_t id);
void AppendBindId(Packet& p, uint8_t id, uint32_t mirrorHandle);

// ---- creating and removing
void AppendCreate(Packet& p, uint8_t type);
void AppendFastAddPad(Packet& p, const ZUMVector& size, const ZUMVector& position, uint16_t texture,
                      uint8_t drawMode);
void AppendFastAddPadCube(Packet& p, float size, const ZUMVector& position, uint16_t texture,
                          uint8_t drawMode);
void AppendFireBlock(Packet& p, const ZUMVector& size, const ZUMVector& position,
                     const ZUMVector& velocity, uint16_t life);  // life sign-extended
void AppendFireBlockCube(Packet& p, float size, const ZUMVector& position, const ZUMVector& velocity,
                         uint16_t life);
void AppendScorePlayer(Packet& p, std::string_view name, uint8_t status, uint32_t coins,
                       uint32_t property);
void AppendRemove(Packet& p);

// ---- motion
void AppendPosition(Packet& p, const ZUMVector& position);
void AppendPosSameStep(Packet& p);
void AppendPosStep8(Packet& p, int8_t x, int8_t y, int8_t z);
void AppendPosStep16(Packet& p, int16_t x, int16_t y, int16_t z);
void AppendPosStep32(Packet& p, const ZUMVector& change);
void AppendPosResync(Packet& p, const ZUMVector& position, float yaw, float pitch, float roll);
void AppendYawSameStep(Packet& p);
void AppendYawStep8(Packet& p, int8_t tenths);
void AppendYawStep32(Packet& p, float change);
void AppendPitch(Packet& p, float pitch);
void AppendRoll(Packet& p, float roll);

// ---- looks
void AppendSize(Packet& p, const ZUMVector& size);
void AppendSizeCube(Packet& p, float size);
void AppendTextureSize(Packet& p, const ZUMVector& textureSize);
void AppendTexture(Packet& p, uint16_t texture);  // sign-extended
void AppendDrawMode(Packet& p, uint32_t drawMode);
void AppendAlpha(Packet& p, uint8_t alpha);
void AppendBouncy(Packet& p, int16_t bouncy);  // the attribute's low 16 bits; sign-extended
void AppendPowerupFlag(Packet& p, bool powerup);
void AppendLabel(Packet& p, std::string_view label);
void AppendLabelCacheStore(Packet& p, uint8_t slot, std::string_view label);
void AppendLabelCacheUse(Packet& p, uint8_t slot);
void AppendGoalPadWarp(Packet& p, bool clientHandles);
void AppendGoalPadMessage(Packet& p, std::string_view message);
void AppendGoalPadTarget(Packet& p, const ZUMVector& target);

// ---- players
void AppendPlayerDisplayName(Packet& p, std::string_view name);
void AppendPlayerStatus(Packet& p, uint8_t status);
void AppendPlayerChatRoom(Packet& p, uint8_t room);
void AppendPlayerCoins(Packet& p, uint32_t coins);
void AppendPlayerProperty(Packet& p, uint32_t property);
void AppendPlayerTeam(Packet& p, std::string_view team);
void AppendOwnSpeed(Packet& p, float speed);
void AppendOwnFlyMode(Packet& p, uint8_t mode);
void AppendOwnHp(Packet& p, uint32_t hitPoints);
void AppendOwnModalText(Packet& p, std::string_view text);
void AppendOwnModalUp(Packet& p, bool showing);
void AppendOwnTimedText(Packet& p, std::string_view text);
void AppendOwnTimedTextTime(Packet& p, float timer);
void AppendOwnPowerupName(Packet& p, uint32_t slot, std::string_view name);
void AppendOwnPowerupTime(Packet& p, uint32_t slot, float time);
void AppendOwnTriFire(Packet& p, bool triFire);
void AppendOwnFbSize(Packet& p, float size);
void AppendOwnFbCooldown(Packet& p, uint8_t cooldown);
void AppendOwnFbVelocityShare(Packet& p, float share);
void AppendOwnFbLife(Packet& p, uint8_t life);

// ---- stream control and administrator editor
void AppendClientMovement(Packet& p, bool clientMoves, uint8_t sequence);
void AppendOwnVelocity(Packet& p, const ZUMVector& velocity);  // y already includes the vertical speed
void AppendTickEnd(Packet& p);
void AppendScoresComplete(Packet& p);
void AppendAdminMode(Packet& p, bool editorOn);
void AppendAdminEditMode(Packet& p, uint8_t mode);
void AppendAdminEditStep(Packet& p, float step);
void AppendAdminSelection(Packet& p, uint32_t mirrorHandle);

// ---- windows, chat, cost chart and textures
void AppendCreateWindow(Packet& p, const Window& window, std::string_view text);
void AppendDeleteWindow(Packet& p, uint8_t windowId);
void AppendSetWindowColour(Packet& p, uint8_t windowId, uint32_t background);
void AppendChatLine(Packet& p, std::string_view label, std::string_view line);
void AppendCostChartEntry(Packet& p, std::string_view item, uint32_t price);
void AppendTextureAnnounce(Packet& p, std::string_view fileName);
void AppendTextureStart(Packet& p, std::string_view fileName);
// Writes at most kMaxTextureChunkBytes of `bytes`; returns how many it wrote.
size_t AppendTextureChunk(Packet& p, std::string_view fileName, std::span<const uint8_t> bytes);
void AppendTextureReady(Packet& p, std::string_view fileName, uint32_t textureNumber);  // low 16 bits

}  // namespace stc
