// Fire blocks in flight: what one hit does to each kind of target (hit points, coins, shrinking,
// destruction, texts), which shots go on, the palace's single announcement, the owner link on
// every removal, and a life that cannot wrap. Each case builds its own small world: one fire
// block at rest on its target, one game tick of fire blocks, then the checks before the drain.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/Game.h"
#include "game/GameSettings.h"
#include "game/ModHooks.h"
#include "game/Server_Player.h"
#include "support/RecordingInformer.h"
#include "support/TickDriver.h"
#include "support/WorldBuilder.h"

namespace {

using testsupport::RecordingInformer;

constexpr ZUMVector kAt{0.0f, 100.0f, 0.0f};       // where every target stands, and the block with it
constexpr ZUMVector kShooterAt{9000.0f, 8.01f, 9000.0f};  // far from every zone of the hit
// Also the hit-point cap of a shooter without cookie, so a reward given at this level would not
// show; the roaming-cube cases therefore set other starting values.
constexpr uint32_t kHp = 5000;
// Signed, because a pocket can go below zero: the debtor case starts at -300.
constexpr int64_t kCoins = 1000;
constexpr uint32_t kBlockStore = 300000;  // a BuildingBlock's stored coins when built
constexpr uint16_t kStoneTexture = 39;
constexpr uint16_t kBuildingTexture = 42;
// The fake counter: every GetRandom(10) is 5, so a knockback's jitter is -5, +5, -5.
constexpr int64_t kCounter = 15;

// One complete small world per case. Members are built in the order they are declared and
// destroyed in reverse, so the fake counter and the pools exist before the game and outlive it.
// The informer is attached in the constructor body, which runs after the member initialisers, so
// the shooter has already been placed by then.
struct Scene {
    Scene() { game.SetClientInformer(&informer); }

    // The shooter is the first player of each scene and takes index 0 of the players group, so the
    // next one made is at index 1. The checks rely on this when they fetch a target or builder
    // with EntityAs<Server_Player>(1).
    Server_Player* MakePlayer(ZUMVector at, const char* name, bool online = true) {
        return build.Place<Server_Player>(kType_Player, at, {16, 16, 16}, [&](Server_Entity* e) {
            auto* p = static_cast<Server_Player*>(e);
            p->m_strName = name;
            p->m_bOnline = online;
            p->m_uiHitPoints = kHp;
            p->m_iPocketCoins = kCoins;
        });
    }
    // A player-built pad: a BuildingBlock with texture 42, a stone block with 39.
    Server_Entity* Built(uint16_t texture, ZUMVector size, Server_Player* creator, uint32_t stored) {
        // The pad is placed at kAt whatever its size, so a block fired with the default position
        // starts inside it. A null creator gives property that belongs to nobody, which neither
        // the own-property nor the team rule protects.
        return build.Pad(kAt, size, [&](Server_Entity* e) {
            e->SetPlayerBuilt(true);
            e->m_usTexture = texture;
            e->m_pCreator = creator;
            e->m_uiStoredCoins = stored;
        });
    }
    // A block at rest at the target, as a player's shot with penetrating fire makes it.
    Server_FireBlock* Shot(Server_Entity* owner, const std::function<void(Server_FireBlock&)>& tweak = {},
                           ZUMVector at = kAt) {
        // The tweak runs last, after the defaults, so a case can override the life, strength,
        // position or flags set here. Only m_pOwner is filled in; a test that needs m_pShooter
        // sets it in its tweak.
        return build.Place<Server_FireBlock>(kType_FireBlock, at, {8, 8, 8}, [&](Server_Entity* e) {
            auto* fb = static_cast<Server_FireBlock*>(e);
            fb->m_pOwner = owner;
            fb->m_usLife = 15;
            fb->m_usStrength = 20;
            fb->m_bKnockback = 1;
            if (tweak) tweak(*fb);
        });
    }
    // Joins sender and text, so an announcement sent by "Info" reads "Info: ..." in the expected
    // list. Other recorded calls are skipped, which lets a test compare the whole list and so
    // prove that nothing else was announced.
    std::vector<std::string> ChatLines() const {
        std::vector<std::string> lines;
        for (const auto& c : informer.Calls())
            if (c.kind == RecordingInformer::Kind::ChatToAll) lines.push_back(c.sender + ": " + c.text);
        return lines;
    }

    // Declared first so that the fixed counter is in force while the rest of the scene is built
    // and until it is gone.
    testsupport::ScopedFakeCounter clock{kCounter};
    testsupport::ScopedWorldPools pools;
    RecordingInformer informer;
    Game game;
    testsupport::WorldBuilder build{game};
    // Has to stay the last member: its initialiser calls MakePlayer, which uses build, and build
    // refers to game.
    Server_Player* shooter = MakePlayer(kShooterAt, "Shooter");
};

// Tells a block used up by its hit from one that flies on. The flag can be read right after
// Tick_FBs, because the block still exists until the removals are drained.
bool Spent(const Server_FireBlock* fb) { return fb->IsRemoveAfterGoalUse(); }

// Setup arranges the world before the tick and check looks at it afterwards. They share nothing
// but the scene, so a check finds its entities again through their groups instead of through
// pointers kept by setup.
struct HitCase {
    const char* name;
    // Builds the target and the block; returns the block.
    std::function<Server_FireBlock*(Scene&)> setup;
    std::function<void(Scene&, Server_FireBlock*)> check;
};

// Each case gets a new scene, so group indices start from 0 again and nothing carries over from
// the case before. Only Tick_FBs runs, not a whole game tick: entities queued for removal are
// still in their groups and can be inspected by the check.
void RunHitCases(const std::vector<HitCase>& cases) {
    for (const HitCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto scene = std::make_unique<Scene>();
        // Set before setup runs, so that a case can switch it off again for a block that should
        // stop.
        scene->shooter->m_bPenetratingFire = 1;  // every online player has it
        Server_FireBlock* fb = c.setup(*scene);
        scene->game.Tick_FBs();
        c.check(*scene, fb);
    }
}

// The target is a 16-unit box and the block an 8-unit one, so they touch while their centres are
// less than 12 apart on every axis. Here they are 1 apart at the start and 2 apart after a moving
// block's step.
TEST(FireBlockHitTest, Players) {
    // The target stands on the block; the block moves 1 along z in its tick.
    auto at = [](Scene& s, bool online = true) { return s.MakePlayer({0, 100, -1}, "Target", online); };
    auto moving = [](Server_FireBlock& fb) { fb.m_vVelocity = {0, 0, 1}; };
    std::vector<HitCase> cases = {
        {"a player's shot: 20 off, knocked back with its velocity x 20 and the jitter; flies on",
         [&](Scene& s) { at(s); return s.Shot(s.shooter, moving); },
         [](Scene& s, Server_FireBlock* fb) {
             const auto* t = s.game.Group(kGroup_Players).EntityAs<Server_Player>(1);
             EXPECT_EQ(t->m_uiHitPoints, kHp - 20);
             // The block has no upward velocity, so the 20 is a fixed lift and not part of the
             // velocity times 20; a block at rest gives the same 25 in the offline case below.
             // Along z it is 1 x 20 - 5 = 15.
             EXPECT_EQ(t->m_fVerticalSpeed, 20.0f + 5.0f);
             EXPECT_EQ(t->m_vVelocity, (ZUMVector{-5.0f, 0.0f, 20.0f - 5.0f}));
             EXPECT_EQ(t->m_ucMovementHold, 5);
             EXPECT_TRUE(t->m_bMoving && t->m_bKeepMomentum);
             EXPECT_TRUE(t->IsUpdateQueued());
             EXPECT_FALSE(Spent(fb));
             EXPECT_EQ(s.informer.CountUpdated(fb), 1u);
         }},
        {"without penetrating fire the block is used up",
         [&](Scene& s) { at(s); s.shooter->m_bPenetratingFire = 0; return s.Shot(s.shooter); },
         [](Scene&, Server_FireBlock* fb) {
             // Being used up also queues the removal in the same tick, so both flags are checked.
             EXPECT_TRUE(Spent(fb));
             EXPECT_TRUE(fb->IsRemovalQueued());
         }},
        {"shield halves the damage",
         [&](Scene& s) { at(s)->m_bShield = 1; return s.Shot(s.shooter); },
         [](Scene& s, Server_FireBlock*) { EXPECT_EQ(s.game.Group(kGroup_Players).EntityAs<Server_Player>(1)->m_uiHitPoints, kHp - 10); }},
        {"shield and cola: halved twice, 20 -> 5",
         [&](Scene& s) { auto* t = at(s); t->m_bShield = t->m_bCola = 1; return s.Shot(s.shooter); },
         [](Scene& s, Server_FireBlock*) { EXPECT_EQ(s.game.Group(kGroup_Players).EntityAs<Server_Player>(1)->m_uiHitPoints, kHp - 5); }},
        {"fewer hit points than the damage: dead, not wrapped",
         [&](Scene& s) { at(s)->m_uiHitPoints = 7; return s.Shot(s.shooter); },
         [](Scene& s, Server_FireBlock*) {
             // 7 - 20 on an unsigned count would wrap to a huge number. Instead the target dies,
             // which shows as the respawn hit points and the modal text.
             const auto* t = s.game.Group(kGroup_Players).EntityAs<Server_Player>(1);
             EXPECT_EQ(t->m_uiHitPoints, Server_Player::kRespawnHitPoints);
             EXPECT_TRUE(t->m_bModalTextShowing);
         }},
        {"an offline target loses no hit points but is pushed",
         [&](Scene& s) { at(s, false); return s.Shot(s.shooter); },
         [](Scene& s, Server_FireBlock*) {
             // The push does not depend on the target being online, while the damage and the
             // movement hold do.
             const auto* t = s.game.Group(kGroup_Players).EntityAs<Server_Player>(1);
             EXPECT_EQ(t->m_uiHitPoints, kHp);
             EXPECT_EQ(t->m_fVerticalSpeed, 25.0f);
             EXPECT_EQ(t->m_ucMovementHold, 0);  // nobody's client to hold
         }},
        {"a defender shot costs an offline target 200 coins and no hit points",
         [&](Scene& s) { at(s, false); return s.Shot(s.shooter, [](Server_FireBlock& fb) { fb.m_bDefenderShot = 1; }); },
         [](Scene& s, Server_FireBlock*) {
             const auto* t = s.game.Group(kGroup_Players).EntityAs<Server_Player>(1);
             EXPECT_EQ(t->m_iPocketCoins, kCoins - 200);
             EXPECT_EQ(t->m_uiHitPoints, kHp);
         }},
        {"a defender shot with shield and cola costs 50; less than that in the pocket leaves 0",
         [&](Scene& s) {
             // The coin loss is halved like the damage: 200 -> 100 -> 50. A pocket of 30 cannot
             // pay that and stops at 0 instead of going into debt. The strength of 1000 becomes
             // 250 by the same two halvings, and since this target is online it loses hit points
             // as well as coins.
             auto* t = at(s);
             t->m_bShield = t->m_bCola = 1;
             t->m_iPocketCoins = 30;
             return s.Shot(s.shooter, [](Server_FireBlock& fb) { fb.m_bDefenderShot = 1; fb.m_usStrength = 1000; });
         },
         [](Scene& s, Server_FireBlock*) {
             const auto* t = s.game.Group(kGroup_Players).EntityAs<Server_Player>(1);
             EXPECT_EQ(t->m_iPocketCoins, 0);
             EXPECT_EQ(t->m_uiHitPoints, kHp - 250);
         }},
        {"an offline shot costs an online target nothing and does not push it; it flies on",
         [&](Scene& s) {
             at(s);
             // With penetrating fire off, a block that counted as having hit would be used up.
             // That it still flies on shows the target was passed over, not pierced.
             s.shooter->m_bPenetratingFire = 0;
             return s.Shot(s.shooter, [](Server_FireBlock& fb) { fb.m_bOfflineShot = 1; });
         },
         [](Scene& s, Server_FireBlock* fb) {
             const auto* t = s.game.Group(kGroup_Players).EntityAs<Server_Player>(1);
             EXPECT_EQ(t->m_uiHitPoints, kHp);
             EXPECT_EQ(t->m_fVerticalSpeed, 0.0f);
             EXPECT_EQ(t->m_vVelocity, (ZUMVector{0, 0, 0}));
             EXPECT_FALSE(Spent(fb));
             EXPECT_EQ(s.informer.CountUpdated(s.shooter), 0u);
         }},
        {"a teammate is not touched",
         [&](Scene& s) { at(s)->m_strTeam = "Red"; s.shooter->m_strTeam = "Red"; return s.Shot(s.shooter); },
         [](Scene& s, Server_FireBlock*) {
             // No update for the target means that it was neither hurt nor pushed, since a hit
             // queues one.
             const auto* t = s.game.Group(kGroup_Players).EntityAs<Server_Player>(1);
             EXPECT_EQ(t->m_uiHitPoints, kHp);
             EXPECT_EQ(s.informer.CountUpdated(t), 0u);
         }},
        {"the shooter takes over a debtor's debt",
         [&](Scene& s) { at(s)->m_iPocketCoins = -300; return s.Shot(s.shooter); },
         [](Scene& s, Server_FireBlock*) {
             // The debt moves and does not vanish: the target goes from -300 to 0 and the shooter
             // from 1000 to 700, so the sum of both pockets stays 700.
             EXPECT_EQ(s.game.Group(kGroup_Players).EntityAs<Server_Player>(1)->m_iPocketCoins, 0);
             EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins - 300);
         }},
        {"a shot without owner still hurts and is used up",
         [&](Scene& s) { at(s); return s.Shot(nullptr); },
         [](Scene& s, Server_FireBlock* fb) {
             // Penetrating fire belongs to the owner. The scene's shooter has it, but this block
             // has no owner to take it from, so it stops at the first target.
             EXPECT_EQ(s.game.Group(kGroup_Players).EntityAs<Server_Player>(1)->m_uiHitPoints, kHp - 20);
             EXPECT_TRUE(Spent(fb));
         }},
    };
    RunHitCases(cases);
}

// The mod hook is a plain function pointer and cannot carry captured state, so the recorder leaves
// its arguments here. They point into the current scene and are compared only in that case's
// check, while the scene is alive.
Server_Player* g_defeater = nullptr;
Server_LumabelCube* g_defeated = nullptr;
void RecordDefeat(Server_Player* p, Server_LumabelCube* c) {
    g_defeater = p;
    g_defeated = c;
}

// Two kinds of cube answer a hit differently: a roaming one shrinks and lets a penetrating block
// through, a chasing one keeps its attacker as target and stops the block.
TEST(FireBlockHitTest, RoamingAndChasingCubes) {
    auto lumabel = [](Scene& s) {
        auto* c = s.build.Place<Server_LumabelCube>(kType_LumabelCube, {0, 250, 0}, {500, 500, 500});
        // Set apart from where the cube stands, so that a return home can be told from staying in
        // place.
        c->m_vHome = {100, 0, 200};
        return c;
    };
    // Index 0 is the cube made first. A case that needs a second roaming cube must create the one
    // under test before it.
    auto lumabelOf = [](Scene& s) { return s.game.Group(kGroup_LumabelCubes).EntityAs<Server_LumabelCube>(0); };
    auto grumbold = [](Scene& s) { return s.build.Place<Server_GrumboldCube>(kType_GrumboldCube, kAt, {100, 100, 100}); };
    // Lifts the block from the usual target height to the middle of the 500-unit cube.
    auto at250 = [](Server_FireBlock& fb) { fb.m_vPosition.y = 250; };
    std::vector<HitCase> cases = {
        {"a roaming cube shrinks by 5 and sinks by 2; the shooter gets 20 coins plus its rank and 50 hit "
         "points up to the cap",
         [&](Scene& s) {
             lumabel(s);
             s.shooter->m_uiRank = 7;
             // Starts above the cap on purpose: 6000 + 50 is brought down to 5000, so the cap also
             // lowers a count that is already over it.
             s.shooter->m_uiHitPoints = 6000;
             return s.Shot(s.shooter, at250);
         },
         [&](Scene& s, Server_FireBlock* fb) {
             EXPECT_EQ(lumabelOf(s)->m_vSize, (ZUMVector{495, 495, 495}));
             EXPECT_EQ(lumabelOf(s)->m_vPosition.y, 248.0f);
             // 1000 + 20 for the hit + 7 for the rank = 1027.
             EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins + 20 + 7);
             EXPECT_EQ(s.shooter->m_uiHitPoints, 5000u);
             EXPECT_FALSE(Spent(fb));
         }},
        {"hit points with cookie go up to 9999, with ice cream to 20000",
         [&](Scene& s) {
             lumabel(s);
             s.shooter->m_bCookie = 1;
             // 9980 + 50 = 10030, which passes the cookie cap and is cut to 9999.
             s.shooter->m_uiHitPoints = 9980;
             return s.Shot(s.shooter, at250);
         },
         [](Scene& s, Server_FireBlock*) { EXPECT_EQ(s.shooter->m_uiHitPoints, 9999u); }},
        {"a roaming cube's own shot does nothing to another",
         [&](Scene& s) {
             lumabel(s);
             // Placed far away and only after the target, so it serves as the owner of the shot
             // without being hit and without taking index 0.
             auto* other = s.build.Place(kType_LumabelCube, {9000, 250, -9000}, {500, 500, 500});
             return s.Shot(other, at250);
         },
         [&](Scene& s, Server_FireBlock* fb) {
             EXPECT_EQ(lumabelOf(s)->m_vSize.x, 500.0f);
             // The owner is a cube and not a player with penetrating fire, so the block is used up
             // although it changed nothing.
             EXPECT_TRUE(Spent(fb));
         }},
        {"cola makes it drunk",
         [&](Scene& s) { lumabel(s); return s.Shot(s.shooter, [](Server_FireBlock& fb) { fb.m_vPosition.y = 250; fb.m_bCola = 1; }); },
         [&](Scene& s, Server_FireBlock*) { EXPECT_TRUE(lumabelOf(s)->m_bDrunk); }},
        {"Kestro spirit on a cooled-down cube defeats it in one hit: home, high up, full size, cooldown, "
         "the mod library's reward",
         [&](Scene& s) {
             // Drunk beforehand, so that the check can see the defeat clear it.
             lumabel(s)->m_bDrunk = 1;
             s.shooter->m_bKestroSpirit = 1;
             // The hook is global and outlives the scene, so it must be set before the tick and
             // taken back in the check; otherwise later cases would still report to the recorder.
             QAX_ORIGINAL_CallWhenPlayerDefeatsLumabelCube = &RecordDefeat;
             return s.Shot(s.shooter, at250);
         },
         [&](Scene& s, Server_FireBlock*) {
             QAX_ORIGINAL_CallWhenPlayerDefeatsLumabelCube = nullptr;
             Server_LumabelCube* c = lumabelOf(s);
             // Only x and z come from the home position; the height is 8000 whatever home says.
             EXPECT_EQ(c->m_vPosition, (ZUMVector{100, 8000, 200}));
             EXPECT_EQ(c->m_vSize, (ZUMVector{500, 500, 500}));
             EXPECT_EQ(c->m_sHitCooldown, 150);
             EXPECT_FALSE(c->m_bDrunk);
             EXPECT_TRUE(c->IsUpdateQueued());
             EXPECT_EQ(g_defeater, s.shooter);
             EXPECT_EQ(g_defeated, c);
             // A defeat takes the place of the ordinary hit. Paying is left to the hook, and the
             // recorder pays nothing, so the shooter stays at 1000.
             EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins) << "the hit's own reward is not added";
         }},
        {"Kestro spirit during the hit cooldown shrinks by 5 only",
         [&](Scene& s) {
             // Any running cooldown blocks the one-hit defeat, and the hit falls back to the
             // ordinary shrink: 500 -> 495.
             lumabel(s)->m_sHitCooldown = 3;
             s.shooter->m_bKestroSpirit = 1;
             return s.Shot(s.shooter, at250);
         },
         [&](Scene& s, Server_FireBlock*) { EXPECT_EQ(lumabelOf(s)->m_vSize.x, 495.0f); }},
        {"a chasing cube turns on the shooter, pays 1000 and stops even a penetrating block",
         [&](Scene& s) { grumbold(s); return s.Shot(s.shooter); },
         [](Scene& s, Server_FireBlock* fb) {
             // The shooter has penetrating fire here, so the used-up block below shows that this
             // kind of cube overrides it.
             EXPECT_EQ(s.game.Group(kGroup_GrumboldCubes).EntityAs<Server_GrumboldCube>(0)->m_pTarget, s.shooter);
             EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins + g_uiRewardHittingGrumbold);
             EXPECT_TRUE(Spent(fb));
         }},
        {"in the editor a chasing cube pays nothing",
         [&](Scene& s) { grumbold(s); s.shooter->m_bEditorOn = 1; return s.Shot(s.shooter); },
         [](Scene& s, Server_FireBlock*) {
             // The editor switches off the reward only; the cube still takes the shooter as its
             // target.
             EXPECT_EQ(s.game.Group(kGroup_GrumboldCubes).EntityAs<Server_GrumboldCube>(0)->m_pTarget, s.shooter);
             EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins);
         }},
    };
    RunHitCases(cases);
}

// Each kind of property has its own rule for what a hit removes, what it pays and whom it spares.
// Coins come out of the property's store, so the checks compare the store and the shooter's pocket
// together.
TEST(FireBlockHitTest, Property) {
    auto thing = [](Scene& s) { return s.game.Group(kGroup_PlayerBuiltPads).EntityAs<Server_Entity>(0); };
    auto kestroOf = [](Scene& s) { return s.game.Group(kGroup_KestroCubes).EntityAs<Server_KestroCube>(0); };
    // The cooldown of 5 is there to be counted down by a hit, and the store of 25000 is large
    // enough to tell one coin paid from a full cash-in.
    auto kestro = [](Scene& s, Server_Player* creator) {
        return s.build.Place<Server_KestroCube>(kType_KestroCube, kAt, {300, 300, 300}, [&](Server_Entity* e) {
            e->m_pCreator = creator;
            e->m_uiStoredCoins = 25000;
            e->SetMovingBit(false);
            static_cast<Server_KestroCube*>(e)->m_usCooldown = 5;
        });
    };
    // Taken from the setting, so the expected size follows when the shrink per hit is retuned.
    const float bbSide = 100.0f - g_fBuildingBlockShrinkPerHit;
    std::vector<HitCase> cases = {
        {"a stranger's BuildingBlock shrinks on every side, pays 40 out of its store and settles again",
         [&](Scene& s) { s.Built(kBuildingTexture, {100, 100, 100}, s.MakePlayer({-9000, 8, 0}, "Builder"), kBlockStore); return s.Shot(s.shooter); },
         [&](Scene& s, Server_FireBlock* fb) {
             Server_Entity* b = thing(s);
             EXPECT_EQ(b->m_vSize, (ZUMVector{bbSide, bbSide, bbSide}));
             // The centre drops by 0.4 of the shrink while half the height drops by 0.5 of it.
             // With a shrink of s the underside goes from 50 to 50 + 0.1 s, a small gap below the
             // block, and the moving bit set by the hit lets it fall to rest again.
             EXPECT_EQ(b->m_vPosition.y, 100.0f - 0.4f * g_fBuildingBlockShrinkPerHit);
             EXPECT_EQ(b->m_uiStoredCoins, kBlockStore - 40);
             EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins + 40);
             EXPECT_TRUE(b->HasMovingBit() && b->IsUpdateQueued());
             EXPECT_FALSE(Spent(fb)) << "penetrating fire goes through";
         }},
        {"the hit that takes a side below 25 pays all the store and destroys it; its builder loses the "
         "property value",
         [&](Scene& s) {
             Server_Player* builder = s.MakePlayer({-9000, 8, 0}, "Builder");
             builder->m_iPropertyValue = 600000;
             // Only one side is near the limit, which shows that a single side below 25 is enough.
             // The payment is then the whole store of 1234 and not the usual 40.
             s.Built(kBuildingTexture, {25.03f, 100, 100}, builder, 1234);
             return s.Shot(s.shooter);
         },
         [&](Scene& s, Server_FireBlock*) {
             EXPECT_TRUE(thing(s)->IsRemovalQueued());
             EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins + 1234);
             EXPECT_EQ(s.game.Group(kGroup_Players).EntityAs<Server_Player>(1)->m_iPropertyValue, 0);
             // The clients are told during the hit's own tick, before the queued removal is
             // carried out.
             EXPECT_EQ(s.informer.CountRemoved(thing(s)), 1u);
         }},
        {"shooting one's own BuildingBlock cashes it in: all its store, destroyed, -600000 property value",
         [&](Scene& s) { s.Built(kBuildingTexture, {100, 100, 100}, s.shooter, kBlockStore); return s.Shot(s.shooter); },
         [&](Scene& s, Server_FireBlock*) {
             EXPECT_TRUE(thing(s)->IsRemovalQueued());
             EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins + kBlockStore);
             // The builder's loss applies to the shooter when both are the same player. The value
             // starts at 0 and may go negative.
             EXPECT_EQ(s.shooter->m_iPropertyValue, -600000);
         }},
        {"with own property protected one's own BuildingBlock is not touched",
         [&](Scene& s) {
             s.shooter->m_bOwnPropertyProtected = 1;
             s.Built(kBuildingTexture, {100, 100, 100}, s.shooter, kBlockStore);
             return s.Shot(s.shooter);
         },
         [&](Scene& s, Server_FireBlock*) {
             EXPECT_EQ(thing(s)->m_vSize, (ZUMVector{100, 100, 100}));
             EXPECT_EQ(thing(s)->m_vPosition, kAt);
             EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins);
         }},
        {"a teammate's BuildingBlock is not touched",
         [&](Scene& s) {
             Server_Player* mate = s.MakePlayer({-9000, 8, 0}, "Mate");
             mate->m_strTeam = s.shooter->m_strTeam = "Blue";
             s.Built(kBuildingTexture, {100, 100, 100}, mate, kBlockStore);
             return s.Shot(s.shooter);
         },
         [&](Scene& s, Server_FireBlock*) { EXPECT_EQ(thing(s)->m_vSize, (ZUMVector{100, 100, 100})); }},
        {"a stone block loses height only; the block slows to half and loses a tick of life",
         [&](Scene& s) {
             s.Built(kStoneTexture, {300, 300, 300}, nullptr, 5000);
             // The block starts at z -2 and its step of 2 brings it to the centre of the stone.
             // The hit then halves the velocity from 2 to 1, so the tick's move is still made at
             // full speed.
             return s.Shot(s.shooter, [](Server_FireBlock& fb) { fb.m_vVelocity = {0, 0, 2}; fb.m_vPosition.z = -2; });
         },
         [&](Scene& s, Server_FireBlock* fb) {
             EXPECT_EQ(thing(s)->m_vSize, (ZUMVector{300, 300.0f - g_fStoneBlockShrinkPerHit, 300}));
             EXPECT_EQ(thing(s)->m_vPosition.y, 100.0f - 0.4f * g_fStoneBlockShrinkPerHit);
             EXPECT_EQ(fb->m_vVelocity, (ZUMVector{0, 0, 1}));
             // 15 - 1 - 1 = 13.
             EXPECT_EQ(fb->m_usLife, 13);  // the tick's own tick, then the stone's
             EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins + 10) << "300 -> 299.99 changes the whole part";
         }},
        {"cola takes twice as much off a stone block",
         [&](Scene& s) {
             s.Built(kStoneTexture, {300, 300, 300}, nullptr, 5000);
             return s.Shot(s.shooter, [](Server_FireBlock& fb) { fb.m_bCola = 1; });
         },
         [&](Scene& s, Server_FireBlock*) { EXPECT_EQ(thing(s)->m_vSize.y, 300.0f - 2.0f * g_fStoneBlockShrinkPerHit); }},
        {"a destroyer block takes a stone block down to 24 at once, with all its store",
         [&](Scene& s) {
             s.Built(kStoneTexture, {300, 300, 300}, s.MakePlayer({-9000, 8, 0}, "Builder"), 5000);
             return s.Shot(s.shooter, [](Server_FireBlock& fb) { fb.m_bDestroyer = 1; });
         },
         [&](Scene& s, Server_FireBlock*) {
             EXPECT_EQ(thing(s)->m_vSize.y, 24.0f);
             // The height is set to 24 outright and the centre stays where it was, unlike an
             // ordinary hit, which lowers it by 0.4 of the shrink.
             EXPECT_EQ(thing(s)->m_vPosition.y, 100.0f);
             EXPECT_TRUE(thing(s)->IsRemovalQueued());
             EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins + 5000);
         }},
        {"protected own stone block: back to the whole part of its height at its old y",
         [&](Scene& s) {
             s.shooter->m_bOwnPropertyProtected = 1;
             // The half unit makes the repair visible: 120.5 is cut to 120, and the centre stays
             // at 100 because this is not a shrinking hit.
             s.Built(kStoneTexture, {300, 120.5f, 300}, s.shooter, 5000);
             return s.Shot(s.shooter);
         },
         [&](Scene& s, Server_FireBlock*) {
             EXPECT_EQ(thing(s)->m_vSize.y, 120.0f);
             EXPECT_EQ(thing(s)->m_vPosition.y, 100.0f);
         }},
        {"a defender cube loses height, a tick of its cooldown and 1 stored coin",
         [&](Scene& s) { kestro(s, s.MakePlayer({-9000, 8, 0}, "Builder")); return s.Shot(s.shooter); },
         [&](Scene& s, Server_FireBlock*) {
             Server_KestroCube* k = kestroOf(s);
             // Only the height shrinks, as with stone, while width and depth stay 300.
             EXPECT_EQ(k->m_vSize, (ZUMVector{300, 300.0f - g_fKestroShrinkPerHit, 300}));
             EXPECT_EQ(k->m_usCooldown, 4);
             EXPECT_EQ(k->m_uiStoredCoins, 25000u - 1);
             EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins + 1);
         }},
        {"one's own defender cube is hit too: cashed in and destroyed",
         [&](Scene& s) { kestro(s, s.shooter); return s.Shot(s.shooter); },
         [&](Scene& s, Server_FireBlock*) {
             // Own-property protection is not switched on in this case. The whole store of 25000
             // is paid, but the property value stays at 0, where one's own BuildingBlock would
             // have cost 600000.
             EXPECT_TRUE(kestroOf(s)->IsRemovalQueued());
             EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins + 25000);
             EXPECT_EQ(s.shooter->m_iPropertyValue, 0);
         }},
        {"defender and cube shots pass through property",
         [&](Scene& s) {
             kestro(s, nullptr);
             // Both kinds of property stand in the same place, so one shot tests them together.
             s.Built(kBuildingTexture, {100, 100, 100}, nullptr, kBlockStore);
             return s.Shot(s.shooter, [](Server_FireBlock& fb) { fb.m_bDefenderShot = 1; });
         },
         [&](Scene& s, Server_FireBlock* fb) {
             EXPECT_EQ(kestroOf(s)->m_vSize.y, 300.0f);
             EXPECT_EQ(thing(s)->m_vSize.x, 100.0f);
             EXPECT_FALSE(Spent(fb));
         }},
        {"a chasing cube's shot passes through property and is not used up by it",
         [&](Scene& s) {
             kestro(s, nullptr);
             s.Built(kBuildingTexture, {100, 100, 100}, nullptr, kBlockStore);
             Server_Entity* cube = s.build.Place(kType_GrumboldCube, {-9000, 300, 9000}, {100, 100, 100});
             // Its owner is a cube, so penetrating fire cannot be what keeps the block going; it
             // is not used up because the property does not count as a hit at all.
             return s.Shot(cube, [](Server_FireBlock& fb) { fb.m_bCubeShot = 1; });
         },
         [&](Scene& s, Server_FireBlock* fb) {
             EXPECT_EQ(kestroOf(s)->m_vSize.y, 300.0f);
             EXPECT_EQ(thing(s)->m_uiStoredCoins, kBlockStore);
             EXPECT_FALSE(Spent(fb));
         }},
        {"a world pad stops a block that does not penetrate and takes nothing",
         [&](Scene& s) {
             s.build.Pad(kAt, {100, 100, 100});
             // Penetrating fire has to be off here, or the pad's stopping effect would not show.
             s.shooter->m_bPenetratingFire = 0;
             return s.Shot(s.shooter);
         },
         [&](Scene& s, Server_FireBlock* fb) {
             EXPECT_TRUE(Spent(fb));
             // The pad is not player-built, so it is looked up among the normal pads and not
             // through thing().
             EXPECT_EQ(s.game.Group(kGroup_NormalPads).EntityAs<Server_Entity>(0)->m_vSize.x, 100.0f);
         }},
    };
    RunHitCases(cases);
}

// Penetrating fire hits the same BuildingBlock on every tick they touch, 40 coins each time.
TEST(FireBlockHitTest, PenetratingBlockHitsAgainEveryTick) {
    // Runs whole game ticks instead of Tick_FBs alone, so the block moves on, ages and is really
    // removed at the end.
    Scene s;
    s.shooter->m_bPenetratingFire = 1;
    Server_Entity* block = s.Built(kBuildingTexture, {100, 100, 100}, nullptr, kBlockStore);
    s.Shot(s.shooter, [](Server_FireBlock& fb) { fb.m_vVelocity = {0, 0, 10}; fb.m_vPosition.z = -50; });
    // 15 ticks are the block's whole life, which is why the fire-block group must be empty
    // afterwards.
    ASSERT_TRUE(testsupport::RunTicks(s.game, 15));
    // From z -40 to z 60 the block touches on 10 ticks (it reaches -40 + 10 x 9 = 50, then 60 > 54).
    EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins + 10 * 40);
    EXPECT_EQ(block->m_uiStoredCoins, kBlockStore - 10 * 40);
    EXPECT_EQ(s.game.Group(kGroup_FireBlocks).Count(), 0u);
}

// A tall stone block pays (at most 10) only when the whole-number part of its height drops.
TEST(FireBlockHitTest, StoneBlockPaysPerWholeUnitOfHeight) {
    Scene s;
    Server_Entity* stone = s.Built(kStoneTexture, {300, 300, 300}, nullptr, 5000);
    // Placed far from the stone, because the conflict method is called directly below and needs no
    // contact.
    Server_FireBlock* fb = s.Shot(s.shooter, {}, {9000, 100, 0});
    for (int hit = 0; hit < 400; ++hit) s.game.Tick_FB_ConflictStoneBlock(fb, stone);
    // Counts whole units lost, not hits. The start is exactly 300, so the very first hit already
    // changes the whole part to 299 and pays; a result of 3 means the height ended at 297 or more
    // but below 298. The 400 hits thus pay 30 coins in all.
    const int64_t drops = 300 - static_cast<int64_t>(std::trunc(stone->m_vSize.y));
    EXPECT_EQ(drops, 3);
    EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins + 10 * drops);
    EXPECT_EQ(stone->m_uiStoredCoins, 5000u - 10 * drops);
}

// Unlike property, a palace cube keeps its size and has hit points, one of which goes with each
// hit for one coin.
TEST(FireBlockHitTest, PalaceCubeLosesAHitPointAHit) {
    Scene s;
    auto* palace = s.build.Place<Server_PalaceCube>(kType_PalaceCube, kAt, {100, 100, 100},
                                                    [](Server_Entity* e) { e->SetLabel("Bob"); });
    Server_FireBlock* fb = s.Shot(s.shooter);
    s.game.Tick_FBs();
    EXPECT_EQ(palace->m_uiHitPoints, Server_PalaceCube::kStartHitPoints - 1);
    // One point less still prints as 100.0, because the starting count is so large that the loss
    // disappears in the rounding to one decimal.
    EXPECT_EQ(s.shooter->m_strTimedText,
              "100.0% HP left in this PalaceCube owned by Bob.  Don't plan on destroying this PalaceCube anytime soon.");
    EXPECT_EQ(s.shooter->m_fMessageTimer, 0.25f);
    EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins + 1);
    EXPECT_TRUE(Spent(fb)) << "a palace cube stops even penetrating fire";
    // A running percentage text is left alone.
    s.shooter->m_fMessageTimer = 0.24f;
    s.shooter->m_strTimedText = "other";
    // Called directly to repeat the hit without another tick. Leaving the text alone does not skip
    // the reward, so the second coin is still paid.
    s.game.Tick_FB_ConflictPalaceCube(fb, palace);
    EXPECT_EQ(s.shooter->m_strTimedText, "other");
    EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins + 2);
}

// Every palace cube the block touches in the first zone with one is hit; the later zones' are not.
TEST(FireBlockHitTest, PalaceCubesOfTheFirstZoneOnly) {
    Scene s;
    // The block's box spans cells 74 and 75 on x; the first two lie in 74 (and 75), the third only
    // from 75 on, which the walk reaches later.
    auto* a = s.build.Place<Server_PalaceCube>(kType_PalaceCube, {-3, 100, -3}, {2, 2, 2});
    // Sits on top of the first cube, at heights 101 to 103, within the block's 96 to 104.
    auto* b = s.build.Place<Server_PalaceCube>(kType_PalaceCube, {-3, 102, -3}, {2, 2, 2});
    // It spans x 2 to 4 and the block reaches from -4 to 4, so the two do overlap. Only the zone
    // rule keeps it from being hit, not distance.
    auto* later = s.build.Place<Server_PalaceCube>(kType_PalaceCube, {3, 100, -3}, {2, 2, 2});
    s.Shot(s.shooter);
    s.game.Tick_FBs();
    EXPECT_EQ(a->m_uiHitPoints, Server_PalaceCube::kStartHitPoints - 1);
    EXPECT_EQ(b->m_uiHitPoints, Server_PalaceCube::kStartHitPoints - 1);
    EXPECT_EQ(later->m_uiHitPoints, Server_PalaceCube::kStartHitPoints);
}

// Several blocks take a palace cube's last hit point in one tick: one announcement, one reward.
TEST(FireBlockHitTest, PalaceDestructionIsAnnouncedOnce) {
    // The order of the shots matters: the shooter's first block takes the last hit point, and the
    // two behind it find the cube at 0. They must not take it below zero, announce it or pay
    // again.
    Scene s;
    auto* palace = s.build.Place<Server_PalaceCube>(kType_PalaceCube, kAt, {100, 100, 100}, [](Server_Entity* e) {
        e->SetLabel("Bob");
        static_cast<Server_PalaceCube*>(e)->m_uiHitPoints = 1;
    });
    Server_Player* second = s.MakePlayer({-9000, 8.01f, 9000}, "Second");
    s.Shot(s.shooter);
    s.Shot(s.shooter);
    s.Shot(second);
    s.game.Tick_FBs();
    EXPECT_EQ(palace->m_uiHitPoints, 0u);
    EXPECT_EQ(s.ChatLines(), (std::vector<std::string>{"Info: Shooter has destroyed one of Bob's PalaceCubes!"}));
    EXPECT_EQ(s.shooter->m_strTimedText, "Whoa!  You destroyed a PalaceCube!  Whoa!");
    // Longer than the 0.25 given to the percentage text of an ordinary hit.
    EXPECT_EQ(s.shooter->m_fMessageTimer, 1.0f);
    EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins + 1);
    EXPECT_EQ(second->m_iPocketCoins, kCoins);
    EXPECT_EQ(second->m_strTimedText, "");
    // The removal is reported once, though three blocks touched the cube; the cube itself leaves
    // its group only in the drain below.
    EXPECT_EQ(s.informer.CountRemoved(palace), 1u);
    s.game.ProcessUpdatesAndRemoves();
    EXPECT_EQ(s.game.Group(kGroup_PalaceCubes).Count(), 0u);
}

// A destroyed BuildingBlock pays and costs its builder once, however many blocks hit it that tick.
TEST(FireBlockHitTest, DestroyedPropertyPaysOnce) {
    Scene s;
    Server_Player* builder = s.MakePlayer({-9000, 8.01f, 0}, "Builder");
    // 0.01 above the limit, so the first block destroys it and the other two meet property already
    // queued for removal. Without a check for that, the store would be paid and the builder
    // charged again.
    s.Built(kBuildingTexture, {25.01f, 100, 100}, builder, 500);
    for (int i = 0; i < 3; ++i) s.Shot(s.shooter);
    s.game.Tick_FBs();
    EXPECT_EQ(s.shooter->m_iPocketCoins, kCoins + 500);
    EXPECT_EQ(builder->m_iPropertyValue, -600000);
}

// The removal of a cube or player clears every block it owns before it is destroyed, so the next
// hit of such a block reads no freed owner (the sanitizer build catches a dangling one).
TEST(FireBlockHitTest, RemovedOwnerLeavesNoDanglingLink) {
    // Covers each kind of entity used here as an owner of fire blocks.
    for (uint8_t kind : {kType_LumabelCube, kType_SerafindeCube, kType_GrumboldCube, kType_Player}) {
        // Converted to int because a uint8_t would be printed as a character.
        SCOPED_TRACE(int(kind));
        Scene s;
        Server_Player* target = s.MakePlayer({0, 100, 30}, "Target");
        Server_Entity* owner = s.build.Place(kind, {5000, 300, 5000}, {100, 100, 100});
        std::vector<Server_FireBlock*> inFlight;
        // Two blocks, so that clearing only the first one found would be noticed.
        for (int i = 0; i < 2; ++i) {
            inFlight.push_back(s.Shot(owner, [&](Server_FireBlock& fb) {
                fb.m_vVelocity = {0, 0, 10};
                fb.m_bCubeShot = kind != kType_Player;
                // A player's block carries two links to the same entity, and both have to be
                // cleared.
                if (kind == kType_Player) fb.m_pShooter = static_cast<Server_Player*>(owner);
            }));
        }
        s.game.QueueForRemoval(owner);
        // Carries out the queued removal. The blocks get no further than z 10 in this tick, 20
        // away from the target and out of reach, so the links are inspected before any hit.
        ASSERT_TRUE(testsupport::RunTicks(s.game, 1));
        for (Server_FireBlock* fb : inFlight) {
            EXPECT_EQ(fb->m_pOwner, nullptr);
            EXPECT_EQ(fb->m_pShooter, nullptr);
        }
        const int64_t before = target->m_iPocketCoins;
        ASSERT_TRUE(testsupport::RunTicks(s.game, 3));  // the blocks reach the target
        // The next step brings both blocks to z 20, within 12 of the target at z 30. Each takes 20
        // and, having no owner, is used up at once, so neither hits a second time.
        EXPECT_EQ(target->m_uiHitPoints, kHp - 40) << "both ownerless blocks hit it in one tick";
        EXPECT_EQ(target->m_iPocketCoins, before);
    }
}

// A block's life counts down to its removal; one with no life left goes at once, never wrapping.
TEST(FireBlockHitTest, LifeRunsOutAndNeverWraps) {
    // 0 is the critical value: counting it down as an unsigned 16-bit number would give 65535 and
    // keep the block in flight.
    for (uint16_t life : {0, 1, 3}) {
        SCOPED_TRACE(life);
        Scene s;
        s.Shot(s.shooter, [&](Server_FireBlock& f) { f.m_usLife = life; });
        uint32_t ticks = 0;
        // The limit of 10 ends the loop with a failed comparison if the life should wrap, instead
        // of running on for tens of thousands of ticks.
        while (s.game.Group(kGroup_FireBlocks).Count() != 0 && ticks < 10) {
            s.game.Game_Tick();
            ++ticks;
        }
        // Lives 1 and 3 last exactly that many ticks. Life 0 also needs one, because the block can
        // only be removed by a tick.
        EXPECT_EQ(ticks, life == 0 ? 1u : life);
    }
}

}  // namespace
