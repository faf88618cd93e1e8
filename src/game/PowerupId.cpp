// The powerup kinds: names, times and texts.
#include "game/PowerupId.h"

#include "game/Server_Player.h"

namespace {

// The mark has to stay negative: ApplyTempEffects counts down every slot time of zero or more and
// asks for the permanent mark only after that test fails. A slot holding it keeps its effect until
// something else frees the slot.
constexpr float kForEver = PowerupSlot::kPermanentTime;
// Zero is not the same as no effect: a slot at exactly 0 still has its effect applied on one more
// tick before its time turns negative.
constexpr float kNoTime = 0.0f;  // never held as a slot by landing

// Retirement texts only tell the player something. A slot that still carries a retired id grants
// nothing either, because its entry in kPowerupEffects just sets the slot's time back to zero.
constexpr const char* kRetiredGloves =
    "As of October 12, 2003, you have three Gloves of Grumbold ALL THE TIME (even though it doesn't say so in your "
    "powerup list).";
// Holds true because ResetEffectFlags sets m_bHyperPlay again on each run of ApplyTempEffects,
// with no slot needed.
constexpr const char* kRetiredHyperPlay =
    "As of October 18, 2003, you can move at Hyper Play speeds without this powerup.  This powerup is therefore "
    "retired.";
// Shared by the rows of kinds 5 and 9, so an edit changes what both pads say. Flying comes from
// ResetEffectFlags, and a No Flying Allowed slot takes it away again in the same pass.
constexpr const char* kRetiredWings =
    "As of October 18, 2003, you possess the WINGS OF SMILEY EAGLE all the time (even though it doesn't say so in the "
    "powerup list), meaning that you can fly all the time (by pressing the PLUS key to toggle flying).  The WINGS OF "
    "SMILEY BIRD is therefore retired.";
constexpr const char* kRetiredSpiritOfLumabel = "Spirit of Lumabel has been removed from the game.  Sorry.";
constexpr const char* kRetiredPenetratingFire =
    "The Penetrating Fire Powerup is now on you all the time, even though it doesn't say so in your powerup list.  So "
    "collecting this powerup is no longer necessary.";

using L = PowerupLanding;

// Rows are found by id, so their order is free, but a repeated id would hide the later row. A
// labelled row has a landing effect and an unlabelled one has kNothing; keep the two in step when
// adding a kind. Durations are spelled out again in the texts, so change both together. With a
// step of 0.00055 per tick, the 0.2 units of StoneBlock Destroyer last about 364 ticks, while its
// text stays up for 1.0 unit and so outlives the effect.
constexpr PowerupKind kPowerupKinds[] = {
    {kPowerup_JumpHigh, "Jump High Effect", true, L::kGrant, 10.0f, 0.25f,
     "You have obtained a powerup that lets you jump higher for the next 10 time units."},
    {kPowerup_OldGrumboldGloves, "Old Grumbold Gloves", true, L::kRetired, kNoTime, 0.25f, kRetiredGloves},
    {kPowerup_SpiritOfKestro, "Spirit of Kestro", true, L::kGrant, 3.0f, 0.5f,
     "You get the Spirit of Kestro powerup.  For the next three time units, you will be able to kill a LumabelCube "
     "with a single FireBlock."},
    {kPowerup_OldHyperPlay, "Old Hyper Play", true, L::kRetired, kNoTime, 0.25f, kRetiredHyperPlay},
    {kPowerup_OldWingsOfZirovuBird, "Old Wings of Zirovu Bird", true, L::kRetired, kNoTime, 0.25f, kRetiredWings},
    {kPowerup_RockOfZirovuMoon, "Rock of Zirovu Moon", true, L::kGrant, 5.0f, 1.0f,
     "You get the Rock of Zirovu Moon!  For the next five minutes, gravity is reduced!  If you are in the air, and "
     "you want gravity to be normal while you have this powerup, hold down the MINUS key."},
    {kPowerup_TriFire, "Tri-Fire", true, L::kGrant, kForEver, 1.0f,
     "You get the Tri-Fire Powerup!  If you want to remove this powerup, replace it with the Giant FireBlocks "
     "powerup or use a Remove Powerups powerdown.  You CANNOT have this and Giant FireBlocks at the same time."},
    {kPowerup_OldSpiritOfLumabel, "Old Spirit of Lumabel", true, L::kRetired, kNoTime, 0.25f, kRetiredSpiritOfLumabel},
    {kPowerup_OldWingsOfZirovuEagle, "Old Wings of Zirovu Eagle", true, L::kRetired, kNoTime, 0.25f, kRetiredWings},
    {kPowerup_GlovesOfKrellhorn, "Gloves of Krellhorn", true, L::kGrant, 20.0f, 0.5f,
     "You have obtained the GLOVES OF KRELLHORN.  Every Lumabel you defeat will now give you 10,000 coins instead "
     "of 2,000 coins for the next 20 time units."},
    {kPowerup_OldPenetratingFire, "Old Penetrating Fire", true, L::kRetired, kNoTime, 0.25f, kRetiredPenetratingFire},
    {kPowerup_DriveTheLumabel, "Drive the Lumabel", true, L::kGrant, kForEver, 1.0f,
     "You have obtained the Drive the Lumabel Powerup.  Jump on top of a LumabelCube, and press the arrow keys to "
     "move the Lumabel around.  You can even Jump the Lumabel!  To get off the Lumabel, hold the PLUS KEY and move "
     "around.  This powerup lasts forever until you remove it with the Remove Powerups powerdown."},
    {kPowerup_SpiritOfCookie, "Spirit of Cookie", true, L::kGrant, kForEver, 1.0f,
     "You have obtained the Spirit of Cookie Powerup.  You will regain 30 hit points per second; up to a maximum of "
     "9,999 HP.  This powerup lasts forever until you remove it with the Remove Powerups powerdown."},
    {kPowerup_RemovePowerups, "Remove Powerups", true, L::kRemoveAll, kNoTime, 0.25f,
     "You have removed all your powerups.  You'll have to go back to the powerup cubes to get your powerups back."},
    {kPowerup_GiantFireBlocks, "Giant FireBlocks", true, L::kGrant, kForEver, 1.0f,
     "You get the Giant FireBlocks Powerup!  If you want to remove this powerup, replace it with the Tri-Fire "
     "powerup or use a Remove Powerups powerdown.  You CANNOT have this and Tri-Fire at the same time."},
    // Bought in the special menu only.
    {kPowerup_SpiritOfIceCream, "Spirit of Ice Cream", false, L::kNothing, 30.0f, 0.25f, nullptr},
    {kPowerup_ShieldOfLumabel, "Shield of Lumabel", false, L::kNothing, 30.0f, 0.25f, nullptr},
    {kPowerup_StoneBlockDestroyer, "StoneBlock Destroyer", true, L::kGrant, 0.2f, 1.0f,
     "You have the StoneBlock Destroyer Powerup.  It lets you defeat a StoneBlock in one hit.  It lasts for ONLY 0.2 "
     "time units.  It is intended to be used to clear those annoying StoneBlocks from nearby areas."},
    {kPowerup_ColaOfZirovu, "Cola of Zirovu", true, L::kGrant, 10.0f, 0.25f, "You feel very hyper and jumpy..."},
    // Given by surfaces, not by powerup pads.
    {kPowerup_NoFlyingAllowed, "No Flying Allowed", false, L::kNothing, kForEver, 0.5f,
     "You have stepped on a NO FLYING ALLOWED surface.  You will NOT be able to fly again until you touch the REMOVE "
     "POWERUPS cube, or if you land on a surface that lets you fly again, or if you reset your player to the start "
     "point with the 5 key."},
    {kPowerup_Jailed, "Jailed", false, L::kNothing, kForEver, 0.5f,
     "You have been placed on a jail surface. During this time, you will be unable to return to the start position!"},
    // Its time is the number of units held.
    {kPowerup_Rovuzad, "Rovuzad", false, L::kNothing, kNoTime, 0.25f, nullptr},
};

}  // namespace

// A linear scan copes with the gap in the numbering: 21 is followed by 64, which an array indexed
// by id would have to pad. The row lives in a static table, so the pointer stays valid for the
// whole run and must not be freed. A found row can still have a null text, as Spirit of Ice Cream
// has.
const PowerupKind* FindPowerupKind(uint32_t id) {
    for (const PowerupKind& kind : kPowerupKinds) {
        // The loop variable is a reference, so this is the address of the table row itself; with a
        // copy it would dangle after the return.
        if (kind.id == id) return &kind;
    }
    // Reached for 0, the plain goal pad, as well as for unknown numbers such as 22, so callers
    // have to test the result.
    return nullptr;
}

// Null covers two cases: 0 has no row at all, while 21 has one whose name, Jailed, serves only as
// a slot name. For 7 the result is Tri-Fire.
const char* PowerupPadLabel(uint32_t id) {
    const PowerupKind* kind = FindPowerupKind(id);
    // The null test must come first, since the labelled flag is read through the same pointer.
    return kind != nullptr && kind->labelled ? kind->name : nullptr;
}
