// The entity field encoders: for each field, an unchanged field writes nothing, a changed one
// writes exactly its message, and the mirror then holds what was sent (so the next update writes
// nothing again); the step coders keep the mirror equal to the client's own arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "replication/StcStream.h"
#include "replication/UpdateStreamFixture.h"

namespace {

using updatetest::F32;
using updatetest::U32;
using updatetest::Vec;

// Capabilities a case's client announced.
enum Caps : uint8_t {
    // Each value is its own bit, so a case can combine capabilities with |, and SetCaps tests them
    // one by one.
    kNoCaps = 0,
    kAlpha = 0x01,
    kCache = 0x02,
    kCSE = 0x04,
    kChatRooms = 0x08,
    kFastPad = 0x10,
};

// Plays one client's encoder by hand, one entity at a time. The constructor supplies the packet
// that the encoder appends to; Add and Update set the client's current entity and mirror, run one
// encoding pass and hand back just the bytes of that pass.
class EncoderTest : public updatetest::UpdateStreamFixture {
protected:
    EncoderTest() { m_client->m_pUpdatePacket = new Packet(); }

    // Assigns all five flags, clearing those absent from caps, so a loop over cases does not
    // inherit a capability from the case before.
    void SetCaps(uint8_t caps) {
        m_client->m_bAlphaBlend = (caps & kAlpha) != 0;
        m_client->m_bCacheStrings = (caps & kCache) != 0;
        m_client->m_bClientSideEffects = (caps & kCSE) != 0;
        m_client->m_bChatChannels = (caps & kChatRooms) != 0;
        m_client->m_bFastPadAdd = (caps & kFastPad) != 0;
    }

    // Empties the outgoing packet by replacing it. The reference makes the assignment land in the
    // client itself, so the client is left with a fresh packet, and the bytes are copied out
    // before the delete. Whatever was written since the previous call is returned together, so a
    // test that skips a call finds the older bytes in front of the next result.
    std::vector<uint8_t> TakeBytes() {
        Packet*& p = m_client->m_pUpdatePacket;
        std::vector<uint8_t> out(p->Data(), p->Data() + p->Size());
        delete p;
        p = new Packet();
        return out;
    }

    // The entity's first message (add, create record and full state); its bytes.
    std::vector<uint8_t> Add(Server_Entity* e) {
        m_client->m_pCurrentEntity = e;
        m_client->m_pCurrentMirror = nullptr;
        m_client->UC_ProcessAdd();
        // UC_ProcessAdd starts with a null current mirror and leaves the new one there. It has to
        // be stored in the entity's row by hand, because the later updates and checks look it up
        // per entity rather than through the current pointer.
        m_client->RowOf(e).m_pMirror = m_client->m_pCurrentMirror;
        m_client->AddTracked(e);
        return TakeBytes();
    }
    // One update against the mirror, with nothing selected before it; its bytes.
    std::vector<uint8_t> Update(Server_Entity* e) {
        m_client->m_pCurrentEntity = e;
        m_client->m_pCurrentMirror = MirrorOf(e);
        // Without a remembered selection the encoder must name the entity again, so expected bytes
        // can begin with 2E and the id whatever was updated before.
        m_client->m_pLastSelected = nullptr;
        m_client->UC_ProcessUpdate();
        return TakeBytes();
    }
};

// ---------------------------------------------------------------- one-shot fields of pads and cubes

struct LookCase {
    const char* name;
    uint8_t type;
    uint8_t caps;
    // Runs after the add and after one idle update, so the mirror already holds the old value and
    // the difference made here is all there is to send.
    std::function<void(Server_Entity&)> change;
    std::string expected;  // after the selection; empty: nothing
};

TEST_F(EncoderTest, EachLookFieldIsSentOnceWhenItChanges) {
    // Some expected bytes come from a conversion. Inverse alpha 55 goes out as 255 - 55 = 200, or
    // C8. Texture 0xFFFF is read as a signed 16-bit -1 and widened to FFFFFFFF. Bouncy 0x1FFFF
    // keeps its low 16 bits, FFFF, and is widened the same way. For size, a change of 0.005 is
    // ignored while 0.02 is sent; equal sides take the one-float message 5D, unequal ones the
    // three-float 13.
    const std::vector<LookCase> cases = {
        {"size within tolerance", kType_NormalPad, kNoCaps, [](Server_Entity& e) { e.m_vSize.x += 0.005f; }, ""},
        {"size of a box", kType_NormalPad, kNoCaps, [](Server_Entity& e) { e.m_vSize.x = 10.02f; }, "13" + Vec(10.02f, 10, 10)},
        {"size of a cube", kType_NormalPad, kNoCaps, [](Server_Entity& e) { e.m_vSize = {20, 20, 20}; }, "5D" + F32(20)},
        {"texture", kType_NormalPad, kNoCaps, [](Server_Entity& e) { e.m_usTexture = 1000; }, "1D E8030000"},
        {"texture sign-extended", kType_NormalPad, kNoCaps, [](Server_Entity& e) { e.m_usTexture = 0xFFFF; }, "1D FFFFFFFF"},
        {"draw mode", kType_NormalPad, kNoCaps, [](Server_Entity& e) { e.SetDrawMode(3); }, "42 03000000"},
        {"texture size", kType_NormalPad, kNoCaps, [](Server_Entity& e) { e.m_vTextureSize = {64, 64, 64}; },
         "32" + Vec(64, 64, 64)},
        {"alpha", kType_NormalPad, kAlpha, [](Server_Entity& e) { e.SetEEA(kEEA_InverseAlpha, 55); }, "7A C8"},
        {"alpha without the capability", kType_NormalPad, kNoCaps, [](Server_Entity& e) { e.SetEEA(kEEA_InverseAlpha, 55); }, ""},
        {"pitch", kType_NormalPad, kNoCaps, [](Server_Entity& e) { e.SetPitch(0.5f); }, "50" + F32(0.5f)},
        {"roll", kType_PalaceCube, kNoCaps, [](Server_Entity& e) { e.SetRoll(-1.25f); }, "51" + F32(-1.25f)},
        {"bouncy, low 16 bits signed", kType_NormalPad, kNoCaps, [](Server_Entity& e) { e.SetEEA(kEEA_BouncyAmount, 0x1FFFF); },
         "6C FFFFFFFF"},
        {"label", kType_NormalPad, kNoCaps, [](Server_Entity& e) { e.SetLabel("Gate"); }, "5B 04 'Gate'"},
        {"label cut to 255 bytes", kType_NormalPad, kNoCaps, [](Server_Entity& e) { e.SetLabel(std::string(300, 'a')); },
         "5B FF '" + std::string(255, 'a') + "'"},
        {"powerup flag", kType_NormalPad, kNoCaps, [](Server_Entity& e) { e.SetPowerup(true); }, "56 01"},
        {"exact position of a pad", kType_NormalPad, kNoCaps, [](Server_Entity& e) { e.m_vPosition.x = 101; },
         "70" + Vec(101, 0, 50)},
        {"plain goal pad", kType_NormalPad, kCSE,
         [](Server_Entity& e) {
             // The message text (81) and warp point (82) come before 80 01. The comparison is on
             // whole byte strings, so this order is part of what the case checks.
             e.m_pGoalPad = new GoalPadStuff();
             e.m_pGoalPad->m_vWarpPoint = {1, 2, 3};
             e.m_pGoalPad->m_strMessage = "Hi";
         },
         "81 02000000 'Hi' 82" + Vec(1, 2, 3) + "80 01"},
        {"goal pad paying coins is not plain", kType_NormalPad, kCSE,
         [](Server_Entity& e) {
             // Coins alone are enough to withhold all three goal pad messages, even though the
             // client has the capability that the plain case uses.
             e.m_pGoalPad = new GoalPadStuff();
             e.m_pGoalPad->m_iCoins = 5;
         },
         ""},
        {"defender cube label", kType_KestroCube, kNoCaps, [](Server_Entity& e) { e.SetLabel("Bo"); }, "5B 02 'Bo'"},
        {"defender cube has no texture size", kType_KestroCube, kNoCaps, [](Server_Entity& e) { e.m_vTextureSize = {1, 1, 1}; }, ""},
        {"roaming cube has no draw mode", kType_LumabelCube, kNoCaps, [](Server_Entity& e) { e.SetDrawMode(3); }, ""},
        {"roaming cube texture", kType_SerafindeCube, kNoCaps, [](Server_Entity& e) { e.m_usTexture = 7; }, "1D 07000000"},
        {"chasing cube has no pitch", kType_GrumboldCube, kNoCaps, [](Server_Entity& e) { e.SetPitch(1.0f); }, ""},
    };
    for (const LookCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetCaps(c.caps);
        Server_Entity* e = Make(c.type, {100, 0, 50});
        Add(e);
        // The id is read back from the mirror because each case adds another entity to the same
        // client, so its value depends on the cases before it.
        const auto select = StcBytes("2E " + updatetest::Hex(&MirrorOf(e)->m_pId->m_ucId, 1));
        // Pads and cubes get their selection written even when no field follows, so an idle update
        // yields two bytes here, not zero. Players behave differently, see the player test below.
        EXPECT_EQ(Update(e), select) << "unchanged";
        c.change(*e);
        std::vector<uint8_t> expected = select;
        const auto field = StcBytes(c.expected);
        expected.insert(expected.end(), field.begin(), field.end());
        EXPECT_EQ(Update(e), expected) << "changed";
        // Nothing changed between this update and the last, so a field that was sent without being
        // copied to the mirror would show up here a second time.
        EXPECT_EQ(Update(e), select) << "mirror holds what was sent";
    }
}

// ---------------------------------------------------------------- player fields

struct PlayerCase {
    const char* name;
    // True when the case uses the logged-in player of this client; false makes a new player for
    // the case, seen as somebody else.
    bool own;
    uint8_t caps;
    std::function<void(Server_Player&)> change;
    std::string expected;  // after the selection; empty: nothing, not even a selection
};

TEST_F(EncoderTest, EachPlayerFieldIsSentOnceWhenItChanges) {
    // Message 22 carries flags: 1 for online, 2 for away. A hidden player who comes online still
    // encodes as 0, the value already mirrored, so nothing is sent. Coins of 2^32 + 5 keep their
    // low 32 bits, 5. In message 6D hover wings (1) win over flying allowed (2) when both are set.
    const std::vector<PlayerCase> cases = {
        {"online", false, kNoCaps, [](Server_Player& p) { p.m_bOnline = 1; }, "22 01"},
        {"hidden shows as offline", false, kNoCaps, [](Server_Player& p) { p.m_bOnline = 1, p.m_bHidden = 1; }, ""},
        {"away", false, kNoCaps, [](Server_Player& p) { p.m_bAwayFromKeyboard = 1; }, "22 02"},
        {"coins, low 32 bits", false, kNoCaps, [](Server_Player& p) { p.m_iPocketCoins = (int64_t(1) << 32) + 5; }, "16 05000000"},
        {"property", false, kNoCaps, [](Server_Player& p) { p.m_iPropertyValue = 600000; }, "57" + U32(600000)},
        {"team", false, kNoCaps, [](Server_Player& p) { p.m_strTeam = "Red"; }, "71 03000000 'Red'"},
        {"chat room", false, kChatRooms, [](Server_Player& p) { p.m_ucChatRoom = 7; }, "84 07"},
        {"chat room without the capability", false, kNoCaps, [](Server_Player& p) { p.m_ucChatRoom = 7; }, ""},
        {"name goes once", false, kNoCaps, [](Server_Player& p) { p.m_strName = "Other"; }, ""},
        {"own fields are not another's", false, kCSE, [](Server_Player& p) { p.m_bHyperPlay = 1, p.m_bGiantFire = 1, p.m_uiHitPoints = 1; }, ""},
        {"speed", true, kNoCaps, [](Server_Player& p) { p.m_bHyperPlay = 1; }, "6E" + F32(1.5f)},
        {"flying allowed", true, kNoCaps, [](Server_Player& p) { p.m_bFlyingAllowed = 1; }, "6D 02"},
        {"hover wings", true, kNoCaps, [](Server_Player& p) { p.m_bHoverWings = 1, p.m_bFlyingAllowed = 1; }, "6D 01"},
        {"tri-fire", true, kCSE, [](Server_Player& p) { p.m_bTriFire = 1; }, "7C 01"},
        {"giant fire", true, kCSE, [](Server_Player& p) { p.m_bGiantFire = 1; },
         "7D" + F32(80) + "7E 04 7F" + F32(0.5f) + "83 19"},
        {"giant fire without the capability", true, kNoCaps, [](Server_Player& p) { p.m_bGiantFire = 1; }, ""},
        {"hit points", true, kNoCaps, [](Server_Player& p) { p.m_uiHitPoints = 5000; }, "0E 88130000"},
        {"modal text", true, kNoCaps, [](Server_Player& p) { p.m_strModalText = "Ok"; }, "1C 02000000 'Ok'"},
        {"modal up", true, kNoCaps, [](Server_Player& p) { p.m_bModalTextShowing = 1; }, "1B 01"},
        {"timed text", true, kNoCaps, [](Server_Player& p) { p.m_strTimedText = "Go"; }, "53 02000000 'Go'"},
        {"timed text time", true, kNoCaps, [](Server_Player& p) { p.m_fMessageTimer = 2.0f; }, "54" + F32(2)},
        {"powerup slot", true, kNoCaps,
         [](Server_Player& p) {
             p.m_aPowerups[3].m_strName = "Shield";
             p.m_aPowerups[3].m_fTime = 5.0f;
         },
         "4E 03000000 06000000 'Shield' 4F 03000000" + F32(5)},
        {"own yaw is the client's", true, kNoCaps, [](Server_Player& p) { p.SetYaw(1.0f); }, ""},
    };
    // One own player serves all the own cases, so its changes pile up and the order of the table
    // matters. Flying allowed runs before hover wings: 6D goes to 02 and then to 01. The other way
    // round, flying allowed would find the value already at 01 and send nothing.
    Server_Player* own = MakePlayer("Me");
    LogIn(own);
    for (const PlayerCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetCaps(c.caps);
        Server_Player* p = c.own ? own : MakePlayer("Someone");
        if (c.own) {
            m_client->RetireEntity(own);  // a fresh mirror for each case
            // Add does not reset the selection as Update does, so one left over from the previous
            // case would otherwise carry into it.
            m_client->m_pLastSelected = nullptr;
        }
        Add(p);
        EXPECT_TRUE(Update(p).empty()) << "an unchanged player costs nothing";
        c.change(*p);
        const auto field = StcBytes(c.expected);
        std::vector<uint8_t> expected;
        // For a player the selection is written only once a field needs it. An empty expectation
        // therefore means an empty packet, without the 2E that pads and cubes would show.
        if (!field.empty()) expected = StcBytes("2E " + updatetest::Hex(&MirrorOf(p)->m_pId->m_ucId, 1));
        expected.insert(expected.end(), field.begin(), field.end());
        EXPECT_EQ(Update(p), expected) << "changed";
        EXPECT_TRUE(Update(p).empty()) << "mirror holds what was sent";
    }
}

// ---------------------------------------------------------------- step coding

// The client's side of the step coding: it applies each message to its own copy of one entity.
struct StepClient {
    // The step messages change the step, not the position. The step persists between messages and
    // is added to the position each time, which is why steady motion can be coded as a bare "same
    // again". It must start at zero, as the encoder's does.
    ZUMVector position{0, 0, 0};
    ZUMVector step{0, 0, 0};
    float yaw = 0, yawStep = 0;
    stcstream::Reader reader{false};

    void Apply(const std::vector<uint8_t>& bytes) {
        Packet packet;
        packet.Append(bytes.data(), bytes.size());
        for (const stcstream::Message& m : reader.ReadAll(packet)) {
            // m.offset points at the message code, so the operands begin one byte later. The
            // helpers below take an operand index, not a byte offset, and go through memcpy
            // because the operands have no alignment.
            const uint8_t* f = bytes.data() + m.offset + 1;
            // The int8_t cast restores the sign: E2 becomes -30, which is a step change of -3.0
            // and not 22.6.
            auto i8 = [&](int k) { return float(int8_t(f[k])); };
            auto i16 = [&](int k) { int16_t v; std::memcpy(&v, f + 2 * k, 2); return float(v); };
            auto f32 = [&](int k) { float v; std::memcpy(&v, f + 4 * k, 4); return v; };
            switch (m.code) {
                case 0x70: position = {f32(0), f32(1), f32(2)}; break;
                case 0x25: position += step; break;
                // The order of operations matters down to the last bit: scale by 0.1f, add to the
                // step, then add the step to the position. The tests compare the result with the
                // mirror by exact equality, so an algebraically equal rewrite could fail through
                // rounding.
                case 0x26: step += ZUMVector{i8(0) * 0.1f, i8(1) * 0.1f, i8(2) * 0.1f}; position += step; break;
                case 0x27: step += ZUMVector{i16(0) * 0.1f, i16(1) * 0.1f, i16(2) * 0.1f}; position += step; break;
                case 0x28: step += ZUMVector{f32(0), f32(1), f32(2)}; position += step; break;
                // A resync sets the position outright and drops the position step, so the next
                // step message builds on zero. The yaw step is left as it is, and the operands
                // after the yaw are not tracked here.
                case 0x52: position = {f32(0), f32(1), f32(2)}; yaw = f32(3); step = {0, 0, 0}; break;
                case 0x29: yaw += yawStep; break;
                case 0x2A: yawStep += i8(0) * 0.1f; yaw += yawStep; break;
                case 0x2C: yawStep += f32(0); yaw += yawStep; break;
                // Selections and other fields are skipped, which works because one StepClient is
                // fed the messages of one entity only.
                default: break;
            }
        }
    }
};

struct StepCase {
    const char* name;
    uint8_t type;
    // Runs parallel to expected: entry i of one belongs to entry i of the other, so both need the
    // same length.
    std::vector<ZUMVector> positions;   // one update each
    std::vector<std::string> expected;  // after the selection, per update
};

TEST_F(EncoderTest, PositionStepsFollowTheTable) {
    // The code is chosen by how much the step changes, in tenths. Moving 0 to 3 changes it by 30
    // tenths, 1E, which fits 8 bits (26); moving on to 6 repeats the step (25). A change of 100 is
    // 1000 tenths, E8 03 in 16 bits (27). A change of 5000 is 50000 tenths, beyond a signed 16-bit
    // value, so it goes as floats (28). A move of 0.05 sends nothing, and at 0.25 the distance
    // from the mirror's 0 is cut to 2 tenths.
    const std::vector<StepCase> cases = {
        {"constant speed costs one byte", kType_LumabelCube, {{3, 0, 0}, {6, 0, 0}, {9, 0, 0}}, {"26 1E 00 00", "25", "25"}},
        {"backwards", kType_SerafindeCube, {{-3, 0, 0}}, {"26 E2 00 00"}},
        {"a jump goes whole", kType_LumabelCube, {{5000, 0, 0}}, {"28" + Vec(5000, 0, 0)}},
        {"a medium change goes in 16 bits", kType_GrumboldCube, {{0, 100, 0}}, {"27 0000 E803 0000"}},
        {"small moves wait until they add up", kType_LumabelCube, {{0.05f, 0, 0}, {0.25f, 0, 0}}, {"", "26 02 00 00"}},
        // Tenths are truncated from the exact product: 0.7f is a little below 0.7.
        {"tenths truncate toward zero", kType_LumabelCube, {{0, 0, 0.7f}}, {"26 00 00 06"}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        Server_Entity* e = Make(c.type);
        StepClient client;
        // The create bytes are applied too, since a roaming cube's starting position can itself
        // arrive as a step message and would leave a step behind.
        client.Apply(Add(e));
        const auto select = StcBytes("2E " + updatetest::Hex(&MirrorOf(e)->m_pId->m_ucId, 1));
        for (size_t i = 0; i < c.positions.size(); ++i) {
            e->m_vPosition = c.positions[i];
            auto expected = select;
            const auto field = StcBytes(c.expected[i]);
            expected.insert(expected.end(), field.begin(), field.end());
            const auto bytes = Update(e);
            EXPECT_EQ(bytes, expected) << "update " << i;
            client.Apply(bytes);
            // Compared with the mirror and not with the entity: truncation may leave the client
            // short of the true position, and the encoder has to know exactly where the client
            // ended up to send the rest later.
            EXPECT_EQ(client.position, MirrorOf(e)->m_vPosition) << "update " << i;
        }
    }
}

TEST_F(EncoderTest, YawStepsFollowTheTable) {
    Server_Entity* pad = Make(kType_NormalPad);
    Add(pad);
    // Unlike a position, a pad's yaw change below a tenth is not held back. It goes as a float and
    // sets the yaw step to 0.05, so turning on to 0.1 repeats that step and costs only the code
    // 29.
    pad->SetYaw(0.05f);
    EXPECT_EQ(Update(pad), StcBytes("2E 00 2C" + F32(0.05f))) << "below a tenth goes whole";
    pad->SetYaw(0.1f);
    EXPECT_EQ(Update(pad), StcBytes("2E 00 29")) << "the same step";
    Server_Entity* cube = Make(kType_GrumboldCube);
    Add(cube);
    // 0.35 is cut to 3 tenths, so both sides now hold 0.3. The next target, 0.30001, is measured
    // against that and not against 0.35, and is too close to be worth a message.
    cube->SetYaw(0.35f);
    EXPECT_EQ(Update(cube), StcBytes("2E 01 2A 03"));
    EXPECT_FLOAT_EQ(MirrorOf(cube)->GetYaw(), 0.3f) << "mirrored as sent";
    cube->SetYaw(0.30001f);
    EXPECT_EQ(Update(cube), StcBytes("2E 01")) << "within the band";
}

TEST_F(EncoderTest, ThePeriodicResyncCarriesEverything) {
    Server_Entity* cube = Make(kType_GrumboldCube, {1, 2, 3});
    Add(cube);
    cube->SetYaw(0.5f);
    cube->SetPitch(0.25f);
    Update(cube);
    // Puts the counter at its limit, so that the very next update is a resync. The message holds
    // position, yaw, pitch and roll as six floats and is sent although nothing has changed since
    // the last update.
    MirrorOf(cube)->m_sPositionUpdates = Server_Client::kResyncPeriod;
    EXPECT_EQ(Update(cube), StcBytes("2E 00 52" + Vec(1, 2, 3) + F32(0.5f) + F32(0.25f) + F32(0)));
    EXPECT_EQ(MirrorOf(cube)->m_sPositionUpdates, 0);
    // The mirror's step has to be cleared along with the client's, which zeroes its own on message
    // 52. Otherwise the next step message would be worked out from a step the client no longer
    // has.
    EXPECT_EQ(MirrorOf(cube)->m_afPositionStep[0], 0.0f);
}

// Whatever the motion, the mirror is where the client puts the entity.
TEST_F(EncoderTest, MirrorFollowsTheClientThroughARandomWalk) {
    // The fixed seed repeats the same walk on each run with a given library, so a failing update
    // number can be reproduced.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> small(-2.0f, 2.0f), big(-4000.0f, 4000.0f), turn(-0.3f, 0.3f);
    Server_Entity* cube = Make(kType_GrumboldCube);
    StepClient client;
    client.Apply(Add(cube));
    for (int i = 0; i < 3000; ++i) {
        ZUMVector p = cube->m_vPosition;
        // Every 97th update, starting with the first, is a jump of up to 4000 per axis; the others
        // stay within 2. Jumps can pass the 16-bit limit of 3276.7, so the walk mixes the wide
        // codes with the small ones.
        p += (i % 97 == 0) ? ZUMVector{big(rng), big(rng), big(rng)} : ZUMVector{small(rng), small(rng), small(rng)};
        cube->m_vPosition = p;
        cube->SetYaw(cube->GetYaw() + turn(rng));
        client.Apply(Update(cube));
        // An ASSERT, because once the two sides part each later step builds on the difference and
        // would fail as well.
        ASSERT_EQ(client.position, MirrorOf(cube)->m_vPosition) << "update " << i;
        ASSERT_EQ(client.yaw, MirrorOf(cube)->GetYaw()) << "update " << i;
        // The client may lag by the part of a tenth that truncation drops; the extra 0.01 leaves
        // room for float rounding.
        ASSERT_LE(std::fabs(client.position.x - p.x), 0.11f) << "update " << i;
    }
}

TEST_F(EncoderTest, ACountdownIsResentOnlyWhenItMatters) {
    Server_Player* me = MakePlayer("Me");
    LogIn(me);
    // Set before the add, so the mirror starts at 1.0 and the countdown is measured from there.
    me->m_fMessageTimer = 1.0f;
    Add(me);
    std::vector<int> sentAt;
    for (int k = 1; k <= 40; ++k) {
        me->m_fMessageTimer = std::max(0.0f, me->m_fMessageTimer - 0.03f);
        const auto bytes = Update(me);
        if (!bytes.empty()) sentAt.push_back(k);
    }
    // Three updates move the timer by 0.09, which is not sent; the fourth makes it 0.12, which is.
    // Update 32 sends 0.04. Update 34 reaches zero and is sent although it is just 0.04 lower, so
    // the client's text really ends. The timer then stays at zero and the remaining updates are
    // silent.
    EXPECT_EQ(sentAt, (std::vector<int>{4, 8, 12, 16, 20, 24, 28, 32, 34}));
    EXPECT_EQ(MirrorOf(me)->m_pPlayerPart->m_fTimedTextTime, 0.0f);
}

// ---------------------------------------------------------------- labels

TEST_F(EncoderTest, LabelCacheStoresASlotOncePerLabel) {
    SetCaps(kCache);
    Server_Entity* a = Make(kType_NormalPad);
    Server_Entity* b = Make(kType_NormalPad);
    Add(a);
    Add(b);
    struct Step { Server_Entity* pad; std::string label; std::string expected; };
    // The slot is the label's first byte. Message 76 fills a slot and 77 uses it. The second
    // "apple" finds slot 61 already right and needs only 77; "avocado" and "apricot" share that
    // slot, so each overwrites it. An empty label has no first byte and goes as a plain 5B with
    // length 0. The last label checks that a first byte above 7F works as a slot. The steps share
    // the slots, so their order matters.
    const std::vector<Step> steps = {
        {a, "apple", "2E 00 76 61 05 'apple' 77 61"},
        {b, "apple", "2E 01 77 61"},
        {a, "avocado", "2E 00 76 61 07 'avocado' 77 61"},
        {b, "apricot", "2E 01 76 61 07 'apricot' 77 61"},
        {a, "", "2E 00 5B 00"},
        {a, "\xE9t\xE9", "2E 00 76 E9 03 '\xE9t\xE9' 77 E9"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.label);
        s.pad->SetLabel(s.label);
        EXPECT_EQ(Update(s.pad), StcBytes(s.expected));
        EXPECT_EQ(Update(s.pad).size(), 2u) << "then nothing but the selection";
    }
}

// ---------------------------------------------------------------- create records

struct AddCase {
    const char* name;
    uint8_t type;
    uint8_t caps;
    // Applied before the add, unlike the change functions above, so its values are part of the
    // entity's first message.
    std::function<void(Server_Entity&)> setup;
    std::string expected;  // after the bind
};

TEST_F(EncoderTest, AnAddSendsOnlyWhatDiffersFromTheClientsDefaults) {
    const std::vector<AddCase> cases = {
        {"pad at the defaults", kType_NormalPad, kNoCaps,
         [](Server_Entity& e) {
             // Size zero and texture 4 match what the client assumes for a new pad, so neither 5D
             // nor 1D follows the create record.
             e.m_vSize = {0, 0, 0};
             e.m_usTexture = 4;
         },
         "0B 04"},
        {"pad", kType_NormalPad, kNoCaps, [](Server_Entity& e) { e.m_vPosition = {1, 2, 3}; },
         "0B 04 70" + Vec(1, 2, 3) + "5D" + F32(10) + "1D 2A000000"},
        {"fast pad cube", kType_NormalPad, kFastPad, [](Server_Entity& e) { e.m_vPosition = {1, 2, 3}; },
         "79" + F32(10) + Vec(1, 2, 3) + "2A10"},
        {"fast pad box, texture beyond the look", kType_PalaceCube, kFastPad,
         [](Server_Entity& e) {
             // 1500 is 05DC, too large for the packed look at the end of record 78. The look DC09
             // holds just its low bits, 1DC, and message 1D then sends the full value.
             e.m_vSize = {1, 2, 3};
             e.m_usTexture = 1500;
         },
         "78" + Vec(1, 2, 3) + Vec(0, 0, 0) + "DC09 1D DC050000"},
        {"roaming cube", kType_LumabelCube, kNoCaps, [](Server_Entity& e) { e.m_vPosition = {0.5f, 0, 0}; },
         "0B 08 26 05 00 00 5D" + F32(10)},
        {"chasing cube created as a pad, set exactly", kType_GrumboldCube, kNoCaps,
         [](Server_Entity& e) {
             // Record 0B 04 is the one pads get, and the position follows as exact floats in
             // message 70. The roaming cube above, created with 0B 08, gets the same 0.5 as a step
             // of 5 tenths.
             e.m_vPosition = {0.5f, 0, 0};
             e.m_usTexture = 4;
         },
         "0B 04 70" + Vec(0.5f, 0, 0) + "5D" + F32(10) + "42 01000000"},
        {"fire block cube", kType_FireBlock, kNoCaps,
         [](Server_Entity& e) {
             e.m_vSize = {8, 8, 8};
             e.m_vVelocity = {1, 0, 0};
             // The cast relies on Make building a Server_FireBlock for this type. Life 15 is the
             // closing 0F000000 of the record.
             static_cast<Server_FireBlock&>(e).m_usLife = 15;
         },
         "5A" + F32(8) + Vec(0, 0, 0) + Vec(1, 0, 0) + "0F000000"},
        {"fire block box", kType_FireBlock, kNoCaps, [](Server_Entity& e) { e.m_vSize = {8, 8, 16}; },
         "58" + Vec(8, 8, 16) + Vec(0, 0, 0) + Vec(0, 0, 0) + "00000000"},
    };
    for (const AddCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetCaps(c.caps);
        Server_Entity* e = Make(c.type);
        c.setup(*e);
        m_client->m_pLastSelected = nullptr;
        const auto bytes = Add(e);
        const Server_Client_Entity* m = MirrorOf(e);
        auto expected = StcBytes("2F " + updatetest::Hex(&m->m_pId->m_ucId, 1) + U32(m->m_uiHandle) + c.expected);
        EXPECT_EQ(bytes, expected);
        // Fire blocks are left out because their update writes nothing at all, not even the
        // two-byte selection expected here.
        if (c.type != kType_FireBlock) {
            EXPECT_EQ(Update(e).size(), 2u) << "the full state left nothing to send";
        }
    }
}

TEST_F(EncoderTest, ClientSideEffectsFireBlocks) {
    SetCaps(kCSE);
    Server_Player* me = MakePlayer("Me");
    LogIn(me);
    auto* mine = Make<Server_FireBlock>(kType_FireBlock);
    mine->m_pOwner = me;
    mine->m_pShooter = me;
    EXPECT_TRUE(Add(mine).empty()) << "the client makes its own shots";
    // The mirror exists, so the block is tracked, but it gets no id: the client was never told of
    // it and no message could refer to it.
    EXPECT_EQ(MirrorOf(mine)->m_pId, nullptr);
    // Its defender cube's shots count for it but are not made by its client.
    auto* cubeShot = Make<Server_FireBlock>(kType_FireBlock, {0, 0, 0}, {64, 64, 64});
    // The owner is the client's own player, as with the first block, but the defender mark is set
    // and the shooter is not, and that makes the add go out.
    cubeShot->m_pOwner = me;
    cubeShot->m_bDefenderShot = 1;
    EXPECT_FALSE(Add(cubeShot).empty()) << "a shot its client did not make is drawn";
    auto* theirs = Make<Server_FireBlock>(kType_FireBlock, {0, 0, 0}, {8, 8, 8});
    EXPECT_FALSE(Add(theirs).empty());
    // Set for the block that was never announced as well as for the announced one.
    EXPECT_TRUE(MirrorOf(mine)->HasFlag(Server_Client_Entity::kFlag_ClientRemovesItself));
    EXPECT_TRUE(MirrorOf(theirs)->HasFlag(Server_Client_Entity::kFlag_ClientRemovesItself));
    EXPECT_TRUE(Update(theirs).empty()) << "fire blocks are never updated";
}

TEST_F(EncoderTest, ScorePlayerAndItsUpdates) {
    Server_Player* p = MakePlayer("Anna");
    p->m_bOnline = 1;
    p->m_iPocketCoins = 70;
    p->m_strTeam = "Red";
    m_client->m_pCurrentEntity = p;
    // Does by hand what Add does around UC_ProcessAdd, because the score record has its own entry
    // point. The mirror must be made and stored before SendIDChange, which writes the 2F bind with
    // the mirror's id and handle ahead of the record.
    m_client->m_pCurrentMirror = m_client->NewMirror(kType_Player);
    m_client->RowOf(p).m_pMirror = m_client->m_pCurrentMirror;
    m_client->AddTracked(p);
    m_client->SendIDChange();
    m_client->UC_ProcessAdd2_PlayerScore();
    EXPECT_EQ(TakeBytes(), StcBytes("2F 00" + U32(MirrorOf(p)->m_uiHandle) + "5C 04 'Anna' 01 46000000 00000000 71 03000000 'Red'"));
    m_client->m_pLastSelected = nullptr;
    m_client->UC_ProcessUpdate_PlayerScore();
    EXPECT_TRUE(TakeBytes().empty());
    p->m_iPocketCoins = 71;
    p->m_bAwayFromKeyboard = 1;
    m_client->UC_ProcessUpdate_PlayerScore();
    // Flags 03 are online (1) plus away (2), and 47 is 71 coins. Both fields share a single
    // selection.
    EXPECT_EQ(TakeBytes(), StcBytes("2E 00 22 03 16 47000000"));
    // Both encoders compare against the same mirror, so fields sent through the score path must be
    // stored there in the form the full encoder expects, or they would go out again.
    EXPECT_TRUE(Update(p).empty()) << "the full encoder agrees with the score fields";
}

// ---------------------------------------------------------------- administrator editor

TEST_F(EncoderTest, AdminSignalsStandAloneAndOnce) {
    Server_Player* me = MakePlayer("Boss");
    LogIn(me);
    // The client is logged in but its player has not been added yet; the signals are held until
    // that mirror exists.
    m_client->SendAdminSignals();
    EXPECT_TRUE(TakeBytes().empty()) << "no own mirror yet";
    Add(me);
    Server_Entity* pad = Make(kType_NormalPad);
    Add(pad);
    me->m_bEditorOn = 1;
    me->m_ucEditorMode = 3;
    me->m_fEditorStep = 2.5f;
    me->m_pEditorSelection = pad;
    m_client->SendAdminSignals();
    // No 2E precedes these messages. The selected pad is named by its 32-bit handle instead of the
    // one-byte id used for selecting, and clearing the selection below sends handle 0.
    EXPECT_EQ(TakeBytes(), StcBytes("43 01 46 03 44" + F32(2.5f) + "45" + U32(MirrorOf(pad)->m_uiHandle)));
    m_client->SendAdminSignals();
    EXPECT_TRUE(TakeBytes().empty());
    me->m_pEditorSelection = nullptr;
    m_client->SendAdminSignals();
    EXPECT_EQ(TakeBytes(), StcBytes("45 00000000"));
}

}  // namespace
