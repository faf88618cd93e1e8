// Administrator commands for the powerup spawn table: listing and removing rows, spawning, and
// placing a new powerup where the administrator stands.
#include <cstdint>
#include <string>
#include <vector>

#include "commands/WorldCommands.h"
#include "game/PowerupId.h"
#include "game/Server_Player.h"
#include "replication/Server_Client.h"
#include "server/Server.h"
#include "world/EntityKinds.h"

namespace {

constexpr float kPowerupPadSize = 16.0f;  // on each axis
constexpr uint16_t kPowerupPadTexture = 5;
constexpr uint8_t kPowerupPadDrawMode = 1;

// A row index word: negative counts as past the end, as an unsigned comparison would have it.
bool IsRow(const Server& server, int32_t index) {
    // With three rows, indexes 0 to 2 pass while 3 and -1 fail; an empty table passes none. The
    // commands below cast the index to unsigned only after this test, so a negative number cannot
    // turn into a huge row.
    return index >= 0 && static_cast<uint32_t>(index) < server.m_powerupSpawnKinds.size();
}

// The rows run from 0 to one less than the number answered here.
void AC_DisplayPowerupTableCount(Server& server, Server_Client* client, const CommandLine&) {
    ReplyFromServer(client, FormatText("%d", static_cast<int>(server.m_powerupSpawnKinds.size())));
}

void AC_DisplayPowerupTableEntry(Server& server, Server_Client* client, const CommandLine& words) {
    // An index outside the table ends the command without a reply.
    if (!IsRow(server, words.parm1Int)) return;
    const uint32_t row = static_cast<uint32_t>(words.parm1Int);
    // A row is split over two parallel arrays: the same index picks a position, held by pointer,
    // and a kind, held by value.
    const ZUMVector& p = *server.m_powerupSpawnPositions[row];
    ReplyFromServer(client, FormatText("%.2f %.2f %.2f (Type: %d)", static_cast<double>(p.x), static_cast<double>(p.y),
                                       static_cast<double>(p.z), static_cast<int>(server.m_powerupSpawnKinds[row])));
}

// The pad already spawned from the row stays in the world.
void AC_RemovePowerupTableEntry(Server& server, Server_Client* client, const CommandLine& words) {
    if (!IsRow(server, words.parm1Int)) return;
    // The row spans both arrays, so it is removed through the server in one call instead of being
    // erased here from one of them.
    server.RemovePowerupTableRow(static_cast<uint32_t>(words.parm1Int));
    ReplyFromServer(client, "OK");
}

// The "OK" says only that the call was made; it does not tell how many powerups appeared.
void AC_ForcePowerupSpawn(Server& server, Server_Client* client, const CommandLine&) {
    server.MakeAllPowerupsSpawn();
    ReplyFromServer(client, "OK");
}

void AC_IndexPowerups(Server& server, Server_Client* client, const CommandLine&) {
    std::vector<std::string> lines;
    for (uint32_t i = 0; i < server.m_powerupSpawnKinds.size(); ++i) {
        const ZUMVector& p = *server.m_powerupSpawnPositions[i];
        // The number after "#" counts from 0 and is the index that /dpte and /rpte take. It is a
        // place in the table, so a list shown earlier may no longer fit once rows have been added
        // or removed.
        lines.push_back(FormatText("#%d. %d type powerup at %f %f %f", static_cast<int>(i),
                                   static_cast<int>(server.m_powerupSpawnKinds[i]), static_cast<double>(p.x),
                                   static_cast<double>(p.y), static_cast<double>(p.z)));
    }
    // An empty table still replaces the client's earlier lines and opens an empty list.
    ShowScrollerList(client, lines);
}

// A new spawn row and its powerup pad where the administrator stands.
void PlacePowerup(Server& server, Server_Client* client, PowerupId kind) {
    // The position is copied once, so the row, the pad and the pad's spawn point all hold the same
    // coordinates.
    const ZUMVector here = Admin(client)->m_vPosition;
    // The array holds pointers, so the row gets a heap vector of its own. Position and kind must
    // be appended together: if only one were added, each later row would pair a position with the
    // wrong kind. With four rows present, both new halves land at index 4.
    server.m_powerupSpawnPositions.Append(new ZUMVector(here));
    server.m_powerupSpawnKinds.push_back(kind);

    Server_Entity* pad = NewNormalPad();
    // The spawn point and the kind are written through this pointer further down, so it has to be
    // set first.
    pad->m_pGoalPad = new GoalPadStuff();
    pad->m_vPosition = here;
    pad->m_pGoalPad->m_vSpawnPoint = here;
    pad->m_vSize = {kPowerupPadSize, kPowerupPadSize, kPowerupPadSize};
    pad->m_usTexture = kPowerupPadTexture;
    pad->SetDrawMode(kPowerupPadDrawMode);
    // This is the same kind as in the row just appended, narrowed to the pad's 16-bit field.
    pad->m_pGoalPad->m_usKind = static_cast<uint16_t>(kind);
    // Called last, when the pad already carries its position, size, spawn point and kind.
    server.ApplyAttributesToSpawnedPowerup(pad);
}

// A CommandAction has no parameter for a powerup kind, so the kind is a template argument. Each
// table row names its own instantiation, and a new placing command needs just one more row.
template <PowerupId Kind>
void AC_PutPowerupHere(Server& server, Server_Client* client, const CommandLine&) {
    PlacePowerup(server, client, Kind);
}

// clang-format off
const CommandEntry kRows[] = {
    {"/display_powerup_table_count", "/dptc", kAccessAdmin, nullptr, AC_DisplayPowerupTableCount},
    {"/display_powerup_table_entry", "/dpte", kAccessAdmin, nullptr, AC_DisplayPowerupTableEntry},
    {"/remove_powerup_table_entry", "/rpte", kAccessAdmin, nullptr, AC_RemovePowerupTableEntry},
    {"/force_powerup_spawn", "/fps", kAccessAdmin, nullptr, AC_ForcePowerupSpawn},
    {"/index_powerups", "/ip", kAccessAdmin, nullptr, AC_IndexPowerups},
    {"/put_wings_here", "/pwh", kAccessAdmin, nullptr, AC_PutPowerupHere<kPowerup_OldWingsOfZirovuBird>},
    {"/put_moon_here", "/pmh", kAccessAdmin, nullptr, AC_PutPowerupHere<kPowerup_RockOfZirovuMoon>},
    {"/put_sok_here", "/psh", kAccessAdmin, nullptr, AC_PutPowerupHere<kPowerup_SpiritOfKestro>},
    {"/put_hyper_here", "/phh", kAccessAdmin, nullptr, AC_PutPowerupHere<kPowerup_OldHyperPlay>},
    {"/put_gloves_here", "/pgh", kAccessAdmin, nullptr, AC_PutPowerupHere<kPowerup_OldGrumboldGloves>},
    {"/put_jump_here", "/pjh", kAccessAdmin, nullptr, AC_PutPowerupHere<kPowerup_JumpHigh>},
    {"/put_trifire_here", "/pth", kAccessAdmin, nullptr, AC_PutPowerupHere<kPowerup_TriFire>},
    {"/put_gf_here", "/pgfh", kAccessAdmin, nullptr, AC_PutPowerupHere<kPowerup_GiantFireBlocks>},
    {"/put_rare_sol", "/pr_sol", kAccessAdmin, nullptr, AC_PutPowerupHere<kPowerup_OldSpiritOfLumabel>},
    {"/put_rare_wse", "/pr_wse", kAccessAdmin, nullptr, AC_PutPowerupHere<kPowerup_OldWingsOfZirovuEagle>},
    {"/put_rare_gok", "/pr_gok", kAccessAdmin, nullptr, AC_PutPowerupHere<kPowerup_GlovesOfKrellhorn>},
    {"/put_rare_pf", "/pr_pf", kAccessAdmin, nullptr, AC_PutPowerupHere<kPowerup_OldPenetratingFire>},
    {"/put_rare_dtl", "/pr_dtl", kAccessAdmin, nullptr, AC_PutPowerupHere<kPowerup_DriveTheLumabel>},
    {"/put_rare_soc", "/pr_soc", kAccessAdmin, nullptr, AC_PutPowerupHere<kPowerup_SpiritOfCookie>},
    {"/put_rare_rp", "/pr_rp", kAccessAdmin, nullptr, AC_PutPowerupHere<kPowerup_RemovePowerups>},
    {"/put_rare_sbd", "/pr_sbd", kAccessAdmin, nullptr, AC_PutPowerupHere<kPowerup_StoneBlockDestroyer>},
    {"/put_rare_bos", "/pr_bos", kAccessAdmin, nullptr, AC_PutPowerupHere<kPowerup_ColaOfZirovu>},
};
// clang-format on

}  // namespace

// The span refers to kRows itself, which has static storage, so the result stays valid after the
// return.
CommandTable PowerupCommandRows() { return kRows; }
