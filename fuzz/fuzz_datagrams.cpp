// One peer of the transport under any sequence of datagrams, game-side sends and clock steps.
// After every step the channel invariants are checked against a model of what the peer was
// given, and a broken one stops the run:
// - the packets delivered on a channel are, in order, one copy of id 1, 2, ..., 255, 0, 1, ...
//   (each one a payload received with that id while it was in the window), each exactly once;
// - every data datagram is acknowledged at once, except one refused for the incoming caps;
// - new data datagrams carry the queued packets in order, numbered 1, 2, ... without gaps, and a
//   resend repeats its datagram byte for byte; no id is reused while it is awaited;
// - the send window spans at most limit + 1 ids and covers every id in flight;
// - held packets stay within the window and the held bytes within their cap;
// - nothing at all goes out once the pipe's disconnect flag is set, and everything goes to the peer;
// - the peer is dropped when it must be (disconnect code, 30 s of silence, 30 s silenced) and
//   only then, or when its queue overflowed or a packet could not be carried.
//
// Input: one byte choosing the send limit, then records [control][n][n bytes]:
//   control bits 0-2  clock step before the record (kClockSteps)
//   control bits 3-4  0, 1: a datagram from the peer; 2: the game side queues a packet
//                     (byte 0 channel, byte 1 resend rate, then the payload); 3: a game-side
//                     action (byte 0 chooses; see Action)
//   control bit 5     a network pass (drop test, sends, resends, keep-alive, held deliveries)
//   control bit 6     the game side takes every received packet
//   control bit 7     the bytes are padded to n x 512 with filler (large datagrams and packets)
#include <cmath>
#include <cstdint>
#include <algorithm>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "platform/Clock.h"
#include "transport/ClientServerPipe.h"
#include "transport/DatagramCode.h"
#include "transport/TransportSettings.h"
#include "transport/UDPClient.h"

namespace {

using fuzzsupport::Broken;
using fuzzsupport::Check;
using Bytes = std::vector<uint8_t>;

const platform::SocketAddress kPeer{0x7F000001, 40000};
constexpr double kClockSteps[8] = {0.0, 0.0, 0.001, 0.034, 0.5, 1.0, 2.5, 31.0};
constexpr uint32_t kLimits[] = {6, 7, 8, 10, 12, 16, 126, 200};  // 200 runs as 126
constexpr size_t kPadUnit = 512;
constexpr uint32_t kBulkPackets = 17;                     // 255 x 17 passes the to-send soft cap of 4096
constexpr size_t kMaxQueuedBytes = kMaxPacketBytes + 64;  // a little past what a datagram carries
constexpr float kRates[] = {2.0f, 1.0f, 0.5f, 0.0f, -1.0f, 1e-30f, 1e30f, std::numeric_limits<float>::quiet_NaN()};
constexpr double kDropSlack = 0.002;  // seconds past the drop time that a pass may still see

// A broken channel invariant; the text is only made when it is needed.
void CheckOn(bool holds, uint32_t channel, const char* what) {
    if (!holds) Broken("channel " + std::to_string(channel) + ": " + what);
}

// Records what the peer sends until the run looks at it.
struct Wire {
    struct Sent {
        platform::SocketAddress to;
        Bytes bytes;
    };
    static void Record(void* context, const platform::SocketAddress& to, const uint8_t* bytes, uint32_t length) {
        static_cast<Wire*>(context)->sent.push_back({to, Bytes(bytes, bytes + length)});
    }
    std::vector<Sent> Take() {
        std::vector<Sent> taken;
        taken.swap(sent);
        return taken;
    }
    std::vector<Sent> sent;
    Socket2 socket{&Record, this};
};

// What the peer was given, per channel, and what it must therefore show.
struct ChannelModel {
    uint64_t delivered = 0;  // packets the game side took
    // Packet number (0, 1, ... in delivery order) -> payloads received for it: a datagram in the
    // window is for the packet its id's distance past the expected one.
    std::map<uint64_t, std::vector<Bytes>> candidates;
    std::vector<Bytes> queued;  // payloads queued to send; those before queuedHead were seen on the wire
    size_t queuedHead = 0;
    std::map<uint32_t, Bytes> inFlight;  // id -> the datagram, until acknowledged
    uint32_t nextId = kFirstId;
};

class Run {
public:
    explicit Run(uint32_t limit) : m_limit(limit > kMaxWindowSafeSendLimit ? kMaxWindowSafeSendLimit : limit) {
        g_uiUdpSendBufferLimit = limit;
        Connect();
    }
    ~Run() {
        m_peer.reset();
        g_uiUdpSendBufferLimit = kDefaultUdpSendBufferLimit;
    }

    void Record(uint8_t control, const Bytes& bytes) {
        platform::AdvanceFakeSeconds(kClockSteps[control & 7]);
        switch (control >> 3 & 3) {
        case 0:
        case 1: Receive(bytes); break;
        case 2: QueueFromRecord(bytes); break;
        case 3: Action(bytes); break;
        }
        if (control & 0x20) Pass();
        if (control & 0x40) TakeDelivered();
        CheckState();
    }

    void Finish() {
        Pass();
        TakeDelivered();
        CheckState();
    }

private:
    double Now() const { return double(platform::QueryCounter()) / double(platform::kCounterFrequency); }

    void Connect() {
        m_peer.reset();
        m_pipe = std::make_unique<ClientServerPipe>();
        m_pipe->SetLoggedIn();  // the full service; a peer that has not logged in is served less
        m_peer = std::make_unique<UDPClient>(kPeer, m_pipe.get());
        for (ChannelModel& c : m_model) c = ChannelModel();
        m_disconnectSent = false;
        m_disconnectSetAt = -1.0;
        m_silenceSeenAt = -1.0;
        m_lastHeard = Now();
        m_mayOverflow = false;
        m_unsendableQueued = false;
    }

    // ---- from the peer

    void Receive(const Bytes& bytes) {
        if (bytes.empty()) return;  // the network thread skips empty datagrams
        const uint8_t code = bytes[0];
        const int dataChannel = bytes.size() >= 2 ? DataChannelOf(code) : -1;
        const int ackChannel = bytes.size() >= 2 ? AckChannelOf(code) : -1;
        const bool silenced = m_pipe->IsDisconnectSet();
        uint32_t expected = 0;
        const bool refusable = dataChannel >= 0 && m_peer->RefusesData(uint32_t(dataChannel), bytes[1],
                                                                        uint32_t(bytes.size()) - kDatagramHeaderBytes);
        uint64_t inOrder = 0;  // packets passed to the pipe before this datagram
        if (dataChannel >= 0) {
            expected = m_peer->ExpectedId(uint32_t(dataChannel));
            inOrder = m_model[dataChannel].delivered + m_pipe->ReceivedCount(uint32_t(dataChannel));
        }

        UDPC_PID_Struct datagram{&m_wire.socket, bytes.data(), int32_t(bytes.size())};
        m_peer->ProcessIncomingData(&datagram);
        m_lastHeard = Now();
        if (code == kDatagram_Disconnect) m_disconnectSent = true;

        std::vector<Wire::Sent> sent = m_wire.Take();
        for (const Wire::Sent& s : sent) Check(s.to == kPeer, "sent to another address");
        if (dataChannel >= 0) {
            const auto c = uint32_t(dataChannel);
            const uint32_t id = bytes[1];
            if (silenced) {
                CheckOn(sent.empty(), c, "acknowledged while silenced");
            } else if (sent.empty()) {
                CheckOn(refusable && IdInWindow(id, expected), c, "data not acknowledged, and not for the incoming caps");
            } else {
                CheckOn(sent.size() == 1 && sent[0].bytes == Bytes{AckCode(c), uint8_t(id)}, c,
                        "data answered with anything but its one acknowledgement");
            }
            if (IdInWindow(id, expected)) {
                ChannelModel& m = m_model[c];
                m.candidates[inOrder + IdDistance(expected, id)].emplace_back(bytes.begin() + 2, bytes.end());
            }
        } else {
            Check(sent.empty(), "a datagram other than data was answered");
        }
        if (ackChannel >= 0) {
            ChannelModel& m = m_model[ackChannel];
            for (size_t i = 1; i < bytes.size(); ++i) m.inFlight.erase(bytes[i]);
        }
    }

    // ---- from the game side

    void Queue(uint32_t channel, float rate, Bytes payload) {
        auto* packet = new Packet();
        packet->Append(payload);
        packet->m_fResendRate = rate;
        if (m_pipe->QueueToSend(channel, packet)) {
            if (payload.size() > kMaxPacketBytes) m_unsendableQueued = true;
            if (m_pipe->OverCapMask() != 0) m_mayOverflow = true;  // judged by its acknowledgements from now on
            m_model[channel].queued.push_back(std::move(payload));
        } else {
            m_mayOverflow = true;
        }
    }

    void QueueFromRecord(const Bytes& bytes) {
        if (bytes.size() < 2) return;
        Queue(bytes[0] & 15, kRates[bytes[1] & 7], Bytes(bytes.begin() + 2, bytes.end()));
    }

    // byte 0 % 4: 0 silences the pipe; 1 queues byte 1 x kBulkPackets one-byte packets on channel byte 2
    // (enough to pass the queue's soft cap); 2 acknowledges everything in flight, as a good client
    // would; 3 sends ids expected + byte 1 - 1 down to expected on channel byte 2, newest first.
    void Action(const Bytes& bytes) {
        const uint8_t what = bytes.size() > 0 ? bytes[0] : 0;
        const uint8_t count = bytes.size() > 1 ? bytes[1] : 0;
        const uint32_t channel = (bytes.size() > 2 ? bytes[2] : 0) & 15;
        switch (what & 3) {
        case 0:
            m_pipe->SetDisconnect();
            if (m_disconnectSetAt < 0) m_disconnectSetAt = Now();
            break;
        case 1:
            for (uint32_t i = 0; i < uint32_t(count) * kBulkPackets; ++i) Queue(channel, 2.0f, Bytes{uint8_t(i)});
            break;
        case 2:
            for (uint32_t c = 0; c < kChannelCount; ++c) {
                if (m_model[c].inFlight.empty()) continue;
                Bytes ack{AckCode(c)};
                for (const auto& [id, datagram] : m_model[c].inFlight) ack.push_back(uint8_t(id));
                Receive(ack);
            }
            break;
        case 3: {
            const uint32_t expected = m_peer->ExpectedId(channel);
            for (uint32_t k = count; k-- > 0;) Receive(Bytes{DataCode(channel), uint8_t(expected + k), uint8_t(k)});
            break;
        }
        }
    }

    void TakeDelivered() {
        for (uint32_t c = 0; c < kChannelCount; ++c) {
            ChannelModel& m = m_model[c];
            while (Packet* packet = m_pipe->TakeReceived(c)) {
                const Bytes payload = packet->Bytes();
                delete packet;
                bool known = false;
                for (const Bytes& candidate : m.candidates[m.delivered]) known = known || candidate == payload;
                CheckOn(known, c, "delivered a payload never received with its id in the window");
                m.candidates.erase(m.delivered);
                ++m.delivered;
            }
        }
    }

    // ---- the network pass

    void Pass() {
        const double now = Now();
        const bool mustDrop =
            m_disconnectSent || now - m_lastHeard > UDPClient::kConnectionTimeoutSeconds + kDropSlack ||
            (m_silenceSeenAt >= 0 && now - m_silenceSeenAt > UDPClient::kSilencedDropSeconds + kDropSlack);
        if (m_peer->ShouldDrop()) {
            const bool mayDrop = m_disconnectSent ||
                                 now - m_lastHeard > UDPClient::kConnectionTimeoutSeconds - kDropSlack ||
                                 m_disconnectSetAt >= 0 || m_mayOverflow || m_unsendableQueued;
            Check(mayDrop, "dropped without a reason");
            m_peer.reset();
            Check(!m_pipe->IsConnectionAlive(), "a dropped peer's pipe still reads alive");
            Connect();  // the next datagram from the address makes a fresh peer
            return;
        }
        Check(!mustDrop, "a peer that had to go was kept");
        if (m_pipe->IsDisconnectSet() && m_silenceSeenAt < 0) m_silenceSeenAt = now;
        m_peer->Tick_PreSend(&m_wire.socket);
        m_peer->Tick_SendNewPacket(&m_wire.socket);
        m_peer->Tick_SendKeepAlive(&m_wire.socket);
        m_peer->Tick_PostReceive();
        ReadSends();
    }

    void ReadSends() {
        const bool silenced = m_pipe->IsDisconnectSet();
        for (const Wire::Sent& s : m_wire.Take()) {
            Check(!silenced, "sent to a silenced peer");
            Check(s.to == kPeer, "sent to another address");
            Check(!s.bytes.empty(), "an empty datagram");
            const uint8_t code = s.bytes[0];
            if (s.bytes.size() == 1) {
                Check(code == kDatagram_KeepAlive, "a one-byte datagram that is not a keep-alive");
                continue;
            }
            const int channel = DataChannelOf(code);
            Check(channel >= 0, "a pass sent something other than data or a keep-alive");
            CheckOn(s.bytes.size() > kDatagramHeaderBytes, channel, "a data datagram without payload");
            ChannelModel& m = m_model[channel];
            const uint32_t id = s.bytes[1];
            if (auto it = m.inFlight.find(id); it != m.inFlight.end()) {
                CheckOn(it->second == s.bytes, channel, "id reused while awaited, or a resend that differs");
                continue;
            }
            CheckOn(id == m.nextId, channel, "a new datagram out of the id order");
            while (m.queuedHead < m.queued.size() && m.queued[m.queuedHead].empty()) ++m.queuedHead;
            CheckOn(m.queuedHead < m.queued.size() &&
                        std::equal(s.bytes.begin() + 2, s.bytes.end(), m.queued[m.queuedHead].begin(),
                                   m.queued[m.queuedHead].end()),
                    channel, "a new datagram that is not the next queued packet");
            ++m.queuedHead;
            m.inFlight.emplace(id, s.bytes);
            m.nextId = NextId(m.nextId);
        }
    }

    // ---- after every record

    void CheckState() {
        Check(m_peer->HeldBytes() <= UDPClient::kHeldBytesCap, "held bytes past the cap");
        for (uint32_t c = 0; c < kChannelCount; ++c) {
            const ChannelModel& m = m_model[c];
            const uint32_t base = m_peer->WindowBase(c), top = m_peer->NextSendId(c);
            const uint32_t span = IdDistance(base, top);
            CheckOn(span <= m_limit + 1, c, "the send window spans more ids than the limit allows");
            CheckOn(m_peer->SentCount(c) <= m_limit + 1, c, "more in flight than the limit allows");
            // The window's 129 ids: the expected one is held too until the pass delivers it.
            CheckOn(m_peer->HeldCount(c) <= kReceiveWindowAhead + 1, c, "more held than the window has ids");
            const uint64_t inOrder = m.delivered + m_pipe->ReceivedCount(c);
            CheckOn(m_peer->ExpectedId(c) == (kFirstId + inOrder) % kIdCount, c,
                    "the expected id does not follow the packets delivered");
            // A silenced peer still numbers and keeps what it is given, unseen on the wire.
            if (m_disconnectSetAt >= 0) continue;
            CheckOn(top == m.nextId, c, "the next id differs from the ids sent");
            CheckOn(m_peer->SentCount(c) == m.inFlight.size(), c, "the sent list differs from the ids in flight");
            for (const auto& [id, datagram] : m.inFlight)
                CheckOn(IdDistance(base, id) < span, c, "an id in flight outside the send window");
        }
    }

    const uint32_t m_limit;
    Wire m_wire;
    std::unique_ptr<ClientServerPipe> m_pipe;
    std::unique_ptr<UDPClient> m_peer;
    ChannelModel m_model[kChannelCount];
    bool m_disconnectSent = false;
    double m_disconnectSetAt = -1.0;
    double m_silenceSeenAt = -1.0;  // a pass after the flag was set: the peer has seen it by then
    double m_lastHeard = 0.0;
    bool m_mayOverflow = false;
    bool m_unsendableQueued = false;
};

Bytes RecordBytes(fuzzsupport::Input& in, uint8_t control, size_t maxPadded) {
    const uint8_t n = in.U8();
    size_t got = 0;
    const uint8_t* at = in.Take(n, got);
    Bytes bytes(at, at + got);
    if (control & 0x80) {
        size_t padded = size_t(n) * kPadUnit;
        if (padded > maxPadded) padded = maxPadded;
        static const Bytes filler = [] {
            Bytes f(kMaxQueuedBytes);
            for (size_t i = 0; i < f.size(); ++i) f[i] = uint8_t(i * 31);
            return f;
        }();
        if (bytes.size() < padded)
            bytes.insert(bytes.end(), filler.begin() + std::ptrdiff_t(bytes.size()),
                         filler.begin() + std::ptrdiff_t(padded));
    }
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::SilenceChatLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::UseFakeCounter(1'000'000'000'000);
    fuzzsupport::Input in(data, size);
    {
        Run run(kLimits[in.U8() % (sizeof kLimits / sizeof kLimits[0])]);
        while (!in.Done()) {
            const uint8_t control = in.U8();
            const bool queued = (control >> 3 & 3) == 2;
            run.Record(control, RecordBytes(in, control, queued ? kMaxQueuedBytes : kMaxDatagramBytes));
        }
        run.Finish();
    }
    platform::UseRealCounter();
    return 0;
}
