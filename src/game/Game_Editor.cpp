// The administrators' in-world editor: an administrator in admin mode selects what it touches
// with the fire key and then, with the movement keys, moves itself or the selection, resizes it,
// changes its texture size or grows and shrinks it face by face; further keys change its texture
// or draw mode, drop new pads and delete the selection.
#include <cstdint>

#include "game/FireBlocks.h"
#include "game/Game.h"
#include "game/Prices.h"
#include "game/Server_Player.h"
#include "world/Server_Entity.h"

namespace {

constexpr uint32_t kAdminHitPoints = 9999;
constexpr float kSmallestStep = 0.1f;
constexpr float kLargestStep = 64.0f;
constexpr float kMinSize = 4.0f;          // each axis, after every edit
constexpr float kMinTextureSize = 2.0f;   // each axis
constexpr uint16_t kLastTexture = 76;     // textures above it start again from 1
constexpr uint8_t kDrawModeA = 1;         // the draw mode key toggles these two (any other goes to B)
constexpr uint8_t kDrawModeB = 2;

constexpr uint8_t kNewPadDrawMode = 2;
constexpr uint16_t kNewPadTexture = 8;
constexpr float kNewPadTextureSize = 128.0f;
constexpr ZUMVector kNewPadSize{32.0f, 16.0f, 32.0f};

// What the keys act on.
enum EditorMode : uint8_t {
    kMode_Self = 0,         // the administrator's position
    kMode_Move = 1,         // the selection's position
    kMode_Size = 2,
    kMode_TextureSize = 3,
    kMode_Grow = 4,         // the face on the key's side moves out
    kMode_Shrink = 5,       // the face opposite the key's side moves in
    kModeCount = 6,
};

// 0.1, 1, 2, 4, ..., 64, then back to 0.1.
float NextStep(float step) {
    if (step == kSmallestStep) return 1.0f;
    if (step == 1.0f) return 2.0f;
    if (step == 2.0f) return 4.0f;
    if (step >= 4.0f && step <= kLargestStep / 2.0f) return step * 2.0f;
    return kSmallestStep;
}

// Raises the selection to its least size, texture size and height above the floor; true when
// something was raised.
bool Clamp(Server_Entity* s) {
    bool clamped = false;
    auto atLeast = [&clamped](float& value, float least) {
        if (value < least) {
            value = least;
            clamped = true;
        }
    };
    atLeast(s->m_vSize.x, kMinSize);
    atLeast(s->m_vSize.y, kMinSize);
    atLeast(s->m_vSize.z, kMinSize);
    atLeast(s->m_vTextureSize.x, kMinTextureSize);
    atLeast(s->m_vTextureSize.y, kMinTextureSize);
    atLeast(s->m_vTextureSize.z, kMinTextureSize);
    atLeast(s->m_vPosition.y, s->m_vSize.y / 2.0f);
    return clamped;
}

// A pad of the editor's kind at the administrator's position, filed and told; not selected.
void NewPad(Game& game, const Server_Player& admin) {
    Server_Entity* pad = NewNormalPad();
    pad->SetDrawMode(kNewPadDrawMode);
    pad->m_usTexture = kNewPadTexture;
    pad->m_vTextureSize = {kNewPadTextureSize, kNewPadTextureSize, kNewPadTextureSize};
    pad->m_vSize = kNewPadSize;
    pad->m_vPosition = admin.m_vPosition;
    pad->SetTagPad(false);
    pad->SetPowerup(false);
    pad->SetRemoveAfterGoalUse(false);
    pad->SetMovingBit(false);
    pad->SetRoamingCubeGoal(false);
    pad->SetCustomGoalReward(false);
    pad->m_ucRestCounter = 0;
    pad->m_pCreator = nullptr;
    pad->m_pTagPadOwner = nullptr;
    game.AddEntityToZonesAndGroups(pad);
    game.InformClients_EntityUpdated(pad);
}

// The keys of one axis: the positive key wins when both are held.
enum class AxisKey { None, Positive, Negative };
AxisKey KeyOf(bool positive, bool negative) {
    return positive ? AxisKey::Positive : negative ? AxisKey::Negative : AxisKey::None;
}

// One axis's edit by the step s; true when the selection changed. Grow and shrink move the centre
// by s/2 and the size by s; the grow is refused when the grown size would be rejected.
bool EditAxis(Server_Entity* s, float* target, uint8_t mode, int axis, AxisKey key, float step) {
    if (key == AxisKey::None) return false;
    const float sign = key == AxisKey::Positive ? 1.0f : -1.0f;
    if (s != nullptr && (mode == kMode_Grow || mode == kMode_Shrink)) {
        float* centre = &s->m_vPosition.x + axis;
        float* size = &s->m_vSize.x + axis;
        if (mode == kMode_Grow) {
            ZUMVector grown = s->m_vSize;
            (&grown.x)[axis] += step;
            if (s->ShouldSizeBeRejected(grown.x, grown.y, grown.z)) return false;
            *size += step;
        } else {
            *size -= step;
        }
        *centre += sign * step / 2.0f;
        return true;
    }
    target[axis] += sign * step;
    return s != nullptr && mode != kMode_Self;
}

}  // namespace

Server_Entity* Game::Admin_FindConflictObject(Server_Player* admin) {
    ZUMFastArray_Entity& all = m_groups[kGroup_All];
    for (uint32_t i = 0; i < all.Count(); ++i) {
        Server_Entity* e = all.EntityAs<Server_Entity>(i);
        const uint8_t type = e->GetTypeCode();
        if (e == admin || type == kType_Player || type == kType_FireBlock) continue;
        if (TouchTest(admin, e)) return e;
    }
    return nullptr;
}

// An entity already on its way out is not deleted again: its owner would pay twice.
void Game::Admin_DeleteNormalPad(Server_Player*, Server_Entity* s) {
    if (s->IsRemovalQueued()) return;
    switch (s->GetTypeCode()) {
    case kType_NormalPad:
        s->SetRemoveAfterGoalUse(true);
        DeselectEntityFromAllAdmins(s);
        if (m_powerupTable.remove != nullptr) m_powerupTable.remove(*this, s);
        if (s->m_pCreator != nullptr && s->m_usTexture == firehits::kBuildingBlockTexture) {
            s->m_pCreator->m_iPropertyValue -= prices::kBuildingBlockPropertyValue;
            InformClients_EntityUpdated(s->m_pCreator);
        }
        break;
    case kType_LumabelCube:
    case kType_SerafindeCube:
    case kType_GrumboldCube:
        s->SetRemoveAfterGoalUse(true);
        DeselectEntityFromAllAdmins(s);
        RemoveOwnerFromAllFireBlocks(s);
        break;
    case kType_KestroCube:
    case kType_PalaceCube:
        s->SetRemoveAfterGoalUse(true);
        DeselectEntityFromAllAdmins(s);
        break;
    default:
        break;
    }
}

void Game::Admin_GoToCertainTexture(Server_Entity* entity, int texture) {
    if (texture < 0 || texture > UINT16_MAX) return;
    entity->m_usTexture = static_cast<uint16_t>(texture);
    InformClients_EntityUpdated(entity);
    QueueForUpdate(entity);
}

void Game::Tick_Player_Admin(Server_Player* p) {
    p->ClearRotation();
    p->m_uiHitPoints = kAdminHitPoints;
    p->m_vVelocity.y = 0.0f;

    if (p->m_bFireKey) p->m_pEditorSelection = Admin_FindConflictObject(p);
    Server_Entity* s = p->m_pEditorSelection;

    if (p->m_bIRSKey) {
        p->m_bIRSKey = 0;
        p->m_fEditorStep = NextStep(p->m_fEditorStep);
    }
    const float halfHeight = p->m_vSize.y / 2.0f;
    if (p->m_vPosition.y < halfHeight) p->m_vPosition.y = halfHeight;
    if (p->m_bEnterKey) p->m_ucEditorMode = kMode_Self;

    bool changed = false;
    float* target = &p->m_vPosition.x;
    if (s == nullptr) {
        p->m_ucEditorMode = kMode_Self;
        if (p->m_bNewPadKey || p->m_bNewPadKey2) {
            p->m_bNewPadKey = p->m_bNewPadKey2 = 0;
            NewPad(*this, *p);
        }
    } else {
        if (p->m_bBuildingBlockKey) {
            p->m_bBuildingBlockKey = 0;
            p->m_ucEditorMode = static_cast<uint8_t>((p->m_ucEditorMode + 1) % kModeCount);
        }
        if (p->m_bNewPadKey2) {
            p->m_bNewPadKey2 = 0;
            NewPad(*this, *p);
        }
        if (p->m_bDeleteKey) {
            p->m_bDeleteKey = 0;
            Admin_DeleteNormalPad(p, s);
        }
        if (p->m_bNewPadKey) {
            p->m_bNewPadKey = 0;
            if (p->m_ucEditorMode % 2 == 0) {
                if (s->m_usTexture > kLastTexture) s->m_usTexture = 1;  // before it indexes the table
                s->m_usTexture = static_cast<uint16_t>(m_auiNextTexture[s->m_usTexture]);
            } else {
                s->SetDrawMode(s->GetDrawMode() == kDrawModeB ? kDrawModeA : kDrawModeB);
            }
            changed = true;
        }
        changed |= Clamp(s);
        switch (p->m_ucEditorMode) {
        case kMode_Move: target = &s->m_vPosition.x; break;
        case kMode_Size: target = &s->m_vSize.x; break;
        case kMode_TextureSize: target = &s->m_vTextureSize.x; break;
        default: break;  // self; grow and shrink edit the selection's box directly
        }
    }

    const uint8_t mode = p->m_ucEditorMode;
    const float step = p->m_fEditorStep;
    changed |= EditAxis(s, target, mode, 1, KeyOf(p->m_bPlusKey, p->m_bMinusKey), step);
    changed |= EditAxis(s, target, mode, 2, KeyOf(p->m_bUpKey, p->m_bDownKey), step);
    changed |= EditAxis(s, target, mode, 0, KeyOf(p->m_bRightKey, p->m_bLeftKey), step);

    if (s != nullptr) {
        // The keys may have taken a size to 0 or below: never let it reach the world like that.
        changed |= Clamp(s);
        if (s->IsRemoveAfterGoalUse()) {
            QueueForRemoval(s);
        } else if (changed) {
            InformClients_EntityUpdated(s);
            QueueForUpdate(s);
            GoalPadStuff* goal = s->m_pGoalPad;
            if (s->GetTypeCode() == kType_NormalPad && goal != nullptr && goal->m_usKind != 0) {
                // A moved powerup pad respawns where it now is.
                if (m_powerupTable.move != nullptr) m_powerupTable.move(*this, goal->m_vSpawnPoint, s->m_vPosition);
                goal->m_vSpawnPoint = s->m_vPosition;
            }
        }
    }

    InformClients_EntityUpdated(p);
    QueueForUpdate(p);
}
