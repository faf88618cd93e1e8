// Fire-block hits on what players build: stone blocks, BuildingBlocks and defender cubes shrink
// a little with every hit and pay the shooter out of their stored coins until they are too small
// and go; palace cubes lose one of their million hit points a hit.
#include <cmath>
#include <string>

#include "foundation/FormatText.h"
#include "game/FireBlocks.h"
#include "game/Game.h"
#include "game/GameSettings.h"
#include "game/Server_Player.h"

namespace {

constexpr float kLowestHeight = 10.0f;         // a height that falls below this ...
constexpr float kRaisedHeight = 11.0f;         // ... becomes this
constexpr float kSurvivingSize = 25.0f;        // every size named by the kind at least this: it stays
constexpr float kDestroyingSize = 24.0f;       // set on one axis to destroy one's own thing at once
constexpr float kShrinkDrop = 0.4f;            // the thing sinks by this share of its shrink
constexpr float kColaStoneShrinkFactor = 2.0f;
constexpr uint16_t kStoneLifeFloor = 2;        // a stone block shortens a block's life down to this
constexpr float kStoneBlockSlowdown = 0.5f;    // of the block's velocity, per stone block hit
constexpr uint32_t kStoneBlockCoinsPerHit = 10;
constexpr uint32_t kBuildingBlockCoinsPerHit = 40;
constexpr int64_t kBuildingBlockPropertyValue = 600000;

constexpr float kPalaceDestroyedMessageTime = 1.0f;
constexpr float kPalaceMessageTime = 0.25f;
constexpr float kPalaceMessageQuietBelow = 0.23f;  // a running percentage text is not replaced
constexpr double kPalacePercentPerHitPoint = 0.0001;
constexpr int64_t kPalaceHitCoins = 1;
const char* const kPalaceDestroyedText = "Whoa!  You destroyed a PalaceCube!  Whoa!";
const char* const kPalaceDestroyedChat = "%s has destroyed one of %s's PalaceCubes!";
const char* const kPalacePercentText =
    "%.1f%% HP left in this PalaceCube owned by %s.  Don't plan on destroying this PalaceCube anytime soon.";
const char* const kInfoSender = "Info";

// Up to `most` stored coins taken out of the thing (all of them when most is null).
int64_t TakeStored(Server_Entity* thing, const uint32_t* most) {
    const uint32_t taken = most != nullptr && *most < thing->m_uiStoredCoins ? *most : thing->m_uiStoredCoins;
    thing->m_uiStoredCoins -= taken;
    return taken;
}
int64_t TakeAll(Server_Entity* thing) { return TakeStored(thing, nullptr); }
int64_t TakeUpTo(Server_Entity* thing, uint32_t most) { return TakeStored(thing, &most); }

// The three kinds of property differ only in these; the frame of a hit is the same.
struct PropertyRule {
    // The hit's shrink and its side effects on the block or the thing.
    void (*shrink)(Server_FireBlock* fb, Server_Entity* thing);
    // Coins a stranger's shot takes, after the shrink; before = the size before it.
    int64_t (*strangerCoins)(Server_Entity* thing, const ZUMVector& before);
    // Puts the shrink back when the owner's own property is protected.
    void (*undo)(Server_Entity* thing, const ZUMVector& sizeBefore, const ZUMVector& positionBefore);
    float ZUMVector::*destroyAxis;  // set to 24 to destroy one's own thing at once
    bool heightMustStay;            // x and z must always stay at least 25
    bool informsCreator;            // its destruction costs the creator: tell the clients
    int64_t propertyLoss;           // creator's property value lost with it
};

bool AnyBelow(const ZUMVector& v, float limit) { return v.x < limit || v.y < limit || v.z < limit; }

void UndoExactly(Server_Entity* thing, const ZUMVector& sizeBefore, const ZUMVector& positionBefore) {
    thing->m_vSize = sizeBefore;
    thing->m_vPosition = positionBefore;
}

const PropertyRule kStoneBlockRule{
    [](Server_FireBlock* fb, Server_Entity* thing) {
        if (fb->m_bDestroyer) {
            thing->m_vSize.y = kDestroyingSize;
        } else {
            const float s = fb->m_bCola ? g_fStoneBlockShrinkPerHit * kColaStoneShrinkFactor : g_fStoneBlockShrinkPerHit;
            thing->m_vSize.y -= s;
            thing->m_vPosition.y -= kShrinkDrop * s;
        }
        fb->m_vVelocity *= kStoneBlockSlowdown;
        if (!fb->m_bCubeShot && fb->m_usLife > kStoneLifeFloor) --fb->m_usLife;
    },
    // Paid only as the whole-number height goes down, so a tall block pays slowly.
    [](Server_Entity* thing, const ZUMVector& before) -> int64_t {
        if (std::trunc(thing->m_vSize.y) == std::trunc(before.y)) return 0;
        return thing->m_vSize.y < kSurvivingSize ? TakeAll(thing) : TakeUpTo(thing, kStoneBlockCoinsPerHit);
    },
    [](Server_Entity* thing, const ZUMVector& sizeBefore, const ZUMVector& positionBefore) {
        thing->m_vSize.y = std::trunc(sizeBefore.y);
        thing->m_vPosition.y = positionBefore.y;
    },
    &ZUMVector::x, true, false, 0};

const PropertyRule kBuildingBlockRule{
    [](Server_FireBlock*, Server_Entity* thing) {
        const float s = g_fBuildingBlockShrinkPerHit;
        thing->m_vSize -= ZUMVector{s, s, s};
        thing->m_vPosition.y -= kShrinkDrop * s;
    },
    [](Server_Entity* thing, const ZUMVector&) -> int64_t {
        const ZUMVector& size = thing->m_vSize;
        return size.x < kSurvivingSize || size.z < kSurvivingSize ? TakeAll(thing) : TakeUpTo(thing, kBuildingBlockCoinsPerHit);
    },
    &UndoExactly, &ZUMVector::x, false, true, kBuildingBlockPropertyValue};

const PropertyRule kKestroRule{
    [](Server_FireBlock*, Server_Entity* thing) {
        const float s = g_fKestroShrinkPerHit;
        thing->m_vSize.y -= s;
        thing->m_vPosition.y -= kShrinkDrop * s;
        auto* cube = static_cast<Server_KestroCube*>(thing);
        if (cube->m_usCooldown > 0) --cube->m_usCooldown;
    },
    [](Server_Entity* thing, const ZUMVector&) -> int64_t {
        if (AnyBelow(thing->m_vSize, kSurvivingSize)) return TakeAll(thing);
        return TakeUpTo(thing, g_iKestroCoinsStolenPerHit > 0 ? static_cast<uint32_t>(g_iKestroCoinsStolenPerHit) : 0);
    },
    &UndoExactly, &ZUMVector::y, true, true, 0};

bool Stays(const PropertyRule& rule, const ZUMVector& size) {
    if (size.x < kSurvivingSize || size.z < kSurvivingSize) return false;
    return !rule.heightMustStay || size.y >= kSurvivingSize;
}

void HitProperty(Game& game, Server_FireBlock* fb, Server_Entity* thing, const PropertyRule& rule) {
    if (thing->IsRemovalQueued()) return;  // destroyed this tick already: paid out once
    Server_Player* owner = firehits::OwnerPlayer(fb);
    Server_Player* creator = thing->m_pCreator;
    if (owner != nullptr && creator != nullptr && owner != creator && owner->IsOnSameTeam(creator)) return;

    const ZUMVector sizeBefore = thing->m_vSize;
    const ZUMVector positionBefore = thing->m_vPosition;
    rule.shrink(fb, thing);
    if (thing->m_vSize.y < kLowestHeight) thing->m_vSize.y = kRaisedHeight;

    if (owner != nullptr) {
        game.InformClients_EntityUpdated(owner);
        if (creator == owner) {
            if (owner->m_bOwnPropertyProtected) {
                rule.undo(thing, sizeBefore, positionBefore);
                return;
            }
            // Shooting one's own thing cashes it in at once.
            owner->m_iPocketCoins += thing->m_uiStoredCoins;
            owner->KeepCoinsAtLimit();
            thing->m_vSize.*rule.destroyAxis = kDestroyingSize;
        } else {
            owner->m_iPocketCoins += rule.strangerCoins(thing, sizeBefore);
            owner->KeepCoinsAtLimit();
        }
    }

    if (Stays(rule, thing->m_vSize)) {
        thing->SetMovingBit(true);  // it settles again at its new size
        thing->m_ucRestCounter = 0;
        game.InformClients_EntityUpdated(thing);
        game.QueueForUpdate(thing);
        return;
    }
    if (creator != nullptr && rule.informsCreator) {
        creator->m_iPropertyValue -= rule.propertyLoss;
        game.InformClients_EntityUpdated(creator);
    }
    game.QueueForRemoval(thing);
}

}  // namespace

void Game::Tick_FB_ConflictStoneBlock(Server_FireBlock* fb, Server_Entity* block) {
    HitProperty(*this, fb, block, kStoneBlockRule);
}

void Game::Tick_FB_ConflictBuildingBlock(Server_FireBlock* fb, Server_Entity* block) {
    HitProperty(*this, fb, block, kBuildingBlockRule);
}

void Game::Tick_FB_ConflictKestroCube(Server_FireBlock* fb, Server_KestroCube* cube) {
    HitProperty(*this, fb, cube, kKestroRule);
}

// The hit that takes the last hit point announces and pays the destruction; hits on the wreck
// before it goes at the end of the tick do nothing.
void Game::Tick_FB_ConflictPalaceCube(Server_FireBlock* fb, Server_PalaceCube* cube) {
    if (cube->IsRemovalQueued()) return;
    if (cube->m_uiHitPoints > 0) --cube->m_uiHitPoints;
    const bool destroyed = cube->m_uiHitPoints == 0;
    if (destroyed) QueueForRemoval(cube);

    Server_Player* owner = firehits::OwnerPlayer(fb);
    if (owner == nullptr) return;
    const char* palaceOwner = cube->HasLabel() ? cube->GetLabel()->c_str() : "";
    if (destroyed) {
        owner->ShowTimedText(kPalaceDestroyedText, kPalaceDestroyedMessageTime);
        SendChatMessageToAll(kInfoSender, FormatText(kPalaceDestroyedChat, owner->m_strName.c_str(), palaceOwner));
    } else if (owner->m_fMessageTimer < kPalaceMessageQuietBelow) {
        const double percent = cube->m_uiHitPoints * kPalacePercentPerHitPoint;
        owner->ShowTimedText(FormatText(kPalacePercentText, percent, palaceOwner).c_str(), kPalaceMessageTime);
    }
    owner->m_iPocketCoins += kPalaceHitCoins;
    owner->KeepCoinsAtLimit();
    InformClients_EntityUpdated(owner);
}
