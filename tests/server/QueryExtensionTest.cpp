// Query extensions through the message intake: a client's announcements and the capability flags
// they leave, the server's answers, the cost chart, malformed and oversized names, and the channels
// a capable client is then served on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "replication/StcBytes.h"
#include "server/IntakeHelpers.h"
#include "server/ServerFixture.h"

namespace {

using intaketest::Bytes;
using intaketest::Deliver;
using intaketest::TakeSent;
using intaketest::Wire;
using servertest::ServerFixture;

// First byte of a client's message: a question about a name. The code below announces the client's
// own answer for a name and carries one more byte.
constexpr uint8_t kQuery = 12;
constexpr uint8_t kResponse = 13;

Bytes Query(const std::string& name) { return Wire().U8(kQuery).Text(name); }
Bytes Response(const std::string& name, uint8_t answer) { return Wire().U8(kResponse).Text(name).U8(answer); }
// What the server sends back: its own code, the name exactly as the client wrote it, then one
// value byte.
Bytes Answer(const std::string& name, uint8_t value) { return Wire().U8(0x4C).Text(name).U8(value); }

// The seven capability flags in the order of their names, as one string of 0s and 1s.
std::string Flags(const Server_Client* c) {
    std::string s;
    // The order here fixes the position of each digit in the expected strings, so "1111011" means
    // that m_bClientSideEffects alone is clear.
    for (uint8_t f : {c->m_bCacheStrings, c->m_bFastPadAdd, c->m_bAlphaBlend, c->m_bLoginWithHide,
                      c->m_bClientSideEffects, c->m_bChatChannels, c->m_bMultiChannel})
        s += f ? '1' : '0';
    return s;
}

class QueryExtensionTest : public ServerFixture {
protected:
    // Works through everything delivered so far, however many messages, under the server lock.
    // Deliver has to come before it, and answers can be taken once it has returned.
    void Pass() {
        m_server->TakeServerLock();
        while (m_server->PIC()) {
        }
        m_server->ReleaseServerLock();
    }
    size_t Warnings() const {
        size_t n = 0;
        for (const std::string& line : m_log)
            if (line.find("] WARNING: ") != std::string::npos) ++n;
        return n;
    }
};

TEST_F(QueryExtensionTest, AnnouncementsSetTheirFlagsAndQueriesAreAnswered) {
    struct Step {
        const char* what;
        Bytes message;
        const char* flagsAfter;  // cache, fast pads, alpha, hide, CSE1, chat rooms, multi
        Bytes answer;            // the one packet queued on channel 0, or none
    };
    // The rows build on each other, as one client goes through them all: each row's flags are
    // those of the row before plus its own change. Any non-zero answer sets a flag, whereas the
    // cost chart wants exactly 1. Names must match in case and in length, so a trailing space
    // makes an unknown name.
    const Step steps[] = {
        {"cache strings", Response("QAX_CACHE_STRINGS", 1), "1000000", {}},
        {"fast pads", Response("QAX_FASTADD_NORMALPADS", 1), "1100000", {}},
        {"alpha", Response("QAX_ALPHA_BLEND_SUPPORT", 1), "1110000", {}},
        {"login hidden", Response("QAX_LOGIN_WITH_HIDE", 1), "1111000", {}},
        {"any non-zero answer sets", Response("QAX_CSE1", 2), "1111100", {}},
        {"chat rooms", Response("QAX_CHAT_CHANNELS", 1), "1111110", {}},
        {"multi channel", Response("QAX_MULTI_UDP_CHANNEL", 255), "1111111", {}},
        {"0 clears", Response("QAX_CSE1", 0), "1111011", {}},
        {"letter case counts", Response("qax_multi_udp_channel", 0), "1111011", {}},
        {"same bytes, longer", Response("QAX_CACHE_STRINGS ", 0), "1111011", {}},
        {"an offer only", Response("QAX_MSG_COMMAND", 0), "1111011", {}},
        {"the chart needs exactly 1", Response("QAX_COST_CHART_SUPPORT", 2), "1111011", {}},
        {"unknown name", Response("QAX_SOMETHING", 1), "1111011", {}},
        {"how many, nobody on", Query("QAX_HOW_MANY_LOGGED_IN"), "1111011", Answer("QAX_HOW_MANY_LOGGED_IN", 1)},
        {"how many, other case", Query("qax_how_many_logged_in"), "1111011", Answer("qax_how_many_logged_in", 0)},
        {"a capability is not an answer", Query("QAX_CSE1"), "1111011", Answer("QAX_CSE1", 0)},
        {"empty name", Query(""), "1111011", StcBytes("4C 00000000 00")},
    };
    Server_Client* client = Connect();
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        Deliver(client, s.message);
        Pass();
        EXPECT_EQ(Flags(client), s.flagsAfter);
        // Also empties the queue, so the next row sees nothing but its own packets.
        const auto sent = TakeSent(client, 0);
        if (s.answer.empty()) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].bytes, s.answer);
            EXPECT_EQ(sent[0].rate, 0.5f);
        }
        // From the multi channel row on, the client can take other channels, yet the answers must
        // still not appear there.
        for (uint32_t channel = 1; channel < kChannelCount; ++channel) EXPECT_TRUE(TakeSent(client, channel).empty());
    }
    // Unknown names are ordinary input: they leave the flags alone, or are answered with 0, and
    // nothing is logged.
    EXPECT_EQ(Warnings(), 0u);
}

TEST_F(QueryExtensionTest, TheCountIsOfShownPlayersPlusOneInEightBits) {
    Server_Client* asker = Connect();
    auto askedCount = [&]() -> int {
        Deliver(asker, Query("QAX_HOW_MANY_LOGGED_IN"));
        Pass();
        const auto sent = TakeSent(asker, 0);
        // The count is the last byte of the answer. -1 is a value no byte can have, so a lost or
        // doubled answer fails the comparison.
        return sent.size() == 1 ? sent[0].bytes.back() : -1;
    };
    // The asker is connected but not logged in, so no player is shown and only the added one
    // remains.
    EXPECT_EQ(askedCount(), 1);
    LogIn(Connect(), "shown1");
    LogIn(Connect(), "shown2");
    LogIn(Connect(), "hidden")->m_bHidden = 1;
    LogIn(Connect(), "offline")->m_bOnline = 0;
    // Two shown players plus one; the hidden and the offline player are left out.
    EXPECT_EQ(askedCount(), 3);
    // 253 more logins on top of the two shown ones make 255.
    for (int i = 2; i < 255; ++i) LogIn(Connect(), "p" + std::to_string(i));
    EXPECT_EQ(askedCount(), 0) << "255 shown players: 256 in eight bits";
}

TEST_F(QueryExtensionTest, TheCostChartGoesOutWholeInOnePacketEachTimeItIsAskedFor) {
    const Bytes chart = StcBytes(
        "7B 0A000000 'STONEBLOCK' 88130000"
        "7B 12000000 'PERSONAL_BOUNCYPAD' 88130000"
        "7B 0A000000 'KESTROCUBE' A8610000"
        "7B 0D000000 'BUILDINGBLOCK' E0930400"
        "7B 07000000 'IRSCUBE' E0930400");
    // Guards the expected bytes themselves: each of the five entries takes 9 bytes besides its
    // name, and the names have 58 letters in all, so 45 + 58 = 103.
    ASSERT_EQ(chart.size(), 103u);
    Server_Client* client = Connect();
    client->m_bMultiChannel = 1;  // the chart stays on channel 0 all the same
    // Two announcements in one delivery must give two whole charts: the server neither merges them
    // nor remembers that it has already sent one.
    Deliver(client, Wire().Then(Response("QAX_COST_CHART_SUPPORT", 1)).Then(Response("QAX_COST_CHART_SUPPORT", 1)));
    Pass();
    const auto sent = TakeSent(client, 0);
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& s : sent) {
        EXPECT_EQ(s.bytes, chart);
        // The chart goes out at rate 1.0, unlike the answers to queries, which use 0.5.
        EXPECT_EQ(s.rate, 1.0f);
    }
}

TEST_F(QueryExtensionTest, MalformedOrUnanswerableNamesGetNoAnswer) {
    Server_Client* client = Connect();
    // The count says 100 while 10 bytes follow: the packet ends there, the version is not read.
    Deliver(client, Wire().U8(kQuery).U32(100).Raw("0123456789", 10));
    Deliver(client, Wire().U8(kResponse).U32(100).Raw("0123456789", 10));
    Deliver(client, Wire().U8(kResponse).Text("QAX_CSE1"));  // no answer byte
    Pass();
    EXPECT_TRUE(TakeSent(client, 0).empty());
    // The last message named a real capability but ended before its answer byte, so the flag must
    // stay clear.
    EXPECT_EQ(Flags(client), "0000000");
    EXPECT_EQ(CountLog("WARNING: bInvalidCommand got set to TRUE in Server::PIC()"), 1u)
        << "one line a second per client";

    // A name whose echo could not fit one datagram is not answered, and said so once per client.
    m_log.clear();
    // The count matches the bytes that follow, so the message is well formed; it is the size of
    // the echo that rules out an answer.
    const std::string huge(62000, 'Q');
    // A version message follows in the same delivery, to show that reading goes on right after the
    // oversized name.
    Deliver(client, Wire().Then(Query(huge)).U8(9).U8(77));
    Deliver(client, Query(huge));
    Pass();
    EXPECT_TRUE(TakeSent(client, 0).empty());
    EXPECT_EQ(client->m_uiClientVersion, 77u) << "the message was whole: reading goes on";
    // Two oversized queries, one warning. The log was cleared above, so the earlier malformed
    // messages do not count here.
    EXPECT_EQ(Warnings(), 1u);
}

TEST_F(QueryExtensionTest, ACapableClientGetsChatKeyEchoesAndTickEndsOnTheirOwnChannels) {
    Server_Client* client = Connect();
    LogIn(client, "multi");
    client->m_bReady = 1;
    // Sets off a chat line, a key message and an update for the given tick, then returns the first
    // byte of each packet by channel. Taking the packets empties the queues, so a second call
    // shows just its own traffic.
    auto routes = [&](uint32_t tick) {
        client->SendChatMessage("ZuM Server", "hello");
        Deliver(client, Wire().U8(23).U16(0x0101).U16(0).F32(0).F32(0).U8(0));
        // The echo comes from the intake, so the key message is handled before the update and the
        // reading of the queues.
        Pass();
        client->UpdateClient_NormalPacket(tick);
        std::vector<std::vector<uint8_t>> firstCodes(kChannelCount);
        for (uint32_t channel = 0; channel < kChannelCount; ++channel)
            for (const auto& s : TakeSent(client, channel)) firstCodes[channel].push_back(s.bytes.at(0));
        return firstCodes;
    };

    // The announcement comes before the query in the same delivery, so the client is already
    // capable when the answer is queued.
    Deliver(client, Wire().Then(Response("QAX_MULTI_UDP_CHANNEL", 1)).Then(Query("QAX_HOW_MANY_LOGGED_IN")));
    Pass();
    const auto answer = TakeSent(client, 0);
    ASSERT_EQ(answer.size(), 1u) << "answers stay on channel 0";
    // One player logged in, plus one.
    EXPECT_EQ(answer[0].bytes, Answer("QAX_HOW_MANY_LOGGED_IN", 2));

    auto multi = routes(1);
    EXPECT_EQ(multi[1], std::vector<uint8_t>{0x31}) << "chat";
    EXPECT_EQ(multi[5], std::vector<uint8_t>{0x63}) << "key echo";
    // On its own channel the tick end is a packet of its own, apart from the update on channel 0.
    EXPECT_EQ(multi[4], std::vector<uint8_t>{0x3B}) << "tick end alone";
    EXPECT_EQ(multi[2], std::vector<uint8_t>{0x65}) << "the please-wait window: the world is not sent yet";
    ASSERT_EQ(multi[0].size(), 1u) << "the update packet";
    EXPECT_TRUE(multi[3].empty());

    // Taken back, everything shares channel 0 again.
    Deliver(client, Response("QAX_MULTI_UDP_CHANNEL", 0));
    Pass();
    auto single = routes(2);
    // The tick end no longer makes a packet of its own but travels inside the update, hence three
    // packets and not four.
    EXPECT_EQ(single[0].size(), 3u) << "chat, key echo and the update packet with its tick end";
    for (uint32_t channel = 1; channel < kChannelCount; ++channel) EXPECT_TRUE(single[channel].empty()) << channel;
}

}  // namespace
