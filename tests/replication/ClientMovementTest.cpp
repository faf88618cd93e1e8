// Client-side movement: when the client may move its own player, what the hand-over and the
// taking back write, and the full resynchronisation that follows the taking back.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "replication/StcStream.h"
#include "replication/UpdateStreamFixture.h"

namespace {

using updatetest::F32;
using updatetest::Vec;

constexpr uint8_t kClientMovement = 0x6B, kOwnVelocity = 0x6F, kResync = 0x52;

class ClientMovementTest : public updatetest::UpdateStreamFixture {
protected:
    // Logged in, with the zones ready and one sweep done: the client may move its player.
    Server_Player* Settled() {
        // A new player is logged in on the same m_client at every call, so a client field that a
        // test changes and this method does not set has to be put back by the test.
        Server_Player* me = MakePlayer("Me", {100, 100, 100});
        LogIn(me);
        m_client->m_bNearZonesSent = 1;
        m_client->m_bInitialWindowsSent = 1;  // the windows would fill the first packet before its sweep ends
        return me;
    }

    // The messages of every packet queued on the update channel, with their bytes.
    struct Read {
        // Several packets may be queued in one tick; their bytes are joined here and message
        // offsets count from the start of the joined bytes.
        std::vector<uint8_t> bytes;
        std::vector<stcstream::Message> messages;
        // Gives the first message with the code, code byte included. An empty result means there
        // was no such message, which is how a test shows that nothing was sent.
        std::vector<uint8_t> MessageBytes(uint8_t code) const {
            for (const stcstream::Message& m : messages)
                if (m.code == code) return {bytes.begin() + m.offset, bytes.begin() + m.offset + m.size};
            return {};
        }
        bool Has(uint8_t code, uint32_t handle) const {
            return std::any_of(messages.begin(), messages.end(),
                               [&](const stcstream::Message& m) { return m.code == code && m.handle == handle; });
        }
    };
    Read NextPacket(uint32_t tick) {
        m_client->UpdateClient_NormalPacket(tick);
        Read r;
        for (Packet* p : TakeQueued(0)) {
            if (p->Size() > 0 && p->Data()[0] == 0x65) {  // the please-wait window
                delete p;
                continue;
            }
            // The reader gives offsets within its own packet. With 40 bytes already joined, a
            // message at offset 3 of the next packet ends up at 43.
            const size_t base = r.bytes.size();
            r.bytes.insert(r.bytes.end(), p->Data(), p->Data() + p->Size());
            std::vector<stcstream::Message> messages;
            EXPECT_TRUE(m_reader.Read(*p, messages));
            for (stcstream::Message& m : messages) m.offset += base;
            r.messages.insert(r.messages.end(), messages.begin(), messages.end());
            delete p;
        }
        return r;
    }

    // One reader is fed the packets of the whole test in order, so any state it keeps carries over
    // from one packet to the next.
    stcstream::Reader m_reader;
};

TEST_F(ClientMovementTest, TheClientMovesItsPlayerOnlyWhenNothingElseDoes) {
    struct Case {
        const char* name;
        std::function<void(Server_Client&, Server_Player&, Server_Entity* under)> setup;
        bool now;
    };
    const Case cases[] = {
        {"allowed and settled", [](Server_Client&, Server_Player&, Server_Entity*) {}, true},
        {"not allowed", [](Server_Client& c, Server_Player&, Server_Entity*) { c.m_bClientMovementAllowed = 0; }, false},
        {"held until ENTER", [](Server_Client&, Server_Player& p, Server_Entity*) { p.m_bClientMovementHeld = 1; }, false},
        {"a movement hold left", [](Server_Client&, Server_Player& p, Server_Entity*) { p.m_ucMovementHold = 1; }, false},
        {"no sweep done yet", [](Server_Client& c, Server_Player&, Server_Entity*) { c.m_bNearZonesSent = 0; }, false},
        {"zones not ready", [](Server_Client& c, Server_Player&, Server_Entity*) { c.m_bZonesReady = 0; }, false},
        {"in the editor", [](Server_Client&, Server_Player& p, Server_Entity*) { p.m_bEditorOn = 1; }, false},
        {"standing on a plain pad", [](Server_Client&, Server_Player& p, Server_Entity* pad) { p.m_pStoodOn = pad; }, true},
        {"standing on a lift",
         [](Server_Client&, Server_Player& p, Server_Entity* pad) {
             // Only the lift makes the difference from the case before, where the same kind of pad
             // leaves the client in control.
             pad->m_pLift = new LiftStuff();
             p.m_pStoodOn = pad;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Server_Player* me = Settled();
        Server_Entity* pad = Make(kType_NormalPad, {100, 50, 100}, {200, 100, 200});
        c.setup(*m_client, *me, pad);
        m_client->FigureClientSideMovement();
        EXPECT_EQ(m_client->m_bClientMovementNow, c.now);
        EXPECT_EQ(me->m_bClientSideMovement, c.now);
        // The next round makes a new player but reuses the client: the allowance must be put back,
        // and this player must not go on pointing at the pad.
        me->m_pStoodOn = nullptr;
        m_client->m_bClientMovementAllowed = 1;
    }
    for (const uint8_t cube : {kType_LumabelCube, kType_SerafindeCube}) {
        SCOPED_TRACE(cube);
        Server_Player* me = Settled();
        // The test attaches no lift: the type of the entity stood on is enough to keep the
        // movement on the server.
        me->m_pStoodOn = Make(cube, {100, 50, 100}, {100, 100, 100});
        m_client->FigureClientSideMovement();
        EXPECT_FALSE(m_client->m_bClientMovementNow) << "a roaming cube carries its rider";
        me->m_pStoodOn = nullptr;
    }
}

TEST_F(ClientMovementTest, WithoutAPlayerTheAllowanceAlone) {
    // With no player there is no hold, editor or lift to ask about, so the result is just the
    // allowance.
    for (const uint8_t allowed : {0, 1}) {
        m_client->m_bClientMovementAllowed = allowed;
        m_client->FigureClientSideMovement();
        EXPECT_EQ(m_client->m_bClientMovementNow, allowed);
    }
}

// Taking the movement back stops the player's walking; a player that never had it keeps it.
TEST_F(ClientMovementTest, TakingTheMovementBackStopsTheWalking) {
    Server_Player* me = Settled();
    me->m_fThrottle = 1.0f;
    m_client->FigureClientSideMovement();
    // Handing the movement over leaves the throttle alone; only the change from on to off clears
    // it.
    EXPECT_EQ(me->m_fThrottle, 1.0f);
    // Opening the editor withdraws the movement, and that one change sets the throttle to 0. The
    // call after it finds the movement already off and keeps the throttle set in between.
    me->m_bEditorOn = 1;
    m_client->FigureClientSideMovement();
    EXPECT_EQ(me->m_fThrottle, 0.0f);
    me->m_fThrottle = 1.0f;
    m_client->FigureClientSideMovement();
    EXPECT_EQ(me->m_fThrottle, 1.0f) << "already off: nothing taken back";
}

// The hand-over starts the client from the server's velocity, the vertical speed folded into y;
// the taking back makes the own player's next position update a full resynchronisation.
TEST_F(ClientMovementTest, HandOverSendsTheOwnVelocityAndTakingBackForcesAResync) {
    Server_Player* me = Settled();
    me->m_vVelocity = {1.0f, 2.0f, 3.0f};
    me->m_fVerticalSpeed = 4.0f;
    Inform(me);
    const Read first = NextPacket(1);
    // The second byte is the new state and the third goes up from one change to the next: 01 01
    // for the hand-over here, 00 02 for the taking back below.
    EXPECT_EQ(first.MessageBytes(kClientMovement), StcBytes("6B 01 01"));
    // Here y is 2 + 4 = 6.
    EXPECT_EQ(first.MessageBytes(kOwnVelocity), StcBytes("6F " + Vec(1.0f, 6.0f, 3.0f)));
    EXPECT_TRUE(me->m_bIgnoreClientPosition && me->m_bIgnoreClientVelocity && me->m_bIgnoreClientYaw)
        << "the client's reports count again only once it has taken the hand-over";
    // Kept for the later checks, which look for messages by the handle of the player's mirror.
    const uint32_t handle = MirrorOf(me)->m_uiHandle;

    // A hold of 2 withdraws the movement just as the 1 in the table of the first test does.
    me->m_ucMovementHold = 2;
    const Read second = NextPacket(2);
    EXPECT_EQ(second.MessageBytes(kClientMovement), StcBytes("6B 00 02"));
    // The velocity goes out with a hand-over only; taking the movement back must not send it.
    EXPECT_TRUE(second.MessageBytes(kOwnVelocity).empty());

    me->m_vPosition.x += 5.0f;
    Inform(me);
    EXPECT_TRUE(NextPacket(3).Has(kResync, handle)) << "the first move after the taking back";
    me->m_vPosition.x += 5.0f;
    Inform(me);
    EXPECT_FALSE(NextPacket(4).Has(kResync, handle)) << "then steps again";
}

}  // namespace
