// Defender cubes: they keep mirrored near lists with the players around them, scan those lists
// now and then, and shoot at enemies within range; IRSCubes also drive towards them. Shoved,
// undermined or driving cubes fall and slide like moving pads. After loading, the things players
// own are linked back to them by label.
#include <cmath>
#include <string>
#include <vector>

#include "foundation/Timer.h"
#include "game/FireBlocks.h"
#include "game/Game.h"
#include "game/KestroNearLists.h"
#include "game/MovingGroups.h"
#include "game/Prices.h"
#include "game/Server_Player.h"
#include "world/ZUM_Zone.h"

namespace {

constexpr float kNearReach = 600.0f;              // half width of the near-list zone walk
constexpr float kRangeSquared = 360000.0f;        // 600 units between centres
constexpr uint16_t kReload = 55;                  // ticks between shots
constexpr uint32_t kStaggerRange = 4;             // GetRandom range of the scan stagger
constexpr uint32_t kScanPeriod = 40;              // the scan counter returns to 0 from here
constexpr uint16_t kIRSTexture = 73;              // a defender cube that drives
constexpr float kIRSDrive = 0.02f;                // of the aim, added to its velocity per tick

constexpr uint16_t kDefenderShotTexture = 3;
constexpr float kDefenderShotTextureSize = 32.0f;
constexpr float kDefenderShotSize = 64.0f;                // on each axis
constexpr uint16_t kDefenderShotStrength = 1000;
constexpr uint16_t kDefenderShotLife = 50;                // ticks
constexpr float kDefenderShotSpeedShare = 0.8f;           // of the muzzle speed
constexpr uint8_t kDefenderShotDrawMode = 1;
// The spread drawn on x and z: GetRandom(range) - offset, so -3..-1; every shot drifts towards
// -x and -z (a centred spread would take 1 as offset).
constexpr uint32_t kDefenderShotSpreadRange = 3;
constexpr float kDefenderShotSpreadOffset = 3.0f;

constexpr float kLiftReach = 3000.0f;             // the spawn area's half width, x and z
constexpr float kLiftBelow = 4000.0f;             // a cube in the spawn area below this is lifted
constexpr float kLiftHeight = 4000.0f;
constexpr float kLiftShift = 5.0f;                // on x and z
constexpr float kLiftKick = 2.0f;                 // added to each velocity component

constexpr size_t kOwnerCacheSize = 256;           // one slot per first byte of a label
const char* const kTagPadLabelPrefix = "T: ";

// The zones of the 1200-unit box around the entity's centre: no distance test, the zones decide.
ZoneLooperBox NearBox(const Server_Entity* e) {
    const ZUMVector& c = e->m_vPosition;
    ZoneLooperBox box{};
    box.yMin = std::trunc(c.y - kNearReach);
    if (box.yMin < 0.0f) box.yMin = 0.0f;
    box.yMax = std::trunc(c.y + kNearReach) + Game::kZoneStep;
    box.xMin = std::trunc(c.x - kNearReach);
    box.xMax = std::trunc(c.x + kNearReach) + Game::kZoneStep;
    box.zMin = std::trunc(c.z - kNearReach);
    box.zMax = std::trunc(c.z + kNearReach) + Game::kZoneStep;
    box.xStep = box.yStep = box.zStep = Game::kZoneStep;
    return box;
}

// The cube guards against the player: not its builder, nor on its builder's team.
bool ArePartners(const Server_KestroCube* cube, const Server_Player* p) {
    const Server_Player* builder = cube->m_pCreator;
    return p != builder && (builder == nullptr || !builder->IsOnSameTeam(p));
}

bool IsIRSCube(const Server_KestroCube* cube) { return cube->m_usTexture == kIRSTexture; }

// Counts ticks between scans: successive cubes advance by different steps, so their scans are
// staggered. 0 means a scan is due (and the counter rests there until the scan).
void AdvanceScanCounter(Server_KestroCube* cube, uint32_t& r) {
    r = (r + 1) % kStaggerRange;
    if (cube->m_uiScanCounter == 0) return;
    cube->m_uiScanCounter += r + 1;
    if (cube->m_uiScanCounter >= kScanPeriod) cube->m_uiScanCounter = 0;
}

void Shoot(Game& game, Server_KestroCube* cube) {
    auto* fb = new Server_FireBlock();
    fb->SetDrawMode(kDefenderShotDrawMode);
    fb->SetRotationIgnored(true);
    fb->m_usTexture = kDefenderShotTexture;
    fb->m_vTextureSize = {kDefenderShotTextureSize, kDefenderShotTextureSize, kDefenderShotTextureSize};
    fb->m_vSize = {kDefenderShotSize, kDefenderShotSize, kDefenderShotSize};
    fb->m_usStrength = kDefenderShotStrength;
    fb->m_usLife = kDefenderShotLife;
    fb->m_bKnockback = 1;
    fb->m_bDefenderShot = 1;
    fb->m_pOwner = cube->m_pCreator;
    fb->m_vPosition = cube->m_vPosition;

    ZUMVector v{cube->m_vAim.x + cube->m_vVelocity.x, cube->m_vAim.y, cube->m_vAim.z + cube->m_vVelocity.z};
    const float length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (length != 0.0f) {  // a target at the very centre of a still cube gets a still block
        v = {v.x / length * kMuzzleSpeed * kDefenderShotSpeedShare, v.y / length * kMuzzleSpeed * kDefenderShotSpeedShare,
             v.z / length * kMuzzleSpeed * kDefenderShotSpeedShare};
        v.x += static_cast<float>(Timer::GetRandom(kDefenderShotSpreadRange)) - kDefenderShotSpreadOffset;
        v.z += static_cast<float>(Timer::GetRandom(kDefenderShotSpreadRange)) - kDefenderShotSpreadOffset;
    }
    fb->m_vVelocity = v;
    FileShot(game, fb);
}

// One moving defender cube's move; true when it changed.
bool SlideOnce(Game& g, Server_Entity* cube) {
    using movinggroups::Below;
    movinggroups::BeginFall(cube);
    g.m_pVC_Mover = cube;
    g.VC_Kestro();
    movinggroups::LandOnFloor(cube);

    ZUMVector& v = cube->m_vVelocity;
    if (Below(v.x, movinggroups::kStopSpeedXZ)) v.x = 0.0f;
    if (Below(v.y, movinggroups::kStopSpeedXZ)) v.y = 0.0f;
    if (Below(v.z, movinggroups::kStopSpeedXZ)) v.z = 0.0f;
    if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) cube->SetChanged(true);
    cube->ClipToOuterInvisibleBoundaries();

    // Nothing may stand where players appear: a cube there goes up out of the way. The lift is
    // a change even when the move itself was quiet, or the cube would stop up there unannounced.
    ZUMVector& p = cube->m_vPosition;
    if (std::fabs(p.x) < kLiftReach && std::fabs(p.z) < kLiftReach && p.y < kLiftBelow) {
        p = {p.x + kLiftShift, p.y + kLiftHeight, p.z + kLiftShift};
        v = {v.x + kLiftKick, v.y + kLiftKick, v.z + kLiftKick};
        cube->SetChanged(true);
    }

    if (Below(v.y, movinggroups::kStopSpeedY)) {
        v.x *= movinggroups::kStandingFriction;
        v.z *= movinggroups::kStandingFriction;
    }
    return cube->IsChanged();
}

// The player whose name is the text exactly, trying the cached player of its first byte first.
Server_Player* FindOwner(const ZUMFastArray_Entity& players, Server_Player* (&cache)[kOwnerCacheSize],
                         const std::string& name) {
    if (name.empty()) return nullptr;
    Server_Player*& cached = cache[static_cast<unsigned char>(name[0])];
    if (cached != nullptr && cached->m_strName == name) return cached;
    for (uint32_t i = 0; i < players.Count(); ++i) {
        Server_Player* p = players.EntityAs<Server_Player>(i);
        if (p->m_strName == name) {
            cached = p;
            return p;
        }
    }
    return nullptr;
}

}  // namespace

// ---- near lists

namespace kestronear {

void Pair(Server_KestroCube* cube, Server_Player* player) {
    Link<Server_Player*>* node = cube->m_nearPlayers.Add(player);
    player->m_nearKestros.Add(cube);
    player->m_nearKestroEntries.push_back({cube, node});
}

void DropCubeFromPlayer(Server_Player* player, const Server_Entity* cube) {
    for (Link<Server_KestroCube*>* l = player->m_nearKestros.Head(); l != nullptr;) {
        Link<Server_KestroCube*>* next = l->m_pNext;
        if (l->m_value == cube) player->m_nearKestros.Remove(l);
        l = next;
    }
    std::erase_if(player->m_nearKestroEntries, [cube](const NearKestroEntry& e) { return e.cube == cube; });
}

void UnpairCube(Server_KestroCube* cube) {
    LinkedList<Server_Player*>& players = cube->m_nearPlayers;
    for (Link<Server_Player*>* l = players.Head(); l != nullptr; l = l->m_pNext) DropCubeFromPlayer(l->m_value, cube);
    while (!players.IsEmpty()) players.Remove(players.Head());
}

}  // namespace kestronear

void Game::SetKestroNearList(Server_Player* p) {
    // Each cube it leaves is regrouped: its list may now be empty.
    kestronear::UnpairPlayer(p, [this](Server_KestroCube* cube) { QueueForUpdate(cube); });
    if (!p->m_bOnline) return;
    ForEachZoneInBox(m_grid, NearBox(p), [&](ZUM_Zone* zone) {
        const ZUMFastArray_Entity& cubes = zone->List(kZoneList_Kestros);
        for (uint32_t i = 0; i < cubes.Count(); ++i) {
            auto* cube = cubes.EntityAs<Server_KestroCube>(i);
            if (!ArePartners(cube, p)) continue;
            kestronear::Pair(cube, p);
            QueueForUpdate(cube);
        }
    });
}

void Game::SetPlayerNearList(Server_KestroCube* cube) {
    kestronear::UnpairCube(cube);
    ForEachZoneInBox(m_grid, NearBox(cube), [&](ZUM_Zone* zone) {
        const ZUMFastArray_Entity& players = zone->List(kZoneList_Players);
        for (uint32_t i = 0; i < players.Count(); ++i) {
            auto* p = players.EntityAs<Server_Player>(i);
            if (p->m_bOnline && ArePartners(cube, p)) kestronear::Pair(cube, p);
        }
    });
}

// The last partner in range, in list order, is the one aimed at.
void Server_KestroCube::DecideIfEnemyIsAround() {
    m_bEnemyNear = 0;
    const ZUMVector& c = m_vPosition;
    for (Link<Server_Player*>* l = m_nearPlayers.Head(); l != nullptr; l = l->m_pNext) {
        Server_Player* p = l->m_value;
        if (!ArePartners(this, p)) continue;
        const ZUMVector d{p->m_vPosition.x - c.x, p->m_vPosition.y - c.y, p->m_vPosition.z - c.z};
        if (d.x * d.x + d.y * d.y + d.z * d.z > kRangeSquared) continue;
        m_bEnemyNear = 1;
        p->m_uiOfflineScanCounter = 1;
        m_vAim = d;
    }
}

// ---- the ticks

// Only cubes with someone near are visited; each scans at most once a reload and between shots
// not at all.
void Game::Tick_Kestros() {
    uint32_t r = Timer::GetRandom(kStaggerRange);
    ZUMFastArray_Entity& attacking = m_groups[kGroup_AttackingKestros];
    for (uint32_t i = 0; i < attacking.Count(); ++i) {
        auto* cube = attacking.EntityAs<Server_KestroCube>(i);
        if (cube->m_usCooldown > 0) --cube->m_usCooldown;
        if (cube->m_usCooldown > kReload) cube->m_usCooldown = 0;
        if (cube->m_nearPlayers.IsEmpty()) {
            QueueForUpdate(cube);  // it leaves the group at the end of the tick
            continue;
        }
        AdvanceScanCounter(cube, r);
        if (cube->m_usCooldown < 1 && cube->m_uiScanCounter == 0) {
            cube->DecideIfEnemyIsAround();
            ++cube->m_uiScanCounter;
        }
        if (IsIRSCube(cube) && cube->m_bEnemyNear) {
            cube->SetMovingBit(true);
            cube->m_vVelocity.x += cube->m_vAim.x * kIRSDrive;
            cube->m_vVelocity.z += cube->m_vAim.z * kIRSDrive;
            InformClients_EntityUpdated(cube);
            QueueForUpdate(cube);
        }
        // The bit may be the last scan's: a cube keeps firing at where it last saw an enemy.
        if (cube->m_bEnemyNear && cube->m_usCooldown < 1) {
            cube->m_usCooldown = kReload;
            Shoot(*this, cube);
        }
    }
}

void Game::Tick_Moving_Kestros() {
    movinggroups::DriveMovingGroup(
        *this, m_groups[kGroup_MovingKestros], m_uiMovingKestroPhase,
        [this](Server_Entity* cube) { return SlideOnce(*this, cube); },
        [this](Server_Entity* cube) { SetPlayerNearList(static_cast<Server_KestroCube*>(cube)); });
}

// ---- owners after loading

void Game::MatchKestrosWithPlayers() {
    Server_Player* cache[kOwnerCacheSize] = {};
    ZUMFastArray_Entity& players = m_groups[kGroup_Players];
    players.SortByAddresses();
    for (uint32_t i = 0; i < players.Count(); ++i) {
        Server_Player* p = players.EntityAs<Server_Player>(i);
        p->m_iPropertyValue = 0;
        p->m_uiPalaceCount = 0;
    }

    // Each kind's link and what it counts for its owner.
    struct Kind {
        WorldGroupId group;
        bool tagPad;
        void (*link)(Server_Entity* e, Server_Player* owner);
    };
    static const Kind kinds[] = {
        {kGroup_KestroCubes, false, [](Server_Entity* e, Server_Player* owner) { e->m_pCreator = owner; }},
        {kGroup_PalaceCubes, false,
         [](Server_Entity* e, Server_Player* owner) {
             e->m_pCreator = owner;
             ++owner->m_uiPalaceCount;
         }},
        {kGroup_PlayerBuiltPads, false,
         [](Server_Entity* e, Server_Player* owner) {
             e->m_pCreator = owner;
             if (e->m_usTexture == firehits::kBuildingBlockTexture) owner->m_iPropertyValue += prices::kBuildingBlockPropertyValue;
         }},
        {kGroup_WorldTagPads, true, [](Server_Entity* e, Server_Player* owner) { e->m_pTagPadOwner = owner; }},
    };

    std::string name;
    for (const Kind& kind : kinds) {
        ZUMFastArray_Entity& group = m_groups[kind.group];
        group.SortByAddresses();
        for (uint32_t i = 0; i < group.Count(); ++i) {
            Server_Entity* e = group.EntityAs<Server_Entity>(i);
            const std::string* label = e->GetLabel();
            if (label == nullptr || label->empty()) continue;
            if (kind.tagPad) {
                if (label->compare(0, 3, kTagPadLabelPrefix) != 0) continue;
                name.assign(*label, 3);
            } else {
                name = *label;
            }
            if (Server_Player* owner = FindOwner(players, cache, name)) kind.link(e, owner);
        }
    }
}
