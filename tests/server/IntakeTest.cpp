// The message intake: every code well-formed and cut short, unknown codes, values a client may
// not send, the key and reset handlers, the key echo, the turn order of clients and channels and
// the bound on one pass.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "game/PowerupId.h"
#include "server/IntakeHelpers.h"
#include "server/ServerFixture.h"

namespace {

using intaketest::Bytes;
using intaketest::ChatLines;
using intaketest::Deliver;
using intaketest::TakeSent;
using intaketest::Wire;
using servertest::ServerFixture;

constexpr const char* kInvalidLine = "WARNING: bInvalidCommand got set to TRUE in Server::PIC()";
constexpr uint8_t kMarkerVersion = 77;  // a trailing CTS_CLIENT_VERSION shows where reading went on
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Supplies the two ways the tests run the intake, a whole pass or a single call, both under the
// server lock. Warnings counts over the log kept so far, so a test either clears m_log or expects
// a running total.
class IntakeTest : public ServerFixture {
protected:
    // A client whose player it moves itself, with both movement sequences in step.
    Server_Player* LogInMovingItself(Server_Client* client) {
        // These flags put the client in the state where its movement messages are applied. Without
        // them a refused message and an ignored one would look the same, as neither moves the
        // player.
        Server_Player* player = LogIn(client, "mover");
        client->m_bClientMovementAllowed = 1;
        client->m_bZonesReady = 1;
        client->m_bNearZonesSent = 1;
        player->m_ucMovementHold = 0;
        return player;
    }
    // One whole pass of the intake.
    void Pass() {
        m_server->TakeServerLock();
        // PIC takes one packet per call and returns false when the pass is over, so the empty loop
        // body is enough.
        while (m_server->PIC()) {
        }
        m_server->ReleaseServerLock();
    }
    // Tells whether a packet was taken, which lets a test look at the state between two packets.
    bool PicOnce() {
        m_server->TakeServerLock();
        const bool took = m_server->PIC();
        m_server->ReleaseServerLock();
        return took;
    }
    size_t Warnings() const { return CountLog(kInvalidLine); }
    // Takes everything off channel 0 and keeps only chat lines; other packets found there are
    // discarded.
    static std::vector<std::string> Lines(Server_Client* client) { return ChatLines(TakeSent(client, 0)); }
};

// ---------------------------------------------------------------- every code, well-formed

struct WellFormed {
    // What to send, whether it needs a logged-in player, and an optional check of its effect. The
    // check gets a null player when none was needed.
    const char* what;
    Bytes message;
    bool needsPlayer;
    std::function<void(Server_Client*, Server_Player*)> check;
};

// Every message is followed by a version message in the same packet. If a handler read one byte
// too few or too many, the next code would be taken from the wrong place and the marker version
// would not arrive.
TEST_F(IntakeTest, EveryCodeIsReadWholeAndTheNextMessageFollows) {
    // The values are chosen to leave visible traces. Key word 0x0011 sets two bits and both keys
    // must be down; a packet size of 1 << 30 is cut to 32768, while 1400 is kept as sent.
    const std::vector<WellFormed> cases = {
        {"keys", intaketest::Keys(0x0011), true,
         [](Server_Client*, Server_Player* p) { EXPECT_TRUE(p->m_bUpKey && p->m_bJumpKey); }},
        {"ready", intaketest::Ready(), false, [](Server_Client* c, Server_Player*) { EXPECT_TRUE(c->m_bReady); }},
        {"chat", Wire().U8(8).Text("hello"), true, nullptr},
        {"max packet size", Wire().U8(10).U32(1400), false,
         [](Server_Client* c, Server_Player*) { EXPECT_EQ(c->m_uiPacketSizeLimit, 1400u); }},
        {"max packet size beyond a datagram", Wire().U8(10).U32(1u << 30), false,
         [](Server_Client* c, Server_Player*) { EXPECT_EQ(c->m_uiPacketSizeLimit, 32768u); }},
        {"extra keys", intaketest::Keys2(0x05), true,
         [](Server_Client*, Server_Player* p) { EXPECT_TRUE(p->m_bNewPadKey2 && p->m_bKestroKey); }},
        {"query extension", Wire().U8(12).Text("QAX_SOMETHING"), false, nullptr},
        {"query extension response", Wire().U8(13).Text("QAX_SOMETHING").U8(1), false, nullptr},
        {"window click", Wire().U8(22).U8(3), false, nullptr},
        {"keys with movement", Wire().U8(23).U16(0x0001).U16(0).F32(0.5f).F32(1.25f).U8(255), true,
         [](Server_Client*, Server_Player* p) {
             EXPECT_EQ(p->GetYaw(), 0.5f);
             EXPECT_EQ(p->m_fHeading, 1.25f);
             // The throttle byte is scaled by about 1/255, so 255 gives roughly 1.
             EXPECT_EQ(p->m_fThrottle, 255 * 0.003921569f);
             EXPECT_FALSE(p->m_bUpKey) << "the key word of this message is not applied";
         }},
        {"client side move (not moving itself)", Wire().U8(24).U8(9).Vec(1, 2, 3).F32(0.1f).Vec(4, 5, 6), true,
         [](Server_Client* c, Server_Player* p) {
             // The sequence byte is stored even though the position with it is ignored for a
             // client that does not move itself.
             EXPECT_EQ(c->m_ucMovementSequenceAcked, 9);
             EXPECT_NE(p->m_vPosition.x, 1.0f);
         }},
        {"option flag", Wire().U8(25).U8(1), true, [](Server_Client*, Server_Player* p) { EXPECT_TRUE(p->m_bFlyKey); }},
        {"position", Wire().U8(26).Vec(1, 2, 3), true, nullptr},
        {"yaw", Wire().U8(27).F32(1.0f), true, nullptr},
        {"velocity", Wire().U8(28).Vec(1, 2, 3), true, nullptr},
        {"move sequence", Wire().U8(29).U8(42), false,
         [](Server_Client* c, Server_Player*) { EXPECT_EQ(c->m_ucMovementSequenceAcked, 42); }},
        {"server file info", Wire().U8(30).ShortText("a.png").U32(100).U32(12345), false, nullptr},
        {"login", intaketest::NewLogin("", ""), false, nullptr},
    };
    for (const WellFormed& c : cases) {
        SCOPED_TRACE(c.what);
        Server_Client* client = Connect();
        // The case name goes into the login name, so every case logs in as a different player.
        Server_Player* player = c.needsPlayer ? LogIn(client, std::string("p_") + c.what) : nullptr;
        Deliver(client, Wire().Then(c.message).Then(intaketest::Version(kMarkerVersion)));
        Pass();
        EXPECT_EQ(client->m_uiClientVersion, kMarkerVersion);
        // The log is not cleared between cases, so this also confirms that no earlier case has
        // caused a warning since its own check.
        EXPECT_EQ(Warnings(), 0u);
        // Cases with a null check only prove that the message was read to its exact end.
        if (c.check) c.check(client, player);
        EndConnection(client);
        Tick();
    }
}

// ---------------------------------------------------------------- cut short, unknown, not allowed

struct Multi {
    const char* what;
    Bytes message;  // code byte and every field
};

// A message cut anywhere inside its fields ends the packet with one warning; what came before it
// keeps its effect and nothing after the cut is read.
TEST_F(IntakeTest, EveryTruncationOfEveryMessageIsMalformed) {
    // Messages with a single one-byte field are left out, because cutting them gives no warning;
    // the next test covers those. The ready message has no field to cut.
    const std::vector<Multi> cases = {
        {"keys", intaketest::Keys(0x0001)},
        {"existing login", intaketest::ExistingLogin("abc", "pw")},
        {"new login", intaketest::NewLogin("abc", "pw")},
        {"chat", Wire().U8(8).Text("hi")},
        {"max packet size", Wire().U8(10).U32(500)},
        {"extra keys", intaketest::Keys2(1)},
        {"query extension", Wire().U8(12).Text("QAX")},
        {"query extension response", Wire().U8(13).Text("QAX").U8(1)},
        {"window click", Wire().U8(22).U8(3)},
        {"keys with movement", Wire().U8(23).U16(1).U16(0).F32(0).F32(0).U8(9)},
        {"client side move", Wire().U8(24).U8(1).Vec(1, 2, 3).F32(0).Vec(1, 2, 3)},
        {"position", Wire().U8(26).Vec(1, 2, 3)},
        {"yaw", Wire().U8(27).F32(1)},
        {"velocity", Wire().U8(28).Vec(1, 2, 3)},
        {"server file info", Wire().U8(30).ShortText("a.png").U32(1).U32(2)},
    };
    for (const Multi& c : cases) {
        // Starts at 1, the code byte alone, and stops one byte short of the full message. The
        // 3-byte keys message is thus tried with 1 and with 2 bytes.
        for (size_t keep = 1; keep < c.message.size(); ++keep) {
            SCOPED_TRACE(std::string(c.what) + " cut to " + std::to_string(keep) + " bytes");
            m_log.clear();
            // A new client for each cut, because warnings are rate limited per client and a reused
            // one would have its later warnings held back.
            Server_Client* client = Connect();
            // The ready message in front shows that work done before the cut is kept.
            Deliver(client, Wire().Then(intaketest::Ready()).Then(Bytes(c.message.begin(), c.message.begin() + keep)));
            Pass();
            EXPECT_TRUE(client->m_bReady);
            EXPECT_EQ(Warnings(), 1u);
            EXPECT_TRUE(TakeSent(client, 0).empty()) << "a cut message is not answered";
            EndConnection(client);
            Tick();
        }
    }
}

TEST_F(IntakeTest, OneByteOptionsCutAfterTheirCodeDoNothingSilently) {
    // The version, option flag and move sequence messages: a code and one byte each.
    for (uint8_t code : {9, 25, 29}) {
        SCOPED_TRACE(int(code));
        Server_Client* client = Connect();
        // A value other than zero, so that a missing byte stored as zero would be noticed.
        client->m_uiClientVersion = 5;
        Deliver(client, Wire().U8(code));
        Pass();
        EXPECT_EQ(Warnings(), 0u);
        EXPECT_EQ(client->m_uiClientVersion, 5u);
    }
}

TEST_F(IntakeTest, UnknownCodesEndThePacket) {
    // These 19 codes are skipped, which leaves 237 unknown ones to try.
    const std::vector<uint8_t> known = {1, 4, 5, 6, 8, 9, 10, 11, 12, 13, 22, 23, 24, 25, 26, 27, 28, 29, 30};
    Server_Client* client = Connect();
    size_t expected = 0;
    for (int code = 0; code < 256; ++code) {
        if (std::find(known.begin(), known.end(), code) != known.end()) continue;
        SCOPED_TRACE(code);
        // One client serves all codes, so both fields are reset; otherwise the ready flag and
        // version of an earlier round could hide a failure.
        client->m_bReady = 0;
        client->m_uiClientVersion = 0;
        Deliver(client, Wire().U8(6).U8(static_cast<uint8_t>(code)).Then(intaketest::Version(kMarkerVersion)));
        Pass();
        EXPECT_TRUE(client->m_bReady) << "the message before the unknown code counts";
        EXPECT_EQ(client->m_uiClientVersion, 0u) << "nothing after it is read";
        platform::AdvanceFakeSeconds(2.0);  // past the warning's rate limit
        // The log keeps growing through the loop, so the expected total rises by one with each
        // unknown code.
        EXPECT_EQ(Warnings(), ++expected);
    }
}

// Floats a client may not send: not finite anywhere, and positions far outside the world.
TEST_F(IntakeTest, NonFiniteAndFarValuesAreMalformed) {
    // The position limit is tested right at its edge. Floats of this size are 1 apart, so
    // -1.0000001e7f is exactly -10000001, the first value beyond the limit. The next test shows
    // that 1.0e7f itself is accepted. The move message is tried with a bad value in each of its
    // three parts, since one bad float rejects the message as a whole.
    const std::vector<Multi> cases = {
        {"position NaN", Wire().U8(26).Vec(0, kNaN, 0)},
        {"position +inf", Wire().U8(26).Vec(kInf, 0, 0)},
        {"position 1e30", Wire().U8(26).Vec(0, 0, 1e30f)},
        {"position just past 1e7", Wire().U8(26).Vec(-1.0000001e7f, 0, 0)},
        {"move position NaN", Wire().U8(24).U8(0).Vec(kNaN, 0, 0).F32(0).Vec(0, 0, 0)},
        {"move yaw inf", Wire().U8(24).U8(0).Vec(0, 0, 0).F32(-kInf).Vec(0, 0, 0)},
        {"move velocity NaN", Wire().U8(24).U8(0).Vec(0, 0, 0).F32(0).Vec(0, 0, kNaN)},
        {"yaw NaN", Wire().U8(27).F32(kNaN)},
        {"velocity inf", Wire().U8(28).Vec(0, kInf, 0)},
        {"keys with movement, heading NaN", Wire().U8(23).U16(0).U16(0).F32(0).F32(kNaN).U8(0)},
    };
    for (const Multi& c : cases) {
        SCOPED_TRACE(c.what);
        m_log.clear();
        Server_Client* client = Connect();
        // The player is set up to accept movement, so an unchanged position shows that the values
        // were refused and not merely ignored.
        Server_Player* player = LogInMovingItself(client);
        // A copy taken before delivery, to compare all three coordinates afterwards.
        const ZUMVector before = player->m_vPosition;
        Deliver(client, c.message);
        Pass();
        EXPECT_EQ(Warnings(), 1u);
        EXPECT_EQ(player->m_vPosition.x, before.x);
        EXPECT_EQ(player->m_vPosition.y, before.y);
        EXPECT_EQ(player->m_vPosition.z, before.z);
        EXPECT_TRUE(TakeSent(client, 0).empty()) << "not even the key echo";
        EndConnection(client);
        Tick();
    }
}

// Movement counts only while the sequence byte last acknowledged equals the one last sent. The
// three steps go through equal, stale, and equal again.
TEST_F(IntakeTest, ClientMovementAppliesOnlyWhileInStep) {
    Server_Client* client = Connect();
    Server_Player* player = LogInMovingItself(client);

    // A position at the edge of what is allowed, large velocities are fine.
    Deliver(client, Wire().U8(24).U8(0).Vec(1.0e7f, 20, -30).F32(0.25f).Vec(1e20f, 7, 9));
    Pass();
    EXPECT_EQ(Warnings(), 0u);
    EXPECT_EQ(player->m_vPosition.x, 1.0e7f);
    EXPECT_EQ(player->m_vVelocity.x, 1e20f);
    // The vertical part of the velocity is kept apart: 7 goes to m_fVerticalSpeed and y stays 0,
    // while m_vClientVelocity holds the vector as the client sent it.
    EXPECT_EQ(player->m_vVelocity.y, 0.0f);
    EXPECT_EQ(player->m_fVerticalSpeed, 7.0f);
    EXPECT_EQ(player->m_fClientYaw, 0.25f);
    EXPECT_EQ(player->m_vClientVelocity.y, 7.0f);

    // A stale sequence byte is stored, and moves nothing.
    client->m_ucMovementSequenceSent = 3;
    // The server side now expects 3 and the message carries 2, so the position (5, 5, 5) must not
    // be applied.
    Deliver(client, Wire().U8(24).U8(2).Vec(5, 5, 5).F32(0).Vec(0, 0, 0));
    Pass();
    EXPECT_EQ(client->m_ucMovementSequenceAcked, 2);
    EXPECT_EQ(player->m_vPosition.x, 1.0e7f);

    // Brought into step by message 29: the single-value messages apply and clear their ignore flags.
    player->m_bIgnoreClientPosition = player->m_bIgnoreClientVelocity = player->m_bIgnoreClientYaw = 1;
    // Four messages in one packet, where order matters: the sequence message sets the acknowledged
    // byte to 3, equal to the one sent, before the position, yaw and velocity are read.
    Deliver(client, Wire().U8(29).U8(3).U8(26).Vec(7, 8, 9).U8(27).F32(0.0f).U8(28).Vec(1, 2, 3));
    Pass();
    EXPECT_EQ(player->m_vPosition.y, 8.0f);
    EXPECT_EQ(player->m_vClientPosition.z, 9.0f);
    EXPECT_FALSE(player->IsRotated()) << "a zero yaw drops the rotation";
    EXPECT_EQ(player->m_fVerticalSpeed, 2.0f);
    EXPECT_FALSE(player->m_bIgnoreClientPosition || player->m_bIgnoreClientVelocity || player->m_bIgnoreClientYaw);
}

// ---------------------------------------------------------------- keys and the position reset

TEST_F(IntakeTest, ResetRequestWaitsSevenSecondsAndAKeyCancelsIt) {
    Server_Client* client = Connect();
    Server_Player* player = LogIn(client, "resetter");
    const std::string wait = "ZuM Server: Wait 7 seconds WITHOUT PRESSING ANY KEYS to reset position.";
    const std::string cancelled = "ZuM Server: Request to reset position CANCELLED due to KEYPRESS.";
    const std::string done = "ZuM Server: The position of your character has been reset.";

    // Bit 0x1000 asks for the reset. The second request finds one pending and gives no second
    // reply.
    Deliver(client, Wire().Then(intaketest::Keys(0x1000)).Then(intaketest::Keys(0x1000)).Then(intaketest::Keys(0)));
    Pass();
    EXPECT_EQ(Lines(client), std::vector<std::string>{wait}) << "once, and a zero word leaves it pending";
    EXPECT_TRUE(client->m_bResetPending);

    // The request bit is still set, but bit 0x0001 is another key, so the pending request is
    // cancelled and no new one starts.
    Deliver(client, intaketest::Keys(0x1001));
    Pass();
    EXPECT_EQ(Lines(client), std::vector<std::string>{cancelled});
    EXPECT_FALSE(client->m_bResetPending);

    Deliver(client, intaketest::Keys(0x1000));
    Pass();
    TakeSent(client, 0);
    // 6.9 s is just short of the seven, and the further 0.2 s makes 7.1, so the two calls stand on
    // either side of the limit.
    platform::AdvanceFakeSeconds(6.9);
    m_server->TakeServerLock();
    // The timer check is called directly under the lock, so that it can be tried at two exact
    // moments without a full tick.
    m_server->PIC_IfResetPositionTimerActive(client);
    EXPECT_FALSE(player->m_bResetRequest);
    platform::AdvanceFakeSeconds(0.2);
    m_server->PIC_IfResetPositionTimerActive(client);
    m_server->ReleaseServerLock();
    EXPECT_TRUE(player->m_bResetRequest);
    // The pending mark is dropped as the request is passed to the player, so the reset is
    // announced only once.
    EXPECT_FALSE(client->m_bResetPending);
    EXPECT_EQ(Lines(client), std::vector<std::string>{done});

    // The extra keys cancel too, and before asking for a player.
    Deliver(client, intaketest::Keys(0x1000));
    Pass();
    TakeSent(client, 0);
    // The extra keys arrive as a different message, code 11, yet they cancel with the same line.
    Deliver(client, intaketest::Keys2(0x01));
    Pass();
    EXPECT_EQ(Lines(client), std::vector<std::string>{cancelled});
}

TEST_F(IntakeTest, AJailedPlayerCannotAskForAReset) {
    Server_Client* client = Connect();
    Server_Player* player = LogIn(client, "jailbird");
    // The rest of the test means nothing unless the player is really jailed, so a failure here
    // stops it.
    ASSERT_TRUE(player->TryAddPowerup(kPowerup_Jailed, "Jailed", 10.0f));
    Deliver(client, intaketest::Keys(0x1000));
    Pass();
    EXPECT_EQ(Lines(client), std::vector<std::string>{"ZuM Server: You are jailed: 5 won't get you out!"});
    // The refusal takes the place of the wait line and leaves no timer behind.
    EXPECT_FALSE(client->m_bResetPending);
}

TEST_F(IntakeTest, KeyEchoGoesOutWithOrWithoutAPlayer) {
    Server_Client* client = Connect();
    Deliver(client, Wire().U8(23).U16(0x1234).U16(0).F32(0).F32(0).U8(0xFF));
    Pass();
    auto sent = TakeSent(client, 0);
    ASSERT_EQ(sent.size(), 1u);
    // The key word comes back behind code 0x63 with its low byte first: 0x1234 becomes 0x34, 0x12.
    EXPECT_EQ(sent[0].bytes, (Bytes{0x63, 0x34, 0x12, 0, 0, 0, 0}));
    EXPECT_EQ(sent[0].rate, 2.0f);

    // With several channels in use the echo moves from channel 0 to channel 5, so the first must
    // stay empty and the other must hold one packet.
    client->m_bMultiChannel = 1;
    Deliver(client, Wire().U8(23).U16(0x0102).U16(0).F32(0).F32(0).U8(0));
    Pass();
    EXPECT_TRUE(TakeSent(client, 0).empty());
    ASSERT_EQ(TakeSent(client, 5).size(), 1u);
}

// ---------------------------------------------------------------- taking packets

TEST_F(IntakeTest, EachCallTakesOnePacketInTurnAndAnEmptyOneCounts) {
    // A global switch that would outlast this test, which is why it is set back to true after the
    // calls.
    g_bImprovedCTSResponse = false;
    Server_Client* a = Connect();
    Server_Client* b = Connect();
    EXPECT_FALSE(PicOnce()) << "nothing queued";
    // A packet with no bytes still uses up a call and makes PIC return true, though it changes
    // nothing. It accounts for the repeated 12 at the end of the expected list.
    Deliver(a, {});
    Deliver(a, intaketest::Version(1), 3);
    Deliver(b, intaketest::Version(2), 7);
    std::vector<uint32_t> seen;  // both versions after each call, as a two-digit number
    while (PicOnce()) seen.push_back(a->m_uiClientVersion * 10 + b->m_uiClientVersion);
    g_bImprovedCTSResponse = true;
    // One packet a call, the clients taking turns from where the empty call left the position,
    // and within a client the channels from the one after its cursor: channel 3 before 0.
    EXPECT_EQ(seen, (std::vector<uint32_t>{10, 12, 12}));
}

TEST_F(IntakeTest, APassTakesOnlyWhatWasQueuedWhenItBegan) {
    Server_Client* client = Connect();
    Deliver(client, intaketest::Version(1));
    Deliver(client, intaketest::Version(2));
    // The first call starts the pass with two packets queued, which fixes how many it will take.
    ASSERT_TRUE(PicOnce());
    Deliver(client, intaketest::Version(3));  // arrives while the pass runs
    ASSERT_TRUE(PicOnce());
    EXPECT_FALSE(PicOnce()) << "the pass is over";
    EXPECT_EQ(client->m_uiClientVersion, 2u);
    // The late packet is not lost: the next pass reads it and the version becomes 3.
    Pass();
    EXPECT_EQ(client->m_uiClientVersion, 3u);
}

TEST_F(IntakeTest, AKickedClientsPacketsAreDroppedUnread) {
    Server_Client* client = Connect();
    client->m_bKicked = 1;
    Deliver(client, intaketest::Ready());
    Pass();
    EXPECT_FALSE(client->m_bReady);
    // The pipe is also marked for disconnection, since no kick line is waiting to go out.
    EXPECT_TRUE(client->m_pipe.IsDisconnectSet());
}

// Acknowledgements are no packets for the intake, so the kick is looked at every pass: a kicked
// client that sends nothing else is silenced once its kick line went through, or after its grace.
TEST_F(IntakeTest, AKickedClientSendingOnlyAcknowledgementsIsSilencedByThePass) {
    Server_Client* settled = Connect();
    Server_Client* unsettled = Connect();
    for (Server_Client* client : {settled, unsettled}) client->SendKick("Kicker", "Out you go.");
    // The packet taken off the queue belongs to the caller and has to be deleted.
    delete settled->m_pipe.TakeToSend(0);  // sent and acknowledged
    settled->m_pipe.SetPending(0, 0);
    Tick();
    EXPECT_TRUE(settled->m_pipe.IsDisconnectSet());
    EXPECT_FALSE(unsettled->m_pipe.IsDisconnectSet()) << "its kick line is still on its way";
    // Half a second past the grace, so the second client is cut off although its line was not
    // taken.
    platform::AdvanceFakeSeconds(Server_Client::kKickGraceSeconds + 0.5);
    Tick();
    EXPECT_TRUE(unsettled->m_pipe.IsDisconnectSet());
}

// One packet of thousands of one-line chat messages: the speaker's lines are taken up to the
// flood limit, with one warning, so no listener's channel fills and nobody is dropped for it.
TEST_F(IntakeTest, AChatBurstIsCutAtTheFloodLimitWithOneWarning) {
    Server_Client* speaker = Connect();
    LogIn(speaker, "spammer");
    Server_Client* listener = Connect();
    LogIn(listener, "bystander");
    Wire burst;
    // Each message is 6 bytes, a code, a 4-byte length and one letter, so the packet comes to
    // 24900 bytes.
    for (int i = 0; i < 4150; ++i) burst.U8(8).Text("x");
    Deliver(speaker, burst);
    Pass();
    const std::vector<std::string> heard = Lines(listener);
    EXPECT_EQ(heard.size(), 8u) << "the flood limit's burst";
    std::vector<std::string> told = Lines(speaker);
    // Stops the test on a wrong count, since back() on an empty list is undefined.
    ASSERT_EQ(told.size(), heard.size() + 1);
    EXPECT_EQ(told.back(), "ZuM Server: You are sending chat lines too fast: some were not sent.");
    EXPECT_EQ(CountLog("spammer (1): x"), heard.size()) << "dropped lines are not logged either";
    EXPECT_FALSE(listener->m_pipe.HasOverflowed());

    // The fake clock has not moved, so no allowance has come back and the whole burst is dropped
    // without a reply.
    Deliver(speaker, burst);  // still flooding: no second warning yet
    Pass();
    EXPECT_TRUE(Lines(listener).empty());
    EXPECT_TRUE(Lines(speaker).empty());

    platform::AdvanceFakeSeconds(60.0);  // the allowance comes back with time
    Deliver(speaker, Wire().U8(8).Text("calm now"));
    Pass();
    EXPECT_EQ(Lines(listener), std::vector<std::string>{"SPAMMER: calm now"});
}

TEST_F(IntakeTest, WarningsAreRateLimitedPerClient) {
    Server_Client* a = Connect();
    Server_Client* b = Connect();
    // Code 7 is unknown, so each of these packets is invalid. The first one is logged and the
    // other four are only counted.
    for (int i = 0; i < 5; ++i) Deliver(a, Wire().U8(7));
    Deliver(b, Wire().U8(7));
    Pass();
    EXPECT_EQ(Warnings(), 2u) << "one for each client";
    // Enough time for the limit to let another warning through. That warning also reports the 4
    // held back before it, and the total rises from 2 to 3.
    platform::AdvanceFakeSeconds(1.5);
    Deliver(a, Wire().U8(7));
    Pass();
    EXPECT_EQ(Warnings(), 3u);
    EXPECT_EQ(CountLog("WARNING: 4 more invalid packets from this client were not logged."), 1u);
}

// Being ready and having a player are independent states, so the ticks must cope with a client
// that is ready but has none.
TEST_F(IntakeTest, AReadyClientWithoutAPlayerSurvivesThePass) {
    Server_Client* client = Connect();
    Deliver(client, intaketest::Ready());
    for (int i = 0; i < 3; ++i) {
        platform::AdvanceFakeSeconds(0.1);
        Tick();
    }
    EXPECT_TRUE(client->m_bReady);
    EXPECT_FALSE(client->HasPlayer());
}

} // namespace
