// Shooting: an online player's shot from the fire key, and the automatic shots of offline
// players at offline enemies near them.
#include "foundation/Timer.h"
#include "game/FireBlocks.h"
#include "game/Game.h"
#include "game/Server_Player.h"

namespace {

constexpr uint16_t kOfflineShotLife = 20;
constexpr int16_t kOfflineShotCooldown = 2;
constexpr uint32_t kOfflineScanPeriod = 4;       // the scan counter returns to 0 after this
constexpr uint32_t kOfflineQuarterTurns = 4;     // GetRandom range of the coarse direction
constexpr float kQuarterTurn = 1.5707964f;       // 90 degrees
constexpr uint32_t kOfflineFineSteps = 64;       // GetRandom range of the fine direction
constexpr float kOfflineFineStep = 0.049087387f; // pi / 64

// A new block at the player, facing as given (no rotation record while every angle is 0), with
// the muzzle speed added along that facing; filed and told to the clients by the caller.
Server_FireBlock* NewShot(const Server_Player& p, float yaw, ZUMVector size, ZUMVector velocity) {
    auto* fb = new Server_FireBlock();
    fb->m_vPosition = p.m_vPosition;
    fb->SetYaw(yaw);
    fb->SetPitch(p.GetPitch());
    fb->SetRoll(p.GetRoll());
    fb->TryDeallocRotation();
    fb->m_vSize = size;
    fb->m_vVelocity = velocity;
    fb->m_vVelocity.MoveWRTRotation(0.0f, 0.0f, kMuzzleSpeed, fb->m_pRotation);
    fb->m_usStrength = kShotStrength;
    fb->m_bKnockback = 1;
    return fb;
}

// Counts ticks between scans; 0 means a scan is due.
void AdvanceOfflineScanCounter(Server_Player& p) {
    if (p.m_uiOfflineScanCounter == 0) return;
    if (++p.m_uiOfflineScanCounter > kOfflineScanPeriod) p.m_uiOfflineScanCounter = 0;
}

// One offline player's tick of automatic shooting: scan now and then, shoot while an enemy is near.
void OfflineShoot(Game& game, Server_Player& p) {
    AdvanceOfflineScanCounter(p);
    if (p.m_sActionCooldown == 0 && p.m_uiOfflineScanCounter == 0) {
        p.DecideIfEnemyIsAround(&game.m_grid);
        p.m_uiOfflineScanCounter = 1;
    }
    if (!p.m_bOfflineEnemyNear || p.m_sActionCooldown != 0) return;

    p.m_sActionCooldown = kOfflineShotCooldown;
    // Any of four quarters, then anywhere within a half turn around it.
    float yaw = p.GetYaw() + static_cast<float>(Timer::GetRandom(kOfflineQuarterTurns)) * kQuarterTurn;
    yaw = yaw + static_cast<float>(Timer::GetRandom(kOfflineFineSteps)) * kOfflineFineStep - kQuarterTurn;
    Server_FireBlock* fb = NewShot(p, yaw, p.m_vSize * kNormalShot.sizeShare, {0.0f, 0.0f, 0.0f});
    fb->m_usLife = kOfflineShotLife;
    fb->m_bOfflineShot = 1;
    fb->m_pOwner = &p;  // no shooter: no client draws it as its own
    FileShot(game, fb);
}

}  // namespace

void FileShot(Game& game, Server_FireBlock* fb) {
    game.AddEntityToZonesAndGroups(fb);
    game.InformClients_EntityUpdated(fb);
}

void Game::Tick_Player_ShootFireBlock(Server_Player* p) {
    const FireBlockShot& shot = p->m_bGiantFire ? kGiantShot : kNormalShot;
    p->m_sActionCooldown = shot.cooldown;
    Server_FireBlock* fb = NewShot(*p, p->GetYaw(), p->m_vSize * shot.sizeShare, p->m_vVelocity * shot.velocityShare);
    fb->m_usLife = shot.life;
    fb->m_pOwner = p;
    fb->m_pShooter = p;
    fb->m_bDestroyer = p->m_bDestroyer;
    fb->m_bCola = p->m_bCola;
    FileShot(*this, fb);
}

void Game::Tick_Player_OfflineShootFireBlock(Server_Player* p) { OfflineShoot(*this, *p); }

void Game::Tick_NonMovingPlayers_OfflineShootFireBlock() {
    ZUMFastArray_Entity& resting = m_groups[kGroup_RestingOfflinePlayers];
    for (uint32_t i = 0; i < resting.Count(); ++i) {
        auto* p = resting.EntityAs<Server_Player>(i);
        if (p->m_sActionCooldown > 0) --p->m_sActionCooldown;
        OfflineShoot(*this, *p);
    }
}
