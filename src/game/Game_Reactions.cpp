// The kinds' reactions to what a mover's pass hit: landings and side hits of players, shoves of
// moving pads, lifts and defender cubes, and the roaming cubes' pushes, goals and bumps. They
// read the collision scratch, change entities directly, inform the clients and queue; they never
// start another sweep.
#include "game/Game.h"
#include "game/Server_Player.h"
#include "world/CoreVelocityClipping_2.h"
#include "world/EntityKinds.h"

namespace {

// Textures that tell the player-built blocks apart.
constexpr uint16_t kStoneBlockTexture = 39;
constexpr uint16_t kStoneBlockTexture2 = 40;
constexpr uint16_t kBuildingBlockTexture = 42;
constexpr uint16_t kFlyingPadTexture = 15;
constexpr uint16_t kDamagePadTexture = 3;

// A player walking into things.
constexpr float kLumabelKickFactor = 2.0f;
constexpr float kLumabelKickLift = 20.0f;
constexpr float kOwnPropertyPushFactor = 1.1f;   // own defender cubes and stone blocks
constexpr float kOwnPropertyPushLift = 0.1f;
constexpr float kBuildingBlockKickFactor = 1.3f;
constexpr float kBuildingBlockKickLift = 6.0f;
// A moving pad, lift or defender cube shoving things.
constexpr float kShoveLumabelFactor = 1.1f;
constexpr float kShoveLumabelLift = 2.0f;
constexpr float kShoveBuildingBlockFactor = 1.5f;
constexpr float kShoveBuildingBlockLift = 8.0f;
// A first-kind roaming cube.
constexpr float kGoalDropHeight = 50000.0f;  // it falls back home from high above
constexpr float kGoalResetSize = 500.0f;
constexpr uint32_t kGoalDefaultReward = 10000;
constexpr float kSerafindeBounce = -0.1f;

void Report(Game& g, const char* reaction) {
    if (vc::g_pfnReactionProbe != nullptr) vc::g_pfnReactionProbe(g, reaction);
}

bool IsStoneBlock(const Server_Entity* e) {
    return e->m_usTexture == kStoneBlockTexture || e->m_usTexture == kStoneBlockTexture2;
}

// A shoved thing that was resting starts to move (and is refiled among the moving at the end of
// the tick); one already moving is left queued as it is.
void SetMoving(Game& g, Server_Entity* e) {
    if (e->HasMovingBit()) return;
    e->SetMovingBit(true);
    g.QueueForUpdate(e);
}

void Push(ZUMVector& v, const ZUMVector& by, float factor, float lift) {
    v.x += factor * by.x;
    v.y += lift;
    v.z += factor * by.z;
}

// The mover as a first-kind roaming cube, or null: the chasing cube moves with the same mover
// but has neither a home nor a pusher.
Server_LumabelCube* MoverAsLumabel(Game& g) {
    Server_Entity* m = g.m_pVC_Mover;
    return m->GetTypeCode() == kType_LumabelCube ? static_cast<Server_LumabelCube*>(m) : nullptr;
}

// The surfaces that take flying away or give it back, on landing and on side hits alike.
void ApplyFlyingSurface(Game& g, Server_Player* p, const Server_Entity* h) {
    if (h->IsNoFlyingSurface()) {
        p->HandleFlyingDisallow();
        g.InformClients_EntityUpdated(p);
    } else if (h->IsFlyingSurface()) {
        p->HandleFlyingReallow();
        g.InformClients_EntityUpdated(p);
    }
}

// A goal pad or powerup pad touched by the player. A client that handles plain goal pads itself
// has already handled this one.
void ApplyGoalPad(Game& g, Server_Player* p, Server_Entity* h) {
    if (h->m_pGoalPad == nullptr || p->m_bWaitingForEnter) return;
    if (p->m_bClientHasCSE1 && p->m_bClientSideMovement && h->IsPlainGoalPad()) return;
    p->SetChanged(true);
    if (h->m_pGoalPad->m_usKind != 0) g.DeselectEntityFromAllAdmins(h);
    p->HandleGoalPadLand(h);
    if (h->IsRemoveAfterGoalUse()) g.QueueForRemoval(h);
}

void HitPlayerBuiltPad(Game& g, Server_Player* p, Server_Entity* h) {
    Server_Player* creator = h->m_pCreator;
    const bool own = creator == p;
    const bool teammates = creator != nullptr && !own && creator->IsOnSameTeam(p);
    const bool stone = IsStoneBlock(h);
    const bool buildingBlock = h->m_usTexture == kBuildingBlockTexture;
    const bool unprotected = !p->m_bOwnPropertyProtected;
    ZUMVector& v = h->m_vVelocity;
    if (stone && own && unprotected) Push(v, p->m_vVelocity, kOwnPropertyPushFactor, kOwnPropertyPushLift);
    if (buildingBlock && !teammates && (unprotected || !own))
        Push(v, p->m_vVelocity, kBuildingBlockKickFactor, kBuildingBlockKickLift);
    if (((stone && own) || buildingBlock) && !teammates && (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f)) {
        SetMoving(g, h);
        h->m_ucRestCounter = 0;
    }
}

}  // namespace

void Game::Player_ReactToLanding() {
    Report(*this, "Player_ReactToLanding");
    Server_Player* p = static_cast<Server_Player*>(m_pVC_Mover);
    Server_Entity* h = m_pVC_Hit;
    if (p->m_bWaitingForEnter) return;
    p->m_bBuildingAllowed = 1;
    p->m_bFlying = 0;

    const uint8_t type = h->GetTypeCode();
    if (type == kType_NormalPad) {
        if (h->m_usTexture == kFlyingPadTexture) p->m_bFlying = 1;
        p->m_fVerticalSpeed += static_cast<float>(h->GetEEA(kEEA_BouncyAmount));
        if (!h->IsDefenderBuildingAllowed()) p->m_bBuildingAllowed = 0;
        if (h->m_usTexture == kDamagePadTexture && p->m_uiHitPoints != 0 && p->m_bOnline) {
            p->SetChanged(true);
            p->m_bOnDamagePad = 1;
            if (--p->m_uiHitPoints == 0) p->SetDead();
        }
        ApplyFlyingSurface(*this, p, h);
        if (h->IsJailSurface()) {
            p->HandleJail();
            InformClients_EntityUpdated(p);
        } else if (h->IsReleaseSurface()) {
            p->HandleJailRelease();
            InformClients_EntityUpdated(p);
        }
        ApplyGoalPad(*this, p, h);
        if (h->IsTagPad() && p->HandleTagPadLand(h)) {
            InformClients_EntityUpdated(h);
            InformClients_EntityUpdated(p);
        }
    } else if (type == kType_PalaceCube) {
        p->m_fVerticalSpeed += static_cast<float>(h->GetEEA(kEEA_BouncyAmount));
    }

    h->AddRider(p);
    p->m_pStoodOn = h;
}

void Game::Player_ReactToHit_General() {
    Report(*this, "Player_ReactToHit_General");
    Server_Player* p = static_cast<Server_Player*>(m_pVC_Mover);
    Server_Entity* h = m_pVC_Hit;
    if (p->m_bWaitingForEnter) return;

    switch (h->GetTypeCode()) {
        case kType_LumabelCube:
            Push(h->m_vVelocity, p->m_vVelocity, kLumabelKickFactor, kLumabelKickLift);
            static_cast<Server_LumabelCube*>(h)->m_pLastPusher = p;
            return;
        case kType_KestroCube:
            if (h->m_pCreator != p || p->m_bOwnPropertyProtected) return;
            Push(h->m_vVelocity, p->m_vVelocity, kOwnPropertyPushFactor, kOwnPropertyPushLift);
            SetMoving(*this, h);
            h->m_ucRestCounter = 0;
            return;
        case kType_NormalPad:
            if (h->IsPlayerBuilt()) HitPlayerBuiltPad(*this, p, h);
            ApplyFlyingSurface(*this, p, h);  // jails, bounces, damage and tag pads need a landing
            ApplyGoalPad(*this, p, h);
            return;
        default:
            return;
    }
}

void Game::NP_ReactToHit_General() {
    Report(*this, "NP_ReactToHit_General");
    Server_Entity* m = m_pVC_Mover;
    Server_Entity* h = m_pVC_Hit;
    switch (h->GetTypeCode()) {
        case kType_LumabelCube:
            Push(h->m_vVelocity, m->m_vVelocity, kShoveLumabelFactor, kShoveLumabelLift);
            return;
        case kType_NormalPad:
            if (h->IsPlayerBuilt() && h->m_usTexture == kBuildingBlockTexture) {
                Push(h->m_vVelocity, m->m_vVelocity, kShoveBuildingBlockFactor, kShoveBuildingBlockLift);
                h->m_ucRestCounter = 0;
                SetMoving(*this, h);
            }
            // Lifts crush the stone blocks players leave in their way.
            if (m->m_pLift != nullptr && h->IsPlayerBuilt() && !h->IsRemovalQueued() && IsStoneBlock(h))
                QueueForRemoval(h);
            return;
        case kType_KestroCube:
            if (m->m_pLift != nullptr && !h->IsRemovalQueued()) QueueForRemoval(h);
            return;
        default:
            return;
    }
}

void Game::LMC_ReactToHit_General() {
    Report(*this, "LMC_ReactToHit_General");
    Server_Entity* h = m_pVC_Hit;
    const ZUMVector& saved = m_vVC_SavedVelocity;
    const uint8_t type = h->GetTypeCode();
    if (type == kType_LumabelCube) {
        Push(h->m_vVelocity, saved, kLumabelKickFactor, kLumabelKickLift);
        return;
    }
    Server_LumabelCube* m = MoverAsLumabel(*this);
    if (m == nullptr) return;  // a chasing cube is only stopped
    if (type == kType_NormalPad && h->IsRoamingCubeGoal()) {
        m->SetChanged(true);
        m->m_vPosition = m->m_vHome;
        m->m_vPosition.y += kGoalDropHeight;
        m->m_vSize = {kGoalResetSize, kGoalResetSize, kGoalResetSize};
        if (Server_Player* pusher = m->m_pLastPusher) {
            InformClients_EntityUpdated(pusher);
            pusher->HandleLumabelCubeOnPyramid(h->HasCustomGoalReward() ? h->GetEEA(kEEA_RoamingCubeGoalReward)
                                                                         : kGoalDefaultReward);
        }
    } else if (type == kType_SerafindeCube) {
        m->m_vVelocity.x = kSerafindeBounce * saved.x;
        m->m_vVelocity.z = kSerafindeBounce * saved.z;
        Tick_LMC_HandleConflict_SFC();
    }
}
