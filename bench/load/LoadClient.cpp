/*
 * Plays one scripted player against the server over datagrams and measures what comes back. The
 * socket must be opened before Start sends the login; after that Poll and Tick have to be called
 * again and again, and Disconnect closes the measurements. Incoming data runs from Poll through
 * OnDatagram and OnData, which acknowledges it and restores its order, to Deliver and
 * ParseMessages, which decode it and keep a track per player. Outgoing messages run from the Act
 * methods through SendData and Transmit to SendRaw, and Tick repeats what stays unacknowledged.
 * Clients share the run's turn markers, through which one client times how long another's turn
 * takes to reach it.
 */
#include "load/LoadClient.h"

#include <netinet/in.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/Clock.h"

namespace loadbench {

namespace {

// ---- datagrams (first byte)
constexpr uint8_t kKeepAlive = 3;
constexpr uint8_t kDisconnect = 7;
// Channel 0 has codes of its own, 5 for data and 6 for acknowledgements, and the other channels
// follow in two blocks: channel 1 sends data as 8 and is acknowledged with 23, channel 15 uses 22
// and 37. The blocks touch, so a channel 16 would send data under channel 1's acknowledgement
// code.
constexpr uint8_t DataCode(uint32_t c) { return uint8_t(c == 0 ? 5 : 7 + c); }
constexpr uint8_t AckCode(uint32_t c) { return uint8_t(c == 0 ? 6 : 22 + c); }
// The inverse of DataCode, with -1 for a byte that is no data code. Code 7, the disconnect, falls
// between the two ranges and so gives -1.
constexpr int DataChannel(uint8_t code) { return code == 5 ? 0 : (code >= 8 && code <= 22 ? code - 7 : -1); }
constexpr int AckChannel(uint8_t code) { return code == 6 ? 0 : (code >= 23 && code <= 37 ? code - 22 : -1); }
constexpr uint32_t kReceiveWindowAhead = 128;  // ids further ahead are late copies
constexpr size_t kSendWindow = 16;             // our own datagrams in flight per channel
constexpr size_t kMaxWaiting = 4096;           // payloads held back by a full window; more are dropped
constexpr int64_t kResendNs = 500 * kNsPerMs;  // packets of rate 2.0
constexpr int64_t kKeepAliveNs = kNsPerSecond; // the server drops a peer silent for 30 s
constexpr size_t kMaxDatagram = 65536;

// ---- client-to-server messages
constexpr uint8_t CTS_KEYS = 1;
constexpr uint8_t CTS_NEW_LOGIN = 5;
constexpr uint8_t CTS_CLIENT_READY = 6;
constexpr uint8_t CTS_CHAT = 8;
constexpr uint8_t CTS_CLIENT_VERSION = 9;
constexpr uint8_t CTS_MAX_PACKET_SIZE = 10;
constexpr uint8_t CTS_QUERY_EXTENSION_RESPONSE = 13;
constexpr uint8_t CTS_KEYS_V79_MOVE = 23;
constexpr uint8_t CTS_CLIENT_SIDE_MOVE = 24;
constexpr uint8_t CTS_MOVE_SEQUENCE = 29;
constexpr uint8_t kClientVersion = 84;  // the lowest version the server accepts

// The capabilities a current client announces before it logs in: its own channels for chat,
// windows, textures, key echoes and tick ends, client-side fire blocks, the label cache, compact
// pads, pad alpha, chat rooms, and the cost chart.
constexpr const char* kCapabilities[] = {"QAX_MULTI_UDP_CHANNEL",   "QAX_CSE1",          "QAX_CACHE_STRINGS",
                                         "QAX_FASTADD_NORMALPADS",  "QAX_ALPHA_BLEND_SUPPORT",
                                         "QAX_CHAT_CHANNELS",       "QAX_COST_CHART_SUPPORT"};

// ---- server-to-client messages this client acts on
constexpr uint8_t STC_LOGIN_NAME_TAKEN = 0x04, STC_LOGIN_WRONG_PASSWORD = 0x05, STC_LOGIN_NO_SUCH_PLAYER = 0x06,
                  STC_LOGIN_ALREADY_ON = 0x07, STC_LOGIN_REFUSED = 0x38, STC_WELCOME = 0x64;
constexpr uint8_t STC_SELECT = 0x2E, STC_BIND_ID = 0x2F, STC_CREATE = 0x0B, STC_SCORE_PLAYER = 0x5C,
                  STC_REMOVE = 0x0A, STC_PLAYER_DISPLAY_NAME = 0x09;
constexpr uint8_t STC_POSITION = 0x70, STC_POS_SAME_STEP = 0x25, STC_POS_STEP8 = 0x26, STC_POS_STEP16 = 0x27,
                  STC_POS_STEP32 = 0x28, STC_POS_RESYNC = 0x52, STC_YAW_SAME_STEP = 0x29, STC_YAW_STEP8 = 0x2A,
                  STC_YAW_STEP32 = 0x2C;
constexpr uint8_t STC_CLIENT_MOVEMENT = 0x6B, STC_TICK_END = 0x3B, STC_CHAT_LINE = 0x31, STC_TEXTURE_CHUNK = 0x74,
                  STC_FASTADD_PAD = 0x78, STC_FASTADD_PAD_CUBE = 0x79;
constexpr uint8_t kPlayerType = 1;
constexpr uint8_t kPadType = 4;
constexpr float kQuantum = 0.1f;         // tenths of the step codes
constexpr float kTurnSeenBand = 0.15f;   // decoded yaw this close to the new one shows the turn

// The fields of every server-to-client message, for those read only to be passed over:
// b u8, w u16, d u32/i32/f32, v vector, t text (u32 count), s short text (u8 count).
struct Layout {
    // A row must name the fields in wire order and in full. Messages carry no length, so one wrong
    // letter shifts the reading of all that follows in the packet.
    uint8_t code;
    const char* fields;
};
constexpr Layout kLayouts[] = {
    {0x02, "t"}, {0x04, ""}, {0x05, ""}, {0x06, ""}, {0x07, ""}, {0x38, ""}, {0x64, "w"}, {0x4A, "d"},
    {0x4C, "tb"}, {0x63, "www"}, {0x2E, "b"}, {0x2F, "bd"}, {0x0B, "b"}, {0x78, "vvw"}, {0x79, "dvw"},
    {0x58, "vvvd"}, {0x5A, "dvvd"}, {0x5C, "sbdd"}, {0x0A, ""}, {0x70, "v"}, {0x25, ""}, {0x26, "bbb"},
    {0x27, "www"}, {0x28, "v"}, {0x52, "vddd"}, {0x29, ""}, {0x2A, "b"}, {0x2C, "d"}, {0x50, "d"},
    {0x51, "d"}, {0x13, "v"}, {0x5D, "d"}, {0x32, "v"}, {0x1D, "d"}, {0x42, "d"}, {0x7A, "b"}, {0x6C, "d"},
    {0x56, "b"}, {0x5B, "s"}, {0x76, "bs"}, {0x77, "b"}, {0x80, "b"}, {0x81, "t"}, {0x82, "v"},
    {0x09, "t"}, {0x22, "b"}, {0x84, "b"}, {0x16, "d"}, {0x57, "d"}, {0x71, "t"}, {0x6E, "d"}, {0x6D, "b"},
    {0x0E, "d"}, {0x1C, "t"}, {0x1B, "b"}, {0x53, "t"}, {0x54, "d"}, {0x4E, "dt"}, {0x4F, "dd"},
    {0x7C, "b"}, {0x7D, "d"}, {0x7E, "b"}, {0x7F, "d"}, {0x83, "b"}, {0x6B, "bb"}, {0x6F, "v"}, {0x3B, ""},
    {0x3C, ""}, {0x43, "b"}, {0x46, "b"}, {0x44, "d"}, {0x45, "d"}, {0x65, "bwwwwddddbt"}, {0x66, "b"},
    {0x67, "bd"}, {0x31, "tt"}, {0x7B, "td"}, {0x72, "s"}, {0x73, "s"}, {0x75, "sw"},
    // 0x74 (texture chunk: short text, u8 n, n bytes) is read by hand.
};

// Indexes the rows by message code. A null entry means an unknown code, while an empty string
// means a known message without fields; ParseMessages tells the two apart.
struct LayoutTable {
    const char* byCode[256] = {};
    LayoutTable() {
        for (const Layout& l : kLayouts) byCode[l.code] = l.fields;
    }
};
const LayoutTable kLayoutTable;

// Messages that travel in packets of their own, outside the update stream: login replies, query
// answers, the key echo, windows, chat lines, the cost chart and texture announcements. A packet
// with any other message is an update packet.
constexpr uint8_t kStandAloneCodes[] = {0x02, 0x04, 0x05, 0x06, 0x07, 0x38, 0x64, 0x4A, 0x4C,
                                        0x63, 0x65, 0x66, 0x67, 0x31, 0x7B, 0x72, 0x73, 0x75};
struct StandAloneSet {
    bool set[256] = {};
    StandAloneSet() {
        for (uint8_t c : kStandAloneCodes) set[c] = true;
    }
};
const StandAloneSet kStandAlone;

// Passes over the fields of a layout; false when the packet ended inside them.
bool SkipFields(Packet& p, const char* fields) {
    for (const char* f = fields; *f != 0; ++f) {
        uint32_t want = 0;
        switch (*f) {
        case 'b': want = 1; break;
        case 'w': want = 2; break;
        case 'd': want = 4; break;
        case 'v': want = 12; break;
        case 't': {
            std::string text;
            if (!p.ReadText(text)) return false;
            continue;
        }
        case 's': {
            std::string text;
            if (!p.ReadShortText(text)) return false;
            continue;
        }
        default: return false;
        }
        // Holds the widest fixed field, the 12-byte vector; a wider letter added to the switch
        // needs a larger buffer.
        uint8_t scratch[12];
        if (p.Read(scratch, want) != want) return false;
    }
    return true;
}

// The two numbers at the end of "load chat <speaker> <line>"; false for any other text.
bool ParseChatLine(const std::string& text, uint32_t& speaker, uint32_t& line) {
    const size_t b = text.rfind(' ');
    if (b == std::string::npos || b == 0) return false;
    const size_t a = text.rfind(' ', b - 1);
    if (a == std::string::npos || text.compare(0, a, "load chat") != 0) return false;
    char* end = nullptr;
    speaker = uint32_t(std::strtoul(text.c_str() + a + 1, &end, 10));
    if (end != text.c_str() + b) return false;
    line = uint32_t(std::strtoul(text.c_str() + b + 1, &end, 10));
    return *end == 0;
}

} // namespace

// The seed gets its lowest bit set because a xorshift state of zero would stay zero for good. As a
// result seeds 6 and 7 give the same sequence.
LoadClient::LoadClient(SharedRun& run, uint32_t index, bool probe, uint64_t seed)
    : m_run(run), m_index(index), m_probe(probe), m_rng(seed | 1) {
    char name[32];
    // The letter p keeps probes apart from the counted clients: NameSelected reads a number right
    // after the tag and underscore, and "p3" does not parse as one.
    if (probe)
        std::snprintf(name, sizeof name, "%s_p%u", run.nameTag.c_str(), index);
    else
        std::snprintf(name, sizeof name, "%s_%u", run.nameTag.c_str(), index);
    m_name = name;
    // A probe keeps these two lists empty, so code that indexes them by speaker must first check
    // that the client is no probe, as the chat case of ParseMessages does.
    if (!probe) {
        m_result.chatFrom.assign(run.clientCount, 0);
        m_result.chatNext.assign(run.clientCount, 0);
    }
    m_yaw = float(Uniform() * 6.28);
    m_heading = float(Uniform() * 6.28);
    m_phase = float(Uniform() * 6.28);
}

bool LoadClient::Open() {
    // Spreads the clients over consecutive loopback addresses: with 4 source addresses, client 6
    // takes the one at offset 2. The number of addresses must not be zero, as it is the divisor.
    return m_socket.Open(m_run.serverPort, INADDR_LOOPBACK + m_index % m_run.sourceAddresses);
}

// Gives a value from 0 up to but not including 1. The shift by 11 keeps the top 53 bits, which a
// double holds exactly, and the factor is 1 over 2 to the 53rd.
double LoadClient::Uniform() {  // xorshift64*
    m_rng ^= m_rng >> 12;
    m_rng ^= m_rng << 25;
    m_rng ^= m_rng >> 27;
    return double((m_rng * 2685821657736338717ull) >> 11) * (1.0 / 9007199254740992.0);
}

// Draws between half and one and a half times the mean, so a mean of 1.5 s gives 0.75 to 2.25 s.
// This keeps the clients from falling into step with each other.
int64_t LoadClient::Jitter(double meanS) { return int64_t(meanS * (0.5 + Uniform()) * double(kNsPerSecond)); }

// A fraction of zero returns before drawing a number, so a run without loss leaves the random
// sequence to the player's actions.
bool LoadClient::Lose(double fraction) { return fraction > 0 && Uniform() < fraction; }

// ---- sending

void LoadClient::SendRaw(const uint8_t* data, size_t size) {
    m_lastSendNs = platform::QueryCounter();
    if (Lose(m_run.lossSend)) return;
    m_socket.Send(data, size);
}

void LoadClient::SendData(uint32_t channel, const Packet& payload) {
    Transmit(channel, std::vector<uint8_t>(payload.Data(), payload.Data() + payload.Size()));
}

// Sends the payload at once if the channel's window has room and otherwise puts it at the end of
// the queue. An id is given only when a payload leaves, so ids follow the sending order. A new
// payload cannot overtake waiting ones, because OnAck refills the window until it is full or the
// queue is empty.
void LoadClient::Transmit(uint32_t channel, std::vector<uint8_t> payload) {
    SendChannel& ch = m_send[channel];
    if (ch.inFlight.size() >= kSendWindow) {
        if (ch.waiting.size() < kMaxWaiting)
            ch.waiting.push_back(std::move(payload));
        else
            ++m_result.sendOverflow;
        return;
    }
    Outgoing out;
    out.id = ch.nextId++;
    // Two bytes go in front of the payload, the channel's data code and the id. The finished
    // datagram is what stays in flight, so a resend repeats the same bytes under the same id.
    out.bytes.reserve(payload.size() + 2);
    out.bytes.push_back(DataCode(channel));
    out.bytes.push_back(out.id);
    out.bytes.insert(out.bytes.end(), payload.begin(), payload.end());
    out.resendNs = platform::QueryCounter() + kResendNs;
    SendRaw(out.bytes.data(), out.bytes.size());
    ch.inFlight.push_back(std::move(out));
}

// Puts the capabilities, the version and the login into one payload, in that order, so the server
// reads the announcements ahead of the login. The silence clock starts here too, since nothing has
// been received yet.
void LoadClient::Start(int64_t now) {
    Packet p;
    for (const char* name : kCapabilities) {
        p.AppendU8(CTS_QUERY_EXTENSION_RESPONSE);
        p.AppendText(name);
        p.AppendU8(1);
    }
    p.AppendU8(CTS_CLIENT_VERSION);
    p.AppendU8(kClientVersion);
    if (m_run.maxPacketBytes != 0) {
        p.AppendU8(CTS_MAX_PACKET_SIZE);
        p.AppendU32(m_run.maxPacketBytes);
    }
    p.AppendU8(CTS_NEW_LOGIN);
    p.AppendText(m_name);
    p.AppendText("pw" + std::to_string(m_index));
    m_result.loginSentNs = now;
    m_lastReceiveNs = now;
    SendData(0, p);
}

// Closes the two gap measurements, which otherwise grow only when something arrives; without this
// a server that fell silent would show no long gap. With a window from 10 s to 70 s and the last
// update at 55 s, the update gap becomes at least 15 s. If the window has not started, or the
// latest of the three times is not before its end, no update gap is added.
void LoadClient::Disconnect() {
    const int64_t now = platform::QueryCounter();
    if (m_result.login == ClientResult::Login::Welcomed && m_lastReceiveNs > 0)
        m_result.longestSilenceNs = std::max(m_result.longestSilenceNs, now - m_lastReceiveNs);
    // The stretch from the last update (or the window's start, or the welcome) to the window's end.
    const int64_t start = m_run.windowStartNs.load(), end = m_run.windowEndNs.load();
    const int64_t since = std::max({m_lastUpdateNs, start, m_result.welcomeNs});
    if (m_result.login == ClientResult::Login::Welcomed && start > 0 && end > since)
        m_result.longestUpdateGapNs = std::max(m_result.longestUpdateGapNs, end - since);
    const uint8_t bye = kDisconnect;
    for (int i = 0; i < 2; ++i) m_socket.Send(&bye, 1);  // never lost on purpose: the run is over
}

// ---- receiving

void LoadClient::Poll(int64_t now, uint32_t maxDatagrams) {
    // One buffer serves all clients polled on a thread. Its bytes last only until the next
    // receive, so OnData copies a payload it has to hold back.
    thread_local std::vector<uint8_t> buffer(kMaxDatagram);
    for (uint32_t i = 0; i < maxDatagrams; ++i) {
        const long n = m_socket.Receive(buffer.data(), buffer.size());
        if (n <= 0) return;
        if (Lose(m_run.lossReceive)) continue;
        OnDatagram(buffer.data(), size_t(n), now);
    }
}

void LoadClient::OnDatagram(const uint8_t* data, size_t size, int64_t now) {
    if (size == 0) return;
    // The gap must be taken before the clock is reset below. Time before the welcome does not
    // count as silence.
    if (m_result.login == ClientResult::Login::Welcomed)
        m_result.longestSilenceNs = std::max(m_result.longestSilenceNs, now - m_lastReceiveNs);
    m_lastReceiveNs = now;
    if (m_run.InWindow(now)) m_result.receivedBytes += size;
    const uint8_t code = data[0];
    if (size >= 2) {
        if (const int c = DataChannel(code); c >= 0) return OnData(uint32_t(c), data[1], data + 2, size - 2, now);
        if (const int c = AckChannel(code); c >= 0) return OnAck(uint32_t(c), data + 1, size - 1);
    }
    // Keep-alives and anything else: only the silence clock above.
}

// Hands a channel's payloads on in id order whatever order they arrive in. With 3 expected, an
// arriving 4 is held; when 3 comes it is delivered, then 4 from the held ones, and 5 is expected
// next.
void LoadClient::OnData(uint32_t channel, uint8_t id, const uint8_t* payload, size_t size, int64_t now) {
    // Acknowledged before any check, duplicates included: a repeat may mean that the first
    // acknowledgement was lost, and without a new one the server would go on resending.
    const uint8_t ack[2] = {AckCode(channel), id};
    SendRaw(ack, 2);
    ReceiveChannel& ch = m_receive[channel];
    // The distance is taken modulo 256 so that it survives the wrap of the ids. With 254 expected,
    // id 1 is 3 ahead and is held; with 2 expected, id 250 comes out as 248 ahead, which is past
    // the limit and so an old copy.
    const uint32_t ahead = uint8_t(id - ch.expected);
    if (ahead > kReceiveWindowAhead) {
        ++m_result.duplicates;
        return;
    }
    if (ahead != 0) {
        if (!ch.held.emplace(id, std::vector<uint8_t>(payload, payload + size)).second) ++m_result.duplicates;
        return;
    }
    Deliver(channel, payload, size, now);
    ++ch.expected;
    for (auto it = ch.held.find(ch.expected); it != ch.held.end(); it = ch.held.find(ch.expected)) {
        // The payload is moved out before its entry is erased, as erasing would destroy the bytes
        // that Deliver still has to read.
        const std::vector<uint8_t> next = std::move(it->second);
        ch.held.erase(it);
        Deliver(channel, next.data(), next.size(), now);
        ++ch.expected;
    }
}

void LoadClient::OnAck(uint32_t channel, const uint8_t* ids, size_t count) {
    SendChannel& ch = m_send[channel];
    for (size_t i = 0; i < count; ++i) {
        // An id that is no longer in flight is passed over, which is the normal outcome when a
        // resent datagram is acknowledged twice.
        auto it = std::find_if(ch.inFlight.begin(), ch.inFlight.end(), [&](const Outgoing& o) { return o.id == ids[i]; });
        if (it != ch.inFlight.end()) ch.inFlight.erase(it);
    }
    // The loop runs only while the window has room, so Transmit sends the payload and does not put
    // it back at the end of the queue.
    while (ch.inFlight.size() < kSendWindow && !ch.waiting.empty()) {
        std::vector<uint8_t> next = std::move(ch.waiting.front());
        ch.waiting.pop_front();
        Transmit(channel, std::move(next));
    }
}

void LoadClient::Deliver(uint32_t channel, const uint8_t* payload, size_t size, int64_t now) {
    Packet packet;
    packet.Append(payload, size);
    const bool update = ParseMessages(channel, packet, now);
    if (update && m_result.login == ClientResult::Login::Welcomed && m_run.InWindow(now)) {
        ++m_result.updatePackets;
        // The two extra bytes are the datagram's code and id, so the figure counts whole
        // datagrams.
        m_result.updateBytes += size + 2;
        // Only a previous update inside the window forms a gap here. The last update time is zero
        // until the first one counted, which therefore just starts the clock; Disconnect covers
        // the stretch after the last.
        if (m_lastUpdateNs >= m_run.windowStartNs.load(std::memory_order_relaxed))
            m_result.longestUpdateGapNs = std::max(m_result.longestUpdateGapNs, now - m_lastUpdateNs);
        m_lastUpdateNs = now;
    }
}

// ---- the update stream

LoadClient::Track* LoadClient::Selected() {
    if (!m_haveSelection) return nullptr;
    auto it = m_tracks.find(m_selected);
    return it == m_tracks.end() ? nullptr : &it->second;
}

// Links the selected track to the client that moves it: with the tag "run", the name "run_12"
// gives mover 12. The first name that matches settles it, and later ones are ignored. Callers make
// sure the track exists, since the lookup below would otherwise create one.
void LoadClient::NameSelected(const std::string& name) {
    if (!m_haveSelection) return;
    Track& t = m_tracks[m_selected];
    if (t.mover >= 0) return;
    if (name == m_name) {
        t.mover = int32_t(m_index);
        m_ownHandle = m_selected;
        m_haveOwn = true;
        return;
    }
    const std::string prefix = m_run.nameTag + "_";
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return;
    char* end = nullptr;
    const unsigned long k = std::strtoul(name.c_str() + prefix.size(), &end, 10);
    if (*end != 0 || k >= m_run.clientCount) return;  // a probe or another run's player
    t.mover = int32_t(k);
    // Turns published before this player was recognised are left out; timing them would measure
    // how late the player came into view, not how long a turn takes.
    t.firstTurn = m_run.turns[k].seq.load(std::memory_order_acquire);
    t.lastMatched = t.firstTurn;
}

// Records one latency sample per seen turn: a turn sent at 1,000 ms whose yaw is decoded here at
// 1,045 ms gives 45 ms. The sequence number is read before and after the two values, and a change
// between the reads drops the attempt, leaving a later yaw message to match. The player's own
// track and probes are skipped.
void LoadClient::CheckTurnSeen(Track& t, int64_t now) {
    if (t.mover < 0 || uint32_t(t.mover) == m_index || m_probe) return;
    TurnMarker& m = m_run.turns[t.mover];
    const uint32_t seq = m.seq.load(std::memory_order_acquire);
    if (seq <= t.firstTurn || seq == t.lastMatched) return;
    const float yaw = m.yaw.load(std::memory_order_relaxed);
    const int64_t sent = m.sentNs.load(std::memory_order_relaxed);
    if (m.seq.load(std::memory_order_acquire) != seq) return;  // a newer turn is being written
    if (std::fabs(t.yaw - yaw) >= kTurnSeenBand || now < sent) return;
    // Marked as seen even outside the window, so that a turn matched before the window opens is
    // not timed by a later message inside it.
    t.lastMatched = seq;
    if (m_run.InWindow(now)) m_result.moveLatencyMs.push_back(float(double(now - sent) / double(kNsPerMs)));
}

// Notes the moment the whole world has arrived, once; an expected number of zero turns this off.
// It is called for both fast pad messages and for a plain create of the pad type.
void LoadClient::CountPadCreate(int64_t now) {
    ++m_result.padCreates;
    if (m_run.worldPads != 0 && m_result.worldSeenNs == 0 && m_result.padCreates >= m_run.worldPads)
        m_result.worldSeenNs = now;
}

// Walks the messages of one payload and reports whether it was an update packet. One message
// outside the stand-alone set is enough, and that result holds even if a later message cannot be
// read.
bool LoadClient::ParseMessages(uint32_t channel, Packet& p, int64_t now) {
    const bool counting = !m_result.codeCounts.empty() && m_run.InWindow(now);
    bool update = false;
    while (p.BytesLeft() > 0) {
        uint8_t code = 0;
        p.ReadU8(code);
        // A tick end alone on its own channel is stream control, not an update packet.
        update = update || (!kStandAlone.set[code] && !(code == STC_TICK_END && channel != 0));
        // One row of 256 counters per channel: code 0x3B on channel 2 is entry 571. An empty list
        // switches the counting off.
        if (counting) ++m_result.codeCounts[channel * 256 + code];
        bool ok = true;
        if (code == STC_CREATE || code == STC_FASTADD_PAD || code == STC_FASTADD_PAD_CUBE) ++m_result.creates;
        if (code == STC_FASTADD_PAD || code == STC_FASTADD_PAD_CUBE) CountPadCreate(now);
        switch (code) {
        case STC_WELCOME: {
            uint16_t tick = 0;
            ok = p.ReadU16(tick) == 2;
            // Acting only while the login is pending keeps a repeated welcome from raising the
            // shared counts twice or sending a second ready message.
            if (ok && m_result.login == ClientResult::Login::Pending) {
                m_result.login = ClientResult::Login::Welcomed;
                m_result.welcomeNs = now;
                m_result.welcomeTick = tick;
                if (m_probe) {
                    m_finished = true;
                } else {
                    m_run.loggedIn.fetch_add(1);
                    m_run.loginsFinished.fetch_add(1);
                    Packet ready;
                    ready.AppendU8(CTS_CLIENT_READY);
                    SendData(0, ready);
                    m_ready = true;
                    m_nextMoveNs = now + Jitter(m_run.moveIntervalS);
                    m_nextKeysNs = now + Jitter(1.5);
                    m_nextTurnNs = now + Jitter(m_run.turnIntervalS);
                    // The first line falls anywhere from now to a full interval ahead, not between
                    // half and one and a half intervals, so the speakers start spread out evenly.
                    m_nextChatNs = now + int64_t(Uniform() * m_run.chatIntervalS * double(kNsPerSecond));
                }
            }
            break;
        }
        case STC_LOGIN_NAME_TAKEN:
        case STC_LOGIN_WRONG_PASSWORD:
        case STC_LOGIN_NO_SUCH_PLAYER:
        case STC_LOGIN_ALREADY_ON:
        case STC_LOGIN_REFUSED:
            if (m_result.login == ClientResult::Login::Pending) {
                m_result.login = ClientResult::Login::Refused;
                m_result.refusalCode = code;
                // A refusal finishes a login as well, but leaves the count of logged-in clients
                // alone.
                if (!m_probe) m_run.loginsFinished.fetch_add(1);
                m_finished = true;
            }
            break;
        case STC_SELECT: {
            uint8_t id = 0;
            ok = p.ReadU8(id) == 1;
            // The stream names entities by a one-byte id that an earlier bind message tied to a
            // full handle. The messages that follow apply to this handle until the next select or
            // bind.
            m_selected = m_idHandle[id];
            m_haveSelection = ok;
            break;
        }
        case STC_BIND_ID: {
            uint8_t id = 0;
            uint32_t handle = 0;
            ok = p.ReadU8(id) == 1 && p.ReadU32(handle) == 4;
            if (ok) {
                m_idHandle[id] = handle;
                m_selected = handle;
                m_haveSelection = true;
            }
            break;
        }
        case STC_CREATE: {
            uint8_t type = 0;
            ok = p.ReadU8(type) == 1;
            // A fresh track replaces an old one under the same handle; otherwise a new player
            // would inherit the former one's mover and steps.
            if (ok && type == kPlayerType && m_haveSelection) m_tracks[m_selected] = Track{};
            if (ok && type == kPadType) CountPadCreate(now);
            break;
        }
        case STC_SCORE_PLAYER: {
            std::string name;
            uint8_t fields[9];
            ok = p.ReadShortText(name) && p.Read(fields, 9) == 9;
            if (ok && m_haveSelection) {
                // An existing track is kept, because its position and steps are the base for the
                // next step messages.
                if (m_tracks.find(m_selected) == m_tracks.end()) m_tracks[m_selected] = Track{};
                NameSelected(name);
            }
            break;
        }
        case STC_PLAYER_DISPLAY_NAME: {
            std::string name;
            ok = p.ReadText(name);
            if (ok && Selected() != nullptr) NameSelected(name);
            break;
        }
        case STC_REMOVE:
            if (m_haveSelection) {
                m_tracks.erase(m_selected);
                // Forgetting the own handle matters for the client movement case, which looks it
                // up with an operator that would create an empty track at the origin.
                if (m_haveOwn && m_selected == m_ownHandle) m_haveOwn = false;
            }
            break;
        case STC_POSITION: {
            float v[3];
            ok = p.Read(v, 12) == 12;
            if (Track* t = Selected(); ok && t != nullptr) std::memcpy(t->pos, v, sizeof v);
            break;
        }
        case STC_POS_SAME_STEP:
        case STC_POS_STEP8:
        case STC_POS_STEP16:
        case STC_POS_STEP32: {
            // These messages carry the change of the step, not the step. With x at 100 and a step
            // of 2.0, a byte of 5 adds 0.5, so the step becomes 2.5 and x 102.5; a same-step
            // message then takes x to 105. Each one must be applied, as a skipped one would leave
            // all later positions wrong.
            float change[3] = {0, 0, 0};
            if (code == STC_POS_STEP8) {
                int8_t q[3];
                ok = p.Read(q, 3) == 3;
                for (int i = 0; i < 3; ++i) change[i] = float(q[i]) * kQuantum;
            } else if (code == STC_POS_STEP16) {
                int16_t q[3];
                ok = p.Read(q, 6) == 6;
                for (int i = 0; i < 3; ++i) change[i] = float(q[i]) * kQuantum;
            } else if (code == STC_POS_STEP32) {
                ok = p.Read(change, 12) == 12;
            }
            if (Track* t = Selected(); ok && t != nullptr)
                for (int i = 0; i < 3; ++i) {
                    t->posStep[i] += change[i];
                    t->pos[i] += t->posStep[i];
                }
            break;
        }
        case STC_POS_RESYNC: {
            float v[6];
            ok = p.Read(v, 24) == 24;
            if (Track* t = Selected(); ok && t != nullptr) {
                std::memcpy(t->pos, v, 12);
                // The position is absolute here, so the old step is dropped and the next change
                // counts from zero.
                std::fill(t->posStep, t->posStep + 3, 0.0f);
                t->yaw = v[3];
                CheckTurnSeen(*t, now);
            }
            break;
        }
        case STC_YAW_SAME_STEP:
        case STC_YAW_STEP8:
        case STC_YAW_STEP32: {
            float change = 0;
            if (code == STC_YAW_STEP8) {
                int8_t q = 0;
                ok = p.ReadI8(q) == 1;
                change = float(q) * kQuantum;
            } else if (code == STC_YAW_STEP32) {
                ok = p.ReadF32(change) == 4;
            }
            if (Track* t = Selected(); ok && t != nullptr) {
                // Yaw is coded like the position, as a change of its step: at yaw 1.0 with no
                // step, a byte of 3 gives a step of 0.3 and yaw 1.3, and a same-step message then
                // gives 1.6.
                t->yawStep += change;
                t->yaw += t->yawStep;
                CheckTurnSeen(*t, now);
            }
            break;
        }
        case STC_CLIENT_MOVEMENT: {
            uint8_t on = 0, seq = 0;
            ok = p.ReadU8(on) == 1 && p.ReadU8(seq) == 1;
            if (ok) {
                // Switches between the two kinds of move message in ActMove. The sequence number
                // is sent back at once and also goes into later client-side moves. The circle's
                // centre is taken from the decoded own position, if the own player is known by
                // now.
                m_clientMoves = on != 0;
                m_moveSequence = seq;
                if (m_clientMoves && m_haveOwn) {
                    const Track& own = m_tracks[m_ownHandle];
                    std::copy(own.pos, own.pos + 3, m_home);
                }
                Packet reply;
                reply.AppendU8(CTS_MOVE_SEQUENCE);
                reply.AppendU8(seq);
                SendData(0, reply);
            }
            break;
        }
        case STC_TICK_END:
            if (m_run.InWindow(now)) ++m_result.tickEnds;
            break;
        case STC_CHAT_LINE: {
            std::string label, text;
            ok = p.ReadText(label) && p.ReadText(text);
            uint32_t speaker = 0, line = 0;
            if (ok && !m_probe && ParseChatLine(text, speaker, line)) {
                ++m_result.chatReceived;
                if (speaker == m_index) {
                    ++m_result.ownChatEchoes;
                } else if (speaker < m_run.clientCount) {
                    if (line < m_result.chatNext[speaker]) {
                        ++m_result.chatOutOfOrder;
                    } else {
                        ++m_result.chatFrom[speaker];
                        m_result.chatNext[speaker] = line + 1;
                    }
                }
            }
            break;
        }
        case STC_TEXTURE_CHUNK: {
            std::string file;
            uint8_t n = 0;
            // Large enough for any count a single byte can hold, so the read below cannot overrun
            // it.
            uint8_t bytes[255];
            ok = p.ReadShortText(file) && p.ReadU8(n) == 1 && p.Read(bytes, n) == n;
            break;
        }
        default: {
            const char* fields = kLayoutTable.byCode[code];
            if (fields == nullptr) {
                ++m_result.unknownCodes;
                ok = false;
            } else {
                ok = SkipFields(p, fields);
            }
            break;
        }
        }
        if (!ok) {
            ++m_result.malformed;
            return update;  // the rest of this packet cannot be framed
        }
    }
    return update;
}

// ---- the player's actions

void LoadClient::ActMove(int64_t now) {
    Packet p;
    if (m_clientMoves) {
        // At 0.05 radians a message and a radius of 40, the player moves about 2 units per message
        // and needs about 126 messages for a full circle. The last three values sent are this step
        // along the circle, the derivative of the position.
        m_phase += 0.05f;
        const float radius = 40.0f;  // a small circle around where client movement began
        p.AppendU8(CTS_CLIENT_SIDE_MOVE);
        p.AppendU8(m_moveSequence);
        p.AppendF32(m_home[0] + radius * std::cos(m_phase));
        p.AppendF32(m_home[1]);
        p.AppendF32(m_home[2] + radius * std::sin(m_phase));
        p.AppendF32(m_yaw);
        p.AppendF32(-radius * 0.05f * std::sin(m_phase));
        p.AppendF32(0.0f);
        p.AppendF32(radius * 0.05f * std::cos(m_phase));
    } else {
        p.AppendU8(CTS_KEYS_V79_MOVE);
        p.AppendU16(m_keys);
        p.AppendU16(0);
        p.AppendF32(m_yaw);
        p.AppendF32(m_heading);
        p.AppendU8(m_throttle);
    }
    SendData(0, p);
    m_nextMoveNs = now + Jitter(m_run.moveIntervalS);
}

// Zero is listed twice in both tables to make standing still more likely: two in seven for the
// keys and one in two for the throttle. Throttle and heading are not in this message; they leave
// with the next move that carries keys.
void LoadClient::ActKeys(int64_t now) {
    // Arrows and jump only: no fire, no building, never the reset word 0x1000.
    static constexpr uint16_t kKeyWords[] = {0, 0, 0x1, 0x1 | 0x4, 0x1 | 0x8, 0x2, 0x10};
    static constexpr uint8_t kThrottles[] = {0, 0, 64, 128};
    m_keys = kKeyWords[size_t(Uniform() * std::size(kKeyWords)) % std::size(kKeyWords)];
    m_throttle = kThrottles[size_t(Uniform() * std::size(kThrottles)) % std::size(kThrottles)];
    m_heading = float(Uniform() * 6.28);
    Packet p;
    p.AppendU8(CTS_KEYS);
    p.AppendU16(m_keys);
    SendData(0, p);
    m_nextKeysNs = now + Jitter(1.5);
}

void LoadClient::ActTurn(int64_t now) {
    float yaw = m_yaw;
    // A turn has to differ by at least 0.8, far more than the 0.15 band of CheckTurnSeen, or the
    // old yaw could pass for the new one. After eight failed draws a fixed step of 1.5 is taken
    // towards the middle, so 3.0 becomes 4.5 and 4.0 becomes 2.5.
    for (int tries = 0; tries < 8 && std::fabs(yaw - m_yaw) < 0.8f; ++tries) yaw = float(Uniform() * 6.28);
    if (std::fabs(yaw - m_yaw) < 0.8f) yaw = m_yaw + (m_yaw < 3.14f ? 1.5f : -1.5f);
    m_yaw = yaw;
    TurnMarker& marker = m_run.turns[m_index];
    marker.yaw.store(yaw, std::memory_order_relaxed);
    marker.sentNs.store(now, std::memory_order_relaxed);
    // The number is stored last, with release order, so a client that reads it also sees the yaw
    // and time stored before it. All three are set before the move leaves; otherwise a listener
    // could decode the turn with no marker to match it against.
    marker.seq.store(++m_turnSeq, std::memory_order_release);
    ActMove(now);  // the message that carries the turn leaves now
    m_nextTurnNs = now + Jitter(m_run.turnIntervalS);
}

void LoadClient::ActChat(int64_t now) {
    // The next time is set even while chat is off, so that switching it on does not find all
    // clients overdue and release their lines at once.
    m_nextChatNs = now + Jitter(m_run.chatIntervalS);
    if (!m_run.chatOn.load(std::memory_order_relaxed)) return;
    Packet p;
    p.AppendU8(CTS_CHAT);
    p.AppendText("load chat " + std::to_string(m_index) + " " + std::to_string(m_chatSeq));
    // Counted before it leaves, so no listener can see a line the count does not hold yet.
    m_run.chatSent[m_index].store(++m_chatSeq, std::memory_order_relaxed);
    SendData(0, p);
}

void LoadClient::Tick(int64_t now) {
    // Resending goes on after the run is told to stop, so messages already in flight can still
    // arrive. The time is renewed at each repeat, giving one copy per 500 ms until OnAck removes
    // the entry.
    for (uint32_t c = 0; c < kChannels; ++c) {
        for (Outgoing& out : m_send[c].inFlight) {
            if (now < out.resendNs) continue;
            out.resendNs = now + kResendNs;
            ++m_result.resends;
            SendRaw(out.bytes.data(), out.bytes.size());
        }
    }
    if (m_ready && !m_run.stop.load(std::memory_order_relaxed)) {
        // Turning comes first because it sends a move itself and reschedules the next one, which
        // spares a second move in the same call.
        if (now >= m_nextTurnNs) ActTurn(now);
        if (now >= m_nextMoveNs) ActMove(now);
        if (now >= m_nextKeysNs) ActKeys(now);
        if (now >= m_nextChatNs) ActChat(now);
    }
    // Anything sent lately, acknowledgements included, makes this unnecessary. It also runs before
    // the welcome and after the stop, when the player takes no actions.
    if (now - m_lastSendNs > kKeepAliveNs) {
        const uint8_t keepAlive = kKeepAlive;  // ignored by the server but it keeps the peer alive
        SendRaw(&keepAlive, 1);
    }
}

} // namespace loadbench
