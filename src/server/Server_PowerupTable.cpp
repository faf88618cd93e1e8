// The powerup spawn table's upkeep: rows are removed by index or by the position of their pad.
#include "server/Server.h"

void Server::RemovePowerupTableRow(uint32_t row) {
    delete m_powerupSpawnPositions.Erase(row);
    m_powerupSpawnKinds.erase(m_powerupSpawnKinds.begin() + row);
}

void Server::RemovePowerupFromTable(Server_Entity* entity) {
    const ZUMVector& p = entity->m_vPosition;
    for (uint32_t row = 0; row < m_powerupSpawnPositions.Count(); ++row) {
        const ZUMVector& q = *m_powerupSpawnPositions[row];
        if (q.x == p.x && q.y == p.y && q.z == p.z) {
            RemovePowerupTableRow(row);
            return;
        }
    }
}
