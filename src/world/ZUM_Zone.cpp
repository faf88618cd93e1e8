#include "world/ZUM_Zone.h"

#include "world/Server_Entity.h"

namespace {

// The kind list of each type code (low four bits), after the all-entities list; kZoneListCount:
// none (fire blocks and codes without a kind are in the all-entities list only).
constexpr ZoneListId kKindListOfType[16] = {
    kZoneListCount,         kZoneList_Players,      kZoneListCount,   kZoneListCount,     // 0-3
    kZoneList_Pads,         kZoneListCount,         kZoneListCount,   kZoneListCount,     // 4-7
    kZoneList_RoamingCubes, kZoneList_RoamingCubes, kZoneList_Kestros, kZoneList_Palaces, // 8-11
    kZoneList_Grumbolds,    kZoneListCount,         kZoneListCount,   kZoneListCount,     // 12-15
};

}  // namespace

ZUM_Zone::ZUM_Zone(ZUM_ZoneLine* parent, uint32_t indexInLine)
    : m_uiIndexInLine(indexInLine), m_pParent(parent),
      m_lists{{this, kListInitialCapacity}, {this, kListInitialCapacity}, {this, kListInitialCapacity},
              {this, kListInitialCapacity}, {this, kListInitialCapacity}, {this, kListInitialCapacity},
              {this, kListInitialCapacity}, {this, kListInitialCapacity}} {}

void ZUM_Zone::AddEntityToEntityLinks(Server_Entity* entity, ZFAE_InfoList& records, bool allEntitiesOnly) {
    auto join = [&](ZoneListId id) {
        m_lists[id].AddEntity(entity, records);
        ++m_uiLinkCount;
    };
    join(kZoneList_All);
    if (allEntitiesOnly) return;
    const uint8_t type = entity->GetTypeCode();
    const ZoneListId kind = kKindListOfType[type & 0x0F];
    if (kind == kZoneListCount) return;
    join(kind);
    // Resting built things: what a removed support lets fall.
    const bool resting = !entity->HasMovingBit();
    if ((type == 4 && entity->IsPlayerBuilt() && resting) || (type == 10 && resting)) {
        join(kZoneList_RestingBuilt);
    }
}
