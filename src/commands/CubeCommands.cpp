// Administrator commands for the cubes: destroying palace and chasing cubes, adding roaming and
// chasing cubes where the administrator stands, sending the roaming cubes home, and warps.
#include <cmath>
#include <cstdint>

#include "commands/WorldCommands.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

constexpr float kLumabelRise = 250.0f;      // above the administrator
constexpr float kLumabelSize = 500.0f;
constexpr float kSerafindeRise = 500.0f;
constexpr float kSerafindeSize = 1000.0f;
constexpr float kSerafindeHover = 1100.0f;
constexpr float kGrumboldRise = 50.0f;
constexpr float kGrumboldSize = 100.0f;
constexpr float kLumabelHomeDropHeight = 8000.0f;  // sent home, a first-kind cube falls in from here
constexpr int16_t kLumabelHomeCooldown = 150;
constexpr uint8_t kCubeWarpMovementHold = 3;

// Where a new cube goes: the administrator's position in whole units toward zero, then raised.
ZUMVector AboveAdmin(const Server_Client* client, float rise) {
    // The rise is added after truncating: at (10.7, 20.9, -3.6) with a rise of 250 the cube goes
    // to (10, 270, -3).
    const ZUMVector& at = Admin(client)->m_vPosition;
    return {std::trunc(at.x), std::trunc(at.y) + rise, std::trunc(at.z)};
}

// Takes entry 0 again and again instead of counting upwards, because the group shrinks as it is
// emptied. The loop ends only if DestroyAtOnce takes the entity out of this group before it
// returns; a delayed removal would make it spin forever.
void DestroyWholeGroup(Server& server, WorldGroupId id) {
    ZUMFastArray_Entity& group = server.Group(id);
    while (group.Count() > 0) server.DestroyAtOnce(group.EntityAs<Server_Entity>(0));
}

void AC_DestroyAllPalaceCubes(Server& s, Server_Client*, const CommandLine&) { DestroyWholeGroup(s, kGroup_PalaceCubes); }
void AC_DestroyAllGrumbold(Server& s, Server_Client*, const CommandLine&) { DestroyWholeGroup(s, kGroup_GrumboldCubes); }

// Called last in the three add commands, once position, size and the other fields are set, because
// this files the cube with the server and announces it to the clients. The cube comes from new and
// is not deleted here.
void AddCube(Server& server, Server_Client* client, Server_Entity* cube) {
    server.AddEntityToZonesAndGroups(cube);
    server.InformClients_EntityUpdated(cube);
    ReplyFromServer(client, "OK");
}

void AC_AddLumabelRightHere(Server& server, Server_Client* client, const CommandLine&) {
    const ZUMVector p = AboveAdmin(client, kLumabelRise);
    auto* cube = new Server_LumabelCube();
    cube->m_vPosition = p;
    // The home is the raised spot, not the administrator's own; /kill_all_pp later copies it back
    // into the position.
    cube->m_vHome = p;
    cube->m_vSize = {kLumabelSize, kLumabelSize, kLumabelSize};
    AddCube(server, client, cube);
}

void AC_AddSerafindeRightHere(Server& server, Server_Client* client, const CommandLine&) {
    const ZUMVector p = AboveAdmin(client, kSerafindeRise);
    auto* cube = new Server_SerafindeCube();
    cube->m_vPosition = p;
    cube->m_vHome = p;
    cube->m_vSize = {kSerafindeSize, kSerafindeSize, kSerafindeSize};
    cube->m_fHoverHeight = kSerafindeHover;
    AddCube(server, client, cube);
}

void AC_AddGrumboldRightHere(Server& server, Server_Client* client, const CommandLine&) {
    const ZUMVector p = AboveAdmin(client, kGrumboldRise);
    auto* cube = new Server_GrumboldCube();
    cube->m_vPosition = p;
    cube->m_vSize = {kGrumboldSize, kGrumboldSize, kGrumboldSize};
    // Keeps the low 16 bits, so a texture number of 0x12345 would be stored as 0x2345.
    cube->m_usTexture = static_cast<uint16_t>(g_uiGrumboldTexture & 0xFFFF);
    AddCube(server, client, cube);
}

// Each cube is also queued, so that it is filed where it now is at the end of the next tick.
void AC_KillAllPP(Server& server, Server_Client*, const CommandLine&) {
    ZUMFastArray_Entity& lumabels = server.Group(kGroup_LumabelCubes);
    // The sort works on the group itself, so the index that /warp_to_lumabel takes counts in the
    // order left here, and a number noted before this command may lead to another cube after it.
    lumabels.SortByAddresses();
    for (uint32_t i = 0; i < lumabels.Count(); ++i) {
        auto* cube = lumabels.EntityAs<Server_LumabelCube>(i);
        cube->m_vPosition = cube->m_vHome;
        // Must follow the copy of the home, which would overwrite it: a home of (100, 250, -40)
        // gives (100, 8000, -40).
        cube->m_vPosition.y = kLumabelHomeDropHeight;
        cube->m_vSize = {kLumabelSize, kLumabelSize, kLumabelSize};
        cube->m_bDrunk = 0;
        cube->m_sHitCooldown = kLumabelHomeCooldown;
        server.InformClients_EntityUpdated(cube);
        server.QueueForUpdate(cube);
    }
    ZUMFastArray_Entity& serafindes = server.Group(kGroup_SerafindeCubes);
    serafindes.SortByAddresses();
    for (uint32_t i = 0; i < serafindes.Count(); ++i) {
        auto* cube = serafindes.EntityAs<Server_SerafindeCube>(i);
        // Unlike the first kind, these go back to the height of their home. Size and hover height
        // return to the values a new cube gets.
        cube->m_vPosition = cube->m_vHome;
        cube->m_vSize = {kSerafindeSize, kSerafindeSize, kSerafindeSize};
        cube->m_fHoverHeight = kSerafindeHover;
        server.InformClients_EntityUpdated(cube);
        server.QueueForUpdate(cube);
    }
}

// Entity P1 of the group as stored; null (answered) past its end, a negative index included.
Server_Entity* WarpToGroupEntity(Server& server, Server_Client* client, WorldGroupId id, int32_t index) {
    const ZUMFastArray_Entity& group = server.Group(id);
    // With 3 cubes the indices 0 to 2 pass, while 3 and -1 are answered. A missing or unreadable
    // number arrives as 0 and so means the first cube. The sign is tested before the cast, which
    // would turn -1 into 4294967295.
    if (index < 0 || static_cast<uint32_t>(index) >= group.Count()) {
        ReplyFromServer(client, "NOT FOUND");
        return nullptr;
    }
    Server_Entity* cube = group.EntityAs<Server_Entity>(static_cast<uint32_t>(index));
    WarpPlayerTo(server, Admin(client), cube->m_vPosition, kCubeWarpMovementHold);
    return cube;
}

void AC_WarpToLumabel(Server& s, Server_Client* c, const CommandLine& w) {
    WarpToGroupEntity(s, c, kGroup_LumabelCubes, w.parm1Int);
}
void AC_WarpToSerafinde(Server& s, Server_Client* c, const CommandLine& w) {
    WarpToGroupEntity(s, c, kGroup_SerafindeCubes, w.parm1Int);
}
void AC_WarpToGrumbold(Server& s, Server_Client* c, const CommandLine& w) {
    // The selection changes only when a cube was found; after NOT FOUND the earlier one stays, so
    // the editing commands keep acting on it.
    if (Server_Entity* cube = WarpToGroupEntity(s, c, kGroup_GrumboldCubes, w.parm1Int))
        Admin(c)->m_pEditorSelection = cube;
}

// clang-format off
const CommandEntry kRows[] = {
    {"/destroy_all_palacecubes", "/dapc", kAccessAdmin, nullptr, AC_DestroyAllPalaceCubes},
    {"/destroy_all_grumbold", "/dag", kAccessAdmin, nullptr, AC_DestroyAllGrumbold},
    {"/add_lumabel_right_here", "/alrh", kAccessAdmin, nullptr, AC_AddLumabelRightHere},
    {"/add_serafinde_right_here", "/asrh", kAccessAdmin, nullptr, AC_AddSerafindeRightHere},
    {"/add_grumbold_right_here", "/agrh", kAccessAdmin, nullptr, AC_AddGrumboldRightHere},
    {"/kill_all_pp", "/kapp", kAccessAdmin, nullptr, AC_KillAllPP},
    {"/warp_to_lumabel", "/wtlu", kAccessAdmin, nullptr, AC_WarpToLumabel},
    {"/warp_to_serafinde", "/wts", kAccessAdmin, nullptr, AC_WarpToSerafinde},
    {"/warp_to_grumbold", "/wtg", kAccessAdmin, nullptr, AC_WarpToGrumbold},
};
// clang-format on

}  // namespace

CommandTable CubeCommandRows() { return kRows; }
