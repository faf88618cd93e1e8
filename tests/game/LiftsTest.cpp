// Lifts travel their straight or spline path one step per game tick, on the server passes
// within a time budget, carrying their riders; a lift whose data make no path stays put.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "foundation/Timer.h"
#include "game/LiftPath.h"
#include "game/MoverFixture.h"
#include "platform/Clock.h"

namespace {

using testsupport::MoverTest;

class LiftsTest : public MoverTest {
protected:
    Server_Entity* Straight(ZUMVector a, ZUMVector b, float speed) { return m_build.Lift(a, {100, 20, 100}, a, b, speed); }
    Server_Entity* Spline(const std::vector<ZUMVector>& points, float speed, float progress, bool finalized = true) {
        Server_Entity* lift = m_build.Lift(points.empty() ? ZUMVector{0, 0, 0} : points[0], {100, 20, 100}, {}, {}, speed);
        LiftStuff& data = *lift->m_pLift;
        for (const ZUMVector& p : points) data.m_controlPoints.Append(new ZUMVector(p));
        data.m_ucSpline = 1;
        data.m_ucFinalized = finalized ? 1 : 0;
        data.m_fProgress = progress;
        data.m_ucDirection = 1;
        return lift;
    }
};

TEST_F(LiftsTest, AStraightLiftPingPongsBetweenItsEnds) {
    Server_Entity* lift = Straight({0, 0, 0}, {0, 100, 0}, 25.0f);
    lift->m_pLift->m_ucDirection = 1;
    std::vector<float> heights;
    for (int step = 0; step < 9; ++step) {
        ASSERT_TRUE(testsupport::RunTicks(m_game, 1));
        heights.push_back(lift->m_vPosition.y);
    }
    EXPECT_EQ(heights, (std::vector<float>{25, 50, 75, 100, 75, 50, 25, 0, 25}));
    EXPECT_EQ(m_informer.CountUpdated(lift), 9u);
}

// Seven control points make two segments: t = 0.75 is the middle of the second, t = 1 its end.
TEST_F(LiftsTest, ASplineLiftFollowsItsSegments) {
    const std::vector<ZUMVector> p = {{0, 0, 0},     {0, 80, 0},     {80, 80, 0},  {80, 0, 0},
                                      {160, 0, 0},   {160, 160, 80}, {240, 0, 160}};
    Server_Entity* lift = Spline(p, 250.0f, 0.5f);  // a quarter of the path per step
    Pass();
    const ZUMVector middle{(p[3].x + 3 * p[4].x + 3 * p[5].x + p[6].x) / 8, (p[3].y + 3 * p[4].y + 3 * p[5].y + p[6].y) / 8,
                           (p[3].z + 3 * p[4].z + 3 * p[5].z + p[6].z) / 8};
    EXPECT_EQ(lift->m_vPosition, middle);
    Pass();
    EXPECT_EQ(lift->m_vPosition, p[6]);
    EXPECT_EQ(lift->m_pLift->m_ucDirection, 0);
    Pass();
    EXPECT_EQ(lift->m_vPosition, middle);
}

// Lifts whose data make no defined path (a damaged world file, or end points set equal) keep
// their place, velocity and progress; their step of the tick is used up all the same.
TEST_F(LiftsTest, ALiftWithoutAPathStaysPut) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        ZUMVector b;
        float speed, progress;
        int splinePoints;  // -1: a straight lift
        bool finalized;
    };
    const Case cases[] = {
        {"equal end points", {0, 0, 0}, 25, 0, -1, true},
        {"end point at infinity", {0, inf, 0}, 25, 0, -1, true},
        {"zero speed", {0, 100, 0}, 0, 0.5f, -1, true},
        {"negative speed", {0, 100, 0}, -5, 0.5f, -1, true},
        {"speed not a number", {0, 100, 0}, nan, 0.5f, -1, true},
        {"infinite speed", {0, 100, 0}, inf, 0.5f, -1, true},
        {"progress not a number", {0, 100, 0}, 25, nan, -1, true},
        {"spline without points", {}, 25, 0.5f, 0, true},
        {"spline of two points", {}, 25, 0.5f, 2, true},
        {"spline of three points", {}, 25, 0.5f, 3, true},
        {"unfinished spline", {}, 25, 0.5f, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server_Entity* lift;
        if (c.splinePoints < 0) {
            lift = Straight({0, 0, 0}, c.b, c.speed);
            lift->m_pLift->m_fProgress = c.progress;
        } else {
            std::vector<ZUMVector> points;
            for (int i = 0; i < c.splinePoints; ++i) points.push_back({10.0f * i, 5.0f * i, 0});
            lift = Spline(points, c.speed, c.progress, c.finalized);
        }
        lift->m_vPosition = {7, 9, 11};
        lift->m_vVelocity = {1, 2, 3};
        m_informer.Clear();
        Pass();
        EXPECT_EQ(lift->m_vPosition, (ZUMVector{7, 9, 11}));
        EXPECT_EQ(lift->m_vVelocity, (ZUMVector{1, 2, 3}));
        EXPECT_EQ(m_informer.CountUpdated(lift), 0u);
        EXPECT_FALSE(lift->IsTickDue());
        m_game.QueueForRemoval(lift);
        m_game.ProcessUpdatesAndRemoves();
    }
}

// A progress outside [0, 1] is taken as the nearest end, so the lift stays on its path.
TEST_F(LiftsTest, AProgressBeyondTheEndsIsKeptOnThePath) {
    Server_Entity* lift = Straight({0, 0, 0}, {0, 100, 0}, 25.0f);
    lift->m_pLift->m_fProgress = 7.0f;
    lift->m_pLift->m_ucDirection = 0;
    Pass();
    EXPECT_EQ(lift->m_vPosition.y, 75.0f);
}

// Riders go with the lift: all the way up before its sweep, sideways as far as it moved, and
// each is told to the clients and held from moving itself for a few packets.
TEST_F(LiftsTest, RidersAreCarried) {
    Server_Entity* up = Straight({0, 100, 0}, {0, 300, 0}, 25.0f);
    up->m_pLift->m_ucDirection = 1;
    Server_Entity* side = Straight({1000, 100, 0}, {1200, 100, 0}, 10.0f);
    side->m_pLift->m_ucDirection = 1;
    Server_Player* upRider = RiderOn(up);
    Server_Player* sideRider = RiderOn(side);
    const ZUMVector upStart = upRider->m_vPosition, sideStart = sideRider->m_vPosition;
    Pass();
    EXPECT_EQ(upRider->m_vPosition, (ZUMVector{upStart.x, upStart.y + 25.0f, upStart.z}));
    EXPECT_EQ(sideRider->m_vPosition, (ZUMVector{sideStart.x + 10.0f, sideStart.y, sideStart.z}));
    for (Server_Player* rider : {upRider, sideRider}) {
        EXPECT_EQ(m_informer.CountUpdated(rider), 1u);
        EXPECT_EQ(rider->m_ucMovementHold, 5u);
        EXPECT_TRUE(rider->m_bMoving);
    }
}

// With more lifts than fit in a pass's budget, each pass goes on from where the last stopped,
// and once every lift had its step the passes of the same game tick move none.
TEST_F(LiftsTest, PassesShareTheLiftsWithinTheBudget) {
    std::vector<Server_Entity*> lifts;
    for (int i = 0; i < 10; ++i) lifts.push_back(Straight({i * 500.0f, 0, 0}, {i * 500.0f, 1000, 0}, 25.0f));
    // The budget is 1/120 s; each reading of the counter moves it on by a little over a quarter of
    // that, so a pass has room for three lifts.
    const int64_t budget = Timer::TicksForSeconds(0.008333334f);
    platform::SetFakeCounterStepPerRead(budget / 4 + 1);
    m_game.Tick_Signal_LMCs_SFCs_Lifts();
    std::vector<size_t> movedPerPass;
    size_t before = 0;
    for (int pass = 0; pass < 5; ++pass) {
        m_game.Tick_Lifts();
        movedPerPass.push_back(m_informer.Calls().size() - before);
        before = m_informer.Calls().size();
    }
    platform::SetFakeCounterStepPerRead(0);
    EXPECT_EQ(movedPerPass, (std::vector<size_t>{3, 3, 3, 1, 0}));
    for (Server_Entity* lift : lifts) EXPECT_EQ(m_informer.CountUpdated(lift), 1u);
    m_game.ProcessUpdatesAndRemoves();
}

// The round-robin positions are kept across ticks; after their groups shrink they may point past
// the end, and the next pass starts again from the front.
TEST_F(LiftsTest, RoundRobinPositionsPastTheEndWrap) {
    std::vector<Server_Entity*> movers = {Straight({0, 0, 0}, {0, 100, 0}, 25.0f), Straight({500, 0, 0}, {500, 100, 0}, 25.0f),
                                          m_build.Place(kType_LumabelCube, {3000, 250.01f, 0}, {500, 500, 500}),
                                          m_build.Place(kType_SerafindeCube, {6000, 1000, 0}, {1000, 1000, 1000})};
    m_game.m_uiLiftPosition = 40;
    m_game.m_uiLMCPosition = 7;
    m_game.m_uiSFCPosition = 1;  // exactly the count: the old wrap with == would read past the end
    Pass();
    for (Server_Entity* e : movers) EXPECT_FALSE(e->IsTickDue());
    EXPECT_EQ(m_informer.CountUpdated(movers[0]), 1u);
    EXPECT_EQ(m_informer.CountUpdated(movers[1]), 1u);
}

// The file keeps no progress for a straight lift: a loaded one takes it from where it stands.
TEST(LiftPathTest, StraightProgressComesFromThePosition) {
    LiftStuff lift;
    lift.m_vPointA = {0, 100, 0};
    lift.m_vPointB = {0, 300, 0};
    EXPECT_EQ(StraightLiftProgressAt(lift, {0, 150, 0}), 0.25f);
    EXPECT_EQ(StraightLiftProgressAt(lift, {40, 200, -3}), 0.5f);  // off the line: its projection
    EXPECT_EQ(StraightLiftProgressAt(lift, {0, 900, 0}), 1.0f);
    EXPECT_EQ(StraightLiftProgressAt(lift, {0, -900, 0}), 0.0f);
    lift.m_vPointB = lift.m_vPointA;
    EXPECT_EQ(StraightLiftProgressAt(lift, {0, 150, 0}), 0.0f);
}

}  // namespace
