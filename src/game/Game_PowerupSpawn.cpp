// Powerup pads: made from the rows of the server's powerup spawn table.
#include "game/Game.h"
#include "game/PowerupId.h"
#include "world/EntityKinds.h"
#include "world/ZUM_Zone.h"

namespace {

constexpr uint16_t kPowerupTexture = 5;
constexpr uint8_t kPowerupDrawMode = 1;
constexpr float kPowerupTextureSize = 128.0f;
constexpr float kPowerupSize = 16.0f;  // on each axis

// Not a plain goal pad: a plain pad, a powerup, or anything else with a goal record of a kind.
bool TakesThePlace(const Server_Entity* pad) {
    // A pad without a goal record takes the place; one whose record has kind kPowerup_None does
    // not, so a powerup may share the exact spot of a plain goal pad.
    return pad->m_pGoalPad == nullptr || pad->m_pGoalPad->m_usKind != kPowerup_None;
}

}  // namespace

// Returns false and adds nothing when a pad that counts sits at exactly this position, so spawning
// the same powerup twice gives one pad.
bool Game::SpawnPowerupPad(const ZUMVector& position, uint32_t kind) {
    Server_Entity* pad = NewNormalPad();
    pad->SetDrawMode(kPowerupDrawMode);
    pad->m_usTexture = kPowerupTexture;
    pad->m_vTextureSize = {kPowerupTextureSize, kPowerupTextureSize, kPowerupTextureSize};
    pad->m_vSize = {kPowerupSize, kPowerupSize, kPowerupSize};
    pad->m_vPosition = position;
    pad->m_pGoalPad = new GoalPadStuff();
    pad->m_pGoalPad->m_vSpawnPoint = position;
    pad->m_pGoalPad->m_usKind = static_cast<uint16_t>(kind);
    pad->m_aucStateBits[0] = pad->m_aucStateBits[1] = pad->m_aucStateBits[2] = 0;

    bool taken = false;
    // The zones are worked out from the pad itself, so its size and position must be set before
    // this search.
    ForEachZoneInBox(m_grid, ZonesTouchedBy(pad), [&](ZUM_Zone* zone) {
        const ZUMFastArray_Entity& pads = zone->List(kZoneList_Pads);
        // The lambda cannot end the walk over the zones; once taken is set, this test ends the
        // loops of the remaining zones at once.
        for (uint32_t i = 0; i < pads.Count() && !taken; ++i) {
            const Server_Entity* other = pads.EntityAs<Server_Entity>(i);
            taken = TakesThePlace(other) && other->m_vPosition == position;
        }
    });
    if (taken) {
        delete pad;
        return false;
    }
    ApplyAttributesToSpawnedPowerup(pad);
    return true;
}

void Game::ApplyAttributesToSpawnedPowerup(Server_Entity* pad) {
    pad->SetPowerup(true);
    pad->SetDefenderBuildingAllowed(false);
    const char* label = pad->m_pGoalPad != nullptr ? PowerupPadLabel(pad->m_pGoalPad->m_usKind) : nullptr;
    if (label != nullptr) pad->SetLabel(label);
    // Filing and informing come last, when the flags and label are already set.
    AddEntityToZonesAndGroups(pad);
    InformClients_EntityUpdated(pad);
}
