#include "world/Server_Entity.h"

#include <algorithm>

uint32_t g_uiAllocatedClientUINs = 32;  // doubled by the server as slot numbers grow

namespace {

PlayerKindHooks g_playerKindHooks;

}  // namespace

void SetPlayerKindHooks(const PlayerKindHooks& hooks) { g_playerKindHooks = hooks; }
const PlayerKindHooks& GetPlayerKindHooks() { return g_playerKindHooks; }

Server_Entity::Server_Entity()
    : m_pClientSlots(new ClientSlotEntry[g_uiAllocatedClientUINs]()),
      m_uiClientSlotCount(g_uiAllocatedClientUINs) {
    SetDefenderBuildingAllowed(true);
}

Server_Entity::~Server_Entity() {
    if (g_playerKindHooks.clearStoodOn != nullptr) {
        for (Server_Player* rider : m_riders) g_playerKindHooks.clearStoodOn(rider);
    }
    delete m_pGoalPad;
    delete m_pLift;  // with its control points
    // A client's record list outlives the client's grid membership only when replication left
    // it empty; the list itself goes with the row.
    for (uint32_t slot = 0; slot < m_uiClientSlotCount; ++slot) delete m_pClientSlots[slot].m_pClientZoneLinks;
    delete[] m_pClientSlots;
}

void Server_Entity::ResizeClientSlotTables(uint32_t newLength) {
    if (newLength == m_uiClientSlotCount) return;
    ClientSlotEntry* rows = new ClientSlotEntry[newLength]();
    const uint32_t kept = std::min(newLength, m_uiClientSlotCount);
    std::copy(m_pClientSlots, m_pClientSlots + kept, rows);
    for (uint32_t slot = kept; slot < m_uiClientSlotCount; ++slot) delete m_pClientSlots[slot].m_pClientZoneLinks;
    delete[] m_pClientSlots;
    m_pClientSlots = rows;
    m_uiClientSlotCount = newLength;
}

void Server_Entity::AddRider(Server_Player* player) {
    if (!HasRider(player)) m_riders.push_back(player);
}

bool Server_Entity::RemoveRider(Server_Player* player) {
    auto it = std::find(m_riders.begin(), m_riders.end(), player);
    if (it == m_riders.end()) return false;
    m_riders.erase(it);
    return true;
}

bool Server_Entity::HasRider(const Server_Player* player) const {
    return std::find(m_riders.begin(), m_riders.end(), player) != m_riders.end();
}

bool Server_Entity::IsExcessiveSizeForMovement(float x, float y, float z) {
    constexpr float kAllThreeLimit = 2000.0f;  // a box larger than this on every axis
    constexpr float kAnyTwoLimit = 3000.0f;    // a slab larger than this on two axes
    constexpr float kAnyOneLimit = 5000.0f;    // a beam longer than this on one axis
    if (x > kAllThreeLimit && y > kAllThreeLimit && z > kAllThreeLimit) return true;
    const int overTwoLimit = (x > kAnyTwoLimit) + (y > kAnyTwoLimit) + (z > kAnyTwoLimit);
    if (overTwoLimit >= 2) return true;
    return x > kAnyOneLimit || y > kAnyOneLimit || z > kAnyOneLimit;
}

bool Server_Entity::ShouldSizeBeRejected(float x, float y, float z) const {
    const uint8_t type = GetTypeCode();
    const bool movesOrIsBuilt = type == kType_LumabelCube || type == kType_SerafindeCube ||
                                type == kType_KestroCube || type == kType_PalaceCube ||
                                m_pLift != nullptr || IsPlayerBuilt();
    return movesOrIsBuilt && IsExcessiveSizeForMovement(x, y, z);
}

void Server_Entity::ClipToOuterInvisibleBoundaries() {
    constexpr float kCeiling = 10000.0f;     // nothing is filed above this height
    constexpr float kHorizontal = 100000.0f; // the playable square, well inside the grid
    auto clamp = [this](float& value, float low, float high) {
        if (value > high) {
            value = high;
            SetChanged(true);
        } else if (value < low) {
            value = low;
            SetChanged(true);
        }
    };
    clamp(m_vPosition.x, -kHorizontal, kHorizontal);
    if (m_vPosition.y > kCeiling) {
        m_vPosition.y = kCeiling;
        SetChanged(true);
    }
    clamp(m_vPosition.z, -kHorizontal, kHorizontal);
}
