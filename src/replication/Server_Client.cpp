#include "replication/Server_Client.h"

#include "game/Server_Player.h"
#include "world/World.h"

void FillReplicationPoolSizes(GlobalPoolSizes& sizes) {
    sizes.serverClient = sizeof(Server_Client);
    sizes.serverClientEntity = sizeof(Server_Client_Entity);
    sizes.scePlayer = sizeof(SCE_Player);
}

void CreateServerPools() {
    GlobalPoolSizes sizes;
    FillWorldPoolSizes(sizes);
    FillReplicationPoolSizes(sizes);
    CreateGlobalPools(sizes);
}

void EnsureServerPools() {
    if (g_ZumHeap_ServerClient == nullptr) CreateServerPools();
}

// Made on the network thread under the server lock: nothing here may touch the world.
Server_Client::Server_Client() { m_resetTimer.SetInterval(kResetDelaySeconds); }

// The four entity queues are empty by now (the deletion paths drain them; a queue left full ends
// the program). Mirrors waiting for their removal message are this record's to delete.
Server_Client::~Server_Client() {
    DeleteQueuedMirrors(m_pRemovedMirrors.get());
    DeleteQueuedMirrors(m_pRemovedFireBlockMirrors.get());
    m_pNewestId = nullptr;
    m_pOldestId = nullptr;
    m_pIds.reset();
    for (auto& label : m_apLabelCache) label.reset();
    delete m_pUpdatePacket;
    m_pUpdatePacket = nullptr;
    m_pPendingNonPlayers.reset();
    m_pPendingPlayers.reset();
    m_pRemovedMirrors.reset();
    m_pRemovedFireBlockMirrors.reset();
    m_pBacklog.reset();
    m_pTracked.reset();
}

void Server_Client::DeleteQueuedMirrors(ZUMFastArray_WithLinkBacks<Server_Client_Entity*>* queue) {
    if (queue == nullptr) return;
    while (queue->Count() > 0) {
        const uint32_t last = queue->Count() - 1;
        Server_Client_Entity* mirror = (*queue)[last];
        queue->Remove(queue->CellAt(last));
        DeleteMirror(mirror);
    }
}

// Ids are made in order at the newest end, so id 0 is the first taken.
void Server_Client::PrepareForLogin() {
    if (m_bPreparedForLogin) return;
    m_bPreparedForLogin = 1;
    // Bound here, on the main thread, so that making rows later writes nothing shared.
    if (m_pSlot != nullptr) m_rows.BindToSlot(SlotNumber());
    m_pZoneGrid = std::make_unique<ZUM_Grid>(kClientGridBounds);
    m_pPendingNonPlayers = std::make_unique<ZUMFastArray_WithLinkBacks<Server_Entity*>>(kPendingNonPlayersCapacity);
    m_pPendingPlayers = std::make_unique<ZUMFastArray_WithLinkBacks<Server_Entity*>>(kPendingPlayersCapacity);
    m_pRemovedMirrors = std::make_unique<ZUMFastArray_WithLinkBacks<Server_Client_Entity*>>(kRemovedMirrorsCapacity);
    m_pRemovedFireBlockMirrors =
        std::make_unique<ZUMFastArray_WithLinkBacks<Server_Client_Entity*>>(kRemovedFireBlockMirrorsCapacity);
    m_pBacklog = std::make_unique<ZUMFastArray_WithLinkBacks<Server_Entity*>>(kBacklogCapacity);
    m_pTracked = std::make_unique<ZUMFastArray_WithLinkBacks<Server_Entity*>>(kTrackedCapacity);
    m_pIds = std::make_unique<IndexLink[]>(kEntityIdCount);
    for (uint32_t id = 0; id < kEntityIdCount; ++id) {
        m_pIds[id].m_ucId = static_cast<uint8_t>(id);
        CR_ILH_AddNewUsedEntry(&m_pIds[id]);
    }
}

// HandleZonesBeUpdatedThingy and GradualDeleteThingy: Server_Inform.cpp.

// Only with no lift or roaming cube under the player: those move it themselves.
void Server_Client::FigureClientSideMovement() {
    m_bClientMovementNow = m_bClientMovementAllowed;
    if (m_pPlayer == nullptr) return;
    Server_Player* player = m_pPlayer;
    if (player->m_bClientMovementHeld || player->m_ucMovementHold != 0 || !m_bNearZonesSent || !m_bZonesReady ||
        player->m_bEditorOn)
        m_bClientMovementNow = 0;
    if (const Server_Entity* under = player->m_pStoodOn) {
        const uint8_t type = under->GetTypeCode();
        if ((type == kType_NormalPad && under->m_pLift != nullptr) || type == kType_LumabelCube ||
            type == kType_SerafindeCube)
            m_bClientMovementNow = 0;
    }
    const bool was = player->m_bClientSideMovement;
    player->m_bClientSideMovement = m_bClientMovementNow;
    if (was && !m_bClientMovementNow) player->m_fThrottle = 0.0f;
}

