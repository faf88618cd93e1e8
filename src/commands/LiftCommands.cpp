// Administrator commands for lifts: straight lifts, spline lifts and warping to one.
#include <cstdint>

#include "commands/WorldCommands.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "world/World.h"

namespace {

constexpr float kNewLiftRise = 20.0f;        // a new lift's end point is this far above its start
constexpr float kNewLiftSpeed = 1.0f;
constexpr int32_t kSlowestLiftSpeed = 1;
// The refusal in AC_SetLiftSpeed spells this number out in its text, so the two have to change
// together.
constexpr int32_t kFastestLiftSpeed = 2500;
constexpr uint32_t kSplinePointsPerSegment = 3;  // a spline lift has 3n + 1 control points
constexpr uint8_t kLiftWarpMovementHold = 5;

const char* const kNotALiftText = "This entity is not a lift.";
const char* const kNotASplineText = "This entity is not a spline lift.";

// Creates the lift data on first use, so a mere call turns the entity into a lift, since a
// non-null m_pLift is what marks one. Code that only wants to know tests the pointer itself.
// AC_DisableLift frees the data.
LiftStuff& LiftOf(Server_Entity* entity) {
    if (entity->m_pLift == nullptr) entity->m_pLift = new LiftStuff();
    return *entity->m_pLift;
}

// The selection when it is small enough to move; otherwise null, answering the refusal (no
// selection is silent).
Server_Entity* SelectionSmallEnoughToMove(Server_Client* client, const char* refusal) {
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return nullptr;
    const ZUMVector& size = selection->m_vSize;
    if (!Server_Entity::IsExcessiveSizeForMovement(size.x, size.y, size.z)) return selection;
    ReplyFromServer(client, refusal);
    return nullptr;
}

void AC_EnableLift(Server& server, Server_Client* client, const CommandLine&) {
    Server_Entity* selection = SelectionSmallEnoughToMove(
        client, "You cannot make this a lift because it is too big.  Making this a lift would slow down the server.");
    if (selection == nullptr) return;
    LiftStuff& lift = LiftOf(selection);
    // Both ends start from where the entity stands now, also when it already was a lift: at a
    // height of 100 it gets A at 100 and B at 120.
    lift.m_vPointA = selection->m_vPosition;
    lift.m_vPointB = selection->m_vPosition;
    lift.m_vPointB.y += kNewLiftRise;
    lift.m_fSpeed = kNewLiftSpeed;
    selection->m_ucRestCounter = 0;
    server.UpdateGroupsAndZonesEntityIsIn(selection);
    ReplyFromServer(client, "Selected entity is a lift (speed and end point reset).");
}

void AC_DisableLift(Server& server, Server_Client* client, const CommandLine&) {
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return;
    // Deleting null does nothing, so an entity without lift data passes through here and gets the
    // same reply. The spline and finalized flags go with the data, which is why /dl is the way to
    // start a finalized spline again.
    delete selection->m_pLift;
    // SelectedSplineLift, LiftOf and AC_WarpToLift take any non-null pointer for live data, so it
    // must not keep the freed address.
    selection->m_pLift = nullptr;
    selection->SetMovingBit(false);
    selection->m_ucRestCounter = 0;
    server.UpdateGroupsAndZonesEntityIsIn(selection);
    ReplyFromServer(client, "Selected entity is no longer a lift.");
}

void AC_SetLiftEndHere(Server&, Server_Client* client, const CommandLine&) {
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return;
    LiftOf(selection).m_vPointB = Admin(client)->m_vPosition;
    ReplyFromServer(client, "End lift point of selected entity changed.");
}

void AC_SetLiftSpeed(Server&, Server_Client* client, const CommandLine& words) {
    // Low values are raised, high ones refused: -5, 0 and a word that is no number give 1, 2500
    // passes and 2501 is answered. This comes before the look at the selection, so a speed too
    // fast is refused even with nothing selected.
    const int32_t speed = words.parm1Int < kSlowestLiftSpeed ? kSlowestLiftSpeed : words.parm1Int;
    if (speed > kFastestLiftSpeed) {
        ReplyFromServer(client, "Sorry, this speed is too fast.");
        ReplyFromServer(client, "Maximum speed on this server is 2500.");
        return;
    }
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return;
    LiftOf(selection).m_fSpeed = static_cast<float>(speed);
    ReplyFromServer(client, "Lift speed of selected entity changed.");
}

void AC_MakeSplineLift(Server& server, Server_Client* client, const CommandLine&) {
    Server_Entity* selection = SelectionSmallEnoughToMove(
        client, "You cannot make this a lift because it is too big. Making this a lift would slow down the server.");
    if (selection == nullptr) return;
    LiftStuff& lift = LiftOf(selection);
    lift.m_ucSpline = 1;
    lift.m_fSpeed = kNewLiftSpeed;
    server.UpdateGroupsAndZonesEntityIsIn(selection);
    ReplyFromServer(client,
                    "The selected entity is now a spline lift. Next, please add three or more control points using the "
                    "/asp command.");
}

// The selection's spline lift data, after the tests both spline commands share; null (answered
// where the Part answers) otherwise.
LiftStuff* SelectedSplineLift(Server_Client* client) {
    Server_Entity* selection = EditorSelection(client);
    if (selection == nullptr) return nullptr;
    // Tests the pointer directly because LiftOf would make the entity a lift, and does so before
    // m_ucSpline is read through it.
    if (selection->m_pLift == nullptr) {
        ReplyFromServer(client, kNotALiftText);
        return nullptr;
    }
    if (selection->m_pLift->m_ucSpline == 0) {
        ReplyFromServer(client, kNotASplineText);
        return nullptr;
    }
    return selection->m_pLift;
}

// True for 1, 4, 7, 10 and so on, false for 0, 2, 3 and 5. A lone point passes too although it
// makes no segment, so both callers deal with 1 themselves.
bool CompletesASegment(uint32_t count) { return count % kSplinePointsPerSegment == 1; }

void AC_AddSplinePoint(Server&, Server_Client* client, const CommandLine&) {
    LiftStuff* lift = SelectedSplineLift(client);
    if (lift == nullptr) return;
    if (lift->m_ucFinalized != 0) {
        ReplyFromServer(client,
                        "This spline lift has already been finalized. Type /dl first to delete its lift information.");
        return;
    }
    // Stores a copy of the position on the heap, so the point stays put when the administrator
    // walks on to the next one.
    lift->m_controlPoints.Append(new ZUMVector(Admin(client)->m_vPosition));
    const uint32_t count = lift->m_controlPoints.Count();
    // The offer to finalize first comes at 4 points, then at 7 and 10, the same counts that /fsl
    // accepts.
    if (count >= 2 && CompletesASegment(count))
        ReplyFromServer(client, "Control point added. Type /fsl to finalize the lift, or add three more points with /asp.");
    else
        ReplyFromServer(client, "Control point added.");
}

void AC_FinalizeSplineLift(Server& server, Server_Client* client, const CommandLine&) {
    LiftStuff* lift = SelectedSplineLift(client);
    if (lift == nullptr) return;
    const uint32_t count = lift->m_controlPoints.Count();
    // One point has to be caught here because 1 % 3 is 1 and would pass the test below. No points
    // at all fail that test and are answered with a count of 0.
    if (count == 1) {
        ReplyFromServer(client,
                        "This lift has only 1 control point. The number of control points must be one more than a "
                        "multiple of three.");
        return;
    }
    if (!CompletesASegment(count)) {
        ReplyFromServer(client, FormatText("This lift has only %d control points. The number of control points must be "
                                           "one more than a multiple of three.",
                                           static_cast<int>(count)));
        return;
    }
    // From here on /asp refuses further points, so it can no longer upset the count just checked.
    lift->m_ucFinalized = 1;
    Server_Entity* selection = EditorSelection(client);
    selection->m_ucRestCounter = 0;
    server.UpdateGroupsAndZonesEntityIsIn(selection);
    ReplyFromServer(client, "Lift finalized.");
}

// The P1-th entity with lift data, counted in the all-entities group as stored.
void AC_WarpToLift(Server& server, Server_Client* client, const CommandLine& words) {
    const ZUMFastArray_Entity& all = server.Group(kGroup_All);
    int64_t seen = 0;
    for (uint32_t i = 0; i < all.Count(); ++i) {
        const Server_Entity* entity = all.EntityAs<Server_Entity>(i);
        if (entity->m_pLift == nullptr) continue;
        // Only lifts advance the count, so with lifts at entries 4 and 9 of the group, /wtl 1
        // leads to entry 9 and a plain /wtl to entry 4. A negative number matches nothing and ends
        // in the reply below.
        if (seen++ == words.parm1Int) {
            WarpPlayerTo(server, Admin(client), entity->m_vPosition, kLiftWarpMovementHold);
            return;
        }
    }
    ReplyFromServer(client, "LIFT NOT FOUND");
}

// clang-format off
const CommandEntry kRows[] = {
    {"/enable_lift", "/el", kAccessAdmin, nullptr, AC_EnableLift},
    {"/disable_lift", "/dl", kAccessAdmin, nullptr, AC_DisableLift},
    {"/set_lift_end_here", "/sleh", kAccessAdmin, nullptr, AC_SetLiftEndHere},
    {"/set_lift_speed", "/sls", kAccessAdmin, nullptr, AC_SetLiftSpeed},
    {"/make_spline_lift", "/msl", kAccessAdmin, nullptr, AC_MakeSplineLift},
    {"/add_spline_point", "/asp", kAccessAdmin, nullptr, AC_AddSplinePoint},
    {"/finalize_spline_lift", "/fsl", kAccessAdmin, nullptr, AC_FinalizeSplineLift},
    {"/warp_to_lift", "/wtl", kAccessAdmin, nullptr, AC_WarpToLift},
};
// clang-format on

}  // namespace

CommandTable LiftCommandRows() { return kRows; }
