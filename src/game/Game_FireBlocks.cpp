// Fire blocks in flight: each game tick every block moves, ages and tests the zones its box
// touches; the first thing it hits takes the hit. Hits on players and on the roaming and chasing
// cubes are here; hits on player-built property and palace cubes are in Game_FireBlockProperty.cpp.
//
// A block that flies on (penetrating fire, offline shots) tests again next tick and can hit the
// same target again: a hit ends the test for this tick only.
#include <algorithm>
#include <cmath>

#include "foundation/Timer.h"
#include "game/FireBlocks.h"
#include "game/Game.h"
#include "game/GameSettings.h"
#include "game/Server_Player.h"

namespace {

constexpr uint16_t kShieldAndColaDivisor = 2;     // each halves the damage, whole numbers
constexpr int64_t kDefenderShotCoins = 200;       // a defender cube's shot takes this from the pocket
constexpr float kKnockbackLift = 20.0f;           // vertical speed added by a knockback
constexpr float kKnockbackVelocityShare = 20.0f;  // times the block's velocity
constexpr uint32_t kKnockbackJitter = 10;         // GetRandom range on each axis
constexpr uint8_t kKnockbackMovementHold = 5;     // normal packets before the client may move it again

constexpr float kLumabelShrink = 5.0f;            // size a roaming cube loses per hit
constexpr float kKestroSpiritShrink = 640.0f;     // a cooled-down cube goes in one hit
constexpr float kShrinkDrop = 0.4f;               // the cube sinks by this share of its shrink
constexpr float kLumabelDefeatSize = 50.0f;       // any side at or below: defeated
constexpr int64_t kLumabelHitCoins = 20;          // plus the rank above 1
constexpr uint32_t kLumabelHitHitPoints = 50;

// A used-up block flies no further: it is removed at the end of its tick.
void Spend(Server_FireBlock* fb) { fb->SetRemoveAfterGoalUse(true); }
bool IsSpent(const Server_FireBlock* fb) { return fb->IsRemoveAfterGoalUse(); }

// After a hit the block flies on only when its player owner has penetrating fire or it is an
// offline shot; without an owner, or owned by a cube, it is used up.
void AfterHit(Server_FireBlock* fb) {
    const Server_Player* owner = firehits::OwnerPlayer(fb);
    if ((owner != nullptr && owner->m_bPenetratingFire) || fb->m_bOfflineShot) return;
    Spend(fb);
}

// How the hit test of one zone ended.
enum class ZoneResult { Continue, EndTest };

}  // namespace

namespace firehits {

Server_Player* OwnerPlayer(const Server_FireBlock* fb) {
    Server_Entity* owner = fb->m_pOwner;
    return owner != nullptr && owner->GetTypeCode() == kType_Player ? static_cast<Server_Player*>(owner) : nullptr;
}

// The cookie's cap wins over the ice cream's; without either the cap is the respawn value.
uint32_t CapHitPoints(const Server_Player& p, uint32_t hitPoints) {
    const uint32_t cap = p.m_bCookie ? kCookieHitPointsCap : p.m_bIceCream ? kIceCreamHitPointsCap : kPlainHitPointsCap;
    return std::min(hitPoints, cap);
}

}  // namespace firehits

// ---- the tick

void Game::Tick_FBs() {
    ZUMFastArray_Entity& blocks = m_groups[kGroup_FireBlocks];
    for (uint32_t i = 0; i < blocks.Count(); ++i) {
        auto* fb = blocks.EntityAs<Server_FireBlock>(i);
        fb->m_vPosition += fb->m_vVelocity;
        // A block made with no life left expires rather than wrapping to a long one.
        if (fb->m_usLife > 0) --fb->m_usLife;
        if (fb->m_usLife == 0) {
            QueueForRemoval(fb);
            continue;
        }
        Tick_FB_ConflictTest(fb);
        if (IsSpent(fb)) {
            QueueForRemoval(fb);
        } else {
            InformClients_EntityUpdated(fb);
            QueueForUpdate(fb);
        }
    }
}

// The lists of each zone in their order; defender and cube shots pass through property.
void Game::Tick_FB_ConflictTest(Server_FireBlock* fb) {
    const ZoneLooperBox box = ZonesTouchedBy(fb);
    const bool hitsProperty = !fb->m_bDefenderShot && !fb->m_bCubeShot;

    auto testZone = [&](ZUM_Zone* zone) -> ZoneResult {
        const ZUMFastArray_Entity& roaming = zone->List(kZoneList_RoamingCubes);
        for (uint32_t i = 0; i < roaming.Count(); ++i) {
            auto* cube = roaming.EntityAs<Server_Entity>(i);
            if (cube->GetTypeCode() != kType_LumabelCube || cube == fb->m_pOwner || !TouchTest(cube, fb)) continue;
            Tick_FB_Conflict_LumabelCube(fb, static_cast<Server_LumabelCube*>(cube));
            AfterHit(fb);
            return ZoneResult::EndTest;
        }
        const ZUMFastArray_Entity& chasing = zone->List(kZoneList_Grumbolds);
        for (uint32_t i = 0; i < chasing.Count(); ++i) {
            auto* cube = chasing.EntityAs<Server_GrumboldCube>(i);
            if (cube == fb->m_pOwner || !TouchTest(cube, fb)) continue;
            Tick_FB_Conflict_GrumboldCube(fb, cube);
            Spend(fb);  // even a penetrating block stops in a chasing cube
            return ZoneResult::EndTest;
        }
        const ZUMFastArray_Entity& players = zone->List(kZoneList_Players);
        for (uint32_t i = 0; i < players.Count(); ++i) {
            auto* target = players.EntityAs<Server_Player>(i);
            if (target == fb->m_pOwner || !TouchTest(target, fb)) continue;
            Tick_FB_Conflict_Player(fb, target);
            AfterHit(fb);
            return ZoneResult::EndTest;
        }
        if (!hitsProperty) return ZoneResult::Continue;

        // A player's own defender cube takes its hits too.
        const ZUMFastArray_Entity& kestros = zone->List(kZoneList_Kestros);
        for (uint32_t i = 0; i < kestros.Count(); ++i) {
            auto* cube = kestros.EntityAs<Server_KestroCube>(i);
            if (!TouchTest(cube, fb)) continue;
            Tick_FB_ConflictKestroCube(fb, cube);
            AfterHit(fb);
            return ZoneResult::EndTest;
        }
        const ZUMFastArray_Entity& pads = zone->List(kZoneList_Pads);
        for (uint32_t i = 0; i < pads.Count(); ++i) {
            auto* pad = pads.EntityAs<Server_Entity>(i);
            if (!TouchTest(pad, fb)) continue;
            if (pad->IsPlayerBuilt()) {
                if (pad->m_usTexture == firehits::kBuildingBlockTexture) {
                    Tick_FB_ConflictBuildingBlock(fb, pad);
                } else {
                    Tick_FB_ConflictStoneBlock(fb, pad);
                }
            }
            AfterHit(fb);
            return ZoneResult::EndTest;
        }
        // Every palace cube of the first zone with one takes the hit; the walk goes on.
        if (!fb->m_bPalaceAlreadyHit) {
            const ZUMFastArray_Entity& palaces = zone->List(kZoneList_Palaces);
            for (uint32_t i = 0; i < palaces.Count(); ++i) {
                auto* cube = palaces.EntityAs<Server_PalaceCube>(i);
                if (!TouchTest(cube, fb)) continue;
                Tick_FB_ConflictPalaceCube(fb, cube);
                fb->m_bPalaceAlreadyHit = 1;
                Spend(fb);
            }
        }
        return ZoneResult::Continue;
    };

    ZoneLooper looper(&m_grid, &box);
    for (ZUM_Zone* zone = looper.GetFirst(); zone != nullptr; zone = looper.GetNext()) {
        if (testZone(zone) == ZoneResult::EndTest) return;
    }
}

// ---- players

void Game::Tick_FB_Conflict_Player(Server_FireBlock* fb, Server_Player* target) {
    Server_Player* owner = firehits::OwnerPlayer(fb);
    if (fb->m_pOwner == target || (owner != nullptr && owner->IsOnSameTeam(target))) return;
    InformClients_EntityUpdated(target);

    if (target->m_bOnline && !fb->m_bOfflineShot) {
        uint16_t damage = fb->m_usStrength;
        if (target->m_bShield) damage /= kShieldAndColaDivisor;
        if (target->m_bCola) damage /= kShieldAndColaDivisor;
        // Hit points are unsigned: compare before taking.
        target->m_uiHitPoints = target->m_uiHitPoints > damage ? target->m_uiHitPoints - damage : 0;
        if (target->m_uiHitPoints == 0) target->SetDead();
    }

    if (fb->m_bDefenderShot) {
        int64_t loss = kDefenderShotCoins;
        if (target->m_bShield) loss /= 2;
        if (target->m_bCola) loss /= 2;
        target->m_iPocketCoins = target->m_iPocketCoins < loss ? 0 : target->m_iPocketCoins - loss;
    }

    // An offline player's automatic shots neither push nor pay against someone who is there.
    const bool offlineShotAtOnline = fb->m_bOfflineShot && target->m_bOnline;
    if (fb->m_bKnockback && !offlineShotAtOnline) {
        target->m_fVerticalSpeed += kKnockbackLift;
        target->m_vVelocity += fb->m_vVelocity * kKnockbackVelocityShare;
        target->m_vVelocity.x += static_cast<float>(Timer::GetRandom(kKnockbackJitter)) - static_cast<float>(kKnockbackJitter);
        target->m_fVerticalSpeed += static_cast<float>(Timer::GetRandom(kKnockbackJitter));
        target->m_vVelocity.z += static_cast<float>(Timer::GetRandom(kKnockbackJitter)) - static_cast<float>(kKnockbackJitter);
        target->m_sStillCounter = 0;
        target->m_bMoving = 1;
        target->m_bKeepMomentum = 1;
        if (target->m_bOnline) target->m_ucMovementHold = kKnockbackMovementHold;
        QueueForUpdate(target);
    }

    if (owner != nullptr && !offlineShotAtOnline) {
        InformClients_EntityUpdated(owner);
        // The shooter takes over a debtor's debt.
        if (target->m_iPocketCoins < 0) {
            owner->m_iPocketCoins += target->m_iPocketCoins;
            target->m_iPocketCoins = 0;
        }
        owner->KeepCoinsAtLimit();
    }
}

// ---- roaming and chasing cubes

void Game::Tick_FB_Conflict_LumabelCube(Server_FireBlock* fb, Server_LumabelCube* cube) {
    if (fb->m_pOwner == nullptr || fb->m_pOwner->GetTypeCode() == kType_LumabelCube) return;
    Server_Player* owner = firehits::OwnerPlayer(fb);
    InformClients_EntityUpdated(cube);

    const float shrink = owner != nullptr && owner->m_bKestroSpirit && cube->m_sHitCooldown == 0 ? kKestroSpiritShrink
                                                                                                  : kLumabelShrink;
    cube->m_vSize.x -= shrink;
    cube->m_vSize.y -= shrink;
    cube->m_vSize.z -= shrink;
    cube->m_vPosition.y -= shrink * kShrinkDrop;

    if (fb->m_bCola) {
        if (!cube->m_bDrunk && owner != nullptr) owner->HandleMadeLumabelDrunk(cube);
        cube->m_bDrunk = 1;
    }

    const ZUMVector& size = cube->m_vSize;
    if (size.x <= kLumabelDefeatSize || size.y <= kLumabelDefeatSize || size.z <= kLumabelDefeatSize) {
        DefeatLumabelCube(cube, owner);
        return;
    }

    if (owner == nullptr) return;
    InformClients_EntityUpdated(owner);
    owner->m_iPocketCoins += kLumabelHitCoins + (owner->m_uiRank > 1 ? static_cast<int64_t>(owner->m_uiRank) : 0);
    owner->KeepCoinsAtLimit();
    owner->m_uiHitPoints = firehits::CapHitPoints(*owner, firehits::AddHitPoints(owner->m_uiHitPoints, kLumabelHitHitPoints));
}

void Game::Tick_FB_Conflict_GrumboldCube(Server_FireBlock* fb, Server_GrumboldCube* cube) {
    Server_Player* owner = firehits::OwnerPlayer(fb);
    if (owner == nullptr) return;
    cube->m_pTarget = owner;
    if (owner->m_bEditorOn) return;
    owner->m_iPocketCoins += g_uiRewardHittingGrumbold;
    owner->KeepCoinsAtLimit();
    InformClients_EntityUpdated(owner);
}
