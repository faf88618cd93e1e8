// Entity field encoders: each compares the current entity with this client's mirror of it, writes
// one message for every field that differs and leaves the mirror holding exactly what the client
// now holds (a value sent truncated, rounded or cut is kept as sent).
//
// The kind encoders are walks over two ordered tables of fields (looks and motion of pads and
// cubes; players), each row naming the encoders it belongs to and the messages it may write; a
// compile-time check makes sure every entity field message of the catalogue has its row.
//
// Positions and yaw of moving things travel as changes of a step the client keeps applying by
// itself; the client does the same arithmetic on its copy, so the mirror's position is the
// client's after each message.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "game/Server_Player.h"
#include "replication/STC_MessageCode.h"
#include "replication/STC_Writers.h"
#include "replication/Server_Client.h"
#include "world/EntityKinds.h"
#include "world/Server_Entity.h"

namespace {

// ---------------------------------------------------------------- constants

constexpr float kSizeTolerance = 0.01f;      // smaller size or texture-size changes are not worth a message
constexpr float kPositionDeadBand = 0.1f;    // moves smaller on every axis wait until they add up
constexpr float kSameStepBand = 0.01f;       // squared step change below which the client keeps its step
constexpr float kSmallStepLimit = 12.0f;     // tenths of a smaller change fit 8 bits
constexpr float kMediumStepLimit = 3000.0f;  // tenths of a smaller change fit 16 bits
constexpr float kStepQuantum = 0.1f;         // the unit of the 8- and 16-bit step changes
constexpr double kTenthsPerUnit = 10.0;      // 1 / kStepQuantum, exact
constexpr float kYawBand = 0.0001f;          // smaller yaw differences and step changes are not sent
constexpr float kTimerTolerance = 0.1f;      // a countdown is resent only once it moved more than this

constexpr float kNormalSpeed = 1.0f;
constexpr float kHyperPlaySpeed = 1.5f;
constexpr uint8_t kFlyMode_None = 0;
constexpr uint8_t kFlyMode_HoverWings = 1;
constexpr uint8_t kFlyMode_FlyingAllowed = 2;

// Own fire blocks as the client makes them itself: normal, and under giant fire.
constexpr float kFireBlockSize = 8.0f, kGiantFireBlockSize = 80.0f;
constexpr uint8_t kFireBlockCooldown = 2, kGiantFireBlockCooldown = 4;
constexpr float kFireBlockVelocityShare = 1.0f, kGiantFireBlockVelocityShare = 0.5f;
constexpr uint8_t kFireBlockLife = 15, kGiantFireBlockLife = 25;

// Player status on the wire; the mirror keeps it in other bits (SCE_Player::kStatus_*).
constexpr uint8_t kWireOnline = 0x01;  // online and not hidden
constexpr uint8_t kWireAway = 0x02;

constexpr uint8_t kOpaque = 255;  // alpha is kept as 255 minus alpha, so absent means opaque

// ---------------------------------------------------------------- arithmetic

// Thresholds are single-precision values, compared in double so no rounding decides a send.
bool Below(float value, float threshold) { return static_cast<double>(std::fabs(value)) < static_cast<double>(threshold); }
bool AllBelow(const ZUMVector& v, float threshold) {
    return Below(v.x, threshold) && Below(v.y, threshold) && Below(v.z, threshold);
}
// The difference of two floats is exact in double.
bool DiffersBeyond(float a, float b, float tolerance) {
    return std::fabs(static_cast<double>(a) - static_cast<double>(b)) > static_cast<double>(tolerance);
}
bool AnyAxisDiffersBeyond(const ZUMVector& a, const ZUMVector& b, float tolerance) {
    return DiffersBeyond(a.x, b.x, tolerance) || DiffersBeyond(a.y, b.y, tolerance) || DiffersBeyond(a.z, b.z, tolerance);
}
double SquaredLength(const ZUMVector& v) {
    const double x = v.x, y = v.y, z = v.z;
    return x * x + y * y + z * z;
}

// Tenths of a step change, truncated toward zero: the one rounding of the step coders. The product
// is taken exactly (in double), so the tenths never exceed the change, and what truncation leaves
// always has the change's sign for later updates to carry. The caller has checked the range.
int32_t StepTenths(float change) { return static_cast<int32_t>(std::trunc(static_cast<double>(change) * kTenthsPerUnit)); }
// What the client adds to its step for that many tenths, in single precision as it does.
float TenthsAsStep(int32_t tenths) { return static_cast<float>(tenths) * kStepQuantum; }

// A countdown is worth resending when it changed and reached or left zero, or moved far enough.
bool TimerWorthSending(float now, float sent) {
    return now != sent && (now <= 0.0f || sent <= 0.0f || DiffersBeyond(now, sent, kTimerTolerance));
}

uint32_t Low32(int64_t value) { return static_cast<uint32_t>(value); }

// ---------------------------------------------------------------- mirror upkeep

std::string_view LabelText(const Entity& e) { return e.HasLabel() ? std::string_view(*e.GetLabel()) : std::string_view(); }
// A short text as it arrives: its first 255 bytes.
std::string_view AsShortText(std::string_view text) { return text.substr(0, Packet::kShortTextMax); }

// The mirror keeps a rotation record only while an angle is not 0.
void SetMirrorYaw(Entity& m, float a) {
    if (m.m_pRotation == nullptr && a == 0.0f) return;
    m.SetYaw(a);
    m.TryDeallocRotation();
}
void SetMirrorPitch(Entity& m, float a) {
    if (m.m_pRotation == nullptr && a == 0.0f) return;
    m.SetPitch(a);
    m.TryDeallocRotation();
}
void SetMirrorRoll(Entity& m, float a) {
    if (m.m_pRotation == nullptr && a == 0.0f) return;
    m.SetRoll(a);
    m.TryDeallocRotation();
}
void TakeAngles(Entity& m, const Entity& e) {
    SetMirrorYaw(m, e.GetYaw());
    SetMirrorPitch(m, e.GetPitch());
    SetMirrorRoll(m, e.GetRoll());
}

ZUMVector StepOf(const Server_Client_Entity& m) {
    return {m.m_afPositionStep[0], m.m_afPositionStep[1], m.m_afPositionStep[2]};
}
void SetStep(Server_Client_Entity& m, const ZUMVector& v) {
    m.m_afPositionStep[0] = v.x;
    m.m_afPositionStep[1] = v.y;
    m.m_afPositionStep[2] = v.z;
}

// ---------------------------------------------------------------- players

const Server_Player& PlayerOf(const Server_Client& c) { return static_cast<const Server_Player&>(*c.m_pCurrentEntity); }
bool IsOwnPlayer(const Server_Client& c) { return c.m_pCurrentEntity == c.m_pPlayer; }

// Others see the display name while its flag is set; a player always sees its own name.
const std::string& ShownName(const Server_Client& c, const Server_Player& p) {
    return (&p == c.m_pPlayer || !p.m_bDisplayNameOn) ? p.m_strName : p.m_strDisplayName;
}

uint8_t WireStatus(const Server_Player& p) {
    return static_cast<uint8_t>(((p.m_bOnline && !p.m_bHidden) ? kWireOnline : 0) | (p.m_bAwayFromKeyboard ? kWireAway : 0));
}
uint8_t WireStatus(const SCE_Player& part) {
    return static_cast<uint8_t>(((part.m_ucStatusBits & SCE_Player::kStatus_Online) ? kWireOnline : 0) |
                                ((part.m_ucStatusBits & SCE_Player::kStatus_Away) ? kWireAway : 0));
}
void TakeWireStatus(SCE_Player& part, uint8_t wire) {
    constexpr uint8_t kBoth = SCE_Player::kStatus_Online | SCE_Player::kStatus_Away;
    part.m_ucStatusBits = static_cast<uint8_t>((part.m_ucStatusBits & ~kBoth) | ((wire & kWireOnline) ? SCE_Player::kStatus_Online : 0) |
                                               ((wire & kWireAway) ? SCE_Player::kStatus_Away : 0));
}

SCE_Player& PartOf(Server_Client& c) { return *c.m_pCurrentMirror->EnsurePlayerPart(); }

// A field of the player part that is compared, sent and copied as it stands.
template <auto Member, auto Want, auto Write>
void PartField(Server_Client& c) {
    SCE_Player& part = PartOf(c);
    const auto& value = Want(PlayerOf(c));
    if (value == part.*Member) return;
    c.SendIDChange();
    Write(*c.m_pUpdatePacket, value);
    part.*Member = value;
}

uint8_t WantChatRoom(const Server_Player& p) { return p.m_ucChatRoom; }
uint32_t WantCoins(const Server_Player& p) { return Low32(p.m_iPocketCoins); }
uint32_t WantProperty(const Server_Player& p) { return Low32(p.m_iPropertyValue); }
const std::string& WantTeam(const Server_Player& p) { return p.m_strTeam; }
float WantSpeed(const Server_Player& p) { return p.m_bHyperPlay ? kHyperPlaySpeed : kNormalSpeed; }
uint8_t WantFlyMode(const Server_Player& p) {
    return p.m_bHoverWings ? kFlyMode_HoverWings : (p.m_bFlyingAllowed ? kFlyMode_FlyingAllowed : kFlyMode_None);
}
uint8_t WantTriFire(const Server_Player& p) { return p.m_bTriFire ? 1 : 0; }
float WantFbSize(const Server_Player& p) { return p.m_bGiantFire ? kGiantFireBlockSize : kFireBlockSize; }
uint8_t WantFbCooldown(const Server_Player& p) { return p.m_bGiantFire ? kGiantFireBlockCooldown : kFireBlockCooldown; }
float WantFbVelocityShare(const Server_Player& p) {
    return p.m_bGiantFire ? kGiantFireBlockVelocityShare : kFireBlockVelocityShare;
}
uint8_t WantFbLife(const Server_Player& p) { return p.m_bGiantFire ? kGiantFireBlockLife : kFireBlockLife; }
uint32_t WantHitPoints(const Server_Player& p) { return p.m_uiHitPoints; }
const std::string& WantModalText(const Server_Player& p) { return p.m_strModalText; }
const std::string& WantTimedText(const Server_Player& p) { return p.m_strTimedText; }

void WriteTriFire(Packet& p, uint8_t on) { stc::AppendOwnTriFire(p, on != 0); }

// The name goes once per mirror, even when it changes later.
void EncodeName(Server_Client& c) {
    Server_Client_Entity& m = *c.m_pCurrentMirror;
    if (m.HasFlag(Server_Client_Entity::kFlag_NameSent)) return;
    const std::string& name = ShownName(c, PlayerOf(c));
    if (name != LabelText(m)) {
        c.SendIDChange();
        stc::AppendPlayerDisplayName(*c.m_pUpdatePacket, name);
        m.SetLabel(name);
    }
    m.SetFlag(Server_Client_Entity::kFlag_NameSent, true);
}

void EncodeStatus(Server_Client& c) {
    SCE_Player& part = PartOf(c);
    const uint8_t status = WireStatus(PlayerOf(c));
    if (status == WireStatus(part)) return;
    c.SendIDChange();
    stc::AppendPlayerStatus(*c.m_pUpdatePacket, status);
    TakeWireStatus(part, status);
}

// While the client moves its own player, the position is the client's: the mirror follows silently.
void EncodePlayerPosition(Server_Client& c) {
    if (IsOwnPlayer(c) && c.m_bClientMovementNow) {
        c.m_pCurrentMirror->m_vPosition = c.m_pCurrentEntity->m_vPosition;
        TakeAngles(*c.m_pCurrentMirror, *c.m_pCurrentEntity);
        return;
    }
    c.UC_Update_Position();
}

void EncodeModalUp(Server_Client& c) {
    SCE_Player& part = PartOf(c);
    const bool showing = PlayerOf(c).m_bModalTextShowing;
    if (showing == ((part.m_ucStatusBits & SCE_Player::kStatus_ModalUp) != 0)) return;
    c.SendIDChange();
    stc::AppendOwnModalUp(*c.m_pUpdatePacket, showing);
    part.m_ucStatusBits = static_cast<uint8_t>(showing ? (part.m_ucStatusBits | SCE_Player::kStatus_ModalUp)
                                                       : (part.m_ucStatusBits & ~SCE_Player::kStatus_ModalUp));
}

void EncodeTimedTextTime(Server_Client& c) {
    SCE_Player& part = PartOf(c);
    const float timer = PlayerOf(c).m_fMessageTimer;
    if (!TimerWorthSending(timer, part.m_fTimedTextTime)) return;
    c.SendIDChange();
    stc::AppendOwnTimedTextTime(*c.m_pUpdatePacket, timer);
    part.m_fTimedTextTime = timer;
}

// Slot by slot, the name before the time.
void EncodePowerups(Server_Client& c) {
    SCE_Player& part = PartOf(c);
    const Server_Player& p = PlayerOf(c);
    static_assert(SCE_Player::kPowerupSlots == Server_Player::kPowerupSlotCount, "one sent copy per slot");
    for (uint32_t i = 0; i < SCE_Player::kPowerupSlots; ++i) {
        const PowerupSlot& slot = p.m_aPowerups[i];
        if (slot.m_strName != part.m_astrPowerupNames[i]) {
            c.SendIDChange();
            stc::AppendOwnPowerupName(*c.m_pUpdatePacket, i, slot.m_strName);
            part.m_astrPowerupNames[i] = slot.m_strName;
        }
        if (TimerWorthSending(slot.m_fTime, part.m_afPowerupTimes[i])) {
            c.SendIDChange();
            stc::AppendOwnPowerupTime(*c.m_pUpdatePacket, i, slot.m_fTime);
            part.m_afPowerupTimes[i] = slot.m_fTime;
        }
    }
}

// ---------------------------------------------------------------- pads and cubes

bool IsCube(const ZUMVector& v) { return v.x == v.y && v.y == v.z; }

void EncodeSize(Server_Client& c) {
    const Entity& e = *c.m_pCurrentEntity;
    Server_Client_Entity& m = *c.m_pCurrentMirror;
    if (!AnyAxisDiffersBeyond(e.m_vSize, m.m_vSize, kSizeTolerance)) return;
    if (IsCube(e.m_vSize)) {
        stc::AppendSizeCube(*c.m_pUpdatePacket, e.m_vSize.x);
    } else {
        stc::AppendSize(*c.m_pUpdatePacket, e.m_vSize);
    }
    m.m_vSize = e.m_vSize;
}

void EncodeDrawMode(Server_Client& c) {
    const uint8_t mode = c.m_pCurrentEntity->GetDrawMode();
    if (mode == c.m_pCurrentMirror->GetDrawMode()) return;
    stc::AppendDrawMode(*c.m_pUpdatePacket, mode);
    c.m_pCurrentMirror->SetDrawMode(mode);
}

void EncodeTextureSize(Server_Client& c) {
    const Entity& e = *c.m_pCurrentEntity;
    Server_Client_Entity& m = *c.m_pCurrentMirror;
    if (!AnyAxisDiffersBeyond(e.m_vTextureSize, m.m_vTextureSize, kSizeTolerance)) return;
    stc::AppendTextureSize(*c.m_pUpdatePacket, e.m_vTextureSize);
    m.m_vTextureSize = e.m_vTextureSize;
}

uint8_t AlphaOf(const Entity& e) { return static_cast<uint8_t>(kOpaque - e.GetEEA(kEEA_InverseAlpha)); }

void EncodeAlpha(Server_Client& c) {
    const uint8_t alpha = AlphaOf(*c.m_pCurrentEntity);
    if (alpha == AlphaOf(*c.m_pCurrentMirror)) return;
    stc::AppendAlpha(*c.m_pUpdatePacket, alpha);
    c.m_pCurrentMirror->SetEEA(kEEA_InverseAlpha, static_cast<uint32_t>(kOpaque - alpha));
}

void EncodePitch(Server_Client& c) {
    const float pitch = c.m_pCurrentEntity->GetPitch();
    if (pitch == c.m_pCurrentMirror->GetPitch()) return;
    stc::AppendPitch(*c.m_pUpdatePacket, pitch);
    SetMirrorPitch(*c.m_pCurrentMirror, pitch);
}

void EncodeRoll(Server_Client& c) {
    const float roll = c.m_pCurrentEntity->GetRoll();
    if (roll == c.m_pCurrentMirror->GetRoll()) return;
    stc::AppendRoll(*c.m_pUpdatePacket, roll);
    SetMirrorRoll(*c.m_pCurrentMirror, roll);
}

// The client knows only the low 16 bits, signed.
int16_t BouncyOf(const Entity& e) { return static_cast<int16_t>(e.GetEEA(kEEA_BouncyAmount) & 0xFFFFu); }

void EncodeBouncy(Server_Client& c) {
    const int16_t bouncy = BouncyOf(*c.m_pCurrentEntity);
    if (bouncy == BouncyOf(*c.m_pCurrentMirror)) return;
    stc::AppendBouncy(*c.m_pUpdatePacket, bouncy);
    c.m_pCurrentMirror->SetEEA(kEEA_BouncyAmount, static_cast<uint32_t>(static_cast<int32_t>(bouncy)));
}

void EncodePowerupFlag(Server_Client& c) {
    const bool powerup = c.m_pCurrentEntity->IsPowerup();
    Server_Client_Entity& m = *c.m_pCurrentMirror;
    if (powerup == m.HasFlag(Server_Client_Entity::kFlag_PowerupSent)) return;
    stc::AppendPowerupFlag(*c.m_pUpdatePacket, powerup);
    m.SetFlag(Server_Client_Entity::kFlag_PowerupSent, powerup);
}

void EncodeGoalPad(Server_Client& c) {
    const Server_Entity& e = *c.m_pCurrentEntity;
    Server_Client_Entity& m = *c.m_pCurrentMirror;
    Packet& p = *c.m_pUpdatePacket;
    const bool plain = e.IsPlainGoalPad();
    if (plain) {
        SCE_GoalPad& part = *m.EnsureGoalPadPart();
        if (e.m_pGoalPad->m_strMessage != part.m_strMessage) {
            stc::AppendGoalPadMessage(p, e.m_pGoalPad->m_strMessage);
            part.m_strMessage = e.m_pGoalPad->m_strMessage;
        }
        if (!(e.m_pGoalPad->m_vWarpPoint == part.m_vTarget)) {
            stc::AppendGoalPadTarget(p, e.m_pGoalPad->m_vWarpPoint);
            part.m_vTarget = e.m_pGoalPad->m_vWarpPoint;
        }
    }
    if (SCE_GoalPad* part = m.m_pGoalPadPart; part != nullptr && part->m_ucWarp != (plain ? 1 : 0)) {
        stc::AppendGoalPadWarp(p, plain);
        part->m_ucWarp = plain ? 1 : 0;
    }
}

// ---------------------------------------------------------------- the field tables

// The kind encoders a row belongs to.
enum EncoderKind : uint8_t {
    kEnc_Pad = 0x01,          // pads and palace cubes without lift data
    kEnc_Lift = 0x02,         // pads with lift data
    kEnc_Roaming = 0x04,      // roaming cubes
    kEnc_Chasing = 0x08,      // chasing cubes (the roaming encoder plus yaw)
    kEnc_Kestro = 0x10,       // defender cubes, and the full state of a new chasing cube
    kEnc_OtherPlayer = 0x20,  // any player but the client's own
    kEnc_OwnPlayer = 0x40,    // the client's own player
};
constexpr uint8_t kEnc_Pads = kEnc_Pad | kEnc_Lift;
constexpr uint8_t kEnc_Cubes = kEnc_Roaming | kEnc_Chasing;
constexpr uint8_t kEnc_NonPlayers = kEnc_Pads | kEnc_Cubes | kEnc_Kestro;
constexpr uint8_t kEnc_Players = kEnc_OtherPlayer | kEnc_OwnPlayer;

// A capability the client must have announced for the row to run.
enum class Need : uint8_t { kNothing, kAlphaBlend, kChatChannels, kClientSideEffects };

bool ClientHas(const Server_Client& c, Need need) {
    switch (need) {
        case Need::kNothing: return true;
        case Need::kAlphaBlend: return c.m_bAlphaBlend != 0;
        case Need::kChatChannels: return c.m_bChatChannels != 0;
        case Need::kClientSideEffects: return c.m_bClientSideEffects != 0;
    }
    return false;
}

using Code = STC_MessageCode;

// The messages a row may write.
struct RowCodes {
    static constexpr size_t kMax = 5;
    Code code[kMax]{};
    uint8_t count = 0;
    constexpr RowCodes(std::initializer_list<Code> codes) {
        for (Code c : codes) code[count++] = c;
    }
};

struct FieldRow {
    const char* name;
    uint8_t kinds;  // EncoderKind bits
    Need need;
    RowCodes codes;
    void (*encode)(Server_Client&);
};

// In the order the client expects them: position first, the label near the end.
constexpr FieldRow kLookRows[] = {
    {"exact position", kEnc_Pad | kEnc_Kestro, Need::kNothing, {Code::STC_POSITION},
     [](Server_Client& c) { c.UC_Update_Exact_Position(); }},
    {"position step", kEnc_Lift | kEnc_Cubes, Need::kNothing,
     {Code::STC_POS_SAME_STEP, Code::STC_POS_STEP8, Code::STC_POS_STEP16, Code::STC_POS_STEP32, Code::STC_POS_RESYNC},
     [](Server_Client& c) { c.UC_Update_Position(); }},
    {"size", kEnc_NonPlayers, Need::kNothing, {Code::STC_SIZE, Code::STC_SIZE_CUBE}, &EncodeSize},
    {"texture", kEnc_NonPlayers, Need::kNothing, {Code::STC_TEXTURE}, [](Server_Client& c) { c.UC_Update_Texture(); }},
    {"draw mode", kEnc_Pads | kEnc_Kestro, Need::kNothing, {Code::STC_DRAW_MODE}, &EncodeDrawMode},
    {"texture size", kEnc_Pads, Need::kNothing, {Code::STC_TEXTURE_SIZE}, &EncodeTextureSize},
    {"alpha", kEnc_Pads, Need::kAlphaBlend, {Code::STC_ALPHA}, &EncodeAlpha},
    {"pitch", kEnc_Pads, Need::kNothing, {Code::STC_PITCH}, &EncodePitch},
    {"yaw step", kEnc_Pads | kEnc_Chasing, Need::kNothing,
     {Code::STC_YAW_SAME_STEP, Code::STC_YAW_STEP8, Code::STC_YAW_STEP32}, [](Server_Client& c) { c.UC_Update_Rotation(); }},
    {"roll", kEnc_Pads, Need::kNothing, {Code::STC_ROLL}, &EncodeRoll},
    {"bouncy", kEnc_Pads, Need::kNothing, {Code::STC_BOUNCY}, &EncodeBouncy},
    {"label", kEnc_Pads | kEnc_Kestro, Need::kNothing,
     {Code::STC_LABEL, Code::STC_LABEL_CACHE_STORE, Code::STC_LABEL_CACHE_USE}, [](Server_Client& c) { c.UC_LabelUpdate(); }},
    {"powerup flag", kEnc_Pads, Need::kNothing, {Code::STC_POWERUP_FLAG}, &EncodePowerupFlag},
    {"goal pad", kEnc_Pads, Need::kClientSideEffects,
     {Code::STC_GOALPAD_MESSAGE, Code::STC_GOALPAD_TARGET, Code::STC_GOALPAD_WARP}, &EncodeGoalPad},
};

// Every player's public fields first; the client's own player then gets its private ones.
constexpr FieldRow kPlayerRows[] = {
    {"name", kEnc_Players, Need::kNothing, {Code::STC_PLAYER_DISPLAY_NAME}, &EncodeName},
    {"status", kEnc_Players, Need::kNothing, {Code::STC_PLAYER_STATUS}, &EncodeStatus},
    {"position", kEnc_Players, Need::kNothing,
     {Code::STC_POS_SAME_STEP, Code::STC_POS_STEP8, Code::STC_POS_STEP16, Code::STC_POS_STEP32, Code::STC_POS_RESYNC},
     &EncodePlayerPosition},
    // The own player's yaw is the client's: it only travels in resynchronisations.
    {"yaw step", kEnc_OtherPlayer, Need::kNothing, {Code::STC_YAW_SAME_STEP, Code::STC_YAW_STEP8, Code::STC_YAW_STEP32},
     [](Server_Client& c) { c.UC_Update_Rotation(); }},
    {"chat room", kEnc_Players, Need::kChatChannels, {Code::STC_PLAYER_CHAT_ROOM},
     &PartField<&SCE_Player::m_ucChatRoom, &WantChatRoom, &stc::AppendPlayerChatRoom>},
    {"coins", kEnc_Players, Need::kNothing, {Code::STC_PLAYER_COINS},
     &PartField<&SCE_Player::m_uiCoins, &WantCoins, &stc::AppendPlayerCoins>},
    {"property", kEnc_Players, Need::kNothing, {Code::STC_PLAYER_PROPERTY},
     &PartField<&SCE_Player::m_uiProperty, &WantProperty, &stc::AppendPlayerProperty>},
    {"team", kEnc_Players, Need::kNothing, {Code::STC_PLAYER_TEAM},
     &PartField<&SCE_Player::m_strTeam, &WantTeam, &stc::AppendPlayerTeam>},
    {"speed", kEnc_OwnPlayer, Need::kNothing, {Code::STC_OWN_SPEED},
     &PartField<&SCE_Player::m_fSpeed, &WantSpeed, &stc::AppendOwnSpeed>},
    {"fly mode", kEnc_OwnPlayer, Need::kNothing, {Code::STC_OWN_FLY_MODE},
     [](Server_Client& c) { c.UC_Update_Player_FlyStuff(); }},
    {"own fire blocks", kEnc_OwnPlayer, Need::kClientSideEffects,
     {Code::STC_OWN_TRIFIRE, Code::STC_OWN_FB_SIZE, Code::STC_OWN_FB_COOLDOWN, Code::STC_OWN_FB_VELOCITY_SHARE, Code::STC_OWN_FB_LIFE},
     [](Server_Client& c) { c.UC_Update_Player_ClientSideFireBlocks(); }},
    {"hit points", kEnc_OwnPlayer, Need::kNothing, {Code::STC_OWN_HP},
     &PartField<&SCE_Player::m_uiHitPoints, &WantHitPoints, &stc::AppendOwnHp>},
    {"modal text", kEnc_OwnPlayer, Need::kNothing, {Code::STC_OWN_MODAL_TEXT},
     &PartField<&SCE_Player::m_strModalText, &WantModalText, &stc::AppendOwnModalText>},
    {"modal up", kEnc_OwnPlayer, Need::kNothing, {Code::STC_OWN_MODAL_UP}, &EncodeModalUp},
    {"timed text", kEnc_OwnPlayer, Need::kNothing, {Code::STC_OWN_TIMED_TEXT},
     &PartField<&SCE_Player::m_strTimedText, &WantTimedText, &stc::AppendOwnTimedText>},
    {"timed text time", kEnc_OwnPlayer, Need::kNothing, {Code::STC_OWN_TIMED_TEXT_TIME}, &EncodeTimedTextTime},
    {"powerups", kEnc_OwnPlayer, Need::kNothing, {Code::STC_OWN_POWERUP_NAME, Code::STC_OWN_POWERUP_TIME}, &EncodePowerups},
};

// Every message about an entity's fields (the catalogue's motion, looks and players groups).
constexpr Code kEntityFieldCodes[] = {
    Code::STC_POSITION, Code::STC_POS_SAME_STEP, Code::STC_POS_STEP8, Code::STC_POS_STEP16, Code::STC_POS_STEP32,
    Code::STC_POS_RESYNC, Code::STC_YAW_SAME_STEP, Code::STC_YAW_STEP8, Code::STC_YAW_STEP32, Code::STC_PITCH,
    Code::STC_ROLL,
    Code::STC_SIZE, Code::STC_SIZE_CUBE, Code::STC_TEXTURE_SIZE, Code::STC_TEXTURE, Code::STC_DRAW_MODE, Code::STC_ALPHA,
    Code::STC_BOUNCY, Code::STC_POWERUP_FLAG, Code::STC_LABEL, Code::STC_LABEL_CACHE_STORE, Code::STC_LABEL_CACHE_USE,
    Code::STC_GOALPAD_WARP, Code::STC_GOALPAD_MESSAGE, Code::STC_GOALPAD_TARGET,
    Code::STC_PLAYER_DISPLAY_NAME, Code::STC_PLAYER_STATUS, Code::STC_PLAYER_CHAT_ROOM, Code::STC_PLAYER_COINS,
    Code::STC_PLAYER_PROPERTY, Code::STC_PLAYER_TEAM, Code::STC_OWN_SPEED, Code::STC_OWN_FLY_MODE, Code::STC_OWN_HP,
    Code::STC_OWN_MODAL_TEXT, Code::STC_OWN_MODAL_UP, Code::STC_OWN_TIMED_TEXT, Code::STC_OWN_TIMED_TEXT_TIME,
    Code::STC_OWN_POWERUP_NAME, Code::STC_OWN_POWERUP_TIME, Code::STC_OWN_TRIFIRE, Code::STC_OWN_FB_SIZE,
    Code::STC_OWN_FB_COOLDOWN, Code::STC_OWN_FB_VELOCITY_SHARE, Code::STC_OWN_FB_LIFE,
};

template <size_t N>
constexpr bool RowsWrite(const FieldRow (&rows)[N], Code code) {
    for (const FieldRow& row : rows)
        for (uint8_t i = 0; i < row.codes.count; ++i)
            if (row.codes.code[i] == code) return true;
    return false;
}
template <size_t N>
constexpr bool RowsWriteOnlyFieldCodes(const FieldRow (&rows)[N]) {
    for (const FieldRow& row : rows) {
        if (row.codes.count == 0 || row.kinds == 0) return false;
        for (uint8_t i = 0; i < row.codes.count; ++i)
            if (std::find(std::begin(kEntityFieldCodes), std::end(kEntityFieldCodes), row.codes.code[i]) ==
                std::end(kEntityFieldCodes))
                return false;
    }
    return true;
}
constexpr bool EveryFieldHasARow() {
    for (Code code : kEntityFieldCodes)
        if (!RowsWrite(kLookRows, code) && !RowsWrite(kPlayerRows, code)) return false;
    return true;
}
static_assert(EveryFieldHasARow(), "an entity field message that no encoder row writes");
static_assert(RowsWriteOnlyFieldCodes(kLookRows) && RowsWriteOnlyFieldCodes(kPlayerRows),
              "a row without kinds or messages, or one writing a message that is not an entity field");

void RunRows(Server_Client& c, std::span<const FieldRow> rows, uint8_t kind) {
    for (const FieldRow& row : rows)
        if ((row.kinds & kind) != 0 && ClientHas(c, row.need)) row.encode(c);
}

// ---------------------------------------------------------------- dispatch by type

struct UpdateRow {
    uint8_t type;
    bool selectFirst;  // players select themselves, only when something differs
    void (Server_Client::*encode)();
};
// Fire blocks have no row: the client moves them itself from their create record.
constexpr UpdateRow kUpdateByType[] = {
    {kType_Player, false, &Server_Client::UC_Update_Player},
    {kType_NormalPad, true, &Server_Client::UC_Update_NormalPad},
    {kType_PalaceCube, true, &Server_Client::UC_Update_NormalPad},
    {kType_LumabelCube, true, &Server_Client::UC_Update_LumabelSerafindeCube},
    {kType_SerafindeCube, true, &Server_Client::UC_Update_LumabelSerafindeCube},
    {kType_GrumboldCube, true, &Server_Client::UC_Update_LumabelSerafindeCube},
    {kType_KestroCube, true, &Server_Client::UC_Update_KestroCube},
};

}  // namespace

// ---------------------------------------------------------------- dispatch

bool Server_Client::UC_ProcessUpdate() {
    const uint8_t type = m_pCurrentEntity->GetTypeCode();
    for (const UpdateRow& row : kUpdateByType) {
        if (row.type != type) continue;
        if (row.selectFirst) SendIDChange();
        (this->*row.encode)();
        break;
    }
    return true;
}

bool Server_Client::UC_ProcessUpdate_Player() {
    UC_Update_Player();
    return true;
}

// ---------------------------------------------------------------- kind encoders

void Server_Client::UC_Update_Player() {
    RunRows(*this, kPlayerRows, IsOwnPlayer(*this) ? kEnc_OwnPlayer : kEnc_OtherPlayer);
}

void Server_Client::UC_Update_Player_FlyStuff() {
    PartField<&SCE_Player::m_ucFlyMode, &WantFlyMode, &stc::AppendOwnFlyMode>(*this);
}

void Server_Client::UC_Update_Player_ClientSideFireBlocks() {
    PartField<&SCE_Player::m_ucTriFire, &WantTriFire, &WriteTriFire>(*this);
    PartField<&SCE_Player::m_fFireBlockSize, &WantFbSize, &stc::AppendOwnFbSize>(*this);
    PartField<&SCE_Player::m_ucFireBlockCooldown, &WantFbCooldown, &stc::AppendOwnFbCooldown>(*this);
    PartField<&SCE_Player::m_fFireBlockVelocityShare, &WantFbVelocityShare, &stc::AppendOwnFbVelocityShare>(*this);
    PartField<&SCE_Player::m_ucFireBlockLife, &WantFbLife, &stc::AppendOwnFbLife>(*this);
}

void Server_Client::UC_Update_NormalPad() {
    RunRows(*this, kLookRows, m_pCurrentEntity->m_pLift != nullptr ? kEnc_Lift : kEnc_Pad);
}

void Server_Client::UC_Update_LumabelSerafindeCube() {
    RunRows(*this, kLookRows, m_pCurrentEntity->GetTypeCode() == kType_GrumboldCube ? kEnc_Chasing : kEnc_Roaming);
}

void Server_Client::UC_Update_KestroCube() { RunRows(*this, kLookRows, kEnc_Kestro); }

// ---------------------------------------------------------------- shared field encoders

void Server_Client::UC_Update_Exact_Position() {
    const ZUMVector& e = m_pCurrentEntity->m_vPosition;
    if (e == m_pCurrentMirror->m_vPosition) return;
    stc::AppendPosition(*m_pUpdatePacket, e);
    m_pCurrentMirror->m_vPosition = e;
}

void Server_Client::UC_Update_Texture() {
    const uint16_t texture = m_pCurrentEntity->m_usTexture;
    if (texture == m_pCurrentMirror->m_usTexture) return;
    stc::AppendTexture(*m_pUpdatePacket, texture);
    m_pCurrentMirror->m_usTexture = texture;
}

// The client applies its step on every update; the server sends only how the step changes.
void Server_Client::UC_Update_Position() {
    const Server_Entity& e = *m_pCurrentEntity;
    Server_Client_Entity& m = *m_pCurrentMirror;
    Packet& p = *m_pUpdatePacket;
    if (m.GetTypeCode() != kType_FireBlock) {
        m.m_sPositionUpdates = static_cast<int16_t>(m.m_sPositionUpdates + 1);
        if (m.m_sPositionUpdates > kResyncPeriod) {
            m.m_sPositionUpdates = 0;
            SendIDChange();
            stc::AppendPosResync(p, e.m_vPosition, e.GetYaw(), e.GetPitch(), e.GetRoll());
            m.m_vPosition = e.m_vPosition;
            TakeAngles(m, e);
            SetStep(m, {0.0f, 0.0f, 0.0f});
            return;
        }
    }
    const ZUMVector d = e.m_vPosition - m.m_vPosition;
    if (AllBelow(d, kPositionDeadBand)) return;
    ZUMVector v = StepOf(m);
    const ZUMVector a = d - v;
    SendIDChange();
    if (SquaredLength(a) < static_cast<double>(kSameStepBand)) {
        stc::AppendPosSameStep(p);
    } else if (AllBelow(a, kSmallStepLimit)) {
        const int32_t qx = StepTenths(a.x), qy = StepTenths(a.y), qz = StepTenths(a.z);
        stc::AppendPosStep8(p, static_cast<int8_t>(qx), static_cast<int8_t>(qy), static_cast<int8_t>(qz));
        v += ZUMVector{TenthsAsStep(qx), TenthsAsStep(qy), TenthsAsStep(qz)};
    } else if (AllBelow(a, kMediumStepLimit)) {
        const int32_t qx = StepTenths(a.x), qy = StepTenths(a.y), qz = StepTenths(a.z);
        stc::AppendPosStep16(p, static_cast<int16_t>(qx), static_cast<int16_t>(qy), static_cast<int16_t>(qz));
        v += ZUMVector{TenthsAsStep(qx), TenthsAsStep(qy), TenthsAsStep(qz)};
    } else {
        stc::AppendPosStep32(p, a);
        v += a;
    }
    SetStep(m, v);
    m.m_vPosition += v;
}

// A change of the yaw step below a tenth goes whole, as a float.
void Server_Client::UC_Update_Rotation() {
    Server_Client_Entity& m = *m_pCurrentMirror;
    Packet& p = *m_pUpdatePacket;
    const float n = m.GetYaw();
    const float diff = m_pCurrentEntity->GetYaw() - n;
    if (Below(diff, kYawBand)) return;
    float w = m.m_fYawStep;
    const float a = diff - w;
    SendIDChange();
    if (Below(a, kYawBand)) {
        stc::AppendYawSameStep(p);
    } else if (!Below(a, kSmallStepLimit) || StepTenths(a) == 0) {
        stc::AppendYawStep32(p, a);
        w += a;
    } else {
        const int32_t q = StepTenths(a);
        stc::AppendYawStep8(p, static_cast<int8_t>(q));
        w += TenthsAsStep(q);
    }
    m.m_fYawStep = w;
    SetMirrorYaw(m, n + w);
}

// A cache client keeps one label per first byte; a label is stored once until another label with
// the same first byte takes its slot.
void Server_Client::UC_LabelUpdate() {
    Server_Client_Entity& m = *m_pCurrentMirror;
    Packet& p = *m_pUpdatePacket;
    const std::string_view label = AsShortText(LabelText(*m_pCurrentEntity));
    if (label == LabelText(m)) return;
    if (!m_bCacheStrings || label.empty()) {
        stc::AppendLabel(p, label);
    } else {
        const uint8_t slot = static_cast<uint8_t>(label[0]);
        std::unique_ptr<std::string>& cached = m_apLabelCache[slot];
        if (cached == nullptr || *cached != label) {
            cached = std::make_unique<std::string>(label);
            stc::AppendLabelCacheStore(p, slot, label);
        }
        stc::AppendLabelCacheUse(p, slot);
    }
    m.SetLabel(std::string(label));
}

void Server_Client::UC_Update_UINT(void (*write)(Packet&, uint32_t), uint32_t value, uint32_t& sent) {
    if (value == sent) return;
    write(*m_pUpdatePacket, value);
    sent = value;
}

void Server_Client::UC_Update_String(void (*write)(Packet&, std::string_view), const std::string& value,
                                     std::string& sent) {
    if (value == sent) return;
    write(*m_pUpdatePacket, value);
    sent = value;
}

// ---------------------------------------------------------------- create records and scores

void Server_Client::UC_ProcessAdd2_FireBlock() {
    const Server_Entity& e = *m_pCurrentEntity;
    Server_Client_Entity& m = *m_pCurrentMirror;
    const uint16_t life = e.GetTypeCode() == kType_FireBlock ? static_cast<const Server_FireBlock&>(e).m_usLife : 0;
    if (IsCube(e.m_vSize)) {
        stc::AppendFireBlockCube(*m_pUpdatePacket, e.m_vSize.x, e.m_vPosition, e.m_vVelocity, life);
    } else {
        stc::AppendFireBlock(*m_pUpdatePacket, e.m_vSize, e.m_vPosition, e.m_vVelocity, life);
    }
    m.m_vSize = e.m_vSize;
    m.m_vPosition = e.m_vPosition;
    m.m_vVelocity = e.m_vVelocity;
}

// A player first met in the score list: its name and score fields, no create record.
void Server_Client::UC_ProcessAdd2_PlayerScore() {
    const Server_Player& player = PlayerOf(*this);
    Server_Client_Entity& m = *m_pCurrentMirror;
    SCE_Player& part = *m.EnsurePlayerPart();
    m.SetFlag(Server_Client_Entity::kFlag_NameSent, true);
    const std::string_view name = AsShortText(ShownName(*this, player));
    m.SetLabel(std::string(name));
    const uint8_t status = WireStatus(player);
    stc::AppendScorePlayer(*m_pUpdatePacket, name, status, WantCoins(player), WantProperty(player));
    TakeWireStatus(part, status);
    part.m_uiCoins = WantCoins(player);
    part.m_uiProperty = WantProperty(player);
    UC_Update_String(&stc::AppendPlayerTeam, player.m_strTeam, part.m_strTeam);
}

void Server_Client::UC_ProcessUpdate_PlayerScore() {
    const Server_Player& player = PlayerOf(*this);
    SCE_Player& part = *m_pCurrentMirror->EnsurePlayerPart();
    const uint8_t status = WireStatus(player);
    const uint32_t coins = WantCoins(player), property = WantProperty(player);
    if (status == WireStatus(part) && coins == part.m_uiCoins && property == part.m_uiProperty && player.m_strTeam == part.m_strTeam)
        return;
    SendIDChange();
    if (status != WireStatus(part)) {
        stc::AppendPlayerStatus(*m_pUpdatePacket, status);
        TakeWireStatus(part, status);
    }
    UC_Update_UINT(&stc::AppendPlayerCoins, coins, part.m_uiCoins);
    UC_Update_UINT(&stc::AppendPlayerProperty, property, part.m_uiProperty);
    UC_Update_String(&stc::AppendPlayerTeam, player.m_strTeam, part.m_strTeam);
}

// ---------------------------------------------------------------- administrator editor

// Stand-alone messages: no selection. The copies live in the own player's mirror.
void Server_Client::SendAdminSignals() {
    Server_Client_Entity* own = OwnPlayerMirror();
    if (own == nullptr || m_pPlayer == nullptr || m_pUpdatePacket == nullptr) return;
    const Server_Player& player = *m_pPlayer;
    SCE_Player& part = *own->EnsurePlayerPart();
    Packet& p = *m_pUpdatePacket;
    const bool editorOn = player.m_bEditorOn;
    if (editorOn != ((part.m_ucStatusBits & SCE_Player::kStatus_AdminMode) != 0)) {
        stc::AppendAdminMode(p, editorOn);
        part.m_ucStatusBits = static_cast<uint8_t>(editorOn ? (part.m_ucStatusBits | SCE_Player::kStatus_AdminMode)
                                                            : (part.m_ucStatusBits & ~SCE_Player::kStatus_AdminMode));
    }
    if (player.m_ucEditorMode != part.m_ucEditMode) {
        stc::AppendAdminEditMode(p, player.m_ucEditorMode);
        part.m_ucEditMode = player.m_ucEditorMode;
    }
    if (player.m_fEditorStep != part.m_fEditStep) {
        stc::AppendAdminEditStep(p, player.m_fEditorStep);
        part.m_fEditStep = player.m_fEditorStep;
    }
    if (player.m_pEditorSelection != part.m_pAdminSelection) {
        const Server_Client_Entity* selected = MirrorOf(player.m_pEditorSelection);
        stc::AppendAdminSelection(p, selected != nullptr ? selected->m_uiHandle : 0);
        part.m_pAdminSelection = player.m_pEditorSelection;
    }
}
