/*
 * Ties entities to the replication rows that clients keep about them, and holds the riders, size
 * limits and position limits of an entity. The tie runs both ways: the entity stores a row number
 * per client slot, the row stores its entity, and a registry indexed by slot leads from the entity
 * to the store owning the row. When an entity or a store is destroyed, it uses this tie to clear
 * what the other side holds about it. Row numbers start at 1, so a zeroed table means no rows.
 */
#include "world/Server_Entity.h"

#include <algorithm>

uint32_t g_uiAllocatedClientUINs = 32;  // doubled by the server as slot numbers grow

namespace {

PlayerKindHooks g_playerKindHooks;

}  // namespace

// Replaces the whole set, so a hook left out of the new one becomes null; callers here test a hook
// before using it.
void SetPlayerKindHooks(const PlayerKindHooks& hooks) { g_playerKindHooks = hooks; }
const PlayerKindHooks& GetPlayerKindHooks() { return g_playerKindHooks; }

// ---------------------------------------------------------------- client rows

namespace {

// Each slot's store, written only when a store is bound or destroyed (main thread).
std::vector<ClientRowStore*>& SlotStores() {
    // Built on the first call, so it exists for whichever store binds first, even during static
    // initialization.
    static std::vector<ClientRowStore*> stores;
    return stores;
}

const ClientSlotEntry kNoRow{};

}  // namespace

ClientRowStore::~ClientRowStore() {
    for (uint32_t number = 1; number <= m_uiMade; ++number) {
        ClientSlotEntry& row = At(number);
        // GiveBack has already deleted the links of a free row and reset it, so there is nothing
        // to release.
        if (row.m_pEntity == nullptr) continue;
        // The table may have become shorter than the slot or name a different row, and then its
        // number is not this store's to clear.
        if (m_uiSlot < row.m_pEntity->ClientSlotCount() && row.m_pEntity->ClientRowNumber(m_uiSlot) == number)
            row.m_pEntity->SetClientRowNumber(m_uiSlot, 0);
        delete row.m_pClientZoneLinks;
    }
    // After this OfSlot cannot hand out the destroyed store.
    for (ClientRowStore*& store : SlotStores())
        if (store == this) store = nullptr;
}

void ClientRowStore::BindToSlot(uint32_t slot) {
    std::vector<ClientRowStore*>& stores = SlotStores();
    // Another store may have taken over the old slot since; its registration must stay.
    if (m_uiSlot != kNoSlot && m_uiSlot < stores.size() && stores[m_uiSlot] == this) stores[m_uiSlot] = nullptr;
    if (slot >= stores.size()) stores.resize(slot + 1, nullptr);
    stores[slot] = this;
    m_uiSlot = slot;
}

ClientRowStore* ClientRowStore::OfSlot(uint32_t slot) {
    const std::vector<ClientRowStore*>& stores = SlotStores();
    return slot < stores.size() ? stores[slot] : nullptr;
}

ClientSlotEntry* ClientRowStore::Find(const Server_Entity* entity) const {
    if (m_uiSlot == kNoSlot) return nullptr;
    const uint32_t number = entity->ClientRowNumber(m_uiSlot);
    return number != 0 ? &At(number) : nullptr;
}

ClientSlotEntry& ClientRowStore::MakeNew(Server_Entity* entity, uint32_t slot) {
    if (slot != m_uiSlot) BindToSlot(slot);
    // Make skips this test when the slot differs from the bound one, so it is repeated here to
    // avoid a second row for the same entity.
    if (const uint32_t number = entity->ClientRowNumber(slot)) return At(number);
    uint32_t number;
    if (!m_free.empty()) {
        number = m_free.back();
        m_free.pop_back();
    } else {
        number = ++m_uiMade;
        // A chunk is added when the number passes the last one: row 1024 gives 1023 >> 10 = 0 and
        // fits the first chunk, row 1025 gives 1 and needs a second. Growing the vector moves only
        // the chunk pointers, never the rows.
        if (((number - 1) >> kChunkShift) == m_chunks.size())
            m_chunks.push_back(std::make_unique<ClientSlotEntry[]>(size_t{1} << kChunkShift));
    }
    ClientSlotEntry& row = At(number);
    row.m_pEntity = entity;
    entity->SetClientRowNumber(slot, number);
    return row;
}

void ClientRowStore::GiveBack(Server_Entity* entity) {
    if (m_uiSlot == kNoSlot) return;
    const uint32_t number = entity->ClientRowNumber(m_uiSlot);
    if (number == 0) return;
    ClientSlotEntry& row = At(number);
    // The links go first, because the reset below loses their pointer. The reset also nulls
    // m_pEntity, which marks the row as free for the store's destructor.
    delete row.m_pClientZoneLinks;
    row = ClientSlotEntry{};
    m_free.push_back(number);
    entity->SetClientRowNumber(m_uiSlot, 0);
}

// ---------------------------------------------------------------- the entity

Server_Entity::Server_Entity()
    : m_puiClientRows(new uint32_t[g_uiAllocatedClientUINs]()),
      m_uiClientSlotCount(g_uiAllocatedClientUINs) {
    SetDefenderBuildingAllowed(true);
}

Server_Entity::~Server_Entity() {
    if (g_playerKindHooks.clearStoodOn != nullptr) {
        // Iterates m_riders directly, so the hook must not call RemoveRider on this entity: the
        // erase would invalidate the loop.
        for (Server_Player* rider : m_riders) g_playerKindHooks.clearStoodOn(rider);
    }
    delete m_pGoalPad;
    delete m_pLift;  // with its control points
    // A row outlives the client's grid membership only when replication left its records empty;
    // the records go with the row.
    GiveBackRowsFrom(0);
    // Last, since giving back rows reads and clears the numbers in this table.
    delete[] m_puiClientRows;
}

const ClientSlotEntry& Server_Entity::ClientSlot(uint32_t slot) const {
    // A slot beyond the table counts as having no row, so callers may ask about a slot the table
    // has not grown to.
    const uint32_t number = slot < m_uiClientSlotCount ? m_puiClientRows[slot] : 0;
    if (number == 0) return kNoRow;
    const ClientRowStore* store = ClientRowStore::OfSlot(slot);
    const ClientSlotEntry* row = store != nullptr ? store->Find(this) : nullptr;
    return row != nullptr ? *row : kNoRow;
}

void Server_Entity::GiveBackRowsFrom(uint32_t first) {
    for (uint32_t slot = first; slot < m_uiClientSlotCount; ++slot) {
        if (m_puiClientRows[slot] == 0) continue;
        ClientRowStore* store = ClientRowStore::OfSlot(slot);
        if (store != nullptr && store->Slot() == slot) store->GiveBack(this);
        // Clears the number even when no store is registered for the slot to do it.
        m_puiClientRows[slot] = 0;
    }
}

void Server_Entity::ResizeClientSlotTables(uint32_t newLength) {
    if (newLength == m_uiClientSlotCount) return;
    uint32_t* numbers = new uint32_t[newLength]();
    const uint32_t kept = std::min(newLength, m_uiClientSlotCount);
    // Runs while the old table and length are still in place, because GiveBack looks the number up
    // there. Shrinking from 64 to 32 gives back slots 32 to 63; growing gives back none.
    GiveBackRowsFrom(kept);
    std::copy(m_puiClientRows, m_puiClientRows + kept, numbers);
    delete[] m_puiClientRows;
    m_puiClientRows = numbers;
    m_uiClientSlotCount = newLength;
}

void Server_Entity::AddRider(Server_Player* player) {
    // Keeps each player in the list once, so the single erase in RemoveRider is enough.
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
    // Each comparison adds 0 or 1. A 4000 x 3500 x 10 slab counts two and is excessive; 4000 x
    // 3000 x 10 counts one and passes, as does the 5000 test below.
    const int overTwoLimit = (x > kAnyTwoLimit) + (y > kAnyTwoLimit) + (z > kAnyTwoLimit);
    if (overTwoLimit >= 2) return true;
    return x > kAnyOneLimit || y > kAnyOneLimit || z > kAnyOneLimit;
}

// The answer depends on the entity's present state: a world pad 6000 long is accepted, but the
// same pad is rejected once it has lift data. Set the type, lift data and player-built bit before
// asking.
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
    // Sets the changed bit only when the value really moves, so an entity inside or exactly on the
    // limit is not marked.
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
