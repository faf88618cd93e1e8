// Administrator commands for statistics, diagnostics and the save on demand.
#include <cstdint>
#include <string>

#include "commands/AdminCommands.h"
#include "foundation/LinkedList.h"
#include "foundation/ZUMHeap.h"
#include "game/Server_Player.h"
#include "persistence/Settings.h"
#include "replication/ClientRecord.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "world/World.h"
#include "world/ZUM_Zone.h"

namespace {

constexpr float kFixedSize = 16.0f;  // what /stats gives a box with a negative side

// A heap that does not exist counts as having no holes.
uint32_t Holes(const ZumHeap* heap) { return heap != nullptr ? heap->GetHolesInHeap() : 0; }

// One negative axis is enough; a side of exactly zero does not count.
bool HasNegativeSide(const Server_Entity* e) { return e->m_vSize.x < 0 || e->m_vSize.y < 0 || e->m_vSize.z < 0; }

// The two readers differ in type to suit the format text: whole numbers go to "%lld" with any
// fraction dropped, real ones to "%f". Mixing them up would pass an argument of the wrong type.
long long Setting(const Server& server, std::string_view name) { return static_cast<long long>(SettingValue(name, server)); }
double RealSetting(const Server& server, std::string_view name) { return SettingValue(name, server); }

void AC_Help(Server&, Server_Client* client, const CommandLine& words) { client->SendAdminHelp(words.parm1.c_str()); }

// Not a pure query: building the text also repairs boxes with a negative side, so the command can
// change the world.
void AC_SendStats(Server& server, Server_Client* client, const CommandLine&) {
    client->SendMOTDWindowText(AC_StatsText(server).c_str());
}

void AC_DebugStuff1(Server&, Server_Client* client, const CommandLine&) {
    // sizeof yields a size_t, so each value is cast to int to fit its "%d".
    ReplyFromServer(client,
                    FormatText("sizeof(Server_Entity) is %d   sizeof(Server_Client_Entity) is %d   sizeof(Entity) is %d   "
                               "sizeof(string) is %d   sizeof(ZUMVector) is %d  sizeof(Server_Player) is %d  "
                               "sizeof(ZUM_Zone) is %d  sizeof(Link) is %d  sizeof(ZFA_LinkBack) is %d  "
                               "sizeof(Server_Client) is %d  ",
                               static_cast<int>(sizeof(Server_Entity)), static_cast<int>(sizeof(Server_Client_Entity)),
                               static_cast<int>(sizeof(Entity)), static_cast<int>(sizeof(std::string)),
                               static_cast<int>(sizeof(ZUMVector)), static_cast<int>(sizeof(Server_Player)),
                               static_cast<int>(sizeof(ZUM_Zone)), static_cast<int>(sizeof(Link<Server_Entity>)),
                               static_cast<int>(sizeof(uint32_t)),  // a link-back cell of the fast arrays
                               static_cast<int>(sizeof(Server_Client))));
}

// The labels and the arguments are matched by position alone. A heap added to the text needs its
// Holes call at the same place in the list, or the later counts appear under the wrong names.
void AC_HolesInHeap(Server&, Server_Client* client, const CommandLine&) {
    const std::string text = FormatText(
        "g_ZumHeap_Links = %u\ng_ZumHeap_ZFA_LinkBacks = %u\ng_ZumHeap_SCEPlayer = %u\ng_ZumHeap_ServerClient = %u\n"
        "g_ZumHeap_ServerClientEntity = %u\ng_ZumHeap_ServerKestroCube = %u\ng_ZumHeap_ServerEntity = %u\n"
        "g_ZumHeap_ServerPalaceCube = %u\ng_ZumHeap_ZFAE_Info = %u\ng_ZumHeap_ZumZone = %u\ng_ZumHeap_ZumZoneLine = %u",
        Holes(g_ZumHeap_Links), Holes(g_ZumHeap_ZFA_LinkBacks), Holes(g_ZumHeap_SCEPlayer),
        Holes(g_ZumHeap_ServerClient), Holes(g_ZumHeap_ServerClientEntity), Holes(g_ZumHeap_ServerKestroCube),
        Holes(g_ZumHeap_ServerEntity), Holes(g_ZumHeap_ServerPalaceCube), Holes(g_ZumHeap_ZFAE_Info),
        Holes(g_ZumHeap_ZumZone), Holes(g_ZumHeap_ZumZoneLine));
    client->SendMOTDWindowText(text.c_str());
}

// The speaker gets no answer from this action.
void AC_DebugStuff2(Server& server, Server_Client*, const CommandLine&) { server.DoMeanTaxWarrior(); }

// Counts the zones of the server's own grid, whereas /count_p_zones counts those of the speaking
// client's grid.
void AC_CountZones(Server& server, Server_Client* client, const CommandLine&) {
    ReplyFromServer(client, FormatText("Zone Count: %u", server.m_grid.CountZones()));
}

void AC_CountPZones(Server&, Server_Client* client, const CommandLine&) {
    // A client without a grid is answered with 0.
    const uint32_t zones = client->m_pZoneGrid != nullptr ? client->m_pZoneGrid->CountZones() : 0;
    ReplyFromServer(client, FormatText("PZone Count: %u", zones));
}

// World first, then players; a failed write (already logged) is answered as a failure.
void AC_Save(Server& server, Server_Client* client, const CommandLine&) {
    // Both results are taken before they are combined. Joining the two calls directly with &&
    // would skip the player save whenever the world save failed.
    const bool worldSaved = server.SaveRoutine_WorldWithoutPlayers();
    const bool playersSaved = server.SaveRoutine_Players();
    ReplyFromServer(client, worldSaved && playersSaved ? "Backup save complete"
                                                       : "Save FAILED: see the server log");
}

// clang-format off
const CommandEntry kRows[] = {
    {"/help", "/h", kAccessAdmin, nullptr, AC_Help},
    {"/stats", "/stats", kAccessAdmin, nullptr, AC_SendStats},
    {"/debugstuff1", "/debugstuff1", kAccessAdmin, nullptr, AC_DebugStuff1},
    {"/holes_in_heap", "/holes_in_heap", kAccessAdmin, nullptr, AC_HolesInHeap},
    {"/debugstuff2", "/debugstuff2", kAccessAdmin, nullptr, AC_DebugStuff2},
    {"/count_zones", "/count_zones", kAccessAdmin, nullptr, AC_CountZones},
    {"/count_p_zones", "/count_p_zones", kAccessAdmin, nullptr, AC_CountPZones},
    {"/save", "/save", kAccessAdmin, nullptr, AC_Save},
};
// clang-format on

}  // namespace

std::string AC_StatsText(Server& server) {
    ZUMFastArray_Entity& all = server.Group(kGroup_All);
    // The group is held by reference, so the sort reorders the server's own list and not a copy.
    all.SortByAddresses();
    uint32_t fixed = 0;
    for (uint32_t i = 0; i < all.Count(); ++i) {
        Server_Entity* e = all.EntityAs<Server_Entity>(i);
        if (!HasNegativeSide(e)) continue;
        // All three sides are replaced even if only one is negative: a box of (-4, 10, 10) becomes
        // (16, 16, 16), and its good sides are lost.
        e->m_vSize = {kFixedSize, kFixedSize, kFixedSize};
        // Called after the new size is set, because zones and clients have to follow the repaired
        // box.
        Refiled(server, e);
        // Counts the repairs of this run only. A box mended now is no longer negative, so the next
        // /stats leaves it out unless its size has been changed again.
        ++fixed;
    }
    // Reads the group sizes when the text is built, after the repair loop has finished.
    auto count = [&server](WorldGroupId group) { return server.Group(group).Count(); };
    // Nineteen values fill nineteen conversions strictly by position and type: ten "%u" for the
    // counts, then settings as "%lld" or "%f". The number of repaired boxes sits between the lifts
    // and the Grumbold count. "Moving Player Count" is the size of the active players group, and
    // "Moving NPs" that of the moving pads. Settings are looked up by name, so a setting renamed
    // in its table must be renamed here too.
    return FormatText(
        "Lumabel Count: %u     Serafinde Count: %u\nTotal Entities: %u\nMoving Player Count: %u\nMoving NPs: %u\n"
        "Moving Kestros: %u\nAttacking Kestros: %u\nMoving Lifts: %u\nNegative Size Objects (Autofixed by /stats): %u\n"
        "Grumbold Count: %u\nMaximum UnACKed packets to client allowed (/usbl): %lld\nGrumbold texture number (/sgt): %lld\n"
        "Reward for hitting Grumbold (/srhg): %lld\nKestro Shrink Per Hit (/sksph): %f\nStoneBlock Shrink Per Hit (/sssph): %f\n"
        "Kestro Coins Stolen Per Hit (/skcsph): %lld\nProperty Moving Groups (/spmg): %lld\n"
        "Maximum number of properties moving per tick (/smpmpt): %lld\nBuildingBlock Shrink Per Hit (/sbbsph): %f",
        count(kGroup_LumabelCubes), count(kGroup_SerafindeCubes), count(kGroup_All), count(kGroup_ActivePlayers),
        count(kGroup_MovingPads), count(kGroup_MovingKestros), count(kGroup_AttackingKestros), count(kGroup_Lifts), fixed,
        count(kGroup_GrumboldCubes), Setting(server, "g_uiUdpSendBufferLimit"), Setting(server, "g_uiGrumboldTexture"),
        Setting(server, "g_uiRewardHittingGrumbold"), RealSetting(server, "g_fKestroShrinkPerHit"),
        RealSetting(server, "g_fStoneBlockShrinkPerHit"), Setting(server, "g_iKestroCoinsStolenPerHit"),
        Setting(server, "g_iPropertyMovingGroups"), Setting(server, "g_iMaxPropertyMovePerTick"),
        RealSetting(server, "g_fBuildingBlockShrinkPerHit"));
}

// The rows live in static storage, so the span may be kept by the caller.
CommandTable StatisticsCommandRows() { return kRows; }
