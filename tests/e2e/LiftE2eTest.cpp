// A lift of the world file seen moving in a client's update stream: one step of its speed per
// game tick, up its path from where it was saved.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "e2e/E2eHarness.h"
#include "e2e/E2eStreamView.h"
#include "e2e/E2eUdpClient.h"

namespace {

using namespace std::chrono_literals;
using e2e::Bytes;
using e2e::StreamClient;
using e2e::Vec3;

constexpr uint16_t kPort = e2e::kTestPort;
constexpr uint8_t kCtsReady = 6;
constexpr uint8_t kPadType = 4;
const Vec3 kLiftStart{700.0f, 100.0f, -200.0f};  // beside where a new player appears
constexpr float kLiftTop = 600.0f;
constexpr float kLiftSpeed = 25.0f;
constexpr float kStreamQuantum = 0.15f;  // positions come in steps of 0.1

void PutVec(Bytes& b, Vec3 v) {
    e2e::PutF32(b, v.x);
    e2e::PutF32(b, v.y);
    e2e::PutF32(b, v.z);
}

// A world file holding one lift:
//   u8 11 version
//   u8 1 entity: u8 type 4; vec3 position; vec3 size; f32 yaw; vec3 texture size; i32 texture;
//     i32 draw mode; pad body u8 u8 u8 u8 u32
//   keyed record "QAX_ENTITY_LIFTINFO": u8 direction; vec3 A; vec3 B; f32 speed
Bytes WorldWithALift() {
    Bytes f{11, 1, kPadType};
    PutVec(f, kLiftStart);
    PutVec(f, {100, 20, 100});
    e2e::PutF32(f, 0);
    PutVec(f, {128, 128, 128});
    e2e::PutU32(f, 42);
    e2e::PutU32(f, 2);
    f.insert(f.end(), {0, 0, 0, 0, 0, 0, 0, 0});
    const std::string key = "QAX_ENTITY_LIFTINFO";
    Bytes payload{1};  // towards B
    PutVec(payload, kLiftStart);
    PutVec(payload, {kLiftStart.x, kLiftTop, kLiftStart.z});
    e2e::PutF32(payload, kLiftSpeed);
    f.push_back(24);
    e2e::PutU32(f, static_cast<uint32_t>(key.size()));
    f.insert(f.end(), key.begin(), key.end());
    e2e::PutU32(f, static_cast<uint32_t>(payload.size()));
    f.insert(f.end(), payload.begin(), payload.end());
    return f;
}

// On the lift's path and a whole number of steps from its start.
bool OnAStep(const Vec3& p) {
    if (std::fabs(p.x - kLiftStart.x) > kStreamQuantum || std::fabs(p.z - kLiftStart.z) > kStreamQuantum) return false;
    if (p.y < kLiftStart.y - kStreamQuantum || p.y > kLiftTop + kStreamQuantum) return false;
    const float steps = (p.y - kLiftStart.y) / kLiftSpeed;
    return std::fabs(steps - std::round(steps)) * kLiftSpeed <= kStreamQuantum;
}

class LiftInTheWorld : public e2e::RunningServerTest {
protected:
    void SetUp() override {
        const Bytes world = WorldWithALift();
        m_folder.WriteFile("QAX1_Data.qax", std::string(world.begin(), world.end()));
        StartServer();
    }
};

TEST_F(LiftInTheWorld, AClientSeesALiftMove) {
    StreamClient viewer(kPort, "watcher");
    ASSERT_TRUE(viewer.LogIn("watcher pass")) << m_server.Transcript();
    ASSERT_TRUE(viewer.client.SendDataUntilAcknowledged({kCtsReady}, 10s));

    std::set<int> stepsSeen;
    bool offPath = false;
    const bool moved = viewer.view.PumpUntil([&] {
        const e2e::MirrorView* lift = viewer.view.FirstOfType(kPadType);
        if (lift == nullptr) return false;
        stepsSeen.clear();
        for (const Vec3& p : lift->path) {
            if (!OnAStep(p)) offPath = true;
            stepsSeen.insert(static_cast<int>(std::lround((p.y - kLiftStart.y) / kLiftSpeed)));
        }
        return stepsSeen.size() >= 4;
    }, 20s);
    EXPECT_TRUE(moved) << "steps seen: " << stepsSeen.size() << "\n" << m_server.Transcript();
    EXPECT_FALSE(offPath);

    viewer.client.SendDisconnect();
}

}  // namespace
