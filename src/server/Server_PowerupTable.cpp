// The powerup spawn table: its pads spawned, and rows removed by index or by the position of their pad.
#include <algorithm>

#include "server/Server.h"

void Server::MakeAllPowerupsSpawn() {
    // Positions and kinds pair up by index, and the shorter list sets the bound: 5 positions with
    // 4 kinds spawn rows 0 to 3.
    const uint32_t rows = std::min<uint32_t>(m_powerupSpawnPositions.Count(), static_cast<uint32_t>(m_powerupSpawnKinds.size()));
    for (uint32_t i = 0; i < rows; ++i) SpawnPowerupPad(*m_powerupSpawnPositions[i], m_powerupSpawnKinds[i]);
}

// The row must exist in both lists; erasing it from both keeps later rows paired.
void Server::RemovePowerupTableRow(uint32_t row) {
    delete m_powerupSpawnPositions.Erase(row);
    m_powerupSpawnKinds.erase(m_powerupSpawnKinds.begin() + row);
}

void Server::RemovePowerupFromTable(Server_Entity* entity) {
    const ZUMVector& p = entity->m_vPosition;
    for (uint32_t row = 0; row < m_powerupSpawnPositions.Count(); ++row) {
        const ZUMVector& q = *m_powerupSpawnPositions[row];
        // Exact comparison: a pad whose position differs at all from its row's removes nothing.
        if (q.x == p.x && q.y == p.y && q.z == p.z) {
            RemovePowerupTableRow(row);
            return;
        }
    }
}

void Server::MovePowerupTableRow(const ZUMVector& from, const ZUMVector& to) {
    for (uint32_t row = 0; row < m_powerupSpawnPositions.Count(); ++row) {
        ZUMVector& q = *m_powerupSpawnPositions[row];
        if (q.x == from.x && q.y == from.y && q.z == from.z) {
            // Overwritten in place, so the row keeps its index and kind; only the first match
            // moves.
            q = to;
            return;
        }
    }
}
