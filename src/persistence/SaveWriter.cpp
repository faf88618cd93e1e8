// Building the two save files from the live world, and writing them with their backups.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/ChatLog.h"
#include "game/Game.h"
#include "game/Server_Player.h"
#include "persistence/Server_File.h"
#include "platform/Clock.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "transport/TransportSettings.h"
#include "world/EntityKinds.h"

namespace {

using SCC = SaveCommandCode;

// The arithmetic is 15 * 24 * 108,000 = 38,880,000 and 90 * 24 * 108,000 = 233,280,000. Both are
// compared with a player's offline time in ticks, so a change of the tick rate means working out
// both again.
constexpr uint32_t kOfflineKeepAlwaysTicks = 38880000;  // 15 days at 108,000 ticks an hour
constexpr uint32_t kOfflineKeepAtMostTicks = 233280000; // 90 days
constexpr int64_t kKeepWorthAbove = 1000;               // coins and property together
constexpr uint16_t kTextureForcingDrawMode1 = 5;        // such entities always draw in mode 1
constexpr uint16_t kTextureOfRoundPad = 15;             // its NormalPad body byte says so
constexpr uint8_t kBuildingByteDisallowed = 2;          // record 3's building byte without defender building
// Written in place of a credential that is not a hash (one that failed to be made): longer than a
// plain password, so no reader converts it, and it verifies with no password.
constexpr std::string_view kLockedCredential =
    "$locked$no-password-hash-is-stored-for-this-player-reset-it-please";
// The text is 66 bytes long against a limit of 50. Cut to 50 bytes or fewer it would count as a
// plain password when read back, so the build stops instead.
static_assert(kLockedCredential.size() > kLegacyPasswordMaxBytes);

// One file image being built: the mode, the last label and a reused payload buffer.
class ImageWriter {
public:
    // The image is held by reference: the caller owns it, it must outlive the writer, and records
    // go after whatever it already holds, such as the version byte.
    ImageWriter(Packet& image, bool compact) : m_image(image), m_compact(compact) {}

    Packet& Image() { return m_image; }
    bool Compact() const { return m_compact; }

    // The payload buffer of the next extension record, emptied.
    Packet& Payload() {
        // A copy of one shared empty packet resets the payload. The reference handed out is to the
        // same buffer each time, so a payload must be used up before the next call clears it.
        static const Packet kEmpty;
        m_payload = kEmpty;  // keeps the buffer's storage
        return m_payload;
    }
    // Sends whatever the payload buffer holds at that moment. Payload() has to come first for each
    // record, or the bytes of the previous record go out again under the new code.
    void Extension(SCC code) { Append_QAX_StringCommand(m_image, SaveCommandKey(Code(code)), m_payload, m_compact); }
    void ExtensionU8(SCC code, uint8_t v) { Payload().AppendU8(v); Extension(code); }
    void ExtensionU32(SCC code, uint32_t v) { Payload().AppendU32(v); Extension(code); }
    void ExtensionI32(SCC code, int32_t v) { Payload().AppendI32(v); Extension(code); }
    void ExtensionF32(SCC code, float v) { Payload().AppendF32(v); Extension(code); }
    void ExtensionText(SCC code, std::string_view v) { Payload().AppendText(v); Extension(code); }

    // The label record, or the same-as-last record when compact mode allows it. No label counts
    // as the empty text.
    void Label(SCC code, const Entity& entity) {
        // The view points into the entity's own text, so nothing is copied unless the label turns
        // out to be new. An entity without a label is never dereferenced.
        const std::string_view label = entity.HasLabel() ? std::string_view(*entity.GetLabel()) : std::string_view();
        // The last label starts empty, so in compact mode a first entity without a label already
        // takes the short form. Owners Ann, Ann, Bob give a full record, a single byte and a full
        // record. The short form drops the code passed in, so the reader has to know from the
        // entity what kind of label it repeats.
        if (m_compact && label == m_lastLabel) {
            m_image.AppendU8(Code(SCC::QAX_NP_LABEL_SAME_AS_LAST));
            return;
        }
        m_image.AppendU8(Code(code));
        m_image.AppendText(label);
        // Updated only with a full record, which keeps it equal to the last text really present in
        // the image. That is the text a reader can repeat.
        m_lastLabel.assign(label);
    }

private:
    Packet& m_image;
    const bool m_compact;
    std::string m_lastLabel;  // of this file image only
    Packet m_payload;
};

// An empty label counts as none here. Pads are tested with this before Label() is called, so an
// unlabelled pad writes no label record and leaves the last label as it was.
bool HasLabelText(const Entity& e) { return e.HasLabel() && !e.GetLabel()->empty(); }

// Record 1 up to the body:
//   offset type  field
//   0      u8    1
//   1      u8    EntityTypeCode
//   2      vec3  position
//   14     vec3  size
//   26     f32   yaw (0 without rotation)
//   30     vec3  texture size
//   42     i32   texture, the 16-bit number sign-extended
//   46     i32   draw mode
//   50     body by type
void AppendEntityHead(Packet& image, uint8_t type, const Entity& e) {
    image.AppendU8(Code(SCC::QAX_FILE_ADD_ENTITY));
    image.AppendU8(type);
    image.AppendVector(e.m_vPosition);
    image.AppendVector(e.m_vSize);
    image.AppendF32(e.GetYaw());
    image.AppendVector(e.m_vTextureSize);
    // The cast to 16 signed bits comes before the widening, so texture 65535 is stored as -1 and
    // 40000 as -25536. Small numbers are unchanged.
    image.AppendI32(static_cast<int16_t>(e.m_usTexture));
    image.AppendI32(e.GetDrawMode());
}

// Yaw is already in the entity head at offset 26, so this record adds just the other two angles.
void AppendRotationRecord(Packet& image, const Entity& e) {
    image.AppendU8(Code(SCC::QAX_EXTRA_ROTATION));
    image.AppendF32(e.GetPitch());
    image.AppendF32(e.GetRoll());
}

// NormalPad body: u8 custom goal reward bit; u8 roaming cube goal bit; u8 1 for texture 15;
// u8 0; u32 attribute 6.
void AppendNormalPadBody(Packet& image, const Server_Entity& pad) {
    image.AppendU8(pad.HasCustomGoalReward() ? 1 : 0);
    image.AppendU8(pad.IsRoamingCubeGoal() ? 1 : 0);
    image.AppendU8(pad.m_usTexture == kTextureOfRoundPad ? 1 : 0);
    image.AppendU8(0);
    image.AppendU32(pad.GetEEA(kEEA_RoamingCubeGoalReward));
}

// Everything after the lift record that a world NormalPad carries.
void AppendWorldPadRecords(ImageWriter& w, const Server_Entity& pad) {
    Packet& image = w.Image();
    const GoalPadStuff* goal = pad.m_pGoalPad;

    uint8_t flags = 0;
    // Bit 0 tells a pad with goal data from one without. The message and warp point below are
    // written in both cases, as empty text and a zero vector without goal data, so they cannot
    // show the difference themselves. A goal pad that is also a flying surface gives 0x01 | 0x08 =
    // 0x09.
    if (goal != nullptr) flags |= 0x01;
    if (pad.IsTagPad()) flags |= 0x02;
    if (pad.IsNoFlyingSurface()) flags |= 0x04;
    if (pad.IsFlyingSurface()) flags |= 0x08;
    image.AppendU8(Code(SCC::QAX_NORMALPAD_EXTENSION_ONE));
    image.AppendU8(pad.IsDefenderBuildingAllowed() ? 0 : kBuildingByteDisallowed);
    image.AppendU8(flags);
    image.AppendText(goal != nullptr ? std::string_view(goal->m_strMessage) : std::string_view());
    image.AppendU32(pad.GetEEA(kEEA_RoamingCubeGoalReward));
    image.AppendVector(goal != nullptr ? goal->m_vWarpPoint : ZUMVector{0.0f, 0.0f, 0.0f});

    // Like the other optional records below, this one is left out for the value zero, so a missing
    // record stands for zero.
    if (goal != nullptr && goal->m_iCoins != 0) {
        image.AppendU8(Code(SCC::QAX_NORMALPAD_EXTENSION_TWO));
        image.AppendI32(goal->m_iCoins);
    }
    if (const uint32_t bouncy = pad.GetEEA(kEEA_BouncyAmount); bouncy != 0) {
        image.AppendU8(Code(SCC::QAX_BOUNCY_PAD));
        image.AppendU32(bouncy);
    }
    if (HasLabelText(pad)) w.Label(SCC::QAX_NP_LABEL, pad);
    if (pad.IsTagPad()) {
        w.ExtensionU32(SCC::QAX_TAGPAD_AMOUNT, pad.GetEEA(kEEA_TagPadCoinsPerSecond));
        // The time left is written only while a lock is running, whereas the amount and the
        // starting lock time are written for every tag pad, zero or not.
        if (const uint32_t left = pad.GetEEA(kEEA_TagPadLockTimeLeft); left != 0)
            w.ExtensionU32(SCC::QAX_TAGPAD_LOCK_TIME, left);
        w.ExtensionU32(SCC::QAX_TAGPAD_STARTING_LOCK_TIME, pad.GetEEA(kEEA_TagPadStartingLockTime));
    }
    // The attribute holds the inverse while the record holds the factor itself: an inverse of 55
    // is stored as 255 - 55 = 200. An inverse of 0 writes nothing and so stands for the full 255.
    if (const uint32_t inverse = pad.GetEEA(kEEA_InverseAlpha); inverse != 0)
        w.ExtensionU8(SCC::QAX_ALPHA_BLEND_FACTOR, static_cast<uint8_t>(255 - inverse));
    if (pad.IsJailSurface()) {
        w.ExtensionU8(SCC::KTR_ENTITY_JAIL_DISALLOW, 1);
        platform::ConsolePrintf("(Write) We wrote a KTR_ENTITY_JAIL_DISALLOW to the datafile!\n");
    }
    if (pad.IsReleaseSurface()) {
        w.ExtensionU8(SCC::KTR_ENTITY_JAIL_RELEASE, 1);
        platform::ConsolePrintf("(Write) We wrote a KTR_ENTITY_JAIL_RELEASE to the datafile!\n");
    }
    if (goal != nullptr && goal->m_iRovuzadValue != 0) {
        w.ExtensionI32(SCC::KTR_ROVUZAD, goal->m_iRovuzadValue);
        platform::ConsolePrintf("(Write) We wrote a KTR_ROVUZAD to the datafile!\n");
    }
}

// Players, defender and palace cubes, player-built pads and powerups are not world entities.
bool IsWorldFileEntity(const Server_Entity& e) {
    switch (e.GetTypeCode()) {
    case kType_NormalPad:
        // A NormalPad is dropped when a player built it, since the players file has it, or when
        // its goal data has a nonzero kind. A pad without goal data passes, and the null test must
        // come first.
        return !e.IsPlayerBuilt() && (e.m_pGoalPad == nullptr || e.m_pGoalPad->m_usKind == 0);
    case kType_LumabelCube:
    case kType_SerafindeCube:
    case kType_GrumboldCube:
        return true;
    default:
        return false;
    }
}

// Appends one entity as its head, the body for its type, then rotation, lift and, for a NormalPad,
// the pad records. The follow-up records carry no entity id, so they must stay directly behind the
// entity they describe. The entity is not const because texture 5 sets its draw mode.
void AppendWorldEntity(ImageWriter& w, Server_Entity& e) {
    Packet& image = w.Image();
    const uint8_t type = e.GetTypeCode();
    AppendEntityHead(image, type, e);
    // The casts below rely on the type code matching the real class. A GrumboldCube has no branch
    // because it has no body: its record ends with the head, after 50 bytes.
    if (type == kType_NormalPad) {
        AppendNormalPadBody(image, e);
    } else if (type == kType_LumabelCube) {
        image.AppendVector(static_cast<const Server_LumabelCube&>(e).m_vHome);
    } else if (type == kType_SerafindeCube) {
        const auto& cube = static_cast<const Server_SerafindeCube&>(e);
        image.AppendF32(cube.m_fHoverHeight);
        image.AppendVector(cube.m_vHome);
    }
    if (e.m_usTexture == kTextureForcingDrawMode1) e.SetDrawMode(1);

    AppendRotationRecord(image, e);
    Append_QAX_ENTITY_LIFTINFO(image, e, w.Compact());
    if (type == kType_NormalPad) AppendWorldPadRecords(w, e);
}

// The saved rows of the settings table, in table order.
void AppendSettings(ImageWriter& w, const Game& game) {
    // The order of the table rows is the order of the records in the file. Rows with save code 0
    // live only as long as the program runs.
    for (const SettingRow& row : SettingsTable()) {
        if (row.saveCode == 0) continue;
        const SCC code = static_cast<SCC>(row.saveCode);
        // A double holds every 32-bit integer and every float exactly, so passing all types
        // through one and casting back loses nothing. The cast must match the row's type, as it
        // decides the width and form of the payload.
        const double value = SettingValue(row, game);
        switch (row.type) {
            case SettingType::U32: w.ExtensionU32(code, static_cast<uint32_t>(value)); break;
            case SettingType::I32: w.ExtensionI32(code, static_cast<int32_t>(value)); break;
            case SettingType::F32: w.ExtensionF32(code, static_cast<float>(value)); break;
            case SettingType::Bool: w.ExtensionU8(code, value != 0.0 ? 1 : 0); break;
        }
    }
}

// Appends a player as the entity record followed by records that add to it, so that record has to
// come first. Some follow as a bare code and value, the others as extension records through the
// writer.
void AppendPlayer(ImageWriter& w, const Server_Player& p) {
    Packet& image = w.Image();
    Append_QAX_FILE_ADD_ENTITY_Player(image, p);
    AppendRotationRecord(image, p);
    // Despite the code's name, this record carries the property value. The pocket coins are in the
    // entity record.
    image.AppendU8(Code(SCC::QAX_OFFPLAYER_COINS));
    image.AppendU32(static_cast<uint32_t>(p.m_iPropertyValue));
    image.AppendU8(Code(SCC::QAX_PLAYER_TEMP_EFFECTS));
    // Every slot is written, empty ones too, and no count goes with them. The reader must expect
    // the same number of slots, so changing the size of the array changes the file format.
    for (const PowerupSlot& slot : p.m_aPowerups) {
        image.AppendText(slot.m_strName);
        image.AppendF32(slot.m_fTime);
        image.AppendU32(slot.m_uiId);
    }
    if (p.m_sAdminLevel > 0) {
        image.AppendU8(Code(SCC::QAX_ADMIN_LEVEL));
        image.AppendI32(p.m_sAdminLevel);
    }
    if (p.m_bMayChangeCoins) {
        image.AppendU8(Code(SCC::QAX_ADMIN_PERMIT_COIN_CHANGING));
        image.AppendU8(1);
    }
    w.ExtensionU32(SCC::QAX_TICKS_SINCE_LAST_LOGIN, p.m_uiOfflineTime);
    w.ExtensionText(SCC::QAX_PLAYER_TEAMNAME, p.m_strTeam);
    // One record for each ignored name. An empty list leaves no trace, while the team name above
    // is written even when empty.
    for (const std::string* name : p.m_ignoreList) w.ExtensionText(SCC::QAX_IGNORE_LIST_ENTRY, *name);
    // The entity record holds only the low 32 bits; a balance they cannot hold also goes whole.
    if (p.m_iPocketCoins < 0 || p.m_iPocketCoins > int64_t{UINT32_MAX}) {
        Packet& payload = w.Payload();
        // The low half goes first. A balance of 5,000,000,000 becomes 705,032,704 and 1, since 1 *
        // 4,294,967,296 + 705,032,704 gives it back. The step through uint64_t keeps the bit
        // pattern of a negative balance, so -1 becomes two halves with all bits set.
        payload.AppendU32(static_cast<uint32_t>(static_cast<uint64_t>(p.m_iPocketCoins)));
        payload.AppendU32(static_cast<uint32_t>(static_cast<uint64_t>(p.m_iPocketCoins) >> 32));
        // This record has a key of its own rather than a command code, so it bypasses Extension().
        // The span looks into the shared payload buffer and is good only until the next Payload()
        // call.
        AppendKeyedRecord(image, kPocketCoins64Key, std::span<const uint8_t>(payload.Data(), payload.Size()));
    }
}

void AppendKestroCube(ImageWriter& w, const Server_Entity& cube) {
    AppendEntityHead(w.Image(), kType_KestroCube, cube);
    // Written even without text, unlike the label of a pad, so each defender cube is followed by a
    // label record or the same-as-last byte.
    w.Label(SCC::QAX_KESTROCUBE_OWNER_NAME, cube);
    Append_QAX_ENTITY_LIFTINFO(w.Image(), cube, w.Compact());
    w.ExtensionU32(SCC::QAX_STORED_COINS, cube.m_uiStoredCoins);
    // Written only for a cube without the moving bit. A missing record therefore means that it was
    // moving.
    if (!cube.HasMovingBit()) w.ExtensionU8(SCC::QAX_WAS_MOVING_AT_SAVE_TIME, 0);
}

// The label and the hit points are written for every palace cube, zero or empty included. Only the
// bounce record depends on its value.
void AppendPalaceCube(ImageWriter& w, const Server_PalaceCube& cube) {
    Packet& image = w.Image();
    AppendEntityHead(image, kType_PalaceCube, cube);
    w.Label(SCC::QAX_NP_LABEL, cube);
    if (const uint32_t bouncy = cube.GetEEA(kEEA_BouncyAmount); bouncy != 0) {
        image.AppendU8(Code(SCC::QAX_BOUNCY_PAD));
        image.AppendU32(bouncy);
    }
    w.ExtensionU32(SCC::QAX_PALACECUBE_HP, cube.m_uiHitPoints);
}

void AppendPlayerBuiltPad(ImageWriter& w, const Server_Entity& pad) {
    Packet& image = w.Image();
    AppendEntityHead(image, kType_NormalPad, pad);
    // Two zero words fill the same 8 bytes that AppendNormalPadBody writes for a world pad. The
    // reader sees the same type code for both, so the two bodies must keep the same length.
    image.AppendU32(0);  // the four body bytes
    image.AppendU32(0);  // attribute 6
    if (const uint32_t bouncy = pad.GetEEA(kEEA_BouncyAmount); bouncy != 0) {
        image.AppendU8(Code(SCC::QAX_BOUNCY_PAD));
        image.AppendU32(bouncy);
    }
    image.AppendU8(Code(SCC::QAX_PLAYER_CREATED_BLOCK));
    image.AppendU8(pad.IsPlayerBuilt() ? 1 : 0);
    image.AppendU32(0);
    if (!pad.HasMovingBit()) w.ExtensionU8(SCC::QAX_WAS_MOVING_AT_SAVE_TIME, 0);
    // The last label carries over from the cubes written earlier into the same image, so in
    // compact mode the first pad can refer back to the label of the last palace cube.
    if (HasLabelText(pad)) w.Label(SCC::QAX_NP_LABEL, pad);
    Append_QAX_ENTITY_LIFTINFO(image, pad, w.Compact());
    w.ExtensionU32(SCC::QAX_STORED_COINS, pad.m_uiStoredCoins);
}

void ReportWriteFailure(const std::string& path) {
    // Taken before anything else because the logging below may itself change errno. For the same
    // reason callers must report straight after the failed call.
    const std::string reason = std::strerror(errno);
    LogChat("WARNING", "Could not write the save file " + path + ": " + reason);
    platform::ConsoleWrite("WARNING: could not write " + path + " (" + reason + ")\n");
}

} // namespace

bool IsPlayerKeptInSave(const Server_Player& p) {
    // Comes before the age limit, so an administrator is kept however long the absence. For others
    // both time limits are inclusive and the worth is not: after 16 days (41,472,000 ticks) a
    // player worth 1001 stays and one worth 1000 is left out. Leaving out concerns the file alone;
    // the player in the world is not touched.
    if (p.m_sAdminLevel != 0) return true;
    if (p.m_uiOfflineTime > kOfflineKeepAtMostTicks) return false;
    return p.NetWorth() > kKeepWorthAbove || p.m_uiOfflineTime <= kOfflineKeepAlwaysTicks;
}

// Player body after the head:
//   text  name
//   text  password credential (a salted hash, more than 50 bytes)
//   u32   hit points
//   u8    0
//   u8    modal text showing
//   u8    no warp on ENTER
//   text  modal text ("" while not showing)
//   u32   pocket coins, low 32 bits
//   vec3  warp target
//   vec3  start point
void Append_QAX_FILE_ADD_ENTITY_Player(Packet& image, const Server_Player& p) {
    AppendEntityHead(image, kType_Player, p);
    image.AppendText(p.m_strName);
    // A credential of 50 bytes or fewer would be a plain password and is never written; the locked
    // text goes in its place. At 51 bytes it is taken for a hash and written as it is.
    image.AppendText(p.m_strPassword.size() > kLegacyPasswordMaxBytes ? std::string_view(p.m_strPassword)
                                                                     : kLockedCredential);
    image.AppendU32(p.m_uiHitPoints);
    image.AppendU8(0);
    image.AppendU8(p.m_bModalTextShowing);
    image.AppendU8(p.m_bNoWarpOnEnter);
    image.AppendText(p.m_bModalTextShowing ? std::string_view(p.m_strModalText) : std::string_view());
    // Keeps the low half only, with no sign of any loss here. AppendPlayer adds the whole balance
    // in a further record when it does not fit.
    image.AppendU32(static_cast<uint32_t>(static_cast<uint64_t>(p.m_iPocketCoins)));
    image.AppendVector(p.m_vWarpTarget);
    image.AppendVector(p.m_vStartPoint);
}

// Without a lift, or with a spline that is not finalised, nothing is written and the entity is
// saved as one without a lift.
void Append_QAX_ENTITY_LIFTINFO(Packet& image, const Server_Entity& e, bool compact) {
    const LiftStuff* lift = e.m_pLift;
    if (lift == nullptr) return;
    Packet payload;
    if (!lift->m_ucSpline) {
        payload.AppendU8(lift->m_ucDirection ? 1 : 0);
        // A straight lift is always 29 bytes: the direction, two end points of 12 bytes and the
        // speed. Its progress is not part of the record, unlike that of a spline.
        payload.AppendVector(lift->m_vPointA);
        payload.AppendVector(lift->m_vPointB);
        payload.AppendF32(lift->m_fSpeed);
        Append_QAX_StringCommand(image, SaveCommandKey(Code(SCC::QAX_ENTITY_LIFTINFO)), payload, compact);
    } else if (lift->m_ucFinalized) {
        payload.AppendU8(lift->m_ucDirection ? 1 : 0);
        payload.AppendF32(lift->m_fSpeed);
        payload.AppendF32(lift->m_fProgress);
        // The count must precede the points, since the reader needs it to know how many follow.
        // Three points make a payload of 1 + 4 + 4 + 4 + 3 * 12 = 49 bytes.
        payload.AppendU32(lift->m_controlPoints.Count());
        for (const ZUMVector* point : lift->m_controlPoints) payload.AppendVector(*point);
        Append_QAX_StringCommand(image, SaveCommandKey(Code(SCC::QAX_ENTITY_SPLINELIFTINFO)), payload, compact);
    }
}

void BuildWorldFileImage(Game& game, const PowerupSpawnTable& table, Packet& image) {
    ImageWriter w(image, g_bCompactSaveMode);
    image.AppendU8(kSaveFileVersion);

    ZUMFastArray_Entity& all = game.Group(kGroup_All);
    // Sorts the live group itself, not a copy. The order in the file follows from memory
    // addresses, so the same world may be written in another order in the next run.
    all.SortByAddresses();
    for (uint32_t i = 0; i < all.Count(); ++i) {
        Server_Entity* e = all.EntityAs<Server_Entity>(i);
        // The group also holds players and what they built; the filter leaves those to the players
        // file.
        if (IsWorldFileEntity(*e)) AppendWorldEntity(w, *e);
    }

    // Position and kind sit in two separate lists. With 5 positions and 4 kinds only 4 rows are
    // written, so neither list is read past its end.
    const uint32_t rows = std::min<uint32_t>(table.positions.Count(), static_cast<uint32_t>(table.kinds.size()));
    for (uint32_t i = 0; i < rows; ++i) {
        image.AppendU8(Code(SCC::QAX_TEMP_POWERUP_TABLE_ADD));
        image.AppendVector(*table.positions[i]);
        image.AppendU32(table.kinds[i]);
    }
    AppendSettings(w, game);
}

// Writes four groups through a single writer, players first, so the last label runs on from one
// group to the next. Changing the order of the loops changes which labels compact mode can
// shorten. Players are the only ones filtered; cubes and pads are written even when their owner is
// left out.
void BuildPlayersFileImage(Game& game, bool compact, Packet& image) {
    ImageWriter w(image, compact);
    image.AppendU8(kSaveFileVersion);

    ZUMFastArray_Entity& players = game.Group(kGroup_Players);
    players.SortByAddresses();
    for (uint32_t i = 0; i < players.Count(); ++i) {
        const auto* p = players.EntityAs<Server_Player>(i);
        if (IsPlayerKeptInSave(*p)) AppendPlayer(w, *p);
    }

    ZUMFastArray_Entity& kestros = game.Group(kGroup_KestroCubes);
    kestros.SortByAddresses();
    for (uint32_t i = 0; i < kestros.Count(); ++i) AppendKestroCube(w, *kestros.EntityAs<Server_Entity>(i));

    ZUMFastArray_Entity& palaces = game.Group(kGroup_PalaceCubes);
    palaces.SortByAddresses();
    for (uint32_t i = 0; i < palaces.Count(); ++i) AppendPalaceCube(w, *palaces.EntityAs<Server_PalaceCube>(i));

    ZUMFastArray_Entity& built = game.Group(kGroup_PlayerBuiltPads);
    built.SortByAddresses();
    for (uint32_t i = 0; i < built.Count(); ++i) AppendPlayerBuiltPad(w, *built.EntityAs<Server_Entity>(i));
}

std::string BackupPath(const std::string& name, const std::string& infix) {
    const platform::LocalTime t = platform::NowLocal();
    // Six numbers of at most 11 characters, six underscores and the end mark need 73 bytes at
    // worst, so 96 cannot be cut short.
    char stamp[96];
    // The numbers have no leading zeros, so month 3 is "3" and sorting the backups by name does
    // not sort them by time.
    std::snprintf(stamp, sizeof stamp, "%d_%d_%d_%d_%d_%d_", t.month, t.day, t.year, t.hour, t.minute, t.second);
    return std::string(kBackupFolder) + "/" + stamp + infix + name;
}

// Compares the bare file name. A name with a folder or a time stamp in front would not match and
// would get shared access, so callers pass the plain name and use the result for the copies too.
platform::FileAccess SaveFileAccess(const std::string& name) {
    return name == kPlayersFileName ? platform::FileAccess::OwnerOnly : platform::FileAccess::Shared;
}

bool WritePacketToQAXFile(const Packet& image, const std::string& name, const std::string& folder) {
    bool ok = true;
    const platform::FileAccess access = SaveFileAccess(name);
    const std::string backup = folder + BackupPath(name, "");
    // The copy is written first, but its failure does not stop the real file from being written
    // below. If the folder cannot be made the copy is not tried, and the report names the copy in
    // either case.
    if (!platform::MakeDirectory(folder + kBackupFolder) ||
        !platform::WriteFileAtomic(backup, image.Data(), image.Size(), access)) {
        ReportWriteFailure(backup);
        ok = false;
    }
    const std::string path = folder + name;
    // Either failure alone makes the result false, so false does not mean that the save file
    // itself is out of date.
    if (!platform::WriteFileAtomic(path, image.Data(), image.Size(), access)) {
        ReportWriteFailure(path);
        ok = false;
    }
    return ok;
}

bool SaveWorldFile(Game& game, const PowerupSpawnTable& table, const std::string& folder) {
    Packet image;
    BuildWorldFileImage(game, table, image);
    return WritePacketToQAXFile(image, kWorldFileName, folder);
}

// The caller chooses the compact form here, whereas the world file takes it from the global
// setting.
bool SavePlayersFile(Game& game, bool compact, const std::string& folder) {
    Packet image;
    BuildPlayersFileImage(game, compact, image);
    return WritePacketToQAXFile(image, kPlayersFileName, folder);
}
