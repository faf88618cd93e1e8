#pragma once
// The numbers of the powerup kinds: kept in a player's powerup slots (u32), as the kind of a goal
// pad record (u16, 0 there meaning a plain goal pad) and in the powerup spawn table.
#include <cstdint>

enum PowerupId : uint32_t {
    kPowerup_None = 0,
    kPowerup_JumpHigh = 1,              // "Jump High Effect"
    kPowerup_OldGrumboldGloves = 2,     // retired
    kPowerup_SpiritOfKestro = 3,
    kPowerup_OldHyperPlay = 4,          // retired
    kPowerup_OldWingsOfZirovuBird = 5,  // retired
    kPowerup_RockOfZirovuMoon = 6,
    kPowerup_TriFire = 7,
    kPowerup_OldSpiritOfLumabel = 8,    // retired
    kPowerup_OldWingsOfZirovuEagle = 9, // retired
    kPowerup_GlovesOfKrellhorn = 10,
    kPowerup_OldPenetratingFire = 11,   // retired
    kPowerup_DriveTheLumabel = 12,
    kPowerup_SpiritOfCookie = 13,
    kPowerup_RemovePowerups = 14,       // a powerdown pad: never held
    kPowerup_GiantFireBlocks = 15,
    kPowerup_SpiritOfIceCream = 16,
    kPowerup_ShieldOfLumabel = 17,
    kPowerup_StoneBlockDestroyer = 18,
    kPowerup_ColaOfZirovu = 19,
    kPowerup_NoFlyingAllowed = 20,
    kPowerup_Jailed = 21,
    kPowerup_Rovuzad = 64,              // the slot's time is the number of units held
};

// What landing on a powerup pad of a kind does.
enum class PowerupLanding : uint8_t {
    kNothing,     // no pad effect (goal pads, bought kinds, surface kinds, unknown kinds)
    kGrant,       // the grant of the kind (held: renewed silently)
    kRetired,     // only the retirement text
    kRemoveAll,   // every slot freed
};

// One kind of powerup: its names, how long it lasts and what the player is told.
struct PowerupKind {
    uint32_t id;
    const char* name;        // the slot name, and the pad label when labelled
    bool labelled;           // a powerup pad of this kind carries the name as its label
    PowerupLanding landing;
    float time;              // time units granted; PowerupSlot::kPermanentTime for ever
    float messageTimer;      // how long the text stays up, in time units
    const char* text;        // shown when granted (or the retirement text); null: none
};

// The row of the id, or null for an id that is no kind.
const PowerupKind* FindPowerupKind(uint32_t id);
// The label a powerup pad of the kind carries; null for kinds without one.
const char* PowerupPadLabel(uint32_t id);
