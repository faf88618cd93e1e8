/*
 * Runs a game tick as a fixed table of steps and carries out the entity changes queued along the
 * way. Entities passed to QueueForUpdate or QueueForRemoval wait on two lists until the last step,
 * ProcessUpdatesAndRemoves, refiles or destroys them. Two flags on the entity tell whether it is
 * queued, and a removal overrides an update. DestroyAtOnce bypasses the lists, so it has to take
 * the entity off both itself.
 */
#include "game/Game.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <iterator>

#include "game/ModHooks.h"
#include "game/Server_Player.h"
#include "world/EntityKinds.h"

namespace {

ClientInformer g_silentInformer;  // until the server installs its own

}  // namespace

Game::Game() : m_pInformer(&g_silentInformer), m_pPlayerActions(&m_gameRulesActions) {
    RegisterPlayerKind();
    ConstructNextTextureTable();
}

// The lists release their nodes in their own destructors, removal list first (declared last);
// the world then destroys the entities.
Game::~Game() = default;

// Null brings back the silent informer, so m_pInformer can be called without a null test.
void Game::SetClientInformer(ClientInformer* informer) {
    m_pInformer = informer != nullptr ? informer : &g_silentInformer;
}

void Game::SetPlayerActions(PlayerActions* actions) {
    m_pPlayerActions = actions != nullptr ? actions : &m_gameRulesActions;
}

// Entry n holds n + 1 and the last entry holds 1, so repeated lookups cycle through 1 to
// kNextTextureCount - 1. Texture 0 leads into the cycle, but no entry leads back to it.
void Game::ConstructNextTextureTable() {
    for (uint32_t n = 0; n + 1 < kNextTextureCount; ++n) m_auiNextTexture[n] = n + 1;
    m_auiNextTexture[kNextTextureCount - 1] = 1;
}

ZoneLooperBox Game::ZonesTouchedBy(const Server_Entity* entity) {
    const ZUMVector& c = entity->m_vPosition;
    const ZUMVector half{entity->m_vSize.x / 2.0f, entity->m_vSize.y / 2.0f, entity->m_vSize.z / 2.0f};
    ZoneLooperBox box{};
    // Only y is held at 0 or above: a centre at y = 1 with height 4 reaches down to -1, and yMin
    // becomes 0.
    box.yMin = std::max(0.0f, std::trunc(c.y - half.y));
    box.yMax = std::trunc(c.y + half.y) + kZoneStep;
    box.xMin = std::trunc(c.x - half.x);
    box.xMax = std::trunc(c.x + half.x) + kZoneStep;
    box.zMin = std::trunc(c.z - half.z);
    box.zMax = std::trunc(c.z + half.z) + kZoneStep;
    box.xStep = box.yStep = box.zStep = kZoneStep;
    return box;
}

// ---- the tick

// Every step reads the state the steps before it left, so the order is part of the rules.
const Game::TickStep Game::ms_aTickSteps[] = {
    {"tick counter", &Game::IncrementTickCounter, nullptr},
    {"Tick_Players", &Game::Tick_Players, nullptr},
    {"Tick_Signal_LMCs_SFCs_Lifts", &Game::Tick_Signal_LMCs_SFCs_Lifts, nullptr},
    {"Tick_GrumboldCubes", &Game::Tick_GrumboldCubes, [](const Game& g) { return g.m_bRoamingCubesOn != 0; }},
    {"Tick_FBs", &Game::Tick_FBs, nullptr},
    {"Tick_Moving_NPs", &Game::Tick_Moving_NPs, nullptr},
    {"Tick_Moving_Kestros", &Game::Tick_Moving_Kestros, nullptr},
    {"Tick_Kestros", &Game::Tick_Kestros, nullptr},
    {"QAX_ORIGINAL_CallAtEveryTick", &Game::CallModEveryTick,
     [](const Game&) { return QAX_ORIGINAL_CallAtEveryTick != nullptr; }},
    {"ProcessUpdatesAndRemoves", &Game::ProcessUpdatesAndRemoves, nullptr},
};

const Game::TickStep* Game::TickSteps(uint32_t& count) {
    count = static_cast<uint32_t>(std::size(ms_aTickSteps));
    return ms_aTickSteps;
}

void Game::Game_Tick() {
    for (const TickStep& step : ms_aTickSteps) {
        // A null condition means the step runs on every tick. Conditions are tested just before
        // their own step, so an earlier step can still switch a later one on or off within the
        // same tick.
        if (step.enabled == nullptr || step.enabled(*this)) (this->*step.run)();
    }
}

void Game::CallModEveryTick() {
    if (QAX_ORIGINAL_CallAtEveryTick != nullptr) QAX_ORIGINAL_CallAtEveryTick();
}

void Game::Tick_Signal_LMCs_SFCs_Lifts() {
    // The mark is a flag, not a count: a mover that missed its turn last tick is still owed one
    // step, not two.
    auto mark = [](ZUMFastArray_Entity& group) {
        for (uint32_t i = 0; i < group.Count(); ++i) group.EntityAs<Server_Entity>(i)->SetTickDue(true);
    };
    if (m_bRoamingCubesOn) {
        mark(m_groups[kGroup_LumabelCubes]);
        mark(m_groups[kGroup_SerafindeCubes]);
    }
    if (m_bLiftsOn) mark(m_groups[kGroup_Lifts]);
}

// ---- the queues

void Game::QueueForUpdate(Server_Entity* entity) {
    // The flag keeps an entity to one live update request however often it changes in a tick. One
    // awaiting removal is turned away, so the second regroup in ProcessUpdatesAndRemoves cannot
    // meet an entity the removals destroyed.
    if (entity->IsUpdateQueued() || entity->IsRemovalQueued()) return;
    m_updateList.Add(entity);
    entity->SetUpdateQueued(true);
}

void Game::QueueForRemoval(Server_Entity* entity) {
    // Comes before the duplicate test, so a repeated call informs again but adds no second node.
    InformClients_EntityAboutToBeRemoved(entity);
    if (entity->IsRemovalQueued()) return;
    m_removalList.Add(entity);
    entity->SetRemovalQueued(true);
    entity->SetUpdateQueued(false);  // its update node, if any, is released unprocessed
}

void Game::RegroupUpdateList() {
    Link<Server_Entity*>* link = m_updateList.Head();
    while (link != nullptr) {
        // Read before Remove releases the node.
        Link<Server_Entity*>* next = link->m_pNext;
        Server_Entity* entity = link->m_value;
        // A cleared flag means QueueForRemoval came after the update request, so the node is
        // dropped without refiling the entity.
        if (entity->IsUpdateQueued()) UpdateGroupsAndZonesEntityIsIn(entity);
        entity->SetUpdateQueued(false);
        m_updateList.Remove(link);
        link = next;
    }
}

void Game::ProcessUpdatesAndRemoves() {
    // Has to come before the removals: it empties the update list while every entity on it still
    // exists, and it brings groups and zones up to date before the neighbours of removed blocks
    // are looked up.
    RegroupUpdateList();

    Link<Server_Entity*>* link = m_removalList.Head();
    while (link != nullptr) {
        Link<Server_Entity*>* next = link->m_pNext;
        Server_Entity* entity = link->m_value;
        const uint8_t type = entity->GetTypeCode();
        if (type == kType_NormalPad || type == kType_KestroCube || type == kType_PalaceCube) {
            SetAboveNearbyEntitiesAsMoving(entity);  // what rested on it starts to fall
        }
        if (type != kType_FireBlock) DeselectEntityFromAllAdmins(entity);
        // Hits read their block's owner, so no block may outlive it pointing at it.
        if (type != kType_FireBlock && type != kType_NormalPad) RemoveOwnerFromAllFireBlocks(entity);
        ProperDestroy(entity);
        m_removalList.Remove(link);
        link = next;
    }

    RegroupUpdateList();  // what the removals woke falls from this tick on
}

// ---- helpers over the groups

void Game::RemoveOwnerFromAllFireBlocks(Server_Entity* entity) {
    ZUMFastArray_Entity& fireBlocks = m_groups[kGroup_FireBlocks];
    for (uint32_t i = 0; i < fireBlocks.Count(); ++i) {
        Server_FireBlock* block = fireBlocks.EntityAs<Server_FireBlock>(i);
        // Both fields are tested because one entity can be owner and shooter of the same block.
        if (block->m_pOwner == entity) block->m_pOwner = nullptr;
        if (block->m_pShooter == entity) block->m_pShooter = nullptr;
    }
}

void Game::DeselectEntityFromAllAdmins(Server_Entity* entity) {
    ZUMFastArray_Entity& players = m_groups[kGroup_Players];
    for (uint32_t i = 0; i < players.Count(); ++i) {
        Server_Player* player = players.EntityAs<Server_Player>(i);
        if (player->m_pEditorSelection == entity) player->m_pEditorSelection = nullptr;
    }
}

// Commands destroy at once between ticks; an entity still on either list would be freed with the
// list pointing at it.
void Game::DestroyAtOnce(Server_Entity* entity) {
    DeselectEntityFromAllAdmins(entity);
    RemoveOwnerFromAllFireBlocks(entity);
    InformClients_EntityAboutToBeRemoved(entity);
    for (LinkedList<Server_Entity*>* list : {&m_updateList, &m_removalList}) {
        // Either flag sends the search through both lists, because QueueForRemoval clears the
        // update flag but leaves the update node behind. An entity updated and then removed has
        // only the removal flag set, yet sits on both lists.
        if (!entity->IsUpdateQueued() && !entity->IsRemovalQueued()) break;
        for (Link<Server_Entity*>* link = list->Head(); link != nullptr;) {
            Link<Server_Entity*>* next = link->m_pNext;
            if (link->m_value == entity) list->Remove(link);
            link = next;
        }
    }
    entity->SetUpdateQueued(false);
    entity->SetRemovalQueued(false);
    ProperDestroy(entity);
}
