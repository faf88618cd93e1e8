/*
 * Builds entities from a type code. Two tables keyed by that code do the work: one holds the
 * looks, the other the makers. A maker runs the kind's constructor, which fetches its own looks
 * through ApplyKind, so a direct new and the factory give the same object. The NormalPad has no
 * class of its own, so NewNormalPad applies the looks after construction, and the player comes
 * from a hook.
 */
#include "world/EntityKinds.h"

uint32_t g_uiGrumboldTexture = kDefaultGrumboldTexture;

namespace {

constexpr uint8_t kDrawMode_Player = 3;
constexpr uint8_t kDrawMode_Pad = 2;
constexpr uint8_t kDrawMode_Cube = 1;

// code, texture, texture size, draw mode, rotation ignored. Players take their looks from their
// own constructor; pads may be rotated, everything else turns only for show.
constexpr EntityKindDefaults kKindDefaults[] = {
    {kType_Player, 1, 32.0f, kDrawMode_Player, true},
    {kType_NormalPad, 42, 128.0f, kDrawMode_Pad, false},
    {kType_FireBlock, 3, 32.0f, kDrawMode_Cube, true},
    {kType_LumabelCube, 9, 128.0f, kDrawMode_Cube, true},
    {kType_SerafindeCube, 19, 128.0f, kDrawMode_Cube, true},
    {kType_KestroCube, 44, 64.0f, kDrawMode_Cube, true},
    {kType_PalaceCube, 60, 128.0f, kDrawMode_Cube, true},
    {kType_GrumboldCube, 0, 128.0f, kDrawMode_Cube, true},  // texture: g_uiGrumboldTexture
};

// The lookup result is dereferenced untested, so a new kind needs its row in kKindDefaults before
// its constructor can run.
void ApplyKind(Entity* entity, uint8_t code) { ApplyEntityKindDefaults(entity, *FindEntityKindDefaults(code)); }

}  // namespace

const EntityKindDefaults* FindEntityKindDefaults(uint8_t code) {
    for (const EntityKindDefaults& kind : kKindDefaults) {
        if (kind.code == code) return &kind;
    }
    return nullptr;
}

// The three setters write separate bits of the type byte, so their order is free. A fire block
// ends with 6 | 0x10 | 0x40 = 0x56.
void ApplyEntityKindDefaults(Entity* entity, const EntityKindDefaults& kind) {
    entity->SetTypeCode(kind.code);
    entity->SetDrawMode(kind.drawMode);
    entity->SetRotationIgnored(kind.rotationIgnored);
    entity->m_usTexture = kind.texture;
    entity->m_vTextureSize = {kind.textureSize, kind.textureSize, kind.textureSize};
}

Server_Entity* NewNormalPad() {
    Server_Entity* pad = new Server_Entity();
    ApplyKind(pad, kType_NormalPad);
    return pad;
}

Server_FireBlock::Server_FireBlock() { ApplyKind(this, kType_FireBlock); }
Server_LumabelCube::Server_LumabelCube() { ApplyKind(this, kType_LumabelCube); }
Server_SerafindeCube::Server_SerafindeCube() { ApplyKind(this, kType_SerafindeCube); }

Server_KestroCube::Server_KestroCube() {
    ApplyKind(this, kType_KestroCube);
    SetMovingBit(true);  // falls into place where it is put
    m_uiStoredCoins = kKestroStoredCoins;
}

Server_KestroCube::~Server_KestroCube() {
    const PlayerKindHooks& hooks = GetPlayerKindHooks();
    if (hooks.removeNearKestro == nullptr) return;
    // The destructor body runs before the members are destroyed, so the list is still whole here.
    // The next link is read after the hook returns, so the hook must leave this list alone.
    for (Link<Server_Player*>* link = m_nearPlayers.Head(); link != nullptr; link = link->m_pNext) {
        hooks.removeNearKestro(link->m_value, this);
    }
}

Server_PalaceCube::Server_PalaceCube() { ApplyKind(this, kType_PalaceCube); }

Server_GrumboldCube::Server_GrumboldCube() {
    ApplyKind(this, kType_GrumboldCube);
    // Must follow ApplyKind, which writes the table's 0 into the texture. Changing the global
    // later leaves cubes already made as they are.
    m_usTexture = static_cast<uint16_t>(g_uiGrumboldTexture & 0xFFFF);
}

namespace {

using EntityMaker = Server_Entity* (*)();

Server_Entity* MakePlayer() {
    const PlayerKindHooks& hooks = GetPlayerKindHooks();
    return hooks.make != nullptr ? hooks.make() : nullptr;
}

// The factory by type code.
constexpr struct {
    uint8_t code;
    // The lambdas below cast their results because one returning a derived pointer would not
    // convert to this function pointer type.
    EntityMaker make;
} kMakers[] = {
    {kType_Player, &MakePlayer},
    {kType_NormalPad, &NewNormalPad},
    {kType_FireBlock, [] { return static_cast<Server_Entity*>(new Server_FireBlock()); }},
    {kType_LumabelCube, [] { return static_cast<Server_Entity*>(new Server_LumabelCube()); }},
    {kType_SerafindeCube, [] { return static_cast<Server_Entity*>(new Server_SerafindeCube()); }},
    {kType_KestroCube, [] { return static_cast<Server_Entity*>(new Server_KestroCube()); }},
    {kType_PalaceCube, [] { return static_cast<Server_Entity*>(new Server_PalaceCube()); }},
    {kType_GrumboldCube, [] { return static_cast<Server_Entity*>(new Server_GrumboldCube()); }},
};

}  // namespace

// Compares the whole argument, so the caller passes a bare type code: the full type byte 0x24 of a
// pad matches nothing, while its low four bits, 4, make a pad.
Server_Entity* MakeEntityByType(uint8_t code) {
    for (const auto& maker : kMakers) {
        if (maker.code == code) return maker.make();
    }
    return nullptr;
}
