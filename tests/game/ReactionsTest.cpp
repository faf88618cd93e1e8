// The reactions to what a mover's pass hit: a player landing on or walking into each kind of
// surface, moving pads, lifts and defender cubes shoving what they meet, and the roaming cubes'
// pushes, goals and bumps; each checked by the velocity, position and state after the hit.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "game/PadsFixture.h"
#include "game/PowerupId.h"
#include "world/EntityKinds.h"

namespace {

using testsupport::MakeGoal;
using Kind = testsupport::RecordingInformer::Kind;

// Compared with rfind at position 0, which makes it a prefix test: the rest of the death message
// may change without breaking the landing cases.
const char* const kDeathTextStart = "You have died.";

bool Holds(const Server_Player* p, uint32_t id) { return p->AlreadyHavePowerup(id); }

// Adds nothing to the fixture: it gives these tests a suite name of their own and a base that
// CubeReactionsTest extends.
class ReactionsTest : public testsupport::PadsFixture {};

// ---- landing

struct LandingCase {
    const char* name;
    // Picks the kind of entity that Thing builds for the case.
    uint8_t surface;                                  // the type landed on
    std::function<void(Server_Entity*)> hit;          // before filing
    // May be left empty. It runs after the loop has set the vertical speed to -1, so a case can
    // override anything the loop prepared.
    std::function<void(Server_Player*)> player;
    // Gets the informer as well, for the cases where the number of announcements matters and not
    // just the final state.
    std::function<void(const Server_Player*, const Server_Entity*, const testsupport::RecordingInformer&)> check;
};

TEST_F(ReactionsTest, LandingBySurface) {
    // Players start a case falling at -1, which is where the bouncy results come from: -1 + 150 =
    // 149, so the amount is added to the speed and does not replace it. The fire block case has
    // the same amount set and must still end at -1.
    const LandingCase cases[] = {
        {"a bouncy pad adds its amount to the vertical speed", kType_NormalPad,
         [](Server_Entity* h) { h->SetEEA(kEEA_BouncyAmount, 150); }, {},
         [](const Server_Player* p, const Server_Entity*, auto&) { EXPECT_EQ(p->m_fVerticalSpeed, 149.0f); }},
        {"a bouncy palace cube too", kType_PalaceCube, [](Server_Entity* h) { h->SetEEA(kEEA_BouncyAmount, 150); }, {},
         [](const Server_Player* p, const Server_Entity*, auto&) { EXPECT_EQ(p->m_fVerticalSpeed, 149.0f); }},
        {"texture 15 makes the player fly", kType_NormalPad, [](Server_Entity* h) { h->m_usTexture = 15; },
         [](Server_Player* p) { p->m_bFlying = 0; },
         [](const Server_Player* p, const Server_Entity*, auto&) { EXPECT_TRUE(p->m_bFlying); }},
        {"any other pad lands the flyer and allows building", kType_NormalPad, {},
         [](Server_Player* p) {
             // Both flags start opposite to the expected result, so the case cannot pass on values
             // the player already had.
             p->m_bFlying = 1;
             p->m_bBuildingAllowed = 0;
         },
         [](const Server_Player* p, const Server_Entity*, auto&) {
             EXPECT_FALSE(p->m_bFlying);
             EXPECT_TRUE(p->m_bBuildingAllowed);
         }},
        {"a pad without defender building forbids building", kType_NormalPad,
         [](Server_Entity* h) { h->SetDefenderBuildingAllowed(false); }, {},
         [](const Server_Player* p, const Server_Entity*, auto&) { EXPECT_FALSE(p->m_bBuildingAllowed); }},
        {"a palace cube allows building whatever its bits", kType_PalaceCube,
         [](Server_Entity* h) { h->SetDefenderBuildingAllowed(false); }, [](Server_Player* p) { p->m_bBuildingAllowed = 0; },
         [](const Server_Player* p, const Server_Entity*, auto&) { EXPECT_TRUE(p->m_bBuildingAllowed); }},
        {"a damage pad takes one hit point", kType_NormalPad, [](Server_Entity* h) { h->m_usTexture = 3; },
         [](Server_Player* p) { p->m_uiHitPoints = 10; },
         [](const Server_Player* p, const Server_Entity*, auto&) {
             // One landing costs one point, 10 - 1 = 9. The changed flag matters too, because the
             // new hit points have to be marked for sending.
             EXPECT_EQ(p->m_uiHitPoints, 9u);
             EXPECT_TRUE(p->m_bOnDamagePad);
             EXPECT_TRUE(p->IsChanged());
         }},
        {"the last hit point lost is death", kType_NormalPad, [](Server_Entity* h) { h->m_usTexture = 3; },
         [](Server_Player* p) {
             // With a single point left the landing brings the player to zero, which must run the
             // whole death: hit points refilled to 5000, position moved to the start point and the
             // death text shown.
             p->m_uiHitPoints = 1;
             p->m_vStartPoint = {500, 8, 500};
         },
         [](const Server_Player* p, const Server_Entity*, auto&) {
             EXPECT_EQ(p->m_uiHitPoints, 5000u);
             EXPECT_EQ(p->m_vPosition, (ZUMVector{500, 8, 500}));
             EXPECT_EQ(p->m_strModalText.rfind(kDeathTextStart, 0), 0u);
         }},
        {"an offline player loses nothing on a damage pad", kType_NormalPad, [](Server_Entity* h) { h->m_usTexture = 3; },
         [](Server_Player* p) {
             // One hit point is the most sensitive setting: if damage reached an offline player,
             // this landing would kill it and the refill to 5000 would show.
             p->m_bOnline = 0;
             p->m_uiHitPoints = 1;
         },
         [](const Server_Player* p, const Server_Entity*, auto&) {
             EXPECT_EQ(p->m_uiHitPoints, 1u);
             EXPECT_FALSE(p->m_bOnDamagePad);
         }},
        {"no hit points left: nothing more to lose", kType_NormalPad, [](Server_Entity* h) { h->m_usTexture = 3; },
         [](Server_Player* p) { p->m_uiHitPoints = 0; },
         [](const Server_Player* p, const Server_Entity*, auto&) {
             // Zero has to stay zero. A further point taken off, or a second death with its refill
             // and message, would fail one of these two checks.
             EXPECT_EQ(p->m_uiHitPoints, 0u);
             EXPECT_TRUE(p->m_strModalText.empty());
         }},
        {"both flying bits only disallow flying", kType_NormalPad,
         [](Server_Entity* h) {
             // With both bits set the prohibition wins. If the permission were applied after it,
             // the powerup would be gone again and the player might be announced twice, hence the
             // check for exactly one update.
             h->SetNoFlyingSurface(true);
             h->SetFlyingSurface(true);
         },
         {},
         [](const Server_Player* p, const Server_Entity*, const testsupport::RecordingInformer& i) {
             EXPECT_TRUE(Holds(p, kPowerup_NoFlyingAllowed));
             EXPECT_EQ(i.CountUpdated(p), 1u);
         }},
        {"a flying surface gives flying back", kType_NormalPad, [](Server_Entity* h) { h->SetFlyingSurface(true); },
         [](Server_Player* p) { p->HandleFlyingDisallow(); },
         [](const Server_Player* p, const Server_Entity*, auto&) {
             // The player setup calls HandleFlyingDisallow first, because a flying surface can
             // only be seen to give something back to a player who has lost it.
             EXPECT_FALSE(Holds(p, kPowerup_NoFlyingAllowed));
             EXPECT_EQ(p->m_strTimedText, "You are allowed to fly again.");
         }},
        {"both jail bits only jail", kType_NormalPad,
         [](Server_Entity* h) {
             // Same rule as for the flying bits: jail takes precedence over release, and the
             // player is announced once.
             h->SetJailSurface(true);
             h->SetReleaseSurface(true);
         },
         {},
         [](const Server_Player* p, const Server_Entity*, const testsupport::RecordingInformer& i) {
             EXPECT_TRUE(Holds(p, kPowerup_Jailed));
             EXPECT_EQ(i.CountUpdated(p), 1u);
         }},
        {"a release surface frees from jail", kType_NormalPad, [](Server_Entity* h) { h->SetReleaseSurface(true); },
         [](Server_Player* p) { p->HandleJail(); },
         [](const Server_Player* p, const Server_Entity*, auto&) {
             // HandleJail has put the powerup there before the landing, so its absence now is the
             // work of the release surface.
             EXPECT_FALSE(Holds(p, kPowerup_Jailed));
             EXPECT_EQ(p->m_strTimedText, "You are free to leave jail!");
         }},
        {"a fire block is only stood on", kType_FireBlock, [](Server_Entity* h) { h->SetEEA(kEEA_BouncyAmount, 150); }, {},
         [](const Server_Player* p, const Server_Entity*, auto&) { EXPECT_EQ(p->m_fVerticalSpeed, -1.0f); }},
    };
    for (const LandingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Announcements of the previous case must not count in this one, since some checks expect
        // exactly one update.
        m_informer.Clear();
        Server_Entity* h = Thing(c.surface, c.hit);
        Server_Player* p = Player({300, 108, 0});
        // Set before the case's own player setup and before the reaction; the bouncy and fire
        // block results are worked out from this value.
        p->m_fVerticalSpeed = -1.0f;
        if (c.player) c.player(p);
        React(&Game::Player_ReactToLanding, p, h);
        c.check(p, h, m_informer);
        // Holds for all surfaces in the table, even after a death that moved the player elsewhere:
        // landing links both ways, the player to what it stands on and the surface to its rider.
        EXPECT_EQ(p->m_pStoodOn, h);
        EXPECT_TRUE(h->HasRider(p));
        // Both directions of the link are undone by hand before the two are destroyed, so that
        // neither is left pointing at the other.
        h->RemoveRider(p);
        p->m_pStoodOn = nullptr;
        m_game.ProperDestroy(p);
        m_game.ProperDestroy(h);
    }
}

TEST_F(ReactionsTest, APlayerWaitingForEnterLandsOnNothing) {
    // The pad carries a bounce, a flying ban, a building ban and a goal with coins, so that a
    // landing which was processed in spite of the wait would leave traces in several places.
    Server_Entity* h = Pad([](Server_Entity* e) {
        e->SetEEA(kEEA_BouncyAmount, 150);
        e->SetNoFlyingSurface(true);
        e->SetDefenderBuildingAllowed(false);
        MakeGoal(e).m_iCoins = 100;
    });
    Server_Player* p = Player();
    p->m_bWaitingForEnter = 1;
    // An ordinary pad lands a flyer, so a flag that is still set afterwards shows the landing was
    // skipped before that step.
    p->m_bFlying = 1;
    p->m_bBuildingAllowed = 0;
    React(&Game::Player_ReactToLanding, p, h);
    EXPECT_EQ(p->m_fVerticalSpeed, 0.0f);
    EXPECT_TRUE(p->m_bFlying);
    EXPECT_FALSE(p->m_bBuildingAllowed);
    EXPECT_FALSE(Holds(p, kPowerup_NoFlyingAllowed));
    EXPECT_EQ(p->m_iPocketCoins, 0);
    // Not even the rider link is made, which is why this test has nothing to unlink at its end.
    EXPECT_EQ(p->m_pStoodOn, nullptr);
    EXPECT_TRUE(h->m_riders.empty());
}

// ---- goal pads, from a landing or a side hit alike

struct GoalCase {
    const char* name;
    // A pointer to the reaction lets one loop run the landing and the side hit through the same
    // checks.
    void (Game::*reaction)();
    std::function<void(Server_Entity*)> pad;
    // Sets two player flags together, the CSE1 one and the client-side movement one; the table
    // does not try them separately.
    bool clientHandlesPlainPads;  // QAX_CSE1 and client-side movement
    // False means the server must leave the player untouched: not waiting for Enter and not marked
    // as changed.
    bool applies;
};

TEST_F(ReactionsTest, GoalPadsApplyUnlessTheClientHandlesThem) {
    // Message and warp alone make a plain pad, the sort a capable client can handle itself. The
    // later cases start from it and add one thing each, so the added thing is what brings the
    // server back in.
    auto plain = [](Server_Entity* e) {
        GoalPadStuff& g = MakeGoal(e);
        g.m_strMessage = "Welcome";
        g.m_vWarpPoint = {1, 2, 3};
    };
    const GoalCase cases[] = {
        {"a plain goal pad, landing", &Game::Player_ReactToLanding, plain, false, true},
        {"a plain goal pad, side hit", &Game::Player_ReactToHit_General, plain, false, true},
        {"a plain goal pad, handled by the client", &Game::Player_ReactToLanding, plain, true, false},
        {"coins make it the server's", &Game::Player_ReactToLanding,
         [&](Server_Entity* e) {
             plain(e);
             e->m_pGoalPad->m_iCoins = 1;
         },
         true, true},
        {"a flying rule makes it the server's", &Game::Player_ReactToHit_General,
         [&](Server_Entity* e) {
             plain(e);
             e->SetFlyingSurface(true);
         },
         true, true},
        {"a Rovuzad gift makes it the server's", &Game::Player_ReactToLanding,
         [&](Server_Entity* e) {
             plain(e);
             e->m_pGoalPad->m_iRovuzadValue = 5;
         },
         true, true},
    };
    for (const GoalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Server_Entity* h = Pad(c.pad);
        Server_Player* p = Player();
        p->m_bClientHasCSE1 = c.clientHandlesPlainPads;
        p->m_bClientSideMovement = c.clientHandlesPlainPads;
        // Cleared right before the reaction, so that IsChanged reports what the goal did and not
        // what creating and setting up the player did.
        p->SetChanged(false);
        React(c.reaction, p, h);
        EXPECT_EQ(p->m_bWaitingForEnter, c.applies);
        EXPECT_EQ(p->IsChanged(), c.applies);
        // Text and warp target are checked just for applied goals; a pad left to the client is
        // covered by the two checks above.
        if (c.applies) {
            EXPECT_EQ(p->m_strModalText, "Welcome");
            EXPECT_EQ(p->m_vWarpTarget, (ZUMVector{1, 2, 3}));
        }
        // Runs after side hits too, where no landing has made the player a rider, so removing a
        // rider that is not there has to be harmless.
        h->RemoveRider(p);
        p->m_pStoodOn = nullptr;
        m_game.ProperDestroy(p);
        m_game.ProperDestroy(h);
    }
}

TEST_F(ReactionsTest, AUsedUpPowerupPadIsAppliedOnceAndGoneAtTheEndOfTheTick) {
    Server_Entity* h = Pad([](Server_Entity* e) {
        MakeGoal(e, kPowerup_JumpHigh);
        e->SetRemoveAfterGoalUse(true);
    });
    Server_Player* p = Player();
    Server_Player* admin = Player({500, 108, 0}, "Admin");
    // The pad is about to be deleted, so an administrator who has it selected must lose the
    // selection at once, or the pointer would outlive the pad.
    admin->m_pEditorSelection = h;
    React(&Game::Player_ReactToLanding, p, h);
    React(&Game::Player_ReactToHit_General, p, h);  // the same tick: queued once, the slot renewed

    EXPECT_EQ(admin->m_pEditorSelection, nullptr);
    EXPECT_TRUE(h->IsRemovalQueued());
    // Using the pad twice fills the first slot again and leaves the second empty: the same powerup
    // is renewed in place and does not pile up.
    EXPECT_EQ(p->m_aPowerups[0].m_uiId, kPowerup_JumpHigh);
    EXPECT_EQ(p->m_aPowerups[1].m_uiId, kPowerup_None);
    // Has to come before the removes are processed, because the player would otherwise go on
    // pointing at a deleted pad. From the next call on, h must not be used.
    h->RemoveRider(p);
    p->m_pStoodOn = nullptr;
    m_game.ProcessUpdatesAndRemoves();
    EXPECT_EQ(m_game.m_groups[kGroup_NormalPads].Count(), 0u);
}

TEST_F(ReactionsTest, ATagPadTakenOrLockedIsSentAgainPadFirstItsOwnerIsNot) {
    Server_Entity* h = Pad([](Server_Entity* e) {
        e->SetTagPad(true);
        e->SetEEA(kEEA_TagPadStartingLockTime, 600);
        e->SetEEA(kEEA_TagPadCoinsPerSecond, 5);
    });
    Server_Player* p = Player();
    React(&Game::Player_ReactToLanding, p, h);
    // An ASSERT, since the next lines index the calls and would read past the end if fewer had
    // been made.
    ASSERT_EQ(m_informer.Calls().size(), 2u);
    EXPECT_EQ(m_informer.Calls()[0].subject, h);
    EXPECT_EQ(m_informer.Calls()[1].subject, p);
    EXPECT_EQ(h->m_pTagPadOwner, p);

    m_informer.Clear();
    // The pad now belongs to this player, so landing on it again changes nothing that others need
    // to see and must send nothing, neither pad nor player.
    React(&Game::Player_ReactToLanding, p, h);
    EXPECT_TRUE(m_informer.Calls().empty());
    h->RemoveRider(p);
    p->m_pStoodOn = nullptr;
}

TEST_F(ReactionsTest, ABouncyPadThrowsAFallingPlayerUpInTheSameTick) {
    Pad([](Server_Entity* e) { e->SetEEA(kEEA_BouncyAmount, 150); });
    // The fall is longer than the gap: 120 - 20 = 100 would be below 108, the height at which a
    // player stands on the pad, so the pass has to meet the pad within this one tick.
    Server_Player* p = Player({0, 120, 0});  // 12 above the pad's top, falling 20 a tick
    p->m_fVerticalSpeed = -20.0f;
    m_game.m_pVC_Mover = p;
    // Runs the player's whole pass and not the reaction alone, so the new speed must already be
    // used for the rest of the tick: the player ends higher than the 120 it started from.
    m_game.VC_Player();
    EXPECT_GT(p->m_fVerticalSpeed, 0.0f);
    EXPECT_GT(p->m_vPosition.y, 120.0f);
}

// A bouncy amount at the top of its range from a world file or an administrator: the player
// flies off, but stays inside the world and at finite coordinates.
TEST_F(ReactionsTest, TheLargestBouncyAmountKeepsThePlayerInsideTheWorld) {
    Pad([](Server_Entity* e) { e->SetEEA(kEEA_BouncyAmount, std::numeric_limits<uint32_t>::max()); });
    Server_Player* p = Player({0, 120, 0});
    p->m_fVerticalSpeed = -10.0f;
    // Several ticks are needed, as a speed of about 4.29 billion does its harm when it is added to
    // the position; both must stay finite and the height at or below 10000.
    ASSERT_TRUE(testsupport::RunTicks(m_game, 20));
    EXPECT_TRUE(std::isfinite(p->m_vPosition.y));
    EXPECT_TRUE(std::isfinite(p->m_fVerticalSpeed));
    EXPECT_LE(p->m_vPosition.y, 10000.0f);
    EXPECT_GT(p->m_vPosition.y, 120.0f);
}

// ---- a player walking into things

struct WalkCase {
    const char* name;
    uint8_t type;
    // Gets both players, because whether a thing moves can depend on which of them created it.
    std::function<void(Server_Entity*, Server_Player* walker, Server_Player* other)> hit;
    // Copied to the walker. It stops the walker from moving its own things and has no effect on
    // those of a stranger.
    bool ownPropertyProtected;
    ZUMVector velocity;  // of the hit thing after the hit
    // Stands for several effects at once: the moving bit, the queued update and the rest counter
    // put back to 0.
    bool setMoving;
};

TEST_F(ReactionsTest, WalkingIntoThingsByKindAndOwner) {
    // The returned lambda runs long after this call has ended, so it captures texture and owner by
    // value. Owner 0 is the walker, 1 the other player, and anything else leaves no creator.
    auto built = [](uint16_t texture, int owner) {
        return [=](Server_Entity* e, Server_Player* walker, Server_Player* other) {
            e->SetPlayerBuilt(true);
            e->m_usTexture = texture;
            e->m_pCreator = owner == 0 ? walker : (owner == 1 ? other : nullptr);
        };
    };
    auto kestro = [](int owner) {
        return [=](Server_Entity* e, Server_Player* walker, Server_Player* other) {
            e->SetMovingBit(false);
            // A value other than 0, so that a push which resets the counter can be told from one
            // that does not.
            e->m_ucRestCounter = 7;
            e->m_pCreator = owner == 0 ? walker : other;
        };
    };
    constexpr int kOwn = 0, kStranger = 1, kNobody = 2;
    // The walker moves at (10, 0, -5). A roaming cube gets twice x and z and 20 upwards, giving
    // (20, 20, -10); an own defender cube or stone block 1.1 times and 0.1, giving (11, 0.1,
    // -5.5); a BuildingBlock 1.3 times and 6, giving (13, 6, -6.5). Things that stay keep a
    // velocity of zero.
    const WalkCase cases[] = {
        {"a first-kind roaming cube is kicked", kType_LumabelCube, {}, false, {20, 20, -10}, false},
        {"the own defender cube is pushed", kType_KestroCube, kestro(kOwn), false, {11, 0.1f, -5.5f}, true},
        {"the own defender cube, protected: not", kType_KestroCube, kestro(kOwn), true, {0, 0, 0}, false},
        {"a stranger's defender cube: not", kType_KestroCube, kestro(kStranger), false, {0, 0, 0}, false},
        {"the own stone block is pushed", kType_NormalPad, built(39, kOwn), false, {11, 0.1f, -5.5f}, true},
        {"the own stone block, protected: not", kType_NormalPad, built(40, kOwn), true, {0, 0, 0}, false},
        {"a stranger's stone block: not", kType_NormalPad, built(39, kStranger), false, {0, 0, 0}, false},
        {"a stranger's BuildingBlock is kicked", kType_NormalPad, built(42, kStranger), false, {13, 6, -6.5f}, true},
        {"a stranger's BuildingBlock, protected: still", kType_NormalPad, built(42, kStranger), true, {13, 6, -6.5f}, true},
        {"an ownerless BuildingBlock counts as a stranger's", kType_NormalPad, built(42, kNobody), false, {13, 6, -6.5f}, true},
        {"the own BuildingBlock is kicked", kType_NormalPad, built(42, kOwn), false, {13, 6, -6.5f}, true},
        {"the own BuildingBlock, protected: not", kType_NormalPad, built(42, kOwn), true, {0, 0, 0}, false},
        {"a world pad of the same texture stays", kType_NormalPad, [](Server_Entity* e, auto*, auto*) { e->m_usTexture = 42; },
         false, {0, 0, 0}, false},
        {"a palace cube stays", kType_PalaceCube, {}, false, {0, 0, 0}, false},
        {"another player stays", kType_Player, {}, false, {0, 0, 0}, false},
    };
    for (const WalkCase& c : cases) {
        SCOPED_TRACE(c.name);
        Server_Player* walker = Player({0, 108, 0}, "Walker");
        Server_Player* other = Player({0, 108, 500}, "Other");
        // Both players have to exist by now, since the case may store one of them as the creator.
        // The wrapper also turns the three-argument setup into the one-argument form Thing takes.
        Server_Entity* h = Thing(c.type, [&](Server_Entity* e) {
            if (c.hit) c.hit(e, walker, other);
        });
        walker->m_bOwnPropertyProtected = c.ownPropertyProtected;
        walker->m_vVelocity = {10, 0, -5};
        React(&Game::Player_ReactToHit_General, walker, h);
        EXPECT_EQ(h->m_vVelocity, c.velocity);
        // Another player is checked for its velocity alone; the moving bit and the queued update
        // are looked at for the other kinds.
        if (c.type != kType_Player) {
            EXPECT_EQ(h->HasMovingBit(), c.setMoving);
            EXPECT_EQ(h->IsUpdateQueued(), c.setMoving);
        }
        if (c.setMoving) {
            EXPECT_EQ(h->m_ucRestCounter, 0);
        }
        // The cast is valid for this type alone. The pusher has to be remembered because a goal
        // reached later pays it.
        if (c.type == kType_LumabelCube) {
            EXPECT_EQ(static_cast<Server_LumabelCube*>(h)->m_pLastPusher, walker);
        }
        // Pushed things sit in the update queue; it is emptied before they are destroyed, so that
        // no queued pointer refers to a deleted entity.
        m_game.ProcessUpdatesAndRemoves();
        for (Server_Entity* e : {static_cast<Server_Entity*>(walker), static_cast<Server_Entity*>(other), h})
            m_game.ProperDestroy(e);
    }
}

TEST_F(ReactionsTest, ATeammatesBuildingBlockIsNotKicked) {
    Server_Player* walker = Player({0, 108, 0}, "Walker");
    Server_Player* mate = Player({0, 108, 500}, "Mate");
    // An equal team name is all that sets this apart from the stranger's BuildingBlock, which the
    // same walk would kick.
    walker->m_strTeam = mate->m_strTeam = "Red";
    Server_Entity* h = Thing(kType_NormalPad, [&](Server_Entity* e) {
        e->SetPlayerBuilt(true);
        e->m_usTexture = 42;
        e->m_pCreator = mate;
        e->m_vVelocity = {0, -1, 0};  // already falling: still not set moving by a teammate
    });
    walker->m_vVelocity = {10, 0, 0};
    React(&Game::Player_ReactToHit_General, walker, h);
    EXPECT_EQ(h->m_vVelocity, (ZUMVector{0, -1, 0}));
    EXPECT_FALSE(h->HasMovingBit());
}

TEST_F(ReactionsTest, ASideHitActsOnFlyingSurfacesOnly) {
    // Five features on one pad, each with a visible effect on landing. From the side just the
    // flying ban may act: no jail, no tag ownership, no bounce, no damage, and no standing on it.
    Server_Entity* h = Pad([](Server_Entity* e) {
        e->SetNoFlyingSurface(true);
        e->SetJailSurface(true);
        e->SetTagPad(true);
        e->SetEEA(kEEA_BouncyAmount, 150);
        e->m_usTexture = 3;
    });
    Server_Player* p = Player();
    React(&Game::Player_ReactToHit_General, p, h);
    EXPECT_TRUE(Holds(p, kPowerup_NoFlyingAllowed));
    EXPECT_FALSE(Holds(p, kPowerup_Jailed));
    EXPECT_EQ(h->m_pTagPadOwner, nullptr);
    EXPECT_EQ(p->m_fVerticalSpeed, 0.0f);
    EXPECT_EQ(p->m_uiHitPoints, 5000u);
    EXPECT_EQ(p->m_pStoodOn, nullptr);
    // The ban is announced once, and the ignored features add no announcements of their own.
    EXPECT_EQ(m_informer.CountUpdated(p), 1u);
}

// ---- moving pads, lifts and defender cubes shoving

struct ShoveCase {
    const char* name;
    uint8_t moverType;
    // What makes a pad a lift here is an attached LiftStuff; the mover's type stays the same.
    bool moverIsLift;
    uint8_t hitType;
    std::function<void(Server_Entity*)> hit;
    ZUMVector velocity;  // of the hit thing
    // Crushed things are queued for removal and do not vanish at once, so they can still be
    // examined after the reaction.
    bool removed;
};

TEST_F(ReactionsTest, ShovesAndCrushesByMoverAndKind) {
    auto built = [](uint16_t texture) {
        return [=](Server_Entity* e) {
            e->SetPlayerBuilt(true);
            e->m_usTexture = texture;
        };
    };
    // The mover goes at (10, 0, -5). A pad gives a roaming cube 1.1 times x and z and 2 upwards,
    // so (11, 2, -5.5); a defender cube gives a BuildingBlock 1.5 times and 8, so (15, 8, -7.5).
    // Crushing takes a lift as well as a player-built stone block or a defender cube; the same
    // hits without a lift leave the thing in place.
    const ShoveCase cases[] = {
        {"a pad shoves a first-kind roaming cube", kType_NormalPad, false, kType_LumabelCube, {}, {11, 2, -5.5f}, false},
        {"a defender cube shoves a BuildingBlock", kType_KestroCube, false, kType_NormalPad, built(42), {15, 8, -7.5f}, false},
        {"a world pad is not shoved", kType_NormalPad, false, kType_NormalPad, [](Server_Entity* e) { e->m_usTexture = 42; },
         {0, 0, 0}, false},
        {"a lift crushes a stone block", kType_NormalPad, true, kType_NormalPad, built(40), {0, 0, 0}, true},
        {"a falling pad does not", kType_NormalPad, false, kType_NormalPad, built(39), {0, 0, 0}, false},
        {"a lift spares a world stone pad", kType_NormalPad, true, kType_NormalPad, [](Server_Entity* e) { e->m_usTexture = 39; },
         {0, 0, 0}, false},
        {"a lift crushes a defender cube", kType_NormalPad, true, kType_KestroCube, {}, {0, 0, 0}, true},
        {"a defender cube does not", kType_KestroCube, false, kType_KestroCube, {}, {0, 0, 0}, false},
        {"a lift leaves a player to its riding", kType_NormalPad, true, kType_Player, {}, {0, 0, 0}, false},
    };
    for (const ShoveCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_informer.Clear();
        Server_Entity* m = Thing(c.moverType, [&](Server_Entity* e) {
            if (c.moverIsLift) e->m_pLift = new LiftStuff();
        }, {0, 50, 0});
        Server_Entity* h = Thing(c.hitType, [&](Server_Entity* e) {
            // Cleared first, so that a moving bit found after the hit was set by the shove.
            e->SetMovingBit(false);
            if (c.hit) c.hit(e);
        });
        m->m_vVelocity = {10, 0, -5};
        React(&Game::NP_ReactToHit_General, m, h);
        // Checked before the second reaction, which may add its push on top of the first.
        EXPECT_EQ(h->m_vVelocity, c.velocity);
        EXPECT_EQ(h->IsRemovalQueued(), c.removed);
        React(&Game::NP_ReactToHit_General, m, h);  // the z pass meets it again: not announced twice
        EXPECT_EQ(m_informer.CountRemoved(h), c.removed ? 1u : 0u);
        if (c.velocity.y != 0.0f && c.hitType == kType_NormalPad) {
            EXPECT_TRUE(h->HasMovingBit());
        }
        m_game.ProcessUpdatesAndRemoves();
        m_game.ProperDestroy(m);
        // A crushed thing was already destroyed when the removes were processed; destroying it
        // here again would be a double delete.
        if (!c.removed) m_game.ProperDestroy(h);
    }
}

// ---- roaming and chasing cubes

class CubeReactionsTest : public ReactionsTest {
protected:
    Server_LumabelCube* Lumabel(ZUMVector at = {0, 300, 0}) {
        auto* c = Thing<Server_LumabelCube>(kType_LumabelCube, {}, at, {500, 500, 500});
        // Away from where the cube is placed, so that going home shows as a change of position.
        c->m_vHome = {1000, 250, 2000};
        return c;
    }
    Server_SerafindeCube* Serafinde() {
        auto* c = Thing<Server_SerafindeCube>(kType_SerafindeCube, {}, {600, 500, 0}, {1000, 1000, 1000});
        c->m_vHome = {-3000, 500, -3000};
        return c;
    }
    // With 0 the goal has no reward of its own and the usual one applies; any other value sets
    // both the bit and the amount.
    Server_Entity* Goal(uint32_t customReward = 0) {
        return Pad([&](Server_Entity* e) {
            e->SetRoamingCubeGoal(true);
            if (customReward != 0) {
                e->SetCustomGoalReward(true);
                e->SetEEA(kEEA_RoamingCubeGoalReward, customReward);
            }
        }, {0, -100, 0});
    }
};

TEST_F(CubeReactionsTest, ACubeKickedByAnotherGetsTwiceTheSavedVelocity) {
    Server_LumabelCube* m = Lumabel();
    Server_LumabelCube* h = Lumabel({600, 300, 0});
    m->m_vVelocity = {10, -3, 5};
    React(&Game::LMC_ReactToHit_General, m, h);
    m->m_vVelocity = {0, 0, 0};  // what the pass left does not count: the saved velocity does
    // Called directly, so that the mover, the thing hit and the velocity saved by the first
    // reaction are used again while the mover's current velocity is zero.
    m_game.LMC_ReactToHit_General();
    // Two kicks add up. Each gives twice the saved x and z, 20 and 10, and 20 upwards even though
    // the mover was sinking at -3, so together (40, 40, 20).
    EXPECT_EQ(h->m_vVelocity, (ZUMVector{40, 40, 20}));
}

TEST_F(CubeReactionsTest, ACubePushedOntoAGoalFallsBackHomeAndPaysItsPusher) {
    struct Case {
        const char* name;
        uint32_t customReward;
        bool pushed;
        int64_t coins;
    };
    const Case cases[] = {
        {"the usual reward", 0, true, 10000},
        {"the goal's own reward", 777, true, 777},
        {"nobody pushed it", 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server_Entity* goal = Goal(c.customReward);
        Server_LumabelCube* m = Lumabel();
        // Smaller than normal, so that the return to 500 on reaching the goal can be seen.
        m->m_vSize = {300, 300, 300};
        Server_Player* pusher = Player({0, 108, 3000});
        // Without a pusher the cube still goes home, but nobody is paid, shown a message or
        // announced.
        if (c.pushed) m->m_pLastPusher = pusher;
        m_informer.Clear();
        React(&Game::LMC_ReactToHit_General, m, goal);
        // The cube reappears 50000 above its home height, 250 + 50000 = 50250, with x and z of
        // home, and falls from there.
        EXPECT_EQ(m->m_vPosition, (ZUMVector{1000, 50250, 2000}));
        EXPECT_EQ(m->m_vSize, (ZUMVector{500, 500, 500}));
        EXPECT_TRUE(m->IsChanged());
        EXPECT_EQ(pusher->m_iPocketCoins, c.coins);
        EXPECT_EQ(pusher->m_bWaitingForEnter, c.pushed);
        EXPECT_EQ(m_informer.CountUpdated(pusher), c.pushed ? 1u : 0u);
        for (Server_Entity* e : {goal, static_cast<Server_Entity*>(m), static_cast<Server_Entity*>(pusher)})
            m_game.ProperDestroy(e);
    }
}

TEST_F(CubeReactionsTest, BumpsShrinkASecondKindCubeUntilItGoesHomeAndRewardsThePusher) {
    Server_LumabelCube* m = Lumabel();
    Server_SerafindeCube* h = Serafinde();
    Server_Player* pusher = Player({0, 108, 3000});
    m->m_pLastPusher = pusher;
    m->m_vVelocity = {10, 0, -20};

    // Hover height follows the shrunken size in steps: 450 for sizes 900 to 700, 350 for 600 and
    // 500, 250 for 400 and 300.
    const float hover[] = {450, 450, 450, 350, 350, 250, 250};
    for (int bump = 0; bump < 7; ++bump) {
        SCOPED_TRACE(bump + 1);
        React(&Game::LMC_ReactToHit_General, m, h);
        // The size starts at 1000 and loses 100 a bump: 900 after the first, 300 after the
        // seventh.
        EXPECT_EQ(h->m_vSize.y, 900.0f - 100.0f * bump);
        EXPECT_EQ(h->m_fHoverHeight, hover[bump]);
        EXPECT_EQ(m->m_vVelocity, (ZUMVector{-1, 0, 2}));  // it bounces back
        // The bounce has turned the mover round at a tenth of its speed, so the velocity is set
        // again to make the next bump equal to this one.
        m->m_vVelocity = {10, 0, -20};
    }
    EXPECT_EQ(pusher->m_iPocketCoins, 0);
    // The eighth bump would leave 200. The cube goes home instead, at full size and with its hover
    // height back at 1100, and the pusher is paid for the first time.
    React(&Game::LMC_ReactToHit_General, m, h);
    EXPECT_EQ(h->m_vPosition, (ZUMVector{-3000, 500, -3000}));
    EXPECT_EQ(h->m_vSize, (ZUMVector{1000, 1000, 1000}));
    EXPECT_EQ(h->m_fHoverHeight, 1100.0f);
    EXPECT_EQ(pusher->m_iPocketCoins, 60000);
    EXPECT_TRUE(h->IsUpdateQueued());
    // Seven bumps and the trip home, one announcement each.
    EXPECT_EQ(m_informer.CountUpdated(h), 8u);
}

// The chasing cube moves like a first-kind roaming cube but has no home and no pusher: goals and
// second-kind cubes only stop it.
TEST_F(CubeReactionsTest, AChasingCubeOnlyKicksFirstKindCubes) {
    Server_Entity* goal = Goal();
    Server_SerafindeCube* sfc = Serafinde();
    Server_LumabelCube* lmc = Lumabel({0, 300, 2000});
    auto* chaser = Thing<Server_GrumboldCube>(kType_GrumboldCube, {}, {0, 300, 0}, {100, 100, 100});
    chaser->m_vVelocity = {10, 0, 5};

    React(&Game::LMC_ReactToHit_General, chaser, goal);
    React(&Game::LMC_ReactToHit_General, chaser, sfc);
    // Position, size and velocity are all as before: no trip home from the goal, and no bounce off
    // the second-kind cube, which does not shrink either.
    EXPECT_EQ(chaser->m_vPosition, (ZUMVector{0, 300, 0}));
    EXPECT_EQ(chaser->m_vSize, (ZUMVector{100, 100, 100}));
    EXPECT_EQ(chaser->m_vVelocity, (ZUMVector{10, 0, 5}));
    EXPECT_EQ(sfc->m_vSize, (ZUMVector{1000, 1000, 1000}));

    React(&Game::LMC_ReactToHit_General, chaser, lmc);
    // The same kick a roaming cube gives: twice x and z, and 20 upwards.
    EXPECT_EQ(lmc->m_vVelocity, (ZUMVector{20, 20, 10}));
}

}  // namespace
