// The player tick: every online player's keys, latched keys and special-menu requests become
// actions, then every moving player is moved, by its own physics or by what its client reports,
// through the swept-box collision, and comes to rest when it stays still.
//
// Every online player is marked changed every tick, so it is informed, queued and near-listed
// every tick: replication and the defender cubes rely on that.
#include <algorithm>
#include <cstdint>
#include <string>

#include "foundation/ChatLog.h"
#include "foundation/Timer.h"
#include "game/Game.h"
#include "game/Prices.h"
#include "game/Server_Player.h"

namespace {

constexpr float kTriFireTurn = 0.3926991f;        // 22.5 degrees: the first side shot
constexpr float kTriFireSwing = 0.7853982f;       // 45 degrees: on to the other side
constexpr uint8_t kBuildRetries = 5;              // a series tries on up to six consecutive ticks
constexpr uint32_t kStoneBlockSide = 300;
constexpr uint32_t kFlatStoneBlockHeight = 30;
constexpr uint32_t kCookieHitPointsBelow = 9999;  // cookie regenerates up to here
constexpr uint32_t kIceCreamHitPointsCap = 20000;
constexpr uint32_t kIceCreamHitPointsPerTick = 5;
constexpr int16_t kStillTicksToRest = 4;          // a player at rest for more ticks stops moving
constexpr int16_t kStillCounterCap = kStillTicksToRest + 1;  // enough to stay at rest; never wraps
constexpr uint32_t kColaChance = 50;              // 10 in 50 ticks jolt a player with cola
constexpr uint32_t kColaJoltBelow = 10;
constexpr uint32_t kColaJoltRange = 40;
constexpr float kColaJoltSideOffset = 20.0f;      // sideways jolts are centred, upward ones not
constexpr uint8_t kColaMovementHold = 3;
constexpr float kClientPositionLift = 0.1f;       // a client's position lies on the surface
constexpr float kFloorLift = 0.01f;               // above the world floor after a clamp
const char* const kLogName = "LOG";
const char* const kAwayText = "AFK";
const char* const kBackText = "back at the keyboard";

// The retry counter's next value: a fresh series starts at 5, a running one counts down to 0.
uint8_t NextRetryCount(uint8_t count) { return count == 0 ? kBuildRetries : static_cast<uint8_t>(count - 1); }

// 0..39 whole units: the cola's random jolt on one axis.
float ColaJolt() { return static_cast<float>(Timer::GetRandom(kColaJoltRange)); }

// Turns the yaw, keeping a rotation record exactly while some angle is set.
void SetYawKeepingRecord(Server_Player& player, float yaw) {
    player.SetYaw(yaw);
    player.TryDeallocRotation();
}

// ---- pass 1: one online player's keys and requests

// Tri-fire adds a shot on each side of the aim. The aim is put back as it was rather than turned
// back: three f32 turns need not cancel, and the yaw would drift shot by shot.
void Shoot(Game& game, Server_Player& p) {
    game.m_pPlayerActions->Tick_Player_ShootFireBlock(&p);
    if (!p.m_bTriFire) return;
    const float aim = p.GetYaw();
    SetYawKeepingRecord(p, aim - kTriFireTurn);
    game.m_pPlayerActions->Tick_Player_ShootFireBlock(&p);
    SetYawKeepingRecord(p, p.GetYaw() + kTriFireSwing);
    game.m_pPlayerActions->Tick_Player_ShootFireBlock(&p);
    SetYawKeepingRecord(p, aim);
}

// A key press or request starts a series; the builder ends it early by clearing the counter.
void BuildSeries(Game& game, Server_Player& p) {
    BuildRetryCounters& retries = p.m_buildRetries;

    if (p.m_bBuildingBlockKey || p.m_bBuildingBlockRequest || retries.buildingBlock != 0) {
        retries.buildingBlock = NextRetryCount(retries.buildingBlock);
        p.m_bBuildingBlockKey = 0;
        if (p.m_bBuildingBlockRequest) {
            p.m_bBuildingBlockFromWindow = 1;
            p.m_bBuildingBlockRequest = 0;
        }
        game.m_pPlayerActions->Tick_Player_BuildBlock(&p);
    }

    if (p.m_bKestroKey || p.m_bKestroRequest || retries.kestro != 0) {
        retries.kestro = NextRetryCount(retries.kestro);
        p.m_bKestroKey = 0;
        if (p.m_bKestroRequest) {
            p.m_bKestroFromWindow = 1;
            p.m_bKestroRequest = 0;
        }
        game.m_pPlayerActions->Tick_Player_BuildKestro(&p);
    }

    if (p.m_bStoneBlockKey || p.m_bStoneBlockRequest || retries.stoneBlock != 0) {
        retries.stoneBlock = NextRetryCount(retries.stoneBlock);
        p.m_bStoneBlockKey = 0;
        p.m_bStoneBlockRequest = 0;
        game.m_pPlayerActions->Tick_Player_BuildStoneBlock(&p, kStoneBlockSide, kStoneBlockSide, kStoneBlockSide,
                                                           static_cast<uint32_t>(prices::kStoneBlock), false);
    }

    if (p.m_bFlatStoneBlockKey || p.m_bFlatStoneBlockRequest || retries.flatStoneBlock != 0) {
        retries.flatStoneBlock = NextRetryCount(retries.flatStoneBlock);
        p.m_bFlatStoneBlockKey = 0;
        p.m_bFlatStoneBlockRequest = 0;
        game.m_pPlayerActions->Tick_Player_BuildStoneBlock(&p, kStoneBlockSide, kFlatStoneBlockHeight, kStoneBlockSide,
                                                           static_cast<uint32_t>(prices::kFlatStoneBlock), true);
    }

    // While IRS building is off the key stays latched and fires once it is switched on.
    if (game.m_bIRSBuildingOn && !p.m_bEditorOn && (p.m_bIRSKey || retries.irs != 0)) {
        retries.irs = NextRetryCount(retries.irs);
        game.m_pPlayerActions->Tick_Player_BuildIRS(&p);
        p.m_bIRSKey = 0;
    }
}

// One online player's actions; each step sees what the steps before it left.
void TickOnlinePlayer(Game& game, Server_Player& p) {
    p.SetChanged(true);
    p.ApplyTempEffects();

    if (p.m_sAdminLevel != 0) {
        if (p.m_bAdminModeKey) {
            p.m_bEditorOn = !p.m_bEditorOn;
            p.m_vVelocity = {0.0f, 0.0f, 0.0f};
            p.m_bAdminModeKey = 0;
        }
        if (p.m_bEditorOn) game.m_pPlayerActions->Tick_Player_Admin(&p);
    } else if (p.m_bEditorOn) {
        p.m_bEditorOn = 0;  // a demoted administrator leaves the editor, or it would stay frozen
    }

    if (p.m_bResetRequest) p.ResetPosition();

    if (p.m_bFireKey && p.m_sActionCooldown == 0 && !p.m_bModalTextShowing) Shoot(game, p);

    if (p.m_bEnterKey) p.HandleEnterKey();

    if (p.m_bEditorOn) p.m_vVelocity = {0.0f, 0.0f, 0.0f};

    BuildSeries(game, p);

    // The locate services, in this order.
    if (p.m_bLocateEnemyRequest) {
        p.m_bLocateEnemyRequest = 0;
        game.m_pPlayerActions->Tick_Player_LocateNearestEnemyBuildingBlock(&p);
    }
    if (p.m_bLocateTopEnemyRequest) {
        p.m_bLocateTopEnemyRequest = 0;
        game.m_pPlayerActions->Tick_Player_LocateNumberOneEnemyBuildingBlock(&p);
    }
    if (p.m_bLocateOwnRequest) {
        p.m_bLocateOwnRequest = 0;
        game.m_pPlayerActions->Tick_Player_LocateNearestOwnBuildingBlock(&p);
    }
    if (p.m_bLocateMillionaireRequest) {
        p.m_bLocateMillionaireRequest = 0;
        game.m_pPlayerActions->Tick_Player_LocateNearestMillionairePlayer(&p);
    }

    if (p.m_bAFKRequest) {
        p.m_bAFKRequest = 0;
        p.m_bAwayFromKeyboard = !p.m_bAwayFromKeyboard;
        LogChat(kLogName, p.m_strName + " is " + (p.m_bAwayFromKeyboard ? kAwayText : kBackText) + ".");
        game.InformClients_EntityUpdated(&p);
    }

    // Cookie wins over ice cream (both at once come only from old data).
    if (p.m_bCookie) {
        if (p.m_uiHitPoints < kCookieHitPointsBelow) {
            p.m_uiHitPoints += 1;
            game.InformClients_EntityUpdated(&p);
        }
    } else if (p.m_bIceCream && p.m_uiHitPoints < kIceCreamHitPointsCap) {
        p.m_uiHitPoints = std::min(p.m_uiHitPoints + kIceCreamHitPointsPerTick, kIceCreamHitPointsCap);
        game.InformClients_EntityUpdated(&p);
    }
}

// ---- pass 3: one moving player's move

void TickMovingPlayer(Game& game, Server_Player& p) {
    game.m_pVC_Mover = &p;

    if (p.m_sActionCooldown > 0) --p.m_sActionCooldown;

    if (!p.m_bOnline) {
        game.m_pPlayerActions->Tick_Player_OfflineShootFireBlock(&p);
        p.HandleEnterKey();  // nobody is there to read a window
    }

    if (!p.m_bEditorOn) {
        if (p.m_bCola && Timer::GetRandom(kColaChance) < kColaJoltBelow) {
            p.m_ucMovementHold = kColaMovementHold;
            p.m_vVelocity.x += ColaJolt() - kColaJoltSideOffset;
            p.m_vVelocity.z += ColaJolt() - kColaJoltSideOffset;
            p.m_vVelocity.y += ColaJolt();
        }

        const float halfHeight = p.m_vSize.y / 2.0f;
        if (p.m_bClientSideMovement) {
            p.SetOnGround(false);
            p.m_bOnFloor = p.m_vPosition.y + p.m_fVerticalSpeed <= halfHeight;
        } else {
            p.DetermineNewVelocity();
        }

        game.VC_Player();

        if (!p.m_bClientSideMovement) {
            if (p.m_vPosition.y <= halfHeight) {
                p.SetChanged(true);
                p.m_bMoving = 1;
                p.m_vPosition.y = halfHeight + kFloorLift;
                p.m_fVerticalSpeed = 0.0f;
            }
        } else {
            p.SetChanged(true);
            if (!p.m_bIgnoreClientPosition) {
                p.m_vPosition = p.m_vClientPosition;
                p.m_vPosition.y += kClientPositionLift;
            }
            if (!p.m_bIgnoreClientYaw) SetYawKeepingRecord(p, p.m_fClientYaw);
            if (!p.m_bIgnoreClientVelocity) {
                p.m_vVelocity = {p.m_vClientVelocity.x, 0.0f, p.m_vClientVelocity.z};
                p.m_fVerticalSpeed = p.m_vClientVelocity.y;
            }
        }
    }

    p.ClipToOuterInvisibleBoundaries();

    const ZUMVector& v = p.m_vVelocity;
    if (v.x == 0.0f && v.y == 0.0f && v.z == 0.0f && p.m_fVerticalSpeed == 0.0f) {
        if (p.m_sStillCounter < kStillCounterCap) ++p.m_sStillCounter;
        if (p.m_sStillCounter > kStillTicksToRest) {
            p.m_bMoving = 0;  // an offline player leaves the moving group at the end of the tick
            game.QueueForUpdate(&p);
        }
    } else {
        p.SetChanged(true);
        p.m_sStillCounter = 0;
    }

    if (p.IsChanged()) {
        game.InformClients_EntityUpdated(&p);
        game.QueueForUpdate(&p);
        game.m_pPlayerActions->SetKestroNearList(&p);
        p.SetChanged(false);
    }
}

}  // namespace

void Game::Tick_Players() {
    ZUMFastArray_Entity& online = m_groups[kGroup_OnlinePlayers];
    for (uint32_t i = 0; i < online.Count(); ++i) TickOnlinePlayer(*this, *online.EntityAs<Server_Player>(i));

    if (m_bOfflinePlayerScanOn) m_pPlayerActions->Tick_NonMovingPlayers_OfflineShootFireBlock();

    // Moving a player changes the place of no one else, so each player is indexed again once it has
    // moved, and the sweeps find their candidates in crowded cells by the index.
    ZUMFastArray_Entity& moving = m_groups[kGroup_ActivePlayers];
    m_sweepIndex.Begin();
    for (uint32_t i = 0; i < moving.Count(); ++i) {
        Server_Player& p = *moving.EntityAs<Server_Player>(i);
        TickMovingPlayer(*this, p);
        m_sweepIndex.Moved(&p);
    }
    m_sweepIndex.End();
}
