// Loading: the replay of one save file image, and the start-up load of both files.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/ChatLog.h"
#include "foundation/PasswordCredential.h"
#include "game/Game.h"
#include "game/LiftPath.h"
#include "game/Server_Player.h"
#include "persistence/LegacyPasswords.h"
#include "persistence/Server_File.h"
#include "platform/Console.h"
#include "platform/Files.h"
#include "transport/TransportSettings.h"
#include "world/EntityKinds.h"

namespace {

using SCC = SaveCommandCode;

constexpr uint16_t kTextureZeroLoadsAs = 8;            // texture 0 is not drawable
constexpr uint16_t kTextureForcingDrawMode1 = 5;
constexpr uint16_t kTextureOfIRSCube = 73;             // the IRS cube holds a larger purse
constexpr uint16_t kTextureOfBuildingBlock = 42;       // a player's BuildingBlock holds a larger purse
constexpr uint32_t kIRSCubeStoredCoins = 300000;
constexpr uint32_t kBuildingBlockStoredCoins = 300000;
// Given to an entity by record 11 whether or not its built bit is set, unless it has texture 42. A
// stored-coins record read later replaces the value.
constexpr uint32_t kOtherBuiltStoredCoins = 5000;
constexpr uint32_t kTagPadDefaultCoinsPerSecond = 10;  // a tag pad of record 3 before its amount
constexpr uint32_t kTagPadDefaultStartingLockTime = 10800;  // seconds: three hours
constexpr uint32_t kPlayerStaggerCycle = 6;            // spreads the offline scans over six ticks
constexpr uint32_t kKestroStaggerCycle = 6;
constexpr uint32_t kRoamingStaggerCycle = 5;
constexpr uint32_t kSpiritOfKestroMaxTime = 10;        // a longer stored time is cut to this
constexpr uint32_t kVectorBytes = 12;

// The state of one replay (one file).
struct Replay {
    // Holds references, so the game, the image and the context must outlive the replay.
    Replay(Game& g, Packet& i, LoadContext& c) : game(g), image(i), context(c) {}

    Game& game;
    Packet& image;
    LoadContext& context;
    Server_Entity* current = nullptr;
    // The entity being read is filed in its groups and zones once, when its last record is in:
    // filing after every record costs a walk over every zone it covers, and a damaged file can
    // make that the whole grid, record after record.
    Server_Entity* unfiled = nullptr;
    std::string lastLabel;
    uint8_t code = 0;            // of the record being replayed
    bool skipFlag = false;
    uint32_t skipCount = 0;
    uint32_t playerStagger = 0;
    uint32_t kestroStagger = 0;
    uint32_t roamingStagger = 0;
    uint32_t sanitised = 0;      // non-finite floats replaced by 0
    uint32_t clampedSizes = 0;   // sizes cut to kLoadedSizeMax
    LoadResult result = LoadResult::Done;
    std::vector<PlainPasswordToHash> plainPasswords;
    std::vector<std::string> lockedPlayers;  // names of players whose credential was damaged
};

// ---- bounded field reads: a field cut short by the end of the image reads as 0, and the load
// counts as partial

uint32_t Counted(Replay& r, uint32_t got, uint32_t wanted) {
    if (got < wanted) r.context.partial = true;
    return got;
}
uint8_t U8(Replay& r) { uint8_t v = 0; Counted(r, r.image.ReadU8(v), 1); return v; }
bool Flag(Replay& r) { return U8(r) != 0; }
uint32_t U32(Replay& r) { uint32_t v = 0; Counted(r, r.image.ReadU32(v), 4); return v; }
int32_t I32(Replay& r) { int32_t v = 0; Counted(r, r.image.ReadI32(v), 4); return v; }
float F32(Replay& r) {
    float v = 0.0f;
    Counted(r, r.image.ReadF32(v), 4);
    if (!std::isfinite(v)) {
        ++r.sanitised;
        v = 0.0f;
    }
    return v;
}
ZUMVector Vec(Replay& r) {
    const float x = F32(r);
    const float y = F32(r);
    const float z = F32(r);
    return {x, y, z};
}
std::string Text(Replay& r) {
    std::string t;
    if (!r.image.ReadText(t)) r.context.partial = true;
    return t;
}
std::string LabelText(Replay& r) {
    std::string t = Text(r);
    if (t.size() > kMaxLabelBytes) t.resize(kMaxLabelBytes);
    return t;
}
void Skip(Replay& r, uint32_t count) {
    if (count > r.image.BytesLeft()) r.context.partial = true;
    uint8_t sink[4096];
    while (count > 0 && r.image.BytesLeft() > 0) count -= r.image.Read(sink, std::min<uint32_t>(count, sizeof sink));
}

// ---- the current entity, by what a record needs of it

Server_Player* CurrentPlayer(Replay& r) {
    // The type code is checked before the downcast, so a player record that follows another kind
    // of entity yields null and its value is dropped.
    return r.current != nullptr && r.current->GetTypeCode() == kType_Player ? static_cast<Server_Player*>(r.current)
                                                                             : nullptr;
}
Server_PalaceCube* CurrentPalace(Replay& r) {
    return r.current != nullptr && r.current->GetTypeCode() == kType_PalaceCube
               ? static_cast<Server_PalaceCube*>(r.current)
               : nullptr;
}
// Clearing the pointer makes a second call harmless. It runs before the next entity is made and
// once more after the loop, because no further record 1 comes to file the last entity.
void FileUnfiled(Replay& r) {
    if (r.unfiled == nullptr) return;
    r.game.AddEntityToZonesAndGroups(r.unfiled);
    r.unfiled = nullptr;
}
// An entity still waiting in unfiled needs no update, since FileUnfiled will place it by its final
// state. A handler calls this after changing the fields that decide the groups.
void Regroup(Replay& r) {
    if (r.current != r.unfiled) r.game.UpdateGroupsAndZonesEntityIsIn(r.current);
}
// Created on first use and owned through the entity's raw pointer. R_PadExtensionOne deletes it
// and resets the pointer, after which the next call here makes a new one.
GoalPadStuff& GoalPadOf(Server_Entity* e) {
    if (e->m_pGoalPad == nullptr) e->m_pGoalPad = new GoalPadStuff();
    return *e->m_pGoalPad;
}
// Records 26 and 255 for the same entity share one LiftStuff, the later record overwriting the
// fields they have in common.
LiftStuff& LiftOf(Server_Entity* e) {
    if (e->m_pLift == nullptr) e->m_pLift = new LiftStuff();
    return *e->m_pLift;
}
// Returns the value from before the step, so a cycle of 6 hands out 0, 1, 2, 3, 4, 5 and then 0
// again.
uint32_t NextInCycle(uint32_t& counter, uint32_t cycle) {
    const uint32_t value = counter;
    counter = (counter + 1) % cycle;
    return value;
}
// The comparison is made in 64 bits, so a stored value above 2147483647 does not turn negative
// before it is capped at kCoinLimit.
int64_t PocketCoinsFromU32(uint32_t stored) { return std::min<int64_t>(stored, Server_Player::kCoinLimit); }

// ---- record 1
//
//   offset type  field
//   0      u8    1 (read by the loop)
//   1      u8    EntityTypeCode: 1, 4, 8, 9, 10, 11 or 12
//   2      vec3  position
//   14     vec3  size
//   26     f32   yaw
//   30     vec3  texture size
//   42     i32   texture (low 16 bits; 0 loads as 8)
//   46     i32   draw mode (low 2 bits; 1 for texture 5)
//   50     body: player: text name; text credential; u32 hit points; u8 0; u8 modal text showing;
//                  u8 no warp on ENTER; text modal text; u32 pocket coins; vec3 warp target;
//                  vec3 start point
//                NormalPad: u8 custom goal reward; u8 roaming cube goal; u8; u8; u32 attribute 6
//                first roaming cube: vec3 home; second: f32 hover height, vec3 home; others none

bool IsSavedEntityType(uint8_t type) {
    // Only these types get as far as MakeEntityByType; any other byte ends the replay with
    // BadEntityType, apart from the fire block, which R_AddEntity tests first.
    switch (type) {
    case kType_Player: case kType_NormalPad: case kType_LumabelCube: case kType_SerafindeCube:
    case kType_KestroCube: case kType_PalaceCube: case kType_GrumboldCube:
        return true;
    default:
        return false;
    }
}

// A stored credential that is cut short of a hash, or begins like one: only a hash is stored by
// this server, and no one could have typed it as an old password.
bool IsDamagedCredential(std::string_view credential) {
    constexpr std::string_view kHashScheme = "$argon2";
    return credential.size() <= kLegacyPasswordMaxBytes && credential.starts_with(kHashScheme);
}

void ReadPlayerBody(Replay& r, Server_Player* p) {
    p->m_bKestroSpirit = 0;
    p->m_fJumpBoost = 0.0f;
    p->m_strName = Text(r);
    if (r.context.applyFilteringToName) {
        r.context.applyFilteringToName(p);
    } else {
        p->m_strDisplayName = p->m_strName;
        p->m_bDisplayNameOn = 1;
    }
    std::string credential;
    const bool whole = r.image.ReadText(credential);
    if (!whole || IsDamagedCredential(credential)) {
        // Neither a hash nor a password anyone chose: taking it as a plain password would let the
        // empty password, or the public first bytes of a hash, log in.
        credential::Wipe(credential);
        p->m_strPassword = std::string(credential::kLockedCredential);
        r.lockedPlayers.push_back(p->m_strName);
        r.context.partial = true;
    } else if (credential.size() > kLegacyPasswordMaxBytes) {
        p->m_strPassword = std::move(credential);
    } else {
        p->m_strPassword.clear();
        r.plainPasswords.push_back({p, std::move(credential)});
    }
    p->m_uiHitPoints = std::min(U32(r), kPlayerHitPointsMax);
    U8(r);
    p->m_bModalTextShowing = Flag(r);
    p->m_bNoWarpOnEnter = Flag(r);
    std::string modal = Text(r);
    p->m_strModalText = p->m_bModalTextShowing ? std::move(modal) : std::string();
    p->m_iPocketCoins = PocketCoinsFromU32(U32(r));
    p->m_vWarpTarget = Vec(r);
    p->m_vStartPoint = Vec(r);
    p->m_bMoving = 1;
    p->m_uiOfflineScanCounter = NextInCycle(r.playerStagger, kPlayerStaggerCycle);
}

// Each case must consume exactly the body of its type. Palace and Grumbold cubes have no body and
// fall to the default.
void ReadBody(Replay& r, Server_Entity* e) {
    switch (e->GetTypeCode()) {
    case kType_Player:
        ReadPlayerBody(r, static_cast<Server_Player*>(e));
        break;
    case kType_NormalPad: {
        e->SetCustomGoalReward(Flag(r));
        e->SetRoamingCubeGoal(Flag(r));
        U8(r);
        U8(r);
        // Read for every pad but applied only to a roaming cube goal, so the goal flag has to be
        // set first. Record 3 carries the same attribute again.
        const uint32_t reward = U32(r);
        if (e->IsRoamingCubeGoal()) e->SetEEA(kEEA_RoamingCubeGoalReward, reward);
        break;
    }
    case kType_LumabelCube: {
        auto* cube = static_cast<Server_LumabelCube*>(e);
        cube->m_vHome = Vec(r);
        cube->m_sSkipCounter = static_cast<int16_t>(NextInCycle(r.roamingStagger, kRoamingStaggerCycle));
        break;
    }
    case kType_SerafindeCube: {
        auto* cube = static_cast<Server_SerafindeCube*>(e);
        cube->m_fHoverHeight = F32(r);
        cube->m_vHome = Vec(r);
        cube->m_sSkipCounter = static_cast<int16_t>(NextInCycle(r.roamingStagger, kRoamingStaggerCycle));
        break;
    }
    // Reads no bytes. The purse depends on the texture, which R_AddEntity has set by now, and a
    // stored-coins record replaces it.
    case kType_KestroCube: {
        auto* cube = static_cast<Server_KestroCube*>(e);
        cube->SetMovingBit(true);
        cube->m_uiScanCounter = NextInCycle(r.kestroStagger, kKestroStaggerCycle);
        cube->m_uiStoredCoins = cube->m_usTexture == kTextureOfIRSCube ? kIRSCubeStoredCoins
                                                                       : Server_Entity::kKestroStoredCoins;
        break;
    }
    default:
        break;
    }
}

ZUMVector BoundedSize(Replay& r, ZUMVector size) {
    const ZUMVector bounded{std::min(size.x, kLoadedSizeMax.x), std::min(size.y, kLoadedSizeMax.y),
                            std::min(size.z, kLoadedSizeMax.z)};
    if (bounded.x != size.x || bounded.y != size.y || bounded.z != size.z) ++r.clampedSizes;
    return bounded;
}

void R_AddEntity(Replay& r) {
    FileUnfiled(r);
    uint8_t type = 0;
    if (r.image.ReadU8(type) == 0) {  // the file ends here: truncated, not damaged
        r.context.partial = true;
        return;
    }
    if (type == kType_FireBlock) {
        r.result = LoadResult::FireBlockEntity;
        return;
    }
    Server_Entity* e = IsSavedEntityType(type) ? MakeEntityByType(type) : nullptr;
    if (e == nullptr) {
        r.result = LoadResult::BadEntityType;
        return;
    }
    e->m_vPosition = Vec(r);
    e->m_vSize = BoundedSize(r, Vec(r));
    e->SetYaw(F32(r));
    e->TryDeallocRotation();
    e->m_vTextureSize = Vec(r);
    const uint16_t texture = static_cast<uint16_t>(I32(r) & 0xFFFF);
    e->m_usTexture = texture == 0 ? kTextureZeroLoadsAs : texture;
    const uint8_t drawMode = static_cast<uint8_t>(I32(r) & 0x3);
    e->SetDrawMode(e->m_usTexture == kTextureForcingDrawMode1 ? 1 : drawMode);
    ReadBody(r, e);
    // Filed once its records are all read: the same groups and zones as filing the factory's
    // entity and then regrouping it after each record.
    r.unfiled = e;
    r.current = e;
}

// ---- entity records

void R_Nothing(Replay&) {}
// The value has no use any more, but its four bytes must be consumed to reach the next record
// code.
void R_DropU32(Replay& r) { U32(r); }

// Flags of 10, for example, set bits 1 and 3: the goal data is removed, the pad becomes a tag pad
// paying the default 10 and a flying surface, and the no-flying mark is cleared.
void R_PadExtensionOne(Replay& r) {
    const uint8_t building = U8(r);
    const uint8_t flags = U8(r);
    std::string message = Text(r);
    const uint32_t reward = U32(r);
    const ZUMVector warp = Vec(r);
    Server_Entity* e = r.current;
    if (e == nullptr) return;
    // Only bit 1 counts, so 0 allows defender building and 2 forbids it.
    e->SetDefenderBuildingAllowed((building & 0x02) == 0);
    if (flags & 0x01) {
        GoalPadStuff& goal = GoalPadOf(e);
        goal.m_strMessage = std::move(message);
        goal.m_vWarpPoint = warp;
    } else {
        // Without bit 0 the goal data goes, together with any coins or Rovuzad value already read
        // into it. Records 4 and 252 therefore have to come after this one.
        delete e->m_pGoalPad;
        e->m_pGoalPad = nullptr;
    }
    e->SetTagPad((flags & 0x02) != 0);
    // Holds until a tag pad amount record supplies the real figure, so that record must come
    // later.
    if (flags & 0x02) e->SetEEA(kEEA_TagPadCoinsPerSecond, kTagPadDefaultCoinsPerSecond);
    e->SetNoFlyingSurface((flags & 0x04) != 0);
    e->SetFlyingSurface((flags & 0x08) != 0);
    if (e->IsRoamingCubeGoal()) e->SetEEA(kEEA_RoamingCubeGoalReward, reward);
    Regroup(r);
}

// Does not create goal data: without a preceding record 3 that set bit 0, or a record 252, the
// coins are dropped.
void R_PadExtensionTwo(Replay& r) {
    const int32_t coins = I32(r);
    if (r.current != nullptr && r.current->m_pGoalPad != nullptr) r.current->m_pGoalPad->m_iCoins = coins;
}

void R_Texture(Replay& r) {
    const uint32_t texture = U32(r);
    if (r.current != nullptr) r.current->m_usTexture = static_cast<uint16_t>(texture & 0xFFFF);
}

void R_PowerupRow(Replay& r) {
    const ZUMVector position = Vec(r);
    const uint32_t kind = U32(r);
    // A replay without a table, or a row below kPowerupRowMinY, loses the whole row. The two lists
    // below grow together, so index i is the same powerup in both.
    if (r.context.table == nullptr || position.y < kPowerupRowMinY) return;
    r.context.table->positions.Append(new ZUMVector(position));
    r.context.table->kinds.push_back(kind);
}

// The loop runs through its slots even when the current entity is not a player, because the record
// has no length to skip by.
void R_PowerupSlots(Replay& r) {
    Server_Player* p = CurrentPlayer(r);
    for (uint32_t i = 0; i < Server_Player::kPowerupSlotCount; ++i) {
        PowerupSlot slot;
        slot.m_strName = Text(r);
        slot.m_fTime = F32(r);
        slot.m_uiId = U32(r);
        // A stored time of 25 loads as 10 for this powerup; other kinds keep the time they were
        // saved with.
        if (slot.m_uiId == kPowerup_SpiritOfKestro && slot.m_fTime > kSpiritOfKestroMaxTime)
            slot.m_fTime = kSpiritOfKestroMaxTime;
        if (p != nullptr) p->m_aPowerups[i] = std::move(slot);
    }
}

void R_Rotation(Replay& r) {
    const float pitch = F32(r);
    const float roll = F32(r);
    if (r.current == nullptr) return;
    r.current->SetPitch(pitch);
    r.current->SetRoll(roll);
    r.current->TryDeallocRotation();
    // Rotation affects which zones the entity covers, so the zone update is used here and not the
    // full regrouping.
    if (r.current != r.unfiled) r.game.UpdateZonesEntityIsIn(r.current);
}

// Shared by the handlers whose payload is one u32 for one attribute; the code picks the attribute.
void R_Attribute(Replay& r, uint8_t code) {
    const uint32_t value = U32(r);
    if (r.current != nullptr) r.current->SetEEA(code, value);
}
void R_Bouncy(Replay& r) { R_Attribute(r, kEEA_BouncyAmount); }
void R_TagPadLockTime(Replay& r) { R_Attribute(r, kEEA_TagPadLockTimeLeft); }
void R_TagPadStartingLockTime(Replay& r) { R_Attribute(r, kEEA_TagPadStartingLockTime); }

// The built flag and moving bit are set before Regroup, so the entity is placed by its new state.
// A built entity starts out moving, with its rest counter at 0; a record 60 that follows can clear
// the bit again.
void R_PlayerCreated(Replay& r) {
    const bool built = Flag(r);
    U32(r);
    Server_Entity* e = r.current;
    if (e == nullptr) return;
    e->SetPlayerBuilt(built);
    if (built) {
        e->m_ucRestCounter = 0;
        e->SetMovingBit(true);
    }
    Regroup(r);  // the built flag decides between the built pads and the world's tag pads
    // Replaces the purse set by record 1, so record 51 must come after this record to keep the
    // saved amount.
    e->m_uiStoredCoins = e->m_usTexture == kTextureOfBuildingBlock ? kBuildingBlockStoredCoins : kOtherBuiltStoredCoins;
}

void R_Label(Replay& r) {
    // Remembered even when there is no current entity, so a following record 62 repeats the label
    // that was last in the file.
    r.lastLabel = LabelText(r);
    if (r.current != nullptr) r.current->SetLabel(r.lastLabel);
}
// Has no payload. Before any label record in this replay, lastLabel is empty and the entity gets
// an empty label.
void R_LabelSameAsLast(Replay& r) {
    if (r.current != nullptr) r.current->SetLabel(r.lastLabel);
}

void R_PropertyValue(Replay& r) {
    const uint32_t value = U32(r);
    if (Server_Player* p = CurrentPlayer(r)) p->m_iPropertyValue = value;
}

void R_AdminLevel(Replay& r) {
    const int16_t level = static_cast<int16_t>(I32(r) & 0xFFFF);
    // Above the master's level, or negative (which would pass the "not 0" access test): none.
    if (Server_Player* p = CurrentPlayer(r)) p->m_sAdminLevel = level > Server_Player::kMasterAdminLevel || level < 0 ? 0 : level;
}

void R_MayChangeCoins(Replay& r) {
    const bool may = Flag(r);
    if (Server_Player* p = CurrentPlayer(r)) p->m_bMayChangeCoins = may;
}

void R_OfflineTime(Replay& r) {
    const uint32_t ticks = U32(r);
    if (Server_Player* p = CurrentPlayer(r)) p->m_uiOfflineTime = ticks;
}

// The flag survives into the next record because ReplayRecord does not reset it for this code. If
// that next record has a handler, the handler runs and the count is not used.
void R_LengthHint(Replay& r) {
    r.skipCount = U32(r);
    r.skipFlag = true;
}

void R_Team(Replay& r) {
    std::string team = Text(r);
    if (Server_Player* p = CurrentPlayer(r)) p->m_strTeam = std::move(team);
}

void R_Lift(Replay& r) {
    const bool direction = Flag(r);
    const ZUMVector a = Vec(r);
    const ZUMVector b = Vec(r);
    const float speed = F32(r);
    if (r.current == nullptr) return;
    LiftStuff& lift = LiftOf(r.current);
    lift.m_ucDirection = direction ? 1 : 0;
    lift.m_vPointA = a;
    lift.m_vPointB = b;
    lift.m_fSpeed = speed;
    // The file keeps no progress for a straight lift; its saved position tells where it was.
    lift.m_fProgress = StraightLiftProgressAt(lift, r.current->m_vPosition);
    r.current->m_ucRestCounter = 0;
    Regroup(r);
}

void R_SplineLift(Replay& r) {
    const bool direction = Flag(r);
    const float speed = F32(r);
    const float progress = F32(r);
    const uint32_t count = U32(r);
    LiftStuff* lift = r.current != nullptr ? &LiftOf(r.current) : nullptr;
    if (lift != nullptr) {
        lift->m_ucSpline = 1;
        lift->m_ucFinalized = 1;
        lift->m_ucDirection = direction ? 1 : 0;
        lift->m_fSpeed = speed;
        lift->m_fProgress = progress;
    }
    // The count is file data: it never reads past the end, and a point cut short is dropped.
    if (uint64_t{count} * kVectorBytes > r.image.BytesLeft()) r.context.partial = true;
    for (uint32_t i = 0; i < count && r.image.BytesLeft() > 0; ++i) {
        const bool whole = r.image.BytesLeft() >= kVectorBytes;
        const ZUMVector point = Vec(r);
        if (lift != nullptr && whole) lift->m_controlPoints.Append(new ZUMVector(point));
    }
    // A built pad at rest gets here after its moving record: filing now puts it among the lifts.
    if (lift != nullptr) Regroup(r);
}

// One record holds one name, so a list of several names is several records. The list receives its
// own heap copy of the string.
void R_IgnoreEntry(Replay& r) {
    std::string name = Text(r);
    if (Server_Player* p = CurrentPlayer(r)) p->m_ignoreList.Append(new std::string(std::move(name)));
}

void R_PalaceHitPoints(Replay& r) {
    const uint32_t hp = U32(r);
    if (Server_PalaceCube* palace = CurrentPalace(r)) palace->m_uiHitPoints = hp;
}

// Sets the starting lock time to the default 10800 as well. Record 53 must therefore follow this
// one, or its value is overwritten.
void R_TagPadAmount(Replay& r) {
    const uint32_t amount = U32(r);
    if (r.current == nullptr) return;
    r.current->SetTagPad(true);
    r.current->SetEEA(kEEA_TagPadStartingLockTime, kTagPadDefaultStartingLockTime);
    r.current->SetEEA(kEEA_TagPadCoinsPerSecond, amount);
    Regroup(r);  // a world pad becomes one of the tag pads
}

void R_Alpha(Replay& r) {
    const uint8_t alpha = U8(r);
    // The file holds the opposite of the attribute: a stored 255 gives 0 and a stored 55 gives
    // 200.
    if (r.current != nullptr) r.current->SetEEA(kEEA_InverseAlpha, 255u - alpha);
}

// Overrides the default purses given by records 1 and 11, provided it comes after them.
void R_StoredCoins(Replay& r) {
    const uint32_t coins = U32(r);
    if (r.current != nullptr) r.current->m_uiStoredCoins = coins;
}

void R_WasMoving(Replay& r) {
    const bool moving = Flag(r);
    if (r.current == nullptr) return;
    // A stored 0 puts to rest a built entity that record 11 had just set moving.
    r.current->SetMovingBit(moving);
    Regroup(r);
}

void R_Rovuzad(Replay& r) {
    const int32_t value = I32(r);
    // Unlike record 4, this creates the goal data if it is missing, so the value is kept on a pad
    // without any.
    if (r.current != nullptr) GoalPadOf(r.current).m_iRovuzadValue = value;
    platform::ConsolePrintf("(Read) We read a KTR_ROVUZAD from the datafile!\n");
}
void R_JailDisallow(Replay& r) {
    const bool on = Flag(r);
    if (r.current != nullptr) r.current->SetJailSurface(on);
    platform::ConsolePrintf("(Read) We read a KTR_ENTITY_JAIL_DISSALOW from the datafile!\n");
}
void R_JailRelease(Replay& r) {
    const bool on = Flag(r);
    if (r.current != nullptr) r.current->SetReleaseSurface(on);
    platform::ConsolePrintf("(Read) We read a KTR_ENTITY_JAIL_RELEASE from the datafile!\n");
}

// ---- settings records (world file)

// The record's row of the settings table reads the value by its type and loads it by its rules.
void R_Setting(Replay& r) {
    const SettingRow* row = FindSettingBySaveCode(r.code);
    if (row == nullptr) return;
    double stored = 0.0;
    switch (row->type) {
        case SettingType::U32: stored = U32(r); break;
        case SettingType::I32: stored = I32(r); break;
        case SettingType::F32: stored = F32(r); break;
        case SettingType::Bool: stored = Flag(r) ? 1.0 : 0.0; break;
    }
    if (r.context.applySettings) LoadSetting(*row, r.game, stored);
}

// ---- the handler table: a code without a handler is skipped inside a keyed record or after a
// length hint, and is fatal anywhere else

using Handler = void (*)(Replay&);

const std::array<Handler, 256>& Handlers() {
    static const std::array<Handler, 256> table = [] {
        std::array<Handler, 256> h{};
        auto set = [&h](SCC code, Handler handler) { h[Code(code)] = handler; };
        set(SCC::QAX_FILE_ADD_ENTITY, R_AddEntity);
        set(SCC::QAX_LAST_ENTITY_RESTRICTED, R_Nothing);
        set(SCC::QAX_NORMALPAD_EXTENSION_ONE, R_PadExtensionOne);
        set(SCC::QAX_NORMALPAD_EXTENSION_TWO, R_PadExtensionTwo);
        set(SCC::QAX_PLAYER_FB_STRENGTH, R_DropU32);
        set(SCC::QAX_NORMALPAD_TEXTURE_68, R_Texture);
        set(SCC::QAX_TEMP_POWERUP_TABLE_ADD, R_PowerupRow);
        set(SCC::QAX_PLAYER_TEMP_EFFECTS, R_PowerupSlots);
        set(SCC::QAX_EXTRA_ROTATION, R_Rotation);
        set(SCC::QAX_BOUNCY_PAD, R_Bouncy);
        set(SCC::QAX_PLAYER_CREATED_BLOCK, R_PlayerCreated);
        set(SCC::QAX_KESTROCUBE_OWNER_NAME, R_Label);
        set(SCC::QAX_OFFPLAYER_COINS, R_PropertyValue);
        set(SCC::QAX_NP_LABEL, R_Label);
        set(SCC::QAX_ADMIN_LEVEL, R_AdminLevel);
        set(SCC::QAX_NP_NETWORTH, R_DropU32);
        set(SCC::QAX_KC_NETWORTH, R_DropU32);
        set(SCC::QAX_ADMIN_PERMIT_COIN_CHANGING, R_MayChangeCoins);
        set(SCC::QAX_TICKS_SINCE_LAST_LOGIN, R_OfflineTime);
        set(SCC::LengthHint, R_LengthHint);
        set(SCC::QAX_PLAYER_TEAMNAME, R_Team);
        set(SCC::QAX_ENTITY_LIFTINFO, R_Lift);
        set(SCC::QAX_STONEBLOCK_BONUS, R_DropU32);
        set(SCC::QAX_IGNORE_LIST_ENTRY, R_IgnoreEntry);
        set(SCC::QAX_PALACECUBE_HP, R_PalaceHitPoints);
        set(SCC::QAX_TAGPAD_AMOUNT, R_TagPadAmount);
        set(SCC::QAX_ALPHA_BLEND_FACTOR, R_Alpha);
        set(SCC::QAX_TAGPAD_LOCK_TIME, R_TagPadLockTime);
        set(SCC::QAX_STORED_COINS, R_StoredCoins);
        set(SCC::QAX_TAGPAD_STARTING_LOCK_TIME, R_TagPadStartingLockTime);
        set(SCC::QAX_WAS_MOVING_AT_SAVE_TIME, R_WasMoving);
        set(SCC::QAX_NP_LABEL_SAME_AS_LAST, R_LabelSameAsLast);
        set(SCC::KTR_ROVUZAD, R_Rovuzad);
        set(SCC::KTR_ENTITY_JAIL_DISALLOW, R_JailDisallow);
        set(SCC::KTR_ENTITY_JAIL_RELEASE, R_JailRelease);
        set(SCC::QAX_ENTITY_SPLINELIFTINFO, R_SplineLift);
        for (const SettingRow& row : SettingsTable())
            if (row.saveCode != 0) h[row.saveCode] = R_Setting;
        return h;
    }();
    return table;
}

// This server's whole-balance record, read within its payload.
void ReadPocketCoins64(Replay& r, uint32_t payloadBytes) {
    constexpr uint32_t kBytes = 8;
    // A payload too short for the number is stepped over, and the balance from record 1 stays.
    if (payloadBytes < kBytes) {
        Skip(r, payloadBytes);
        return;
    }
    // The low half comes first. A balance of 5000000000 is stored as 705032704 and then 1, since 1
    // times 4294967296 plus 705032704 gives it back.
    const uint64_t low = U32(r);
    const uint64_t high = U32(r);
    // Bytes beyond the first eight are skipped, so a longer payload still ends at the next record.
    Skip(r, payloadBytes - kBytes);
    if (Server_Player* p = CurrentPlayer(r))
        p->m_iPocketCoins = std::min<int64_t>(static_cast<int64_t>(low | (high << 32)), Server_Player::kCoinLimit);
}

// One record from the code byte on.
void ReplayRecord(Replay& r) {
    uint8_t code = U8(r);
    if (code == Code(SCC::KeyedRecord)) {
        const std::string key = Text(r);
        r.skipCount = U32(r);
        r.skipFlag = true;
        if (key == kPocketCoins64Key) {
            ReadPocketCoins64(r, r.skipCount);
            r.skipFlag = false;
            return;
        }
        code = LoadRoutine_TranslateStringToCommand(key);
    }
    if (const Handler handler = Handlers()[code]; handler != nullptr) {
        r.code = code;
        handler(r);
    } else if (r.skipFlag) {
        Skip(r, r.skipCount);
    } else {
        r.result = LoadResult::BadCommandByte;
        return;
    }
    if (code != Code(SCC::LengthHint)) r.skipFlag = false;
}

void ShowLoadBox(const char* caption, const std::string& text) {
    platform::MessageBoxLine(caption, text);
    LogChat("WARNING", text);
}

// A file that is there but will not be read, or was read only in part: copied aside before a save
// can replace it.
void PreserveFile(const std::string& folder, const char* name, const char* infix, const char* what, const char* why) {
    const std::string path = folder + name;
    if (!platform::FileExists(path)) return;
    const std::string copy = folder + BackupPath(name, infix);
    const bool kept = platform::MakeDirectory(folder + kBackupFolder) &&
                      platform::CopyFile(path, copy, SaveFileAccess(name));
    const std::string text = std::string(name) + " was " + what + " (" + why + "); " +
                             (kept ? "its bytes are kept in " + copy : std::string("it could not be copied aside")) +
                             ". The next save replaces it.";
    LogChat("WARNING", text);
    platform::ConsoleWrite("WARNING: " + text + "\n");
}

void PreserveUnreadFile(const std::string& folder, const char* name, const char* why) {
    PreserveFile(folder, name, "unloaded_", "not loaded", why);
}
void PreservePartlyLoadedFile(const std::string& folder, const char* name) {
    PreserveFile(folder, name, "partly_loaded_", "loaded only in part", "it is cut short or damaged");
}

enum class SaveFileOpen : uint8_t { Read, Missing, Unreadable };

// Reads a save file. Missing: nothing is there (reported when a file of another letter case is).
// Unreadable: something is there that cannot be read, reported; the caller must stop, since the
// next save would replace a file that may hold every player.
SaveFileOpen OpenSaveFile(Packet& packet, const std::string& folder, const char* name) {
    const std::string path = folder + name;
    if (ReadQAXFileToPacket(packet, path)) return SaveFileOpen::Read;
    const int error = errno;
    if (!platform::PathIsAbsent(path)) {
        const std::string text = path + " exists but cannot be read (" + std::strerror(error) +
                                 "): the server stops and leaves it untouched. Make it readable and start again.";
        LogChat("WARNING", text);
        platform::MessageBoxLine("ZUM Server LoadRoutine", text);
        return SaveFileOpen::Unreadable;
    }
    if (const std::string other = platform::FindDifferentlyCased(path); !other.empty()) {
        const std::string text =
            "Found " + other + " but not " + name + ": save file names are case-exact, so it is not loaded.";
        LogChat("WARNING", text);
        platform::ConsoleWrite("WARNING: " + text + "\n");
    }
    return SaveFileOpen::Missing;
}

// A save killed half-way leaves its temporary file; the backups keep their time-stamped names, so
// such files would pile up there.
void RemoveLeftoverTemporaryFiles(const std::string& folder) {
    const std::string backups = folder + kBackupFolder;
    for (const std::string& name : platform::ListFiles(backups, platform::kTemporaryFileSuffix))
        platform::RemoveFile(backups + "/" + name);
    for (const char* name : {kWorldFileName, kPlayersFileName})
        platform::RemoveFile(folder + name + platform::kTemporaryFileSuffix);
}


bool VersionAccepted(Packet& image, uint8_t oldest) {
    uint8_t version = 0;
    // Consumes the version byte, which leaves the image at the first record, where LoadRoutineV5
    // has to start. An empty file fails the read and is not accepted.
    return image.ReadU8(version) == 1 && version >= oldest && version <= kSaveFileVersion;
}

// The message for a replay that must end the program; false for one that did not.
bool ReportFatal(LoadResult result) {
    switch (result) {
    case LoadResult::Done:
        return false;
    case LoadResult::BadCommandByte:
        ShowLoadBox("Loading World Error", "Loading World Error: Bad Command Byte In Data File");
        break;
    case LoadResult::BadEntityType:
        ShowLoadBox("Loading World Error", "Loading World Error: Bad Entity Type In Data File");
        break;
    case LoadResult::FireBlockEntity:
        // No box for this one, but the operator must learn why the server did not start.
        LogChat("WARNING", "Loading stopped: a save file holds a fire block.");
        platform::ConsoleWrite("Loading stopped: a save file holds a fire block.\n");
        break;
    }
    return true;
}

// Replays one accepted file; a file read only in part is copied aside first.
bool ReplayFile(Game& game, Packet& image, StartUpHooks& hooks, const char* name) {
    hooks.context.partial = false;
    const LoadResult result = LoadRoutineV5(game, image, hooks.context);
    if (result == LoadResult::Done && hooks.context.partial) PreservePartlyLoadedFile(hooks.folder, name);
    return !ReportFatal(result);
}

} // namespace

// Appends to what the packet already holds, and leaves it unchanged when the file cannot be read.
bool ReadQAXFileToPacket(Packet& packet, const std::string& name) {
    std::vector<uint8_t> bytes;
    if (!platform::ReadWholeFile(name, bytes)) return false;
    packet.Append(bytes);
    return true;
}

LoadResult LoadRoutineV5(Game& game, Packet& image, LoadContext& context) {
    Replay r(game, image, context);
    while (image.BytesLeft() > 0 && r.result == LoadResult::Done) ReplayRecord(r);
    FileUnfiled(r);

    if (r.result == LoadResult::Done) {
        HashLegacyPasswords(r.plainPasswords);
    } else {
        for (PlainPasswordToHash& item : r.plainPasswords) item.plain.assign(item.plain.size(), '\0');
    }
    if (r.sanitised != 0)
        LogChat("WARNING", std::to_string(r.sanitised) + " values in a save file were not finite numbers and load as 0.");
    if (r.clampedSizes != 0)
        LogChat("WARNING", std::to_string(r.clampedSizes) +
                               " entities in a save file were larger than the world and load with a smaller size.");
    for (const std::string& name : r.lockedPlayers) {
        const std::string text = "The stored password of player " + name +
                                 " is damaged: the player is kept but cannot log in until an administrator sets a "
                                 "new password.";
        LogChat("WARNING", text);
        platform::ConsoleWrite("WARNING: " + text + "\n");
    }
    return r.result;
}

StartUpLoadResult LoadSaveFiles(Game& game, StartUpHooks& hooks) {
    RemoveLeftoverTemporaryFiles(hooks.folder);

    Packet world;
    const SaveFileOpen worldOpen = OpenSaveFile(world, hooks.folder, kWorldFileName);
    if (worldOpen == SaveFileOpen::Unreadable) return StartUpLoadResult::Fatal;
    if (worldOpen == SaveFileOpen::Missing) {
        Packet players;
        if (OpenSaveFile(players, hooks.folder, kPlayersFileName) == SaveFileOpen::Unreadable)
            return StartUpLoadResult::Fatal;
        PreserveUnreadFile(hooks.folder, kPlayersFileName, "there is no world file");
        return StartUpLoadResult::NoWorldFile;
    }
    if (VersionAccepted(world, kOldestWorldFileVersion)) {
        if (!ReplayFile(game, world, hooks, kWorldFileName)) return StartUpLoadResult::Fatal;
    } else {
        ShowLoadBox("ZUM Server LoadRoutine", "Incorrect load file");
        if (world.Size() > 0) PreserveUnreadFile(hooks.folder, kWorldFileName, "its version is not one this server reads");
    }

    if (hooks.makeAllPowerupsSpawn) hooks.makeAllPowerupsSpawn();

    Packet players;
    const SaveFileOpen playersOpen = OpenSaveFile(players, hooks.folder, kPlayersFileName);
    if (playersOpen == SaveFileOpen::Unreadable) return StartUpLoadResult::Fatal;
    if (playersOpen == SaveFileOpen::Read) {
        if (VersionAccepted(players, kOldestPlayersFileVersion)) {
            if (!ReplayFile(game, players, hooks, kPlayersFileName)) return StartUpLoadResult::Fatal;
        } else {
            ShowLoadBox("ZUM Server LoadRoutine", "Incorrect load player file");
            if (players.Size() > 0)
                PreserveUnreadFile(hooks.folder, kPlayersFileName, "its version is not one this server reads");
        }
    }

    game.MatchKestrosWithPlayers();
    game.DeterminePlayerRankings();
    return StartUpLoadResult::Loaded;
}
