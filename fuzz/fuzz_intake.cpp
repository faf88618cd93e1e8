// Client packets of any content into the message intake of a small server, from a client that has
// not logged in or one that has (an administrator or not, moving itself or not), with a second
// client beside it. After every server pass the world's invariants and every client record's
// consistency are checked, and a broken one stops the run. A crash, a hang or a leak is a finding
// of its own.
//
// Input: one byte of set-up (kSetup* bits), then records [control][length (1 or 2 bytes)][bytes]:
//   control bits 0-3  the channel the packet arrives on
//   control bit 4     from the second client instead
//   control bit 5     one second more passes before the server pass
//   control bit 6     no pass after this packet (packets pile up for one pass)
//   control bit 7     the length takes two bytes (little-endian)
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzServer.h"
#include "FuzzSupport.h"
#include "foundation/PasswordCredential.h"
#include "foundation/ZUMHeap.h"
#include "game/Server_Player.h"
#include "platform/Clock.h"
#include "replication/ClientRecordCheck.h"
#include "replication/STC_Writers.h"
#include "replication/Server_Client.h"
#include "server/IntakeHelpers.h"
#include "server/Server.h"
#include "support/WorldInvariants.h"
#include "transport/ClientServerPipe.h"
#include "transport/TransportSettings.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

using fuzzsupport::Broken;
using intaketest::Bytes;
using intaketest::Wire;

constexpr uint8_t kSetupLoggedIn = 1;        // the fuzzed client has logged in as "Fuzzer"
constexpr uint8_t kSetupAdmin = 2;           // ... with the master administrator's level
constexpr uint8_t kSetupMovesItself = 4;     // ... and moves its player itself
constexpr uint8_t kSetupOnePerPass = 8;      // the intake takes one packet a pass
constexpr uint8_t kSetupOtherLoggedIn = 16;  // the second client plays "Other"
constexpr uint8_t kSetupVersionKnown = 32;   // the fuzzed client has told its version
constexpr int kLoginPasses = 4;              // a login completes in the pass after the one that met it

class Run {
public:
    explicit Run(uint8_t setup) {
        g_bImprovedCTSResponse = (setup & kSetupOnePerPass) == 0;
        m_server = new Server();
        BuildWorld();
        m_fuzzed = fuzzsupport::Connect(*m_server);
        m_other = fuzzsupport::Connect(*m_server);
        if (setup & kSetupVersionKnown) m_fuzzed->m_uiClientVersion = stc::kLowestClientVersion;
        if (setup & kSetupLoggedIn) LogIn(m_fuzzed, "Fuzzer");
        if (setup & kSetupOtherLoggedIn) LogIn(m_other, "Other");
        if (m_fuzzed->m_pPlayer != nullptr) {
            if (setup & kSetupAdmin) m_fuzzed->m_pPlayer->m_sAdminLevel = Server_Player::kMasterAdminLevel;
            if (setup & kSetupMovesItself) fuzzsupport::LetMoveItself(m_fuzzed);
        }
        fuzzsupport::CheckServer(*m_server);
    }
    ~Run() {
        delete m_server;
        fuzzsupport::RestoreServerGlobals();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void Record(uint8_t control, const Bytes& bytes) {
        Server_Client* to = (control & 0x10) ? m_other : m_fuzzed;
        if (fuzzsupport::IsConnected(*m_server, to)) intaketest::Deliver(to, bytes, control & 15);
        if (control & 0x40) return;
        if (control & 0x20) platform::AdvanceFakeSeconds(1.0);
        Pass();
    }

    void Finish() { Pass(); }

private:
    // A stored player to log in to, a few pads and cubes near the start point.
    void BuildWorld() {
        auto* stored = new Server_Player();
        stored->m_strName = "Stored";
        if (!credential::MakeCredential("pw", stored->m_strPassword)) Broken("no credential could be made");
        m_server->AddEntityToZonesAndGroups(stored);
        fuzzsupport::Place(*m_server, {
            {kType_NormalPad, {400, 150, -200}, {200, 10, 200}},
            {kType_NormalPad, {-3000, 0, 5000}, {50, 50, 50}},
            {kType_KestroCube, {420, 230, -180}, {40, 40, 40}},
            {kType_PalaceCube, {600, 200, -200}, {30, 30, 30}},
        });
    }

    // A real new login through the intake, as a client would make it.
    void LogIn(Server_Client* client, const char* name) {
        intaketest::Deliver(
            client,
            Wire().Then(intaketest::Version(uint8_t(stc::kLowestClientVersion))).Then(intaketest::NewLogin(name, "pw")),
            0);
        for (int i = 0; i < kLoginPasses && client->m_pPlayer == nullptr; ++i) Pass(false);
        if (client->m_pPlayer == nullptr) Broken("the set-up login did not log in");
    }

    // One server pass with a game tick in it, then the network thread's side: every queued packet
    // is taken and acknowledged at once, and a silenced peer ends its connection. The password
    // work asked for in one pass is done by the next, so a run does not depend on the pool's timing.
    void Pass(bool check = true) {
        m_server->WaitForPasswordWorkForTests();
        platform::AdvanceFakeCounter(m_server->m_gameTickTimer.m_iInterval + 1);
        m_server->TakeServerLock();
        m_server->Tick();
        m_server->ReleaseServerLock();
        fuzzsupport::TakeEverythingSent(*m_server);
        if (check) fuzzsupport::CheckServer(*m_server);
    }

    Server* m_server = nullptr;
    Server_Client* m_fuzzed = nullptr;
    Server_Client* m_other = nullptr;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::SilenceChatLog();
    CreateServerPools();
    credential::SetHashCostForTests(1, 8192);  // the scheme's cheapest cost: logins are not what is measured
    g_uiAllocatedClientUINs = fuzzsupport::kFirstSlotLength;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::UseFakeCounter(1'000'000'000'000);
    fuzzsupport::Input in(data, size);
    {
        Run run(in.U8());
        while (!in.Done()) {
            const uint8_t control = in.U8();
            const size_t length = (control & 0x80) ? in.U16() : in.U8();
            size_t got = 0;
            const uint8_t* bytes = in.Take(length, got);
            run.Record(control, Bytes(bytes, bytes + got));
        }
        run.Finish();
    }
    platform::UseRealCounter();
    return 0;
}
