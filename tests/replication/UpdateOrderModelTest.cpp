// The server's update stream against the reference model: seeded worlds of pads, lifts, cubes and
// moving players, with logins, logouts, removals and packets small and large, each client paired
// with a shadow record driven by the model; every packet either writes must be the same bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "replication/ReplicationModel.h"
#include "server/ServerFixture.h"
#include "support/WorldBuilder.h"
#include "transport/DatagramCode.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One login seen twice: the server's own client, and a shadow client that only the model drives.
// Both point at the same player. The model is built on a reference to the shadow, so it must be
// destroyed first; declaring it after the shadow ensures that when a Pair is destroyed whole.
struct Pair {
    Server_Client* real = nullptr;
    std::unique_ptr<Server_Client> shadow;
    std::unique_ptr<refmodel::ClientModel> model;
    Server_Player* player = nullptr;
};

// Each step changes the world once, then has every pair write one packet and compares the two
// sides. The random draws never depend on the model's output, so a seed gives the same world with
// or without a fault, up to the first difference.
class UpdateOrderModelTest : public servertest::ServerFixture {
protected:
    // Runs one seeded world; returns the first difference found, empty when there is none.
    std::string Run(uint32_t seed, refmodel::Fault fault, int steps = 120) {
        FreshServer();
        m_random.seed(seed);
        m_fault = fault;
        testsupport::WorldBuilder build(*m_server);
        for (int i = 0; i < 90; ++i) m_things.push_back(build.Pad(Spot(20000), Size()));
        for (int i = 0; i < 6; ++i) m_things.push_back(build.Pad(Spot(60000), Size()));  // far pads
        for (int i = 0; i < 5; ++i) {
            const ZUMVector at = Spot(20000);
            m_things.push_back(build.Lift(at, {200, 20, 200}, at, at + ZUMVector{0, 500, 0}, 50));
        }
        for (uint8_t type : {kType_LumabelCube, kType_SerafindeCube, kType_KestroCube, kType_PalaceCube, kType_GrumboldCube})
            for (int i = 0; i < 3; ++i) m_things.push_back(build.Place(type, Spot(20000), {100, 100, 100}));
        for (int i = 0; i < 3; ++i) LogInOne();

        std::string difference;
        uint32_t tick = 1;
        for (int step = 0; step < steps && difference.empty(); ++step) {
            ChangeTheWorld(build);
            if (Chance(8) && m_pairs.size() < 6) LogInOne();
            if (Chance(12) && m_pairs.size() > 1) LogOutOne(Pick(m_pairs.size()));
            // About half the steps keep the old tick, so normal packets are also built for a tick
            // the client has already had.
            if (Chance(2)) ++tick;
            for (size_t i = 0; i < m_pairs.size() && difference.empty(); ++i) {
                Pair& pair = m_pairs[i];
                // The server files its backlog and the model files its own in the same step; if
                // only one side did so, the next packets would differ for no real reason.
                if (!pair.real->m_bZonesReady && Chance(3)) {
                    pair.real->HandleZonesBeUpdatedThingy();
                    pair.model->FileBacklog();
                }
                const bool extra = Chance(4);
                // Whatever login or world changes queued is thrown away on both sides, so the
                // comparison sees just the packet built below.
                Drain(*pair.real);
                Drain(*pair.shadow);
                // The cap can bring the byte budget below the packet size limit, and nothing else
                // here sets it on the shadow, so it is copied before each packet.
                pair.shadow->m_uiByteCap = pair.real->m_uiByteCap;
                if (extra) {
                    pair.real->UpdateClient_ExtraPacket();
                    pair.model->ExtraPacket();
                } else {
                    pair.real->UpdateClient_NormalPacket(tick);
                    pair.model->NormalPacket(tick);
                }
                difference = Compare(pair, step, extra);
            }
        }
        while (!m_pairs.empty()) LogOutOne(0);
        return difference;
    }

private:
    // The logouts come first because they still use the old server and its entities. The allocated
    // client count is a global that LogInOne may have grown, so it goes back to its starting
    // length before the next server is built.
    void FreshServer() {
        while (!m_pairs.empty()) LogOutOne(0);
        m_things.clear();
        delete m_server;
        g_uiAllocatedClientUINs = servertest::kFirstSlotLength;
        m_server = new Server();
    }

    // True once in oneIn draws on average; oneIn must be at least 1, and Chance(1) is always true.
    bool Chance(int oneIn) { return std::uniform_int_distribution<int>(0, oneIn - 1)(m_random) == 0; }
    // An index from 0 to n - 1. n must not be 0, since n - 1 would wrap round, so callers check
    // for an empty list first.
    size_t Pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_random); }
    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(m_random); }
    ZUMVector Spot(float reach) { return {Uniform(-reach, reach), Uniform(0, 4000), Uniform(-reach, reach)}; }
    // Mostly small, some across several cells.
    ZUMVector Size() {
        if (Chance(10)) return {Uniform(6000, 14000), 50, Uniform(100, 9000)};
        const float s = Uniform(10, 800);
        return Chance(2) ? ZUMVector{s, s, s} : ZUMVector{s, Uniform(10, 100), Uniform(10, 800)};
    }

    // The shadows are not reached through the server's call, so each model is told separately.
    // Changes made without this call would reach neither side as an update.
    void InformEverywhere(Server_Entity* e) {
        m_server->InformClients_EntityUpdated(e);
        for (Pair& pair : m_pairs) pair.model->Updated(e);
    }

    void ChangeTheWorld(testsupport::WorldBuilder& build) {
        for (Pair& pair : m_pairs) {
            Server_Player* p = pair.player;
            if (Chance(3)) continue;
            p->m_vPosition = Chance(20) ? Spot(25000) : p->m_vPosition + ZUMVector{Uniform(-700, 700), Uniform(-200, 200), Uniform(-700, 700)};
            if (p->m_vPosition.y < 0) p->m_vPosition.y = 0;
            if (Chance(6)) p->m_iPocketCoins += 10;
            // Four times in five or more the player stands on nothing; otherwise the pointer may
            // name something removed later in this same step, which the removal below clears.
            p->m_pStoodOn = Chance(5) && !m_things.empty() ? m_things[Pick(m_things.size())] : nullptr;
            // Zones are brought up to date before anyone is informed, here and for every other
            // move in this function.
            m_server->UpdateZonesEntityIsIn(p);
            InformEverywhere(p);
        }
        // Now and then the players crowd into the same cells and step about in them for a while,
        // each step informed: the zones they share gather many moves of many players, repeats
        // and more than a zone keeps noted, before the next packet reads them.
        if (Chance(10)) {
            const ZUMVector at = Spot(3000);
            const int rounds = 1 + static_cast<int>(Pick(40));
            // Round 0 puts every player on the same spot, and later rounds are small steps that
            // each player skips one time in four. The bound is inclusive: Pick(40) giving 0 makes
            // rounds 1, so there is one gathering pass and one stepping pass.
            for (int round = 0; round <= rounds; ++round) {
                for (Pair& pair : m_pairs) {
                    Server_Player* p = pair.player;
                    if (round > 0 && Chance(4)) continue;
                    p->m_vPosition = round == 0 ? at : p->m_vPosition + ZUMVector{Uniform(-20, 20), 0, Uniform(-20, 20)};
                    m_server->UpdateZonesEntityIsIn(p);
                    InformEverywhere(p);
                }
            }
        }
        const int moves = static_cast<int>(Pick(12));
        for (int i = 0; i < moves && !m_things.empty(); ++i) {
            Server_Entity* e = m_things[Pick(m_things.size())];
            // Half the picks move, a quarter change texture, and the rest change nothing but are
            // still informed. The same entity can be picked more than once in a step.
            if (Chance(2)) {
                e->m_vPosition = e->m_vPosition + ZUMVector{Uniform(-3000, 3000), Uniform(-300, 300), Uniform(-3000, 3000)};
            } else if (Chance(2)) {
                e->m_usTexture = static_cast<uint16_t>(1 + Pick(400));
            }
            m_server->UpdateZonesEntityIsIn(e);
            InformEverywhere(e);
        }
        if (Chance(5) && !m_things.empty()) {
            const size_t i = Pick(m_things.size());
            Server_Entity* e = m_things[i];
            // The last entry fills the gap, so removal leaves no hole; the order of the list does
            // not matter.
            m_things[i] = m_things.back();
            m_things.pop_back();
            for (Pair& pair : m_pairs)
                if (pair.player->m_pStoodOn == e) pair.player->m_pStoodOn = nullptr;
            // Both sides hear of the removal while the entity still exists, because ProperDestroy
            // comes last.
            m_server->InformClients_EntityAboutToBeRemoved(e);
            for (Pair& pair : m_pairs) pair.model->AboutToBeRemoved(e);
            m_server->ProperDestroy(e);
        }
        if (Chance(4)) {
            Server_Entity* e = build.Pad(Spot(20000), Size());
            m_things.push_back(e);
            InformEverywhere(e);
        }
    }

    void LogInOne() {
        Pair pair;
        pair.real = Connect();
        char name[16];
        std::snprintf(name, sizeof name, "p%u", m_uiNames++);
        pair.player = LogIn(pair.real, name);
        pair.player->m_vPosition = Spot(15000);
        pair.player->m_vSize = {16, 16, 16};
        m_server->UpdateGroupsAndZonesEntityIsIn(pair.player);
        // 100 is listed twice, so about half the clients get the small limit, where the order of
        // sending shows most.
        static constexpr uint32_t kLimits[] = {100, 100, 250, 1400};
        pair.real->m_uiPacketSizeLimit = kLimits[Pick(4)];
        pair.real->m_bFastPadAdd = Chance(2);
        pair.real->m_bCacheStrings = Chance(2);
        pair.real->m_bMultiChannel = Chance(3);
        pair.real->m_bClientSideEffects = Chance(3);
        pair.real->PrepareForLogin();
        m_server->AddAlmostAllEntitiesToNewClient(pair.real);

        // The shadow gets a slot number of its own and copies of the settings drawn for the real
        // client. A setting left out here would make the two streams differ without any fault in
        // the order.
        pair.shadow = std::make_unique<Server_Client>();
        pair.shadow->m_pSlot = m_server->TakeACRNumber();
        // Numbers start at 0, so one equal to the allocated length is already past the end and the
        // allocation has to grow.
        if (pair.shadow->m_pSlot->m_uiNumber >= g_uiAllocatedClientUINs) m_server->DoubleAllocatedClientUINs();
        pair.shadow->m_pipe.SetLoggedIn();
        pair.shadow->m_pPlayer = pair.player;
        pair.shadow->m_uiPacketSizeLimit = pair.real->m_uiPacketSizeLimit;
        pair.shadow->m_bFastPadAdd = pair.real->m_bFastPadAdd;
        pair.shadow->m_bCacheStrings = pair.real->m_bCacheStrings;
        pair.shadow->m_bMultiChannel = pair.real->m_bMultiChannel;
        pair.shadow->m_bClientSideEffects = pair.real->m_bClientSideEffects;
        pair.model = std::make_unique<refmodel::ClientModel>(*m_server, *pair.shadow, m_fault);
        pair.model->LoggedIn();
        m_pairs.push_back(std::move(pair));
        // This comes after the push so that the new pair's model hears it too; the local pair has
        // been moved from, hence back().
        InformEverywhere(m_pairs.back().player);
    }

    // The player stays in the world, offline.
    void LogOutOne(size_t i) {
        // The pair leaves the list first, so the last call here informs just the clients that
        // remain.
        Pair pair = std::move(m_pairs[i]);
        m_pairs.erase(m_pairs.begin() + static_cast<ptrdiff_t>(i));
        m_server->m_clients.KeepWhere([&](Server_Client* c) { return c != pair.real; });
        m_server->ProperlyDeleteClient(pair.real);
        delete pair.real;
        m_server->PutRateLimitOnClients();
        // The model goes before the shadow it refers to, and the slot is handed back while the
        // shadow that holds its pointer still exists.
        pair.model.reset();
        m_server->ReturnACRNumber(pair.shadow->m_pSlot);
        pair.shadow.reset();
        pair.player->m_bOnline = 0;
        pair.player->m_pStoodOn = nullptr;
        InformEverywhere(pair.player);
    }

    // TakeToSend hands over the packet, so it has to be deleted here and in Take.
    static void Drain(Server_Client& c) {
        for (uint32_t ch = 0; ch < kChannelCount; ++ch)
            while (Packet* p = c.m_pipe.TakeToSend(ch)) delete p;
    }

    static std::vector<Bytes> Take(Server_Client& c, uint32_t channel) {
        std::vector<Bytes> out;
        while (Packet* p = c.m_pipe.TakeToSend(channel)) {
            out.emplace_back(p->Data(), p->Data() + p->Size());
            delete p;
        }
        return out;
    }

    static std::string Show(const std::vector<Bytes>& packets) {
        std::string out;
        // Room for two hex digits, a space and the terminator, as in "0A ".
        char buf[4];
        for (const Bytes& b : packets) {
            out += "[";
            for (uint8_t v : b) {
                std::snprintf(buf, sizeof buf, "%02X ", v);
                out += buf;
            }
            out += "] ";
        }
        return out;
    }

    // Packets are compared one by one within a channel, so the same bytes split differently
    // between packets count as a difference. It stops at the first channel that differs, which
    // also ends the run.
    std::string Compare(Pair& pair, int step, bool extra) {
        for (uint32_t ch = 0; ch < kChannelCount; ++ch) {
            const std::vector<Bytes> real = Take(*pair.real, ch);
            const std::vector<Bytes> model = Take(*pair.shadow, ch);
            if (real == model) continue;
            return "step " + std::to_string(step) + (extra ? " extra" : " normal") + " packet, player " +
                   pair.player->m_strName + ", channel " + std::to_string(ch) + "\n server: " + Show(real) +
                   "\n model:  " + Show(model);
        }
        return {};
    }

    std::mt19937 m_random;
    refmodel::Fault m_fault = refmodel::Fault::kNone;
    std::vector<Pair> m_pairs;
    // Everything except the players, which are reached through their pairs. The pointers are
    // dropped when an entity is destroyed or the server is replaced.
    std::vector<Server_Entity*> m_things;
    // Not reset between runs, so no two players within one test share a name.
    uint32_t m_uiNames = 0;
};

TEST_F(UpdateOrderModelTest, EveryPacketMatchesTheModelOverSeededWorlds) {
    for (uint32_t seed = 1; seed <= 6; ++seed) {
        const std::string difference = Run(seed, refmodel::Fault::kNone);
        EXPECT_EQ(difference, "") << "seed " << seed;
    }
}

// The comparison is strong enough to see each way the order has been got wrong before.
TEST_F(UpdateOrderModelTest, AModelWithAWrongOrderIsCaught) {
    for (refmodel::Fault fault : {refmodel::Fault::kRefileKeepsPlace, refmodel::Fault::kSentPlayerStaysFiled}) {
        bool caught = false;
        // One seed that shows a difference is enough, and the search stops there; a fault fails
        // the test only when all six seeds match.
        for (uint32_t seed = 1; seed <= 6 && !caught; ++seed) caught = !Run(seed, fault).empty();
        EXPECT_TRUE(caught) << "fault " << int(fault);
    }
}

}  // namespace
