// Administrator commands on the selected entity: its geometry and look, its surfaces, and tag and
// goal pads.
#include "commands/WorldCommands.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

// Carries out administrators' chat commands on the entity they have selected, from its box and
// look to its surface flags and its life as a tag or goal pad. WorldCommandRows hands out kRows,
// whose rows tie a long and a short command word to an action. An action usually fetches the
// selection, checks its words and permissions, writes the entity's fields, then refiles it or
// informs the clients, and replies to the sender. Input is checked before the entity is written,
// so a refused command leaves it unchanged. State lives in the entities and the server; nothing is
// remembered here between commands.
constexpr const char* kZeroSizeText = "Sorry, negative or zero sizes aren't allowed.";
constexpr const char* kTooBigText = "Sorry, you cannot make a moving object this big.";
// 2 * pi / 256. A command word of 64 is a quarter turn: 64 * 0.024543693 = 1.5708 radians.
constexpr float kRotationUnit = 0.024543693f;  // radians: 256 units make a full turn
constexpr int32_t kMaxAlpha = 255;
constexpr uint32_t kNewTagPadCoinsPerSecond = 10;
constexpr int64_t kSecondsPerMinute = 60;
constexpr float kCopyTextureSize = 128.0f;

// Room pieces: walls and ceiling are this thick, the floor thinner.
constexpr float kRoomWall = 120.0f;
// Distance from a face of the block to the centre of a wall or the ceiling. It must stay half of
// kRoomWall, or those pieces would stick out of the block or leave a gap at its face.
constexpr float kRoomHalfWall = 60.0f;
constexpr float kRoomFloor = 10.0f;
// Half of kRoomFloor, so the underside of the floor lies on the block's bottom face.
constexpr float kRoomHalfFloor = 5.0f;
// kRoomWall + kRoomFloor = 120 + 10, the height taken up by the ceiling and the floor.
constexpr float kRoomWallHeightCut = 130.0f;  // a wall stands between floor and ceiling
// The ceiling is thicker than the floor, so the middle of the space between them lies below the
// block's centre by (120 - 10) / 2 = 55.
constexpr float kRoomWallDrop = 55.0f;
// Twice kRoomWall, one thickness for each x wall.
constexpr float kRoomZWallWidthCut = 240.0f;  // the z walls fit between the x walls

// ---- geometry and look

void AC_SetSize(Server& server, Server_Client* client, const CommandLine& words) {
    // The three sizes are the first two parameters and number1, in the order x, y, z.
    const int32_t x = words.parm1Int, y = words.parm2Int, z = words.number1;
    // ClampedEntitySize bounds a size only from above, so zero and negative words have to be
    // stopped here. This comes before the selection is looked up: a bad size gets its answer even
    // when nothing is selected.
    if (x <= 0 || y <= 0 || z <= 0) {
        ReplyFromServer(client, kZeroSizeText);
        return;
    }
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return;
    const ZUMVector size{ClampedEntitySize(x, kLargestEntitySize.x), ClampedEntitySize(y, kLargestEntitySize.y),
                         ClampedEntitySize(z, kLargestEntitySize.z)};
    // Tests the clamped size, the one that would be stored, and does so before m_vSize is written,
    // so a refusal changes nothing.
    if (selection->ShouldSizeBeRejected(size.x, size.y, size.z)) {
        ReplyFromServer(client, kTooBigText);
        return;
    }
    selection->m_vSize = size;
    Refiled(server, selection);
}

void AC_SetPosition(Server& server, Server_Client* client, const CommandLine& words) {
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return;
    selection->m_vPosition = {static_cast<float>(words.parm1Int), static_cast<float>(words.parm2Int),
                              static_cast<float>(words.number1)};
    // Clipping may move the entity, so it comes before Refiled; otherwise the entity would be
    // filed at a place it no longer has.
    selection->ClipToOuterInvisibleBoundaries();
    Refiled(server, selection);
}

// The bottom face stays. A top at or below the bottom, or a moving thing grown too big, is
// refused as "/setsize" would refuse it; the new box is filed where it now is.
void AC_SetPositionTop(Server& server, Server_Client* client, const CommandLine& words) {
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return;
    const float top = static_cast<float>(words.parm1Int);
    // Position is the centre of the box, so half the height leads down to the bottom face. With y
    // 100 and height 100 the bottom is 50; a top of 300 then gives height 250 and a new centre of
    // 175, which is the box from 50 to 300.
    const float bottom = selection->m_vPosition.y - selection->m_vSize.y / 2.0f;
    // Written as a negated comparison so that a NaN bottom is refused too; top <= bottom would let
    // it through.
    if (!(top > bottom)) {
        ReplyFromServer(client, kZeroSizeText);
        return;
    }
    // Capped before the size test, so the test judges the height that will be stored.
    const float height = std::min(top - bottom, kLargestEntitySize.y);
    if (selection->ShouldSizeBeRejected(selection->m_vSize.x, height, selection->m_vSize.z)) {
        ReplyFromServer(client, kTooBigText);
        return;
    }
    selection->m_vSize.y = height;
    selection->m_vPosition.y = (top + bottom) / 2.0f;
    selection->ClipToOuterInvisibleBoundaries();
    Refiled(server, selection);
}

using AngleSetter = void (Entity::*)(float);

// Shared body of the pitch, yaw and roll commands: the caller passes the Entity setter to use, and
// the first parameter is turned from rotation units into radians. The word is not reduced to one
// turn here, so 320 reaches the setter as one and a quarter turns, not as 64.
void SetSelectionAngle(Server& server, Server_Client* client, const CommandLine& words, AngleSetter set) {
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return;
    (selection->*set)(static_cast<float>(words.parm1Int) * kRotationUnit);
    selection->TryDeallocRotation();
    server.InformClients_EntityUpdated(selection);
}

void AC_SetPitch(Server& s, Server_Client* c, const CommandLine& w) { SetSelectionAngle(s, c, w, &Entity::SetPitch); }
void AC_SetYaw(Server& s, Server_Client* c, const CommandLine& w) { SetSelectionAngle(s, c, w, &Entity::SetYaw); }
void AC_SetRoll(Server& s, Server_Client* c, const CommandLine& w) { SetSelectionAngle(s, c, w, &Entity::SetRoll); }

void AC_SetTexture(Server& server, Server_Client* client, const CommandLine& words) {
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return;
    server.Admin_GoToCertainTexture(selection, words.parm1Int);
}

void AC_GetTexture(Server&, Server_Client* client, const CommandLine&) {
    const Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return;
    ReplyFromServer(client, FormatText("%d", static_cast<int>(selection->m_usTexture)));
}

void AC_SetAlpha(Server& server, Server_Client* client, const CommandLine& words) {
    const int32_t alpha = words.parm1Int;
    // Keeps kMaxAlpha - alpha within 0 to 255, so the cast to unsigned below cannot wrap.
    if (alpha < 0 || alpha > kMaxAlpha) {
        ReplyFromServer(client, "Alpha Blend Factor must be between 0-255");
        return;
    }
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return;
    // The attribute holds the inverse of what the administrator types: 255 is stored as 0, and 200
    // as 55.
    selection->SetEEA(kEEA_InverseAlpha, static_cast<uint32_t>(kMaxAlpha - alpha));
    server.InformClients_EntityUpdated(selection);
    ReplyFromServer(client, "Alpha blend factor is now set.");
}

void AC_CopyAndPaste(Server& server, Server_Client* client, const CommandLine&) {
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return;
    // The copy gets the same box as the original, so the two coincide until one is moved. The
    // returned pointer is dropped because nothing more is changed on the copy, and the helper has
    // already filed and announced it.
    AC_ConvertToRoomHelper(server, selection);
    ReplyFromServer(client, "OK");
}

// Six copies of the block: ceiling, floor and four walls inside its box. A block too small to
// hold walls would give pieces of zero or negative size, so it is refused before any copy.
void AC_ConvertToRoom(Server& server, Server_Client* client, const CommandLine&) {
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return;
    // The pieces are all worked out from these copies of the original's box. The selected block
    // itself is neither changed nor removed.
    const ZUMVector p = selection->m_vPosition;
    const ZUMVector s = selection->m_vSize;
    // The limits keep wall height and z wall width above zero, and the z walls inside the block. A
    // height of exactly 130 is refused, since the walls would have height 0. The negated form
    // refuses NaN as well.
    if (!(s.y > kRoomWallHeightCut) || !(s.x > kRoomZWallWidthCut) || !(s.z > kRoomWall)) {
        ReplyFromServer(client, kZeroSizeText);
        return;
    }
    // For a block of height 500 centred at y 250, the floor fills 0 to 10 and the ceiling 380 to
    // 500. The walls get height 370 and centre 195, so they fill 10 to 380 and meet both.
    const float wallHeight = s.y - kRoomWallHeightCut;
    const float wallY = p.y - kRoomWallDrop;
    struct Piece {
        ZUMVector position, size;
    };
    const Piece pieces[] = {
        {{p.x, p.y + s.y / 2.0f - kRoomHalfWall, p.z}, {s.x, kRoomWall, s.z}},
        {{p.x, p.y - s.y / 2.0f + kRoomHalfFloor, p.z}, {s.x, kRoomFloor, s.z}},
        {{p.x + s.x / 2.0f - kRoomHalfWall, wallY, p.z}, {kRoomWall, wallHeight, s.z}},
        {{p.x - s.x / 2.0f + kRoomHalfWall, wallY, p.z}, {kRoomWall, wallHeight, s.z}},
        {{p.x, wallY, p.z + s.z / 2.0f - kRoomHalfWall}, {s.x - kRoomZWallWidthCut, wallHeight, kRoomWall}},
        {{p.x, wallY, p.z - s.z / 2.0f + kRoomHalfWall}, {s.x - kRoomZWallWidthCut, wallHeight, kRoomWall}},
    };
    // Each piece is filed at its own box, so the zones and the clients see it where it stands.
    for (const Piece& piece : pieces) {
        // The helper files the copy with the full box of the original. Refiled must therefore
        // follow both writes below, or the world would keep a piece filed under a box it does not
        // have.
        Server_Entity* copy = AC_ConvertToRoomHelper(server, selection);
        copy->m_vPosition = piece.position;
        copy->m_vSize = piece.size;
        Refiled(server, copy);
    }
    ReplyFromServer(client, "OK");
}

void AC_SetNormalPadLabel(Server& server, Server_Client* client, const CommandLine& words) {
    Server_Entity* pad = SelectedNormalPad(client, nullptr);
    if (pad == nullptr) return;
    pad->SetLabel(std::string(words.Rest()));
    server.InformClients_EntityUpdated(pad);
}

// ---- surfaces

void AC_SetBouncyAmount(Server&, Server_Client* client, const CommandLine& words) {
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return;
    // The cast keeps the 32 bits as they are: a negative word is stored in two's complement form
    // and reads as negative only when cast back to int32_t.
    selection->SetEEA(kEEA_BouncyAmount, static_cast<uint32_t>(words.parm1Int));
}

void SetKestroBuilding(Server_Client* client, bool allowed, const char* answer) {
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return;
    selection->SetDefenderBuildingAllowed(allowed);
    ReplyFromServer(client, answer);
}

void AC_AllowKestrosHere(Server&, Server_Client* c, const CommandLine&) {
    SetKestroBuilding(c, true, "Kestro building ALLOWED on selected entity.");
}
void AC_DisallowKestrosHere(Server&, Server_Client* c, const CommandLine&) {
    SetKestroBuilding(c, false, "Kestro building DISALLOWED on selected entity.");
}

// A surface flag pair: turning one on turns its opposite off; turning it off leaves the other.
struct SurfaceFlag {
    // Pointers to the setters, so that SetSurface can serve all eight surface commands. set
    // receives the wanted state; setOpposite is called only with false.
    void (Server_Entity::*set)(bool);
    void (Server_Entity::*setOpposite)(bool);
};
// The two entries of a pair mirror each other. A new pair needs both directions, or enabling one
// of its flags would leave the other standing.
constexpr SurfaceFlag kNoFlying{&Server_Entity::SetNoFlyingSurface, &Server_Entity::SetFlyingSurface};
constexpr SurfaceFlag kFlying{&Server_Entity::SetFlyingSurface, &Server_Entity::SetNoFlyingSurface};
constexpr SurfaceFlag kJail{&Server_Entity::SetJailSurface, &Server_Entity::SetReleaseSurface};
constexpr SurfaceFlag kRelease{&Server_Entity::SetReleaseSurface, &Server_Entity::SetJailSurface};

void SetSurface(Server& server, Server_Client* client, const SurfaceFlag& flag, bool on, const char* answer) {
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return;
    (selection->*flag.set)(on);
    // Enabling no-flying clears the flag that gives flying back, and the same holds for jail and
    // release, so one landing is not given two contrary orders. Disabling skips this step: an
    // entity may carry neither flag, and a disable command must not take away the other one.
    if (on) (selection->*flag.setOpposite)(false);
    server.InformClients_EntityUpdated(selection);
    ReplyFromServer(client, answer);
}

void AC_FlyingDisallowEnable(Server& s, Server_Client* c, const CommandLine&) {
    SetSurface(s, c, kNoFlying, true, "Those who land on this entity will get NO FLYING ALLOWED.");
}
void AC_FlyingDisallowDisable(Server& s, Server_Client* c, const CommandLine&) {
    SetSurface(s, c, kNoFlying, false, "Flying disallow is DISABLED for this entity.");
}
void AC_FlyingReallowEnable(Server& s, Server_Client* c, const CommandLine&) {
    SetSurface(s, c, kFlying, true, "Those who land on this entity will be allowed to fly again.");
}
void AC_FlyingReallowDisable(Server& s, Server_Client* c, const CommandLine&) {
    SetSurface(s, c, kFlying, false, "Flying REALLOW is DISABLED for this entity.");
}
void AC_JailEnable(Server& s, Server_Client* c, const CommandLine&) {
    SetSurface(s, c, kJail, true, "Those who land on this entity will get JAILED.");
}
void AC_JailDisable(Server& s, Server_Client* c, const CommandLine&) {
    SetSurface(s, c, kJail, false, "JAILED is DISABLED for this entity.");
}
void AC_JailReleaseEnable(Server& s, Server_Client* c, const CommandLine&) {
    SetSurface(s, c, kRelease, true, "Those who land on this entity will be released.");
}
void AC_JailReleaseDisable(Server& s, Server_Client* c, const CommandLine&) {
    SetSurface(s, c, kRelease, false, "Jailed release is DISABLED for this entity.");
}

// ---- tag pads

void AC_TagPadAmount(Server&, Server_Client* client, const CommandLine& words) {
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return;
    // The attribute hands out coins, so it takes the coin permission on top of access to the
    // command.
    if (!CheckCoinPermission(client, "Can't set TagPad amount due to lack of coin changing permissions.")) return;
    // A negative amount would become a huge one in the cast to unsigned below: -1 would be
    // 4294967295 coins a second. Zero is accepted.
    if (words.parm1Int < 0) {
        ReplyFromServer(client, "Can't set TagPads to negative amounts.");
        return;
    }
    selection->SetEEA(kEEA_TagPadCoinsPerSecond, static_cast<uint32_t>(words.parm1Int));
    // A new amount also drops the lock time still left. The starting lock time set by
    // AC_TagPadLockTime is kept.
    selection->SetEEA(kEEA_TagPadLockTimeLeft, 0);
    ReplyFromServer(client, FormatText("TagPad now gives %d coins per second.", words.parm1Int));
}

// Minutes to seconds in 64 bits: a lock time past the attribute's range saturates.
void AC_TagPadLockTime(Server&, Server_Client* client, const CommandLine& words) {
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return;
    // A negative time counts as no lock time rather than as an error.
    const int32_t minutes = std::max(words.parm1Int, 0);
    // 35791394 minutes give 2147483640 seconds and still fit; one minute more gives 2147483700 and
    // is stored as 2147483647. Multiplying in 32 bits would overflow before std::min could act.
    const int64_t seconds = std::min<int64_t>(int64_t{minutes} * kSecondsPerMinute, INT32_MAX);
    selection->SetEEA(kEEA_TagPadStartingLockTime, static_cast<uint32_t>(seconds));
    ReplyFromServer(client, FormatText("TagPad Starting Lock Time set to %d minutes.", minutes));
}

// Turns a NormalPad into a tag pad or back. Both directions reset the lock time left, the owner,
// the label and the building permission, so nothing of the pad's earlier use carries over into the
// new state. Pads built by players are refused.
void AC_SetEntityTagPad(Server& server, Server_Client* client, bool on) {
    if (!CheckCoinPermission(client, "You can't use this command because you don't have coin changing permissions."))
        return;
    Server_Entity* pad = SelectedNormalPad(client, "Selected entity is NOT a NormalPad.");
    if (pad == nullptr) return;
    if (pad->IsPlayerBuilt()) {
        ReplyFromServer(client, "Cannot use on a player created NormalPad.");
        return;
    }
    pad->SetTagPad(on);
    pad->SetEEA(kEEA_TagPadLockTimeLeft, 0);
    if (on) {
        // Each enable sets the rate again, even on a pad that is a tag pad already. A rate of
        // one's own must therefore be given with "/tagpad_amount" after "/enable_tagpad", not
        // before it.
        pad->SetEEA(kEEA_TagPadCoinsPerSecond, kNewTagPadCoinsPerSecond);
        pad->SetLabel("T: Free");
        ReplyFromServer(client, "NormalPad is now a TAGPAD (No Kestro building allowed on it.");
    } else {
        pad->SetLabel("");
        ReplyFromServer(client, "NormalPad is NO LONGER a tagpad (but Kestro building still disallowed on it.");
    }
    // Building is switched off in both directions, as both replies say. After a disable it takes
    // "/allow_kestros_here" to permit it again.
    pad->SetDefenderBuildingAllowed(false);
    // Only the link is cleared; the owner itself is not touched. The label "T: Free" set above
    // relies on this.
    pad->m_pTagPadOwner = nullptr;
    // The tag pad bit decides the tag pad group, which pays the rewards and is listed.
    server.UpdateGroupsAndZonesEntityIsIn(pad);
}

void AC_EnableTagPad(Server& s, Server_Client* c, const CommandLine&) { AC_SetEntityTagPad(s, c, true); }
void AC_DisableTagPad(Server& s, Server_Client* c, const CommandLine&) { AC_SetEntityTagPad(s, c, false); }

void AC_IndexTagPads(Server& server, Server_Client* client, const CommandLine&) {
    ZUMFastArray_Entity& tagPads = server.Group(kGroup_WorldTagPads);
    // The group is held by reference, so this reorders the server's own array and not a copy. Code
    // that keeps an index into the group cannot rely on it across this command.
    tagPads.SortByAddresses();
    std::vector<std::string> lines;
    // The heading gives the count while the entries are numbered from 0, so the last of 3 pads is
    // listed as "2.".
    lines.push_back(FormatText("%d Tagpads found", static_cast<int>(tagPads.Count())));
    for (uint32_t i = 0; i < tagPads.Count(); ++i) {
        const ZUMVector& p = tagPads.EntityAs<Server_Entity>(i)->m_vPosition;
        lines.push_back(FormatText("%d. Tagpad at %d %d %d", static_cast<int>(i), TruncatedCoordinate(p.x),
                                   TruncatedCoordinate(p.y), TruncatedCoordinate(p.z)));
    }
    ShowScrollerList(client, lines);
}

// ---- goal pads

GoalPadStuff& GoalPadOf(Server_Entity* pad) {
    // The goal pad data is made on first use and then belongs to the pad through m_pGoalPad. A
    // mere call attaches data to a pad that had none, so callers first make sure that the command
    // may go ahead and that pad is not null.
    if (pad->m_pGoalPad == nullptr) pad->m_pGoalPad = new GoalPadStuff();
    return *pad->m_pGoalPad;
}

void AC_GoalPadMessageSet(Server&, Server_Client* client, const CommandLine& words) {
    Server_Entity* pad = SelectedNormalPad(client, nullptr);
    if (pad == nullptr) return;
    GoalPadOf(pad).m_strMessage = std::string(words.Rest());
}

void SetGoalPadAmount(Server& server, Server_Client* client, int32_t coins) {
    // The rows ask only for kAccessAdmin; the higher level is enforced here, before anything is
    // looked up or written.
    if (Admin(client)->m_sAdminLevel < kAccessLevel3) return;
    Server_Entity* pad = SelectedNormalPad(client, nullptr);
    if (pad == nullptr) return;
    const bool mayChangeCoins = Admin(client)->m_bMayChangeCoins;
    // Without the coin permission the pad is still activated, but with 0 coins, which also
    // replaces an amount set earlier by someone else. The reply tells the administrator so.
    GoalPadOf(pad).m_iCoins = mayChangeCoins ? coins : 0;
    server.InformClients_EntityUpdated(pad);
    if (mayChangeCoins) ReplyFromServer(client, FormatText("GoalPad activated with %d coins.", coins));
    else
        ReplyFromServer(client, "GoalPad activated.  Due to your lack of coin changing permissions, the coins in the "
                                "GoalPad have been set to 0.");
}

void AC_GoalPadAmount(Server& s, Server_Client* c, const CommandLine& w) { SetGoalPadAmount(s, c, w.parm1Int); }

// "/goalpad_set 500 Well done!": the number and the message in one line.
void AC_SetGoalPad(Server& server, Server_Client* client, const CommandLine& words) {
    // SetGoalPadAmount makes the same test but only returns from itself. Without this one, an
    // administrator below the level could still set the message and the warp point.
    if (Admin(client)->m_sAdminLevel < kAccessLevel3) return;
    const std::string_view rest = words.Rest();
    // In "500 Well done!" the number is 500 and the first space is at index 3, so the message
    // starts at index 4: "Well done!".
    const int32_t coins = ParseIntPrefix(rest);
    const size_t space = rest.find(' ');
    // With no space there is no message, and the empty text replaces the one the pad had.
    const std::string message = space == std::string_view::npos ? std::string() : std::string(rest.substr(space + 1));
    // The message is stored before SetGoalPadAmount informs the clients of the pad. That function
    // looks up the selection itself and reports nothing back, hence the separate lookups and null
    // tests around it.
    if (Server_Entity* pad = SelectedNormalPad(client, nullptr)) GoalPadOf(pad).m_strMessage = message;
    SetGoalPadAmount(server, client, coins);
    // The warp point is where the administrator stands while giving the command.
    // AC_GoalPadRespawnPosRightHere can move it later without touching the coins or the message.
    if (Server_Entity* pad = SelectedNormalPad(client, nullptr)) GoalPadOf(pad).m_vWarpPoint = Admin(client)->m_vPosition;
}

void AC_GoalPadRespawnPosRightHere(Server&, Server_Client* client, const CommandLine&) {
    if (Admin(client)->m_sAdminLevel < kAccessLevel3) return;
    Server_Entity* pad = SelectedNormalPad(client, nullptr);
    if (pad == nullptr) return;
    GoalPadOf(pad).m_vWarpPoint = Admin(client)->m_vPosition;
}

void AC_GoalPadRovuzad(Server& server, Server_Client* client, const CommandLine& words) {
    // The level is tested first, so the coin permission is looked at only for those who pass it.
    // The null pointer stands where other callers give a refusal text.
    if (Admin(client)->m_sAdminLevel < kAccessLevel3 || !CheckCoinPermission(client, nullptr)) return;
    Server_Entity* pad = SelectedNormalPad(client, nullptr);
    if (pad == nullptr) return;
    GoalPadOf(pad).m_iRovuzadValue = words.parm1Int;
    server.InformClients_EntityUpdated(pad);
    // The sign chooses the word: 50 is reported as a reward, -50 as a cost, and 0 counts as a
    // reward.
    ReplyFromServer(client, FormatText("Rovuzad %s set to %d", words.parm1Int >= 0 ? "reward" : "cost", words.parm1Int));
}

void AC_LumabelLandAmount(Server&, Server_Client* client, const CommandLine& words) {
    if (Admin(client)->m_sAdminLevel < kAccessLevel3 || !CheckCoinPermission(client, nullptr)) return;
    Server_Entity* pad = SelectedNormalPad(client, nullptr);
    if (pad == nullptr) return;
    // Zero switches the goal off: the reward becomes 0 and both flags are cleared. Any other
    // number, a negative one included, sets both flags, so flags and reward change together.
    const bool on = words.parm1Int != 0;
    pad->SetEEA(kEEA_RoamingCubeGoalReward, static_cast<uint32_t>(words.parm1Int));
    pad->SetRoamingCubeGoal(on);
    pad->SetCustomGoalReward(on);
}

// clang-format off
const CommandEntry kRows[] = {
    {"/setsize", "/ss", kAccessAdmin, nullptr, AC_SetSize},
    {"/setpos", "/sp", kAccessAdmin, nullptr, AC_SetPosition},
    {"/set_pos_top", "/spt", kAccessAdmin, nullptr, AC_SetPositionTop},
    {"/set_pitch", "/s_pitch", kAccessAdmin, nullptr, AC_SetPitch},
    {"/set_yaw", "/s_yaw", kAccessAdmin, nullptr, AC_SetYaw},
    {"/set_roll", "/s_roll", kAccessAdmin, nullptr, AC_SetRoll},
    {"/set_texture", "/st", kAccessAdmin, nullptr, AC_SetTexture},
    {"/get_texture", "/gt", kAccessAdmin, nullptr, AC_GetTexture},
    {"/alpha", "/alpha", kAccessAdmin, nullptr, AC_SetAlpha},
    {"/copy_and_paste", "/cap", kAccessAdmin, nullptr, AC_CopyAndPaste},
    {"/convert_to_room", "/ctr", kAccessAdmin, nullptr, AC_ConvertToRoom},
    {"/set_normalpad_label", "/snl", kAccessAdmin, nullptr, AC_SetNormalPadLabel},
    {"/bouncy_amount", "/ba", kAccessAdmin, nullptr, AC_SetBouncyAmount},
    {"/allow_kestros_here", "/akh", kAccessAdmin, nullptr, AC_AllowKestrosHere},
    {"/disallow_kestros_here", "/dkh", kAccessAdmin, nullptr, AC_DisallowKestrosHere},
    {"/flying_disallow_enable", "/fde", kAccessAdmin, nullptr, AC_FlyingDisallowEnable},
    {"/flying_disallow_disable", "/fdd", kAccessAdmin, nullptr, AC_FlyingDisallowDisable},
    {"/flying_reallow_enable", "/fre", kAccessAdmin, nullptr, AC_FlyingReallowEnable},
    {"/flying_reallow_disable", "/frd", kAccessAdmin, nullptr, AC_FlyingReallowDisable},
    {"/jail_enable", "/je", kAccessAdmin, nullptr, AC_JailEnable},
    {"/jail_disable", "/jd", kAccessAdmin, nullptr, AC_JailDisable},
    {"/jail_release_enable", "/jre", kAccessAdmin, nullptr, AC_JailReleaseEnable},
    {"/jail_release_disable", "/jrd", kAccessAdmin, nullptr, AC_JailReleaseDisable},
    {"/tagpad_amount", "/ta", kAccessAdmin, nullptr, AC_TagPadAmount},
    {"/tagpad_lock_time", "/tlt", kAccessAdmin, nullptr, AC_TagPadLockTime},
    {"/enable_tagpad", "/et", kAccessAdmin, nullptr, AC_EnableTagPad},
    {"/disable_tagpad", "/dt", kAccessAdmin, nullptr, AC_DisableTagPad},
    {"/index_tagpads", "/itp", kAccessAdmin, nullptr, AC_IndexTagPads},
    {"/goalpad_message_set", "/gms", kAccessAdmin, nullptr, AC_GoalPadMessageSet},
    {"/goalpad_set", "/gp", kAccessAdmin, nullptr, AC_SetGoalPad},
    {"/goalpad_amount", "/ga", kAccessAdmin, nullptr, AC_GoalPadAmount},
    {"/goalpad_respawn_pos_right_here", "/grprh", kAccessAdmin, nullptr, AC_GoalPadRespawnPosRightHere},
    {"/goalpad_rovuzad", "/gps", kAccessAdmin, nullptr, AC_GoalPadRovuzad},
    {"/lumabel_land_amount", "/lla", kAccessAdmin, nullptr, AC_LumabelLandAmount},
};
// clang-format on

}  // namespace

// There is no lower bound: the caller must have refused zero and negative sizes, as AC_SetSize
// does. The conversion to float comes first, so the comparison is made between floats.
float ClampedEntitySize(int32_t size, float largest) { return std::min(static_cast<float>(size), largest); }

int TruncatedCoordinate(float value) {
    // Casting a float outside the int range, or a NaN, is undefined behaviour, so both are caught
    // before the cast. The negated comparison is also true for NaN, which therefore comes out as
    // INT32_MIN.
    if (!(value > static_cast<float>(INT32_MIN))) return INT32_MIN;
    // INT32_MAX has no exact float and rounds up to 2147483648. The strict comparison thus turns
    // away 2147483648 itself, the first value that does not fit an int.
    if (!(value < static_cast<float>(INT32_MAX))) return INT32_MAX;
    // The cast drops the fraction: 3.7 becomes 3 and -3.7 becomes -3.
    return static_cast<int>(value);
}

// The copy is a NormalPad whatever kind the original is. The returned pointer is to an entity
// already live in the world, so the caller must not delete it, and must refile it after changing
// its box.
Server_Entity* AC_ConvertToRoomHelper(Server& server, const Server_Entity* original) {
    Server_Entity* copy = NewNormalPad();
    copy->m_vTextureSize = {kCopyTextureSize, kCopyTextureSize, kCopyTextureSize};
    copy->m_vPosition = original->m_vPosition;
    copy->m_vSize = original->m_vSize;
    copy->m_usTexture = original->m_usTexture;
    copy->SetDrawMode(original->GetDrawMode());
    // Filing comes after the position and size are set, since the zones depend on the box, and
    // before the clients are told of the new entity.
    server.AddEntityToZonesAndGroups(copy);
    server.InformClients_EntityUpdated(copy);
    return copy;
}

// kRows has static storage, so a table that refers to it stays valid for the whole run.
CommandTable WorldCommandRows() { return kRows; }
