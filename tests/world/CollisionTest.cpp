// Swept-box collision: single sweeps and whole moves against a brute-force oracle, the exact
// numbers of the pass scheme, the movers' reactions and riders, the player's move, and the zone
// box and pass stamp that decide which entities a sweep sees.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "game/Game.h"
#include "game/Server_Player.h"
#include "support/RecordingInformer.h"
#include "support/WorldBuilder.h"
#include "support/ZoneOracle.h"
#include "world/CoreVelocityClipping_2.h"
#include "world/SweepOracle.h"

namespace {

constexpr float kYaw45 = 0.7853982f;
constexpr double kDistanceTolerance = 0.01;  // units along the move

enum Axis { X = 0, Y = 1, Z = 2 };

float& Comp(ZUMVector& v, int a) { return a == X ? v.x : (a == Y ? v.y : v.z); }

// An entity of a world under test.
struct Thing {
    uint8_t type;
    ZUMVector pos, size;
    float yaw = 0.0f, pitch = 0.0f, roll = 0.0f;
};

// What each reaction saw when it was called.
struct ReactionCall {
    std::string name;
    const Server_Entity* hit;
    ZUMVector moverVelocity;
    float verticalSpeed;
};
std::vector<ReactionCall>* g_pCalls = nullptr;

class CollisionTest : public ::testing::Test {
protected:
    CollisionTest() {
        m_game.SetClientInformer(&m_informer);
        g_pCalls = &m_calls;
        vc::g_pfnReactionProbe = [](Game& g, const char* name) {
            const Server_Entity* m = g.m_pVC_Mover;
            const float vs = m->GetTypeCode() == kType_Player ? static_cast<const Server_Player*>(m)->m_fVerticalSpeed : 0.0f;
            g_pCalls->push_back({name, g.m_pVC_Hit, m->m_vVelocity, vs});
        };
    }
    ~CollisionTest() override {
        vc::g_pfnReactionProbe = nullptr;
        g_pCalls = nullptr;
    }

    Server_Entity* Add(const Thing& t) {
        Server_Entity* e = m_build.Place(t.type, t.pos, t.size, [&](Server_Entity* e) {
            if (t.yaw != 0.0f) e->SetYaw(t.yaw);
            if (t.pitch != 0.0f) e->SetPitch(t.pitch);
            if (t.roll != 0.0f) e->SetRoll(t.roll);
        });
        return e;
    }
    Server_Entity* Pad(ZUMVector pos, ZUMVector size) { return Add({kType_NormalPad, pos, size}); }
    Server_Player* Player(ZUMVector pos) { return m_build.Place<Server_Player>(kType_Player, pos, {16, 16, 16}); }

    // One pass of the scheme up to the sweep (steps 1 to 3), by amount along the axis.
    void Sweep(Server_Entity* mover, int axis, float amount) {
        mover->m_vVelocity = {0, 0, 0};
        Comp(mover->m_vVelocity, axis) = amount;
        m_game.m_pVC_Mover = mover;
        m_game.m_fVC_EarliestTime = 1.0f;
        m_game.m_vVC_Move = mover->m_vVelocity;
        m_game.m_pVC_Hit = nullptr;
        if (axis == X) m_game.VC_SetMovingFace_X();
        if (axis == Y) m_game.VC_SetMovingFace_Y();
        if (axis == Z) m_game.VC_SetMovingFace_Z();
        m_game.VC_ClipAll_2();
    }

    std::vector<std::string> CallNames() const {
        std::vector<std::string> out;
        for (const ReactionCall& c : m_calls) out.push_back(c.name);
        return out;
    }

    testsupport::ScopedWorldPools m_pools;
    testsupport::RecordingInformer m_informer;
    Game m_game;
    testsupport::WorldBuilder m_build{m_game};
    std::vector<ReactionCall> m_calls;
};

// ---- single sweeps against the oracle

struct SweepCase {
    const char* name;
    std::vector<Thing> things;
    ZUMVector moverPos, moverSize;
    int axis;
    float move;
    bool expectHit;  // keeps each case meaningful
};

const Thing kFloorPad{kType_NormalPad, {0, 50, 0}, {100, 100, 100}};  // top at 100

const SweepCase kSweepCases[] = {
    {"falls onto a pad", {kFloorPad}, {0, 110, 0}, {10, 10, 10}, Y, -10, true},
    {"rises into a ceiling", {{kType_NormalPad, {0, 200, 0}, {100, 20, 100}}}, {0, 170, 0}, {10, 10, 10}, Y, 30, true},
    {"moves plus x into a wall", {{kType_NormalPad, {100, 50, 0}, {20, 100, 100}}}, {50, 50, 0}, {10, 10, 10}, X, 70, true},
    {"moves minus x into a wall", {{kType_NormalPad, {-100, 50, 0}, {20, 100, 100}}}, {-50, 50, 0}, {10, 10, 10}, X, -70, true},
    {"moves plus z into a wall", {{kType_NormalPad, {0, 50, 100}, {100, 100, 20}}}, {0, 50, 50}, {10, 10, 10}, Z, 70, true},
    {"moves minus z into a wall", {{kType_NormalPad, {0, 50, -100}, {100, 100, 20}}}, {0, 50, -50}, {10, 10, 10}, Z, -70, true},
    {"clips a corner by a sliver", {kFloorPad}, {54.5f, 110, 54.5f}, {10, 10, 10}, Y, -10, true},
    {"passes a corner flush", {kFloorPad}, {55, 110, 55}, {10, 10, 10}, Y, -10, false},
    {"slides down flush with a wall's side", {{kType_NormalPad, {100, 50, 0}, {20, 100, 100}}}, {85, 120, 0}, {10, 10, 10}, Y, -60, false},
    {"already inside moves out freely", {kFloorPad}, {0, 98, 0}, {10, 10, 10}, Y, -5, false},
    {"rests on a top", {kFloorPad}, {0, 105, 0}, {10, 10, 10}, Y, -1, true},
    {"slides along the top it rests on", {kFloorPad}, {0, 105, 0}, {10, 10, 10}, X, 30, false},
    {"ends flush with a top", {kFloorPad}, {0, 110, 0}, {10, 10, 10}, Y, -5, false},
    {"a fast mover meets a thin pad", {{kType_NormalPad, {0, 100, 0}, {200, 1, 200}}}, {0, 4000, 0}, {10, 10, 10}, Y, -5000, true},
    {"a wide mover reaching below its centre's cell lands",
     {{kType_NormalPad, {850, 100, 0}, {1900, 20, 100}}}, {2001, 200, 0}, {1000, 20, 100}, Y, -100, true},
    {"a wide mover reaching below its centre's cell in y walks into a low wall",
     {{kType_NormalPad, {300, 850, 0}, {20, 1900, 100}}}, {0, 2001, 0}, {100, 1000, 100}, X, 400, true},
    {"a wide mover reaching below its centre's cell in z walks into a wall",
     {{kType_NormalPad, {300, 50, 850}, {20, 100, 1900}}}, {0, 50, 2001}, {100, 100, 1000}, X, 400, true},
    {"lands just past a cell edge at a negative coordinate",
     {{kType_NormalPad, {-1000, -1000.25f, 0}, {100, 1999.9f, 100}}}, {-1000, 5.0f, 0}, {10, 10, 10}, Y, -0.5f, true},
    {"falls onto a pitched ramp", {{kType_NormalPad, {0, 100, 0}, {400, 20, 400}, 0, 0.3f, 0}}, {0, 250, 0}, {20, 20, 20}, Y, -150, true},
    {"falls onto a rolled ramp", {{kType_NormalPad, {0, 100, 0}, {400, 20, 400}, 0, 0, -0.25f}}, {30, 250, 10}, {20, 20, 20}, Y, -150, true},
    {"meets the leading edge of a turned block", {{kType_NormalPad, {200, 100, 0}, {40, 20, 40}, kYaw45}}, {100, 100, 0}, {100, 100, 100}, X, 100, true},
    {"passes beside a turned block", {{kType_NormalPad, {200, 100, 200}, {40, 20, 40}, kYaw45}}, {100, 100, 0}, {100, 100, 100}, X, 200, false},
    {"a fire block is never in the way", {{kType_FireBlock, {0, 50, 0}, {100, 10, 100}}}, {0, 110, 0}, {10, 10, 10}, Y, -100, false},
    {"a turned defender cube blocks as its axis-aligned box", {{kType_KestroCube, {0, 50, 0}, {100, 100, 100}, 0.5f}}, {0, 110, 0}, {10, 10, 10}, Y, -20, true},
    {"the nearest of several kinds is hit",
     {kFloorPad, {kType_PalaceCube, {0, 130, 0}, {60, 20, 60}}, {kType_Player, {20, 150, 0}, {16, 16, 16}},
      {kType_LumabelCube, {-20, 170, 20}, {20, 20, 20}}, {kType_GrumboldCube, {0, 185, -20}, {20, 10, 20}}},
     {0, 300, 0}, {60, 10, 60}, Y, -200, true},
    {"nothing in reach", {kFloorPad}, {5000, 110, 0}, {10, 10, 10}, Y, -50, false},
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class SweepOracleTest : public CollisionTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(SweepOracleTest, HitsWhatTheBruteForceSweepHits) {
    const SweepCase& c = GetParam();
    for (const Thing& t : c.things) Add(t);
    Server_Entity* mover = Pad(c.moverPos, c.moverSize);

    const sweep_oracle::Hit expected = sweep_oracle::Sweep(m_game, mover, c.axis, c.move);
    ASSERT_EQ(expected.entity != nullptr, c.expectHit) << "the case does not show what it is named for";

    Sweep(mover, c.axis, c.move);
    EXPECT_EQ(m_game.m_pVC_Hit, expected.entity);
    if (expected.entity != nullptr) {
        EXPECT_NEAR(m_game.m_fVC_EarliestTime * std::fabs(c.move), expected.t * std::fabs(c.move), kDistanceTolerance);
    } else {
        EXPECT_EQ(m_game.m_fVC_EarliestTime, 1.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SweepOracleTest, ::testing::ValuesIn(kSweepCases),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// ---- whole moves against the oracle, pass by pass

// The mover's own passes, replayed on the oracle in double: for each pass the earliest contact,
// the back-off of 0.01 of the move, the component scaled, the centre moved.
struct OracleMover {
    const World& world;
    Server_Entity* probe;  // stands at the oracle's position between passes

    double Pass(int axis, double& component) {
        sweep_oracle::Hit h = sweep_oracle::Sweep(world, probe, axis, component);
        double t = h.t;
        if (t < 1.0) t = std::max(0.0, t - 0.01);
        component *= t;
        Comp(probe->m_vPosition, axis) = static_cast<float>(Comp(probe->m_vPosition, axis) + component);
        return t;
    }
};

struct MoveCase {
    const char* name;
    ZUMVector pos, size, velocity;
};

// A room: floor, two walls, a low beam, a ramp and a turned post.
const Thing kRoom[] = {
    {kType_NormalPad, {0, -10, 0}, {2000, 20, 2000}},
    {kType_NormalPad, {300, 100, 0}, {20, 200, 600}},
    {kType_NormalPad, {0, 100, -300}, {600, 200, 20}},
    {kType_NormalPad, {0, 180, 100}, {600, 20, 20}},
    {kType_NormalPad, {-300, 40, 200}, {200, 20, 200}, 0, 0.2f, 0},
    {kType_PalaceCube, {-100, 50, -100}, {50, 100, 50}},
};

const MoveCase kMoveCases[] = {
    {"diagonal into a corner", {250, 40, -250}, {20, 20, 20}, {40, -5, -40}},
    {"falls and slides into a wall", {260, 60, 0}, {20, 20, 20}, {50, -70, 5}},
    {"rises into a beam while drifting", {0, 150, 110}, {20, 20, 20}, {3, 30, -4}},
    {"drops onto a ramp", {-300, 120, 200}, {20, 20, 20}, {-2, -80, 1}},
    {"passes a palace corner", {-140, 50, -160}, {20, 20, 20}, {35, 0, 35}},
    {"free flight", {0, 400, 0}, {20, 20, 20}, {10, 10, 10}},
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.name; }

class MoveOracleTest : public CollisionTest, public ::testing::WithParamInterface<MoveCase> {
protected:
    void Build() {
        for (const Thing& t : kRoom) Add(t);
    }
};

TEST_P(MoveOracleTest, SecondKindCubeMovesAsTheOracleDoes) {
    const MoveCase& c = GetParam();
    Build();
    auto* probe = Pad({0, -5000, 0}, c.size);  // far below everything, out of every sweep
    auto* cube = Add({kType_SerafindeCube, c.pos, c.size});
    cube->m_vVelocity = c.velocity;

    // The oracle's probe stands where the cube would; the cube is no candidate of its own sweep.
    probe->m_vPosition = c.pos;
    const ZUMVector start = c.pos;
    cube->m_vPosition = {0, -9000, 0};
    OracleMover oracle{m_game, probe};
    double v[3] = {c.velocity.x, c.velocity.y, c.velocity.z};
    oracle.Pass(X, v[0]);
    oracle.Pass(Y, v[1]);
    oracle.Pass(Z, v[2]);
    const ZUMVector expected = probe->m_vPosition;
    probe->m_vPosition = {0, -5000, 0};
    cube->m_vPosition = start;

    m_game.m_pVC_Mover = cube;
    m_game.VC_SFC_Feb_01_2003();
    EXPECT_NEAR(cube->m_vPosition.x, expected.x, kDistanceTolerance);
    EXPECT_NEAR(cube->m_vPosition.y, expected.y, kDistanceTolerance);
    EXPECT_NEAR(cube->m_vPosition.z, expected.z, kDistanceTolerance);
    EXPECT_NEAR(cube->m_vVelocity.x, v[0], kDistanceTolerance);
    EXPECT_NEAR(cube->m_vVelocity.y, v[1], kDistanceTolerance);
    EXPECT_NEAR(cube->m_vVelocity.z, v[2], kDistanceTolerance);
}

TEST_P(MoveOracleTest, PlayerMovesAsTheOracleDoes) {
    const MoveCase& c = GetParam();
    Build();
    Server_Entity* probe = Pad({0, -5000, 0}, {16, 16, 16});
    Server_Player* p = Player({0, -9000, 0});

    // Vertical speed first, then the y, z and x velocity; y never below half the height after
    // the two vertical passes; a vertical speed below 0.01 stops.
    probe->m_vPosition = c.pos;
    OracleMover oracle{m_game, probe};
    double vs = c.velocity.y, v[3] = {c.velocity.x, -1.0, c.velocity.z};
    oracle.Pass(Y, vs);
    if (std::fabs(vs) < 0.01) {
        probe->m_vPosition.y = static_cast<float>(probe->m_vPosition.y - vs);
        vs = 0.0;
    }
    probe->m_vPosition.y = std::max(probe->m_vPosition.y, 8.0f);
    oracle.Pass(Y, v[1]);
    probe->m_vPosition.y = std::max(probe->m_vPosition.y, 8.0f);
    oracle.Pass(Z, v[2]);
    oracle.Pass(X, v[0]);
    const ZUMVector expected = probe->m_vPosition;
    probe->m_vPosition = {0, -5000, 0};

    p->m_vPosition = c.pos;
    p->m_vVelocity = {c.velocity.x, -1.0f, c.velocity.z};
    p->m_fVerticalSpeed = c.velocity.y;
    m_game.m_pVC_Mover = p;
    m_game.VC_Player();
    EXPECT_NEAR(p->m_vPosition.x, expected.x, kDistanceTolerance);
    EXPECT_NEAR(p->m_vPosition.y, expected.y, kDistanceTolerance);
    EXPECT_NEAR(p->m_vPosition.z, expected.z, kDistanceTolerance);
    EXPECT_NEAR(p->m_fVerticalSpeed, vs, kDistanceTolerance);
    EXPECT_NEAR(p->m_vVelocity.x, v[0], kDistanceTolerance);
    EXPECT_NEAR(p->m_vVelocity.z, v[2], kDistanceTolerance);
}

INSTANTIATE_TEST_SUITE_P(Cases, MoveOracleTest, ::testing::ValuesIn(kMoveCases),
                         [](const ::testing::TestParamInfo<MoveCase>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// ---- exact numbers of the pass scheme

TEST_F(CollisionTest, FallingTenOntoAPadFiveBelowMovesFourPointNine) {
    Server_Entity* pad = Add(kFloorPad);
    auto* cube = Add({kType_SerafindeCube, {0, 110, 0}, {10, 10, 10}});
    Sweep(cube, Y, -10.0f);
    EXPECT_EQ(m_game.m_pVC_Hit, pad);
    EXPECT_EQ(m_game.m_fVC_EarliestTime, 0.5f);

    cube->m_vVelocity = {0, -10, 0};
    m_game.m_pVC_Mover = cube;
    m_game.VC_SFC_Feb_01_2003();
    const float scaled = -10.0f * (0.5f - 0.01f);
    EXPECT_EQ(cube->m_vVelocity.y, scaled);
    EXPECT_EQ(cube->m_vPosition.y, 110.0f + scaled);
}

TEST_F(CollisionTest, EqualTimesKeepTheListSearchedFirst) {
    // Same top in the same zones: pads are searched before palace cubes, players and the rest.
    Add({kType_PalaceCube, {1020, 50, 1000}, {40, 100, 40}});
    Server_Entity* pad = Pad({980, 50, 1000}, {40, 100, 40});
    Add({kType_Player, {1000, 92, 1030}, {16, 16, 16}});
    auto* cube = Add({kType_SerafindeCube, {1000, 110, 1000}, {80, 10, 80}});
    Sweep(cube, Y, -10.0f);
    EXPECT_EQ(m_game.m_pVC_Hit, pad);
    EXPECT_EQ(m_game.m_fVC_EarliestTime, 0.5f);
}

TEST_F(CollisionTest, AZeroMoveHitsNothing) {
    Add(kFloorPad);
    auto* cube = Add({kType_SerafindeCube, {0, 105, 0}, {10, 10, 10}});
    Sweep(cube, Y, 0.0f);
    EXPECT_EQ(m_game.m_pVC_Hit, nullptr);
    EXPECT_EQ(m_game.m_fVC_EarliestTime, 1.0f);
}

// ---- pass stamps

TEST_F(CollisionTest, EachSweepStampsOncePerCallNotPerZone) {
    Server_Entity* big = Pad({0, 50, 0}, {6000, 100, 6000});  // in many zones of the box
    auto* cube = Add({kType_SerafindeCube, {1999, 2100, 1999}, {10, 10, 10}});
    const uint32_t before = m_game.m_uiVC_PassCounter;
    Sweep(cube, Y, -3000.0f);
    EXPECT_EQ(m_game.m_uiVC_PassCounter, before + 1);
    EXPECT_EQ(big->m_uiCollisionPassStamp, m_game.m_uiVC_PassCounter);
    EXPECT_EQ(m_game.m_pVC_Hit, big);

    // A sweep that finds no zone does not count.
    Server_Entity loner;  // not in the world: its box meets only empty cells
    loner.m_vPosition = {-100000, 20000, -100000};
    loner.m_vSize = {10, 10, 10};
    Sweep(&loner, Y, -5.0f);
    EXPECT_EQ(m_game.m_uiVC_PassCounter, before + 1);
    EXPECT_EQ(m_game.m_pVC_Hit, nullptr);
}

TEST_F(CollisionTest, ACounterWrapStillSeesNewAndOldEntities) {
    Server_Entity* pad = Add(kFloorPad);
    auto* cube = Add({kType_SerafindeCube, {0, 110, 0}, {10, 10, 10}});
    // 0: made since the last sweep; 1: examined 2^32 sweeps ago, the counter's value after the wrap.
    for (uint32_t stamp : {0u, 1u}) {
        pad->m_uiCollisionPassStamp = stamp;
        m_game.m_uiVC_PassCounter = 0xFFFFFFFFu;
        Sweep(cube, Y, -10.0f);
        EXPECT_EQ(m_game.m_pVC_Hit, pad) << "stamp " << stamp;
        EXPECT_EQ(m_game.m_uiVC_PassCounter, 1u);
    }
}

// ---- the zone box

// Narrow movers away from cell edges walk exactly the zones of the box as first written (centre
// line plus one cell up on the lateral axes), so their results are unchanged.
TEST_F(CollisionTest, NarrowMoversWalkTheZonesOfTheCentreLineBox) {
    for (float x : {-150000.0f, -3001.5f, -1000.0f, 0.0f, 17.25f, 1500.0f, 99999.0f}) {
        for (float y : {10.0f, 999.5f, 25000.0f}) {
            Pad({x, y, -500}, {4000, 4000, 4000});  // fills the neighbourhood with zones
        }
    }
    struct Narrow { ZUMVector pos; int axis; float move; };
    const Narrow cases[] = {
        {{-1000, 1000, -500}, Y, -30}, {{17.25f, 999.5f, -500}, X, 25}, {{1500, 25000, -500}, Z, -40},
        {{-3001.5f, 10, -500}, X, -12}, {{99999, 1000, -1000}, Y, 50},
    };
    for (const Narrow& n : cases) {
        Server_Entity mover;
        mover.m_vPosition = n.pos;
        mover.m_vSize = {16, 16, 16};
        mover.m_vVelocity = {0, 0, 0};
        Comp(mover.m_vVelocity, n.axis) = n.move;
        m_game.m_pVC_Mover = &mover;
        m_game.m_vVC_Move = mover.m_vVelocity;
        m_game.VC_SetZoneLimits();

        // The box as first written: on the move axis from the centre to the swept leading face,
        // elsewhere the centre alone; whole numbers toward zero; one cell more up every axis.
        ZoneLooperBox centreLine = m_game.m_VC_ZoneBox;
        const float c[3] = {n.pos.x, n.pos.y, n.pos.z};
        float* mins[3] = {&centreLine.xMin, &centreLine.yMin, &centreLine.zMin};
        float* maxs[3] = {&centreLine.xMax, &centreLine.yMax, &centreLine.zMax};
        for (int a = 0; a < 3; ++a) {
            const float d = a == n.axis ? n.move : 0.0f;
            *mins[a] = d < 0 ? std::trunc(c[a] - 8.0f + d) : std::trunc(c[a]);
            *maxs[a] = (d > 0 ? std::trunc(c[a] + 8.0f + d) : std::trunc(c[a])) + 2000.0f;
        }
        EXPECT_EQ(oracle::WalkByCells(m_game.m_grid, m_game.m_VC_ZoneBox), oracle::WalkByCells(m_game.m_grid, centreLine))
            << "mover at " << n.pos.x << ", " << n.pos.y << ", " << n.pos.z;
    }
}

TEST_F(CollisionTest, AWideMoversBoxReachesTheCellsItsWidthCovers) {
    Server_Entity mover;
    mover.m_vPosition = {2001, 200, -2001};
    mover.m_vSize = {1000, 20, 1000};
    m_game.m_pVC_Mover = &mover;
    m_game.m_vVC_Move = {0, -100, 0};
    m_game.VC_SetZoneLimits();
    const ZoneLooperBox& b = m_game.m_VC_ZoneBox;
    EXPECT_EQ(b.xMin, 1501.0f);
    EXPECT_EQ(b.xMax, 2501.0f + 2000.0f);
    EXPECT_EQ(b.zMin, -2501.0f);
    EXPECT_EQ(b.zMax, -1501.0f + 2000.0f);
    EXPECT_EQ(b.yMin, std::floor(200.0f - 10.0f - 100.0f));
    EXPECT_EQ(b.yMax, 200.0f + 2000.0f);
    EXPECT_EQ(b.xStep, 2000.0f);
}

// A thing moved earlier in the tick is still filed where it was until the tick regroups it. The
// sweep passes over the zones beyond its reach, but not so tightly that it misses one that came
// down across a cell edge into the mover's way since it was filed.
TEST_F(CollisionTest, AThingMovedAcrossACellEdgeSinceItWasFiledIsStillHit) {
    Server_Entity* other = Player({13, 108, 500});  // filed in the cells from x = 0 up
    other->m_vPosition.x = -10.0f;                  // now just below the edge, not refiled
    Server_Player* mover = Player({-40, 108, 500});
    Sweep(mover, X, 30.0f);
    EXPECT_EQ(m_game.m_pVC_Hit, other);
    EXPECT_EQ(m_game.m_fVC_EarliestTime, (-18.0f - -32.0f) / 30.0f);
}

// ---- the movers' reactions and riders

struct ReactionCase {
    const char* name;
    uint8_t moverType;
    void (Game::*mover)();
    std::vector<std::string> calls;
    bool groundedByY;
};

const ReactionCase kReactionCases[] = {
    {"VC_NP", kType_NormalPad, &Game::VC_NP, {"NP_ReactToHit_General", "NP_ReactToHit_General"}, false},
    {"VC_Kestro", kType_KestroCube, &Game::VC_Kestro, {"NP_ReactToHit_General", "NP_ReactToHit_General"}, false},
    {"VC_LMC", kType_LumabelCube, &Game::VC_LMC,
     {"LMC_ReactToHit_General", "LMC_ReactToHit_General", "LMC_ReactToHit_General"}, true},
    {"VC_SFC_Feb_01_2003", kType_SerafindeCube, &Game::VC_SFC_Feb_01_2003, {}, false},
};

TEST_F(CollisionTest, EachMoverReactsInItsOwnPasses) {
    for (const ReactionCase& rc : kReactionCases) {
        SCOPED_TRACE(rc.name);
        Server_Entity* east = Pad({40, 50, 0}, {20, 100, 200});
        Server_Entity* floor = Pad({0, -10, 0}, {200, 20, 200});
        Server_Entity* south = Pad({0, 50, 40}, {200, 100, 20});
        Server_Entity* mover = Add({rc.moverType, {0, 20, 0}, {20, 20, 20}});
        mover->m_vVelocity = {40, -20, 40};
        mover->SetOnGround(false);
        m_calls.clear();
        m_game.m_pVC_Mover = mover;
        (m_game.*rc.mover)();

        EXPECT_EQ(CallNames(), rc.calls);
        if (rc.calls.size() == 2) {
            EXPECT_EQ(m_calls[0].hit, east);
            EXPECT_EQ(m_calls[1].hit, south);
        } else if (rc.calls.size() == 3) {
            EXPECT_EQ(m_calls[0].hit, east);
            EXPECT_EQ(m_calls[1].hit, floor);
            EXPECT_EQ(m_calls[2].hit, south);
        }
        EXPECT_EQ(mover->IsOnGround(), rc.groundedByY);
        // Each pass is stopped at half its move (walls 20 away in x and z, the floor 10 below).
        EXPECT_EQ(mover->m_vPosition.x, 40.0f * (0.5f - 0.01f));
        EXPECT_EQ(mover->m_vPosition.y, 20.0f - 20.0f * (0.5f - 0.01f));
        EXPECT_EQ(mover->m_vPosition.z, 40.0f * (0.5f - 0.01f));
        for (Server_Entity* e : {east, floor, south, mover}) m_game.ProperDestroy(e);
    }
}

TEST_F(CollisionTest, FirstKindCubeSavesItsVelocitySecondKindLeavesIt) {
    auto* lmc = Add({kType_LumabelCube, {0, 500, 0}, {20, 20, 20}});
    lmc->m_vVelocity = {1, 2, 3};
    m_game.m_pVC_Mover = lmc;
    m_game.VC_LMC();
    EXPECT_EQ(m_game.m_vVC_SavedVelocity, (ZUMVector{1, 2, 3}));

    auto* sfc = Add({kType_SerafindeCube, {500, 500, 0}, {20, 20, 20}});
    sfc->m_vVelocity = {7, 8, 9};
    m_game.m_pVC_Mover = sfc;
    m_game.VC_SFC_Feb_01_2003();
    EXPECT_EQ(m_game.m_vVC_SavedVelocity, (ZUMVector{1, 2, 3}));
}

struct RiderCase {
    const char* name;
    uint8_t moverType;
    void (Game::*mover)();
    uint8_t expectedHold;
};

const RiderCase kRiderCases[] = {
    {"VC_NP", kType_NormalPad, &Game::VC_NP, 5},
    {"VC_Kestro", kType_KestroCube, &Game::VC_Kestro, 0},
    {"VC_LMC", kType_LumabelCube, &Game::VC_LMC, 0},
    {"VC_SFC_Feb_01_2003", kType_SerafindeCube, &Game::VC_SFC_Feb_01_2003, 0},
};

TEST_F(CollisionTest, RidersGoUpTheWholeWayAndSidewaysAsFarAsTheMoverWent) {
    for (const RiderCase& rc : kRiderCases) {
        SCOPED_TRACE(rc.name);
        // A ceiling touching the mover's top and a wall 5 ahead in x: the mover does not rise and
        // gets half of its x move (less the back-off); the rider still rises by the whole 25.
        Server_Entity* ceiling = Pad({0, 130, 0}, {400, 20, 400});
        Server_Entity* wall = Pad({35, 150, 0}, {20, 300, 400});
        Server_Entity* mover = Add({rc.moverType, {0, 110, 0}, {40, 20, 40}});
        Server_Player* rider = Player({0, 128, 0});
        mover->m_riders.push_back(rider);
        rider->m_pStoodOn = mover;
        rider->m_bMoving = 0;
        rider->m_sStillCounter = 3;
        rider->m_ucMovementHold = 0;
        mover->m_vVelocity = {10, 25, 0};
        m_informer.Clear();

        m_game.m_pVC_Mover = mover;
        (m_game.*rc.mover)();
        const float carriedX = 10.0f * (0.5f - 0.01f);
        EXPECT_EQ(mover->m_vPosition.y, 110.0f);
        EXPECT_EQ(mover->m_vVelocity.x, carriedX);
        EXPECT_EQ(rider->m_vPosition.x, carriedX);
        EXPECT_EQ(rider->m_vPosition.y, 153.0f);
        EXPECT_EQ(rider->m_vPosition.z, 0.0f);
        EXPECT_EQ(rider->m_bMoving, 1);
        EXPECT_EQ(rider->m_sStillCounter, 0);
        EXPECT_EQ(rider->m_ucMovementHold, rc.expectedHold);
        EXPECT_EQ(m_informer.CountUpdated(rider), 1u);
        EXPECT_TRUE(rider->IsUpdateQueued());

        mover->m_riders.clear();
        rider->m_pStoodOn = nullptr;
        m_game.ProcessUpdatesAndRemoves();
        for (Server_Entity* e : {ceiling, wall, mover, static_cast<Server_Entity*>(rider)}) m_game.ProperDestroy(e);
    }
}

// ---- the player's move

TEST_F(CollisionTest, APlayerRestingOnAPadStaysPutAndLands) {
    Server_Entity* pad = Add(kFloorPad);
    Server_Player* p = Player({0, 108, 0});
    p->m_fVerticalSpeed = -0.4f;
    p->m_bOnDamagePad = 1;
    p->m_bBuildingAllowed = 0;
    m_game.m_pVC_Mover = p;
    m_game.VC_Player();

    EXPECT_EQ(p->m_fVerticalSpeed, 0.0f);
    EXPECT_EQ(p->m_vPosition.y, 108.0f);
    EXPECT_TRUE(p->IsOnGround());
    EXPECT_EQ(p->m_bOnDamagePad, 0);
    EXPECT_EQ(p->m_bBuildingAllowed, 1);
    ASSERT_EQ(CallNames(), std::vector<std::string>{"Player_ReactToLanding"});
    EXPECT_EQ(m_calls[0].hit, pad);
    EXPECT_EQ(m_game.m_pVC_Hit, nullptr);
}

TEST_F(CollisionTest, APlayerBumpingACeilingDoesNotLand) {
    Pad({0, 200, 0}, {100, 20, 100});
    Server_Player* p = Player({0, 180, 0});
    p->m_fVerticalSpeed = 5.0f;
    m_game.m_pVC_Mover = p;
    m_game.VC_Player();
    EXPECT_TRUE(CallNames().empty());
    EXPECT_TRUE(p->IsOnGround());  // any hit of the vertical pass grounds
    EXPECT_FLOAT_EQ(p->m_fVerticalSpeed, 5.0f * (0.4f - 0.01f));
}

TEST_F(CollisionTest, APlayerLeavesWhatItStoodOnAndKeepsItsTurn) {
    Server_Entity* pad = Pad({0, -500, 0}, {100, 100, 100});
    Server_Player* p = Player({0, 500, 0});
    pad->m_riders = {p, p};
    p->m_pStoodOn = pad;
    p->SetYaw(0.5f);
    p->m_fVerticalSpeed = -3.0f;
    m_game.m_pVC_Mover = p;
    m_game.VC_Player();
    EXPECT_TRUE(pad->m_riders.empty());
    EXPECT_EQ(p->m_pStoodOn, nullptr);
    ASSERT_TRUE(p->IsRotated());
    EXPECT_EQ(p->GetYaw(), 0.5f);
    EXPECT_EQ(p->GetPitch(), 0.0f);
    EXPECT_EQ(p->m_vPosition.y, 497.0f);

    Server_Player* plain = Player({100, 500, 0});
    m_game.m_pVC_Mover = plain;
    m_game.VC_Player();
    EXPECT_EQ(plain->m_pRotation, nullptr);
}

TEST_F(CollisionTest, APlayerMovesAsABoxWhateverItsTurn) {
    // Against a (barely) turned pad the mover's own turn counts: turned 45 degrees the player's
    // corners would reach the wall first, but it moves as its axis-aligned box.
    Server_Entity* wall = Add({kType_NormalPad, {100, 8, 0}, {20, 100, 100}, 6.2831855f});
    Server_Player* p = Player({50, 8, 0});
    p->SetYaw(kYaw45);
    p->m_vVelocity = {64, 0, 0};  // its face reaches the wall at half the move
    m_game.m_pVC_Mover = p;
    m_game.VC_Player();
    ASSERT_EQ(m_calls.size(), 1u);
    EXPECT_EQ(m_calls[0].hit, wall);
    EXPECT_NEAR(p->m_vVelocity.x, 64.0f * (0.5f - 0.01f), 1e-3);
    EXPECT_EQ(p->GetYaw(), kYaw45);
}

TEST_F(CollisionTest, APlayerNeverEndsBelowHalfItsHeight) {
    Server_Player* p = Player({0, 20, 0});
    p->m_fVerticalSpeed = -30.0f;
    p->m_vVelocity = {0, -30, 0};
    m_game.m_pVC_Mover = p;
    m_game.VC_Player();
    EXPECT_EQ(p->m_vPosition.y, 8.0f);
}

TEST_F(CollisionTest, APlayerPassesInVerticalYZXOrder) {
    // Walls 10 ahead in z and in x: the z hit sees x not yet scaled; the x hit sees z scaled.
    Pad({0, -10, 0}, {400, 20, 400});
    Server_Entity* zWall = Pad({0, 50, 28}, {400, 100, 20});
    Server_Entity* xWall = Pad({28, 50, 0}, {20, 100, 400});
    Server_Player* p = Player({0, 8, 0});
    p->m_fVerticalSpeed = -1.2f;
    p->m_vVelocity = {20, -1, 20};
    m_game.m_pVC_Mover = p;
    m_game.VC_Player();

    ASSERT_EQ(CallNames(), (std::vector<std::string>{"Player_ReactToLanding", "Player_ReactToHit_General",
                                                     "Player_ReactToHit_General", "Player_ReactToHit_General"}));
    EXPECT_EQ(m_calls[2].hit, zWall);
    EXPECT_EQ(m_calls[2].moverVelocity.x, 20.0f);
    EXPECT_EQ(m_calls[3].hit, xWall);
    EXPECT_EQ(m_calls[3].moverVelocity.z, 20.0f * (0.5f - 0.01f));
    EXPECT_EQ(p->m_vPosition.y, 8.0f);  // on the floor: both vertical passes start touching it
}

TEST_F(CollisionTest, ASlopedHitInZLiftsThePlayerALittle) {
    // A rolled block has an upright -z face (roll turns about z) and a slope of |roll|.
    for (int axis : {Z, X}) {
        SCOPED_TRACE(axis == Z ? "z" : "x");
        const ZUMVector wallPos = axis == Z ? ZUMVector{0, 8, 40} : ZUMVector{40, 8, 0};
        const ZUMVector wallSize = axis == Z ? ZUMVector{400, 60, 20} : ZUMVector{20, 60, 400};
        // Rolled for the z pass, pitched for the x pass: the face met stays upright either way.
        Server_Entity* wall = Add({kType_NormalPad, wallPos, wallSize, 0, axis == X ? 0.2f : 0.0f, axis == Z ? 0.2f : 0.0f});
        Server_Player* p = Player({0, 8, 0});
        Comp(p->m_vVelocity, axis) = 44.0f;
        m_calls.clear();
        m_game.m_pVC_Mover = p;
        m_game.VC_Player();
        ASSERT_EQ(m_calls.size(), 1u);
        EXPECT_FLOAT_EQ(p->m_fSlope, 0.2f);
        EXPECT_EQ(p->m_vPosition.y, axis == Z ? 8.0f + vc::kSlopeNudge : 8.0f);
        m_game.ProperDestroy(wall);
        m_game.ProperDestroy(p);
    }
}

}  // namespace
