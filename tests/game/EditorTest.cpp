// The administrators' in-world editor: selecting, the step cycle, the keys of every mode on the
// selected pad (with the clamp that keeps sizes above zero in the same step), texture and draw
// mode, new pads, deleting (and not deleting twice), the powerup spawn table following a moved
// powerup pad, and the administrator's own state, including a demoted administrator's.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "game/Game.h"
#include "game/Server_Player.h"
#include "support/RecordingInformer.h"
#include "support/TickDriver.h"
#include "support/WorldBuilder.h"

namespace {

using testsupport::RecordingInformer;

constexpr float kX = 11000.0f;  // away from the spawn area
// A player 16 high has its centre 8 above its feet, so this stands 0.01 above the floor.
constexpr float kAdminY = 8.01f;

// What the editor asked of the server's powerup spawn table.
struct TableCall {
    // True for a moved row, false for a removed one; a removal records the pad's place in both
    // from and to.
    bool move;
    ZUMVector from, to;
};
// Global because the hooks below capture nothing. It outlives each test, so the fixture's
// constructor empties it.
std::vector<TableCall> g_tableCalls;

// Puts one administrator with the editor on into an otherwise empty world. Tests press keys on
// that player through Step and then read the pad, the informer and the recorded table calls.
class EditorTest : public ::testing::Test {
protected:
    EditorTest() {
        m_game.SetClientInformer(&m_informer);
        g_tableCalls.clear();
        // Reads the position during the call, while the pad still exists; keeping the pointer
        // would leave it dangling after the removal.
        m_game.m_powerupTable.remove = [](Game&, Server_Entity* pad) {
            g_tableCalls.push_back({false, pad->m_vPosition, pad->m_vPosition});
        };
        m_game.m_powerupTable.move = [](Game&, const ZUMVector& from, const ZUMVector& to) {
            g_tableCalls.push_back({true, from, to});
        };
        m_admin = Player("Admin", {kX, kAdminY, 0});
        m_admin->m_sAdminLevel = 1;
        m_admin->m_bEditorOn = 1;
    }

    Server_Player* Player(const char* name, ZUMVector at) {
        return m_build.Place<Server_Player>(kType_Player, at, {16, 16, 16}, [&](Server_Entity* e) {
            auto* p = static_cast<Server_Player*>(e);
            p->m_strName = name;
            p->m_bOnline = 1;
            p->m_bMoving = 1;
            p->m_uiHitPoints = 5000;
        });
    }
    // The default pad is 16 high, so at y = 8 it spans 0 to 16 and rests on the floor.
    Server_Entity* Pad(ZUMVector at, ZUMVector size = {32, 16, 32}, const std::function<void(Server_Entity*)>& setup = {}) {
        return m_build.Place(kType_NormalPad, at, size, setup);
    }
    // Selected directly, in the mode and with the step given.
    Server_Entity* SelectedPad(ZUMVector at, uint8_t mode, float step, const std::function<void(Server_Entity*)>& setup = {}) {
        Server_Entity* pad = Pad(at, {32, 16, 32}, setup);
        // Skips the fire key, so the pad need not touch the administrator and can hang at any
        // height.
        m_admin->m_pEditorSelection = pad;
        m_admin->m_ucEditorMode = mode;
        m_admin->m_fEditorStep = step;
        return pad;
    }
    // One editor step with the keys pressed by press, then the held keys let go and the queues drained.
    void Step(const std::function<void(Server_Player&)>& press = {}) {
        if (press) press(*m_admin);
        // Runs the editor alone rather than a whole game tick, so no walking, falling or other
        // player's tick mixes into the result.
        m_game.Tick_Player_Admin(m_admin);
        Server_Player& a = *m_admin;
        // Only the held keys are released here. The keys for the step, the mode, new pads and
        // deleting are left as they are, so a test can check that the editor itself has cleared
        // them.
        a.m_bUpKey = a.m_bDownKey = a.m_bLeftKey = a.m_bRightKey = a.m_bPlusKey = a.m_bMinusKey = 0;
        a.m_bFireKey = a.m_bEnterKey = 0;
        // Carries out the queued removals, so a pad deleted in this step is gone when Step
        // returns.
        m_game.ProcessUpdatesAndRemoves();
    }
    uint32_t CountPads() { return m_game.Group(kGroup_NormalPads).Count(); }

    // The clock and the pools come before the game so that they outlive it. m_admin points at an
    // entity of the game and is not to be freed here.
    testsupport::ScopedFakeCounter m_clock{0};
    testsupport::ScopedWorldPools m_pools;
    RecordingInformer m_informer;
    Game m_game;
    testsupport::WorldBuilder m_build{m_game};
    Server_Player* m_admin = nullptr;
};

// Compares each axis with a tolerance of a few float steps; what names the vector in a failure.
void ExpectVector(const ZUMVector& v, const ZUMVector& expected, const char* what) {
    EXPECT_FLOAT_EQ(v.x, expected.x) << what;
    EXPECT_FLOAT_EQ(v.y, expected.y) << what;
    EXPECT_FLOAT_EQ(v.z, expected.z) << what;
}

TEST_F(EditorTest, TheStepCyclesFromATenthToSixtyFour) {
    // The first press gives 2, so the step begins at 1. It doubles up to 64, drops to 0.1 and then
    // goes to 1, not to 0.2.
    const float expected[] = {2, 4, 8, 16, 32, 64, 0.1f, 1, 2};
    for (float step : expected) {
        Step([](Server_Player& a) { a.m_bIRSKey = 1; });
        EXPECT_EQ(m_admin->m_fEditorStep, step);
        // The editor clears the key, so one press moves the step once however many ticks follow.
        EXPECT_FALSE(m_admin->m_bIRSKey);
    }
}

TEST_F(EditorTest, FireSelectsTheFirstTouchedThingThatIsNeitherPlayerNorFireBlock) {
    // This player and the FireBlock overlap the administrator while no pad does, so a null
    // selection proves that both kinds are passed over.
    Player("Other", {kX + 5, kAdminY, 0});  // touching, never selected
    auto* fb = m_build.Place(kType_FireBlock, {kX, kAdminY, 5}, {8, 8, 8});
    Step([](Server_Player& a) { a.m_bFireKey = 1; });
    EXPECT_EQ(m_admin->m_pEditorSelection, nullptr);

    // Made before the touching pad, so taking simply the first pad there is would give the wrong
    // one.
    Pad({kX + 1000, 8, 0});  // not touching
    // Its half width is 50, so its left face is at kX + 8, exactly where the administrator's right
    // face is: faces that just meet count as touching.
    Server_Entity* touched = Pad({kX + 58, 4, 0}, {100, 4, 100});  // its side meets the admin's side
    Step([](Server_Player& a) { a.m_bFireKey = 1; });
    EXPECT_EQ(m_admin->m_pEditorSelection, touched);
    EXPECT_NE(touched, fb);

    // A press that finds nothing does not keep the old selection.
    m_admin->m_vPosition = {kX, 5000, 5000};  // nothing there: fire clears the selection
    Step([](Server_Player& a) { a.m_bFireKey = 1; });
    EXPECT_EQ(m_admin->m_pEditorSelection, nullptr);
}

TEST_F(EditorTest, TheKeysOfEachModeOnTheSelection) {
    using Press = std::function<void(Server_Player&)>;
    const Press plus = [](Server_Player& a) { a.m_bPlusKey = 1; };
    const Press minus = [](Server_Player& a) { a.m_bMinusKey = 1; };
    struct Case {
        const char* name;
        // As the rows use them: 0 self, 1 move, 2 size, 3 texture size, 4 grow and 5 shrink.
        uint8_t mode;
        float step, padY;
        Press press;
        ZUMVector position, size, textureSize;  // of the pad after the step
        // How far the administrator itself moves along x, which is 0 wherever the keys go to the
        // pad.
        float adminDx;
        bool padChanged;
    };
    // The size and the texture size of an untouched pad, for rows that must leave them alone.
    const ZUMVector s0{32, 16, 32}, t0{128, 128, 128};
    // Growing and shrinking change the size by the whole step and the centre by half of it, so one
    // face stays put. From a span of 0 to 16 and a step of 10, PLUS grows to 0 to 26 (height 26,
    // centre 13) or shrinks to 10 to 16 (height 6, centre 13). At y = 100 the span is 92 to 108:
    // MINUS grows to 82 to 108 or shrinks to 92 to 98, both with centre 95. Mode 2 changes the
    // size about a fixed centre.
    const Case cases[] = {
        {"grow: the top rises by the step, the bottom stays on the floor", 4, 10, 8, plus, {kX, 13, 0}, {32, 26, 32}, t0, 0, true},
        {"shrink: the bottom rises by the step, the top stays at 16", 5, 10, 8, plus, {kX, 13, 0}, {32, 6, 32}, t0, 0, true},
        {"grow with MINUS: the bottom sinks", 4, 10, 100, minus, {kX, 95, 0}, {32, 26, 32}, t0, 0, true},
        {"shrink with MINUS: the top sinks", 5, 10, 100, minus, {kX, 95, 0}, {32, 6, 32}, t0, 0, true},
        {"grow with the right arrow", 4, 8, 100, [](Server_Player& a) { a.m_bRightKey = 1; }, {kX + 4, 100, 0}, {40, 16, 32}, t0, 0, true},
        {"grow with the left arrow", 4, 8, 100, [](Server_Player& a) { a.m_bLeftKey = 1; }, {kX - 4, 100, 0}, {40, 16, 32}, t0, 0, true},
        {"grow with the up arrow", 4, 8, 100, [](Server_Player& a) { a.m_bUpKey = 1; }, {kX, 100, 4}, {32, 16, 40}, t0, 0, true},
        {"shrink with the right arrow: the left face moves right", 5, 8, 100, [](Server_Player& a) { a.m_bRightKey = 1; }, {kX + 4, 100, 0}, {24, 16, 32}, t0, 0, true},
        {"shrink with the down arrow", 5, 8, 100, [](Server_Player& a) { a.m_bDownKey = 1; }, {kX, 100, -4}, {32, 16, 24}, t0, 0, true},
        {"move with the up arrow", 1, 2, 100, [](Server_Player& a) { a.m_bUpKey = 1; }, {kX, 100, 2}, s0, t0, 0, true},
        {"move with the left arrow", 1, 2, 100, [](Server_Player& a) { a.m_bLeftKey = 1; }, {kX - 2, 100, 0}, s0, t0, 0, true},
        {"move on all three axes at once", 1, 2, 100,
         [](Server_Player& a) { a.m_bPlusKey = a.m_bUpKey = a.m_bRightKey = 1; }, {kX + 2, 102, 2}, s0, t0, 0, true},
        {"both keys of an axis: PLUS, up and right win", 1, 2, 100,
         [](Server_Player& a) { a.m_bPlusKey = a.m_bMinusKey = a.m_bUpKey = a.m_bDownKey = a.m_bRightKey = a.m_bLeftKey = 1; },
         {kX + 2, 102, 2}, s0, t0, 0, true},
        {"size with PLUS", 2, 4, 100, plus, {kX, 100, 0}, {32, 20, 32}, t0, 0, true},
        {"size with the right arrow", 2, 4, 100, [](Server_Player& a) { a.m_bRightKey = 1; }, {kX, 100, 0}, {36, 16, 32}, t0, 0, true},
        {"texture size with the down arrow", 3, 4, 100, [](Server_Player& a) { a.m_bDownKey = 1; }, {kX, 100, 0}, s0, {128, 128, 124}, 0, true},
        {"self: the arrows move the administrator", 0, 2, 100, [](Server_Player& a) { a.m_bRightKey = 1; }, {kX, 100, 0}, s0, t0, 2, false},
        {"no key: nothing changes", 1, 2, 100, {}, {kX, 100, 0}, s0, t0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server_Entity* pad = SelectedPad({kX, c.padY, 0}, c.mode, c.step);
        // Put back for each case, because the self row moves the administrator.
        m_admin->m_vPosition = {kX, kAdminY, 0};
        m_informer.Clear();
        Step(c.press);
        ExpectVector(pad->m_vPosition, c.position, "position");
        ExpectVector(pad->m_vSize, c.size, "size");
        ExpectVector(pad->m_vTextureSize, c.textureSize, "texture size");
        EXPECT_FLOAT_EQ(m_admin->m_vPosition.x, kX + c.adminDx);
        // Keys on three axes at once still make a single update, and a step that leaves the pad
        // alone makes none.
        EXPECT_EQ(m_informer.CountUpdated(pad), c.padChanged ? 1u : 0u);
        // The administrator is sent once each step, even when no key is down.
        EXPECT_EQ(m_informer.CountUpdated(m_admin), 1u);
        EXPECT_EQ(m_admin->m_pEditorSelection, pad);
        // Removed so that the next case starts with its own pad alone.
        m_game.DestroyAtOnce(pad);
    }
}

TEST_F(EditorTest, HeldArrowsMoveTheSelectionEveryTick) {
    Server_Entity* pad = SelectedPad({kX, 100, 0}, 1, 4);
    for (int tick = 1; tick <= 3; ++tick) {
        // Pressed again before each tick and not released between them, as a held key looks to the
        // editor: z goes to 4, 8 and 12.
        m_admin->m_bUpKey = 1;
        m_game.Tick_Player_Admin(m_admin);
        m_game.ProcessUpdatesAndRemoves();
        EXPECT_FLOAT_EQ(pad->m_vPosition.z, 4.0f * tick);
    }
}

TEST_F(EditorTest, GrowingIsRefusedWhereTheSizeWouldBeTooLargeToMove) {
    struct Case {
        const char* name;
        bool playerBuilt;
        float sizeX;
    };
    // 4999 + 2 = 5001 is over the limit of 5000 for what players built. The step is then refused
    // whole, not cut to 5000.
    const Case cases[] = {{"player-built: refused past 5000", true, 4999}, {"a world pad may grow", false, 5001}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server_Entity* pad = SelectedPad({kX, 100, 0}, 4, 2, [&](Server_Entity* e) { e->SetPlayerBuilt(c.playerBuilt); });
        // Set after placing, so only the width is near the limit.
        pad->m_vSize.x = 4999;
        m_informer.Clear();
        Step([](Server_Player& a) { a.m_bRightKey = 1; });
        EXPECT_EQ(pad->m_vSize.x, c.sizeX);
        // A refused step must not shift the centre either; an accepted one shifts it by half the
        // step, which is 1.
        EXPECT_EQ(pad->m_vPosition.x, c.playerBuilt ? kX : kX + 1);
        EXPECT_EQ(m_informer.CountUpdated(pad), c.playerBuilt ? 0u : 1u);
        m_game.DestroyAtOnce(pad);
    }
}

// A size the keys take to 0 or below is raised to its least in the same step, before anyone is
// told: the world never files or sends an inverted box.
TEST_F(EditorTest, SizesAreClampedInTheSameStep) {
    using Press = std::function<void(Server_Player&)>;
    struct Case {
        const char* name;
        uint8_t mode;
        float padY;
        Press press;
        ZUMVector position, size, textureSize;
    };
    // The centre keeps its half step although the size is clamped. Shrinking with PLUS from 0 to
    // 16 moves the centre from 8 to 40 and would make the height 16 - 64 = -48, which becomes 4.
    // The least size is 4 and the least texture size 2. The last row sinks to 8 - 64 = -56 and is
    // lifted until its bottom rests on the floor, at y = 8.
    const Case cases[] = {
        {"shrink by 64 from a height of 16", 5, 8, [](Server_Player& a) { a.m_bPlusKey = 1; }, {kX, 40, 0}, {32, 4, 32}, {32, 32, 32}},
        {"size MINUS by 64", 2, 100, [](Server_Player& a) { a.m_bMinusKey = 1; }, {kX, 100, 0}, {32, 4, 32}, {32, 32, 32}},
        {"shrink sideways by 64", 5, 100, [](Server_Player& a) { a.m_bLeftKey = 1; }, {kX - 32, 100, 0}, {4, 16, 32}, {32, 32, 32}},
        {"texture size by 64", 3, 100, [](Server_Player& a) { a.m_bLeftKey = 1; }, {kX, 100, 0}, {32, 16, 32}, {2, 32, 32}},
        {"moved below the floor", 1, 8, [](Server_Player& a) { a.m_bMinusKey = 1; }, {kX, 8, 0}, {32, 16, 32}, {32, 32, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the usual texture size of 128 a step of 64 would still leave 64, and the clamp
        // would not be reached.
        Server_Entity* pad = SelectedPad({kX, c.padY, 0}, c.mode, 64, [](Server_Entity* e) {
            e->m_vTextureSize = {32, 32, 32};
        });
        m_informer.Clear();
        Step(c.press);
        ExpectVector(pad->m_vPosition, c.position, "position");
        ExpectVector(pad->m_vSize, c.size, "size");
        ExpectVector(pad->m_vTextureSize, c.textureSize, "texture size");
        // One update means the clamped values are the first and only ones sent.
        EXPECT_EQ(m_informer.CountUpdated(pad), 1u);
        m_game.DestroyAtOnce(pad);
    }
}

TEST_F(EditorTest, TheNewPadKeyOnASelectionChangesTextureOrDrawMode) {
    struct Case {
        uint8_t mode;
        uint16_t texture;
        uint8_t drawMode;
        uint16_t textureAfter;
        uint8_t drawModeAfter;
    };
    // Modes 0, 2 and 4 move to the next texture: 75 gives 76, 76 goes round to 1, and numbers
    // beyond that end, 77 and 100, both give 2. Modes 1, 3 and 5 switch the draw mode: 2 becomes
    // 1, and 0, 1 and 3 become 2.
    const Case cases[] = {
        {0, 76, 2, 1, 2}, {0, 100, 2, 2, 2}, {0, 8, 2, 9, 2}, {0, 0, 2, 1, 2}, {2, 75, 2, 76, 2}, {4, 77, 2, 2, 2},
        {1, 8, 1, 8, 2}, {1, 8, 2, 8, 1}, {1, 8, 3, 8, 2}, {3, 8, 0, 8, 2}, {5, 8, 2, 8, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " texture " << c.texture << " draw mode " << int(c.drawMode));
        Server_Entity* pad = SelectedPad({kX, 100, 0}, c.mode, 1, [&](Server_Entity* e) {
            e->m_usTexture = c.texture;
            e->SetDrawMode(c.drawMode);
        });
        const uint32_t pads = CountPads();
        m_informer.Clear();
        Step([](Server_Player& a) { a.m_bNewPadKey = 1; });
        EXPECT_EQ(pad->m_usTexture, c.textureAfter);
        EXPECT_EQ(pad->GetDrawMode(), c.drawModeAfter);
        EXPECT_FALSE(m_admin->m_bNewPadKey);
        // With a selection this key edits the pad and must not make another.
        EXPECT_EQ(CountPads(), pads);
        EXPECT_EQ(m_informer.CountUpdated(pad), 1u);
        m_game.DestroyAtOnce(pad);
    }
}

TEST_F(EditorTest, NewPadsAreDroppedAtTheAdministratorAndNotSelected) {
    struct Case {
        const char* name;
        bool selection;
        bool key, key2;
        bool made;
    };
    // The two keys differ only when something is selected: the first then edits the selection, the
    // second still makes a pad.
    const Case cases[] = {
        {"the new pad key with nothing selected", false, true, false, true},
        {"the second new pad key with nothing selected", false, false, true, true},
        {"the second new pad key with a selection", true, false, true, true},
        {"the new pad key with a selection edits it instead", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server_Entity* selected = c.selection ? SelectedPad({kX, 500, 0}, 1, 1) : nullptr;
        // Needed for the cases without a selection, where no helper has set this pointer.
        m_admin->m_pEditorSelection = selected;
        // Three different coordinates, so a swapped or forgotten axis would show.
        m_admin->m_vPosition = {kX + 7, 30, 9};
        // Counted after the selected pad is placed, so that one is not taken for a new pad.
        const uint32_t before = CountPads();
        m_informer.Clear();
        Step([&](Server_Player& a) {
            a.m_bNewPadKey = c.key;
            a.m_bNewPadKey2 = c.key2;
        });
        // Both keys are spent whichever of them did the work; one left set would drop another pad
        // on the next step.
        EXPECT_FALSE(m_admin->m_bNewPadKey || m_admin->m_bNewPadKey2);
        EXPECT_EQ(m_admin->m_pEditorSelection, selected);
        ASSERT_EQ(CountPads(), before + (c.made ? 1 : 0));
        if (c.made) {
            ZUMFastArray_Entity& pads = m_game.Group(kGroup_NormalPads);
            // A new pad is appended to its group, so the newest is the last one.
            Server_Entity* pad = pads.EntityAs<Server_Entity>(pads.Count() - 1);
            ExpectVector(pad->m_vPosition, {kX + 7, 30, 9}, "position");
            ExpectVector(pad->m_vSize, {32, 16, 32}, "size");
            ExpectVector(pad->m_vTextureSize, {128, 128, 128}, "texture size");
            EXPECT_EQ(pad->m_usTexture, 8);
            EXPECT_EQ(pad->GetDrawMode(), 2);
            // Pads from the editor belong to no player, unlike blocks that players build.
            EXPECT_EQ(pad->m_pCreator, nullptr);
            EXPECT_FALSE(pad->IsTagPad() || pad->IsPowerup() || pad->IsRemoveAfterGoalUse() || pad->HasMovingBit());
            EXPECT_EQ(m_informer.CountUpdated(pad), 1u);
            m_game.DestroyAtOnce(pad);
        }
        if (selected != nullptr) m_game.DestroyAtOnce(selected);
    }
}

TEST_F(EditorTest, TheModeKeyCyclesOnlyWithASelectionAndEnterReturnsToSelf) {
    Step([](Server_Player& a) { a.m_bBuildingBlockKey = 1; });
    EXPECT_EQ(m_admin->m_ucEditorMode, 0);
    EXPECT_TRUE(m_admin->m_bBuildingBlockKey);  // left for the player tick's builder
    // Cleared by hand, because Step does not release this key.
    m_admin->m_bBuildingBlockKey = 0;

    SelectedPad({kX, 100, 0}, 0, 1);
    // Six modes, so the sixth press is back at 0; two more leave mode 2 for the Enter check below.
    for (uint8_t expected : {1, 2, 3, 4, 5, 0, 1, 2}) {
        Step([](Server_Player& a) { a.m_bBuildingBlockKey = 1; });
        EXPECT_EQ(m_admin->m_ucEditorMode, expected);
        EXPECT_FALSE(m_admin->m_bBuildingBlockKey);
    }
    Step([](Server_Player& a) { a.m_bEnterKey = 1; });
    EXPECT_EQ(m_admin->m_ucEditorMode, 0);

    m_admin->m_ucEditorMode = 3;
    m_admin->m_pEditorSelection = nullptr;
    // No key is pressed: having no selection is enough to bring the mode back to 0.
    Step();
    EXPECT_EQ(m_admin->m_ucEditorMode, 0);
}

TEST_F(EditorTest, DeletingTakesTheThingAwayWithWhatItCounted) {
    Server_Player* builder = Player("Builder", {kX + 3000, kAdminY, 0});
    Server_Player* otherAdmin = Player("Other", {kX + 3000, kAdminY, 300});
    // Twice what one BuildingBlock is worth, so a second deduction would show as 0 instead of
    // stopping at the floor of nothing owned.
    constexpr int64_t kProperty = 1200000;
    struct Case {
        const char* name;
        uint8_t type;
        std::function<void(Server_Entity*)> setup;
        bool alreadyQueued;
        int64_t propertyLost;
    };
    // The texture is all that tells the two blocks apart here: 42 costs the builder 600,000 when
    // deleted, 43 costs nothing.
    auto built = [builder](uint16_t texture) {
        return [builder, texture](Server_Entity* e) {
            e->SetPlayerBuilt(true);
            e->m_usTexture = texture;
            e->m_pCreator = builder;
        };
    };
    const Case cases[] = {
        {"a BuildingBlock: its builder loses its value", kType_NormalPad, built(42), false, 600000},
        {"a BuildingBlock already on its way out: no second loss", kType_NormalPad, built(42), true, 0},
        {"a StoneBlock costs nothing", kType_NormalPad, built(43), false, 0},
        {"a defender cube", kType_KestroCube, [](Server_Entity* e) { e->SetMovingBit(false); }, false, 0},
        {"a palace cube", kType_PalaceCube, {}, false, 0},
        {"a roaming cube", kType_LumabelCube, {}, false, 0},
        {"a chasing cube", kType_GrumboldCube, {}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for each case, since the first one lowers it.
        builder->m_iPropertyValue = kProperty;
        Server_Entity* e = m_build.Place(c.type, {kX, 500, 0}, {32, 32, 32}, c.setup);
        Server_FireBlock* fb = nullptr;
        if (c.type != kType_NormalPad) {  // what it shot must not point at it once it is gone
            fb = m_build.Place<Server_FireBlock>(kType_FireBlock, {kX, 2000, 0}, {8, 8, 8});
            fb->m_pOwner = e;
        }
        m_admin->m_pEditorSelection = e;
        // A second administrator holds the same thing selected; that pointer must be cleared too,
        // though the other one pressed the key.
        otherAdmin->m_pEditorSelection = e;
        // Queued before the informer is cleared, so the announcement made here is not counted
        // below.
        if (c.alreadyQueued) m_game.QueueForRemoval(e);
        // A queued thing stays in the group until the queues are drained, so this count includes
        // it in every case.
        const uint32_t before = m_game.Group(kGroup_All).Count();
        m_informer.Clear();
        m_admin->m_bDeleteKey = 1;
        // Called without Step, because the checks that follow look at the time between queueing
        // and draining.
        m_game.Tick_Player_Admin(m_admin);
        EXPECT_FALSE(m_admin->m_bDeleteKey);
        EXPECT_EQ(builder->m_iPropertyValue, kProperty - c.propertyLost);
        // The builder is told during the editor's own tick, before the queues are drained.
        EXPECT_EQ(m_informer.CountUpdated(builder), c.propertyLost != 0 ? 1u : 0u);
        EXPECT_EQ(m_informer.CountRemoved(e), c.alreadyQueued ? 0u : 1u);  // announced once, when it was queued
        m_game.ProcessUpdatesAndRemoves();
        // One fewer, also for the pad that was queued before: it is taken out once, not twice.
        EXPECT_EQ(m_game.Group(kGroup_All).Count(), before - 1);
        EXPECT_EQ(m_admin->m_pEditorSelection, nullptr);
        EXPECT_EQ(otherAdmin->m_pEditorSelection, nullptr);
        if (fb != nullptr) {
            EXPECT_EQ(fb->m_pOwner, nullptr);
            m_game.DestroyAtOnce(fb);
        }
    }
}

TEST_F(EditorTest, APowerupPadTakesItsSpawnRowAlongAndLosesItWhenDeleted) {
    const ZUMVector spawn{kX, 100, 0};
    Server_Entity* pad = SelectedPad(spawn, 1, 2, [&](Server_Entity* e) {
        e->m_pGoalPad = new GoalPadStuff();
        e->m_pGoalPad->m_usKind = 5;
        // Starts equal to the pad's position, as the row in the table does, so the move below can
        // be seen in both.
        e->m_pGoalPad->m_vSpawnPoint = spawn;
        e->SetPowerup(true);
    });
    Step([](Server_Player& a) { a.m_bRightKey = 1; });
    ASSERT_EQ(g_tableCalls.size(), 1u);
    EXPECT_TRUE(g_tableCalls[0].move);
    // The hook gets the old place as well as the new one, so the old one has to be kept until
    // after the pad has moved.
    ExpectVector(g_tableCalls[0].from, spawn, "row before");
    ExpectVector(g_tableCalls[0].to, {kX + 2, 100, 0}, "row after");
    // Must follow the pad: a spawn point left at the old place would no longer agree with the
    // moved row.
    ExpectVector(pad->m_pGoalPad->m_vSpawnPoint, {kX + 2, 100, 0}, "spawn point");

    Step([](Server_Player& a) { a.m_bDeleteKey = 1; });
    ASSERT_EQ(g_tableCalls.size(), 2u);
    EXPECT_FALSE(g_tableCalls[1].move);
    // The removal names the place after the move, which is where the row is by now.
    ExpectVector(g_tableCalls[1].from, {kX + 2, 100, 0}, "row removed");
    EXPECT_EQ(CountPads(), 0u);
}

TEST_F(EditorTest, EveryStepLeavesTheAdministratorUnrotatedUnhurtAndAboveTheFloor) {
    // Gives the administrator a rotation, so the null pointer found after the step shows that the
    // editor dropped it.
    m_admin->SetYaw(1.0f);
    m_admin->m_uiHitPoints = 12;
    m_admin->m_vVelocity = {3, 4, 5};
    m_admin->m_vPosition.y = 2;
    Step();
    EXPECT_EQ(m_admin->m_pRotation, nullptr);
    EXPECT_EQ(m_admin->m_uiHitPoints, 9999u);
    // Only the vertical part is stopped; x and z come through unchanged.
    ExpectVector(m_admin->m_vVelocity, {3, 0, 5}, "velocity");
    // Raised from 2 to half its height of 16, so that its feet are exactly on the floor.
    EXPECT_EQ(m_admin->m_vPosition.y, 8.0f);
}

// The player tick runs the editor only for administrators; one whose level went to 0 leaves it,
// so that the tick no longer holds it still.
TEST_F(EditorTest, ADemotedAdministratorLeavesTheEditorAndWalksAgain) {
    // Its level is not set, so it is no administrator, yet its editor flag is still on: the state
    // that a demotion leaves behind.
    Server_Player* demoted = Player("Demoted", {kX + 3000, kAdminY, 0});
    demoted->m_bEditorOn = 1;
    demoted->m_fThrottle = 1.0f;
    demoted->m_bUpKey = 1;
    // The other administrator is the control: its hit points coming back to 9999 show that the
    // editor did run in these same ticks.
    m_admin->m_uiHitPoints = 12;
    // Whole game ticks this time, since it is the player tick that decides who gets the editor.
    ASSERT_TRUE(testsupport::RunTicks(m_game, 3));
    EXPECT_FALSE(demoted->m_bEditorOn);
    // It started at z = 0, so any distance shows that it walks again.
    EXPECT_GT(demoted->m_vPosition.z, 0.0f);
    EXPECT_TRUE(m_admin->m_bEditorOn);
    EXPECT_EQ(m_admin->m_uiHitPoints, 9999u);
}

}  // namespace
