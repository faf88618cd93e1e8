#pragma once
// One simulated game client: its own UDP socket, the client side of the datagram protocol (16
// reliable ordered channels with acknowledgements and resends), and a player that logs in, moves,
// presses keys and chats at a human rate while it reads its update stream.
//
// A client is driven by one worker thread only: Poll reads its waiting datagrams, Tick does what
// is due. What other threads read (turn markers, chat counts, the run's phase) is in SharedRun.
#include <array>
#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/Packet.h"
#include "load/LoadHost.h"

namespace loadbench {

constexpr uint32_t kChannels = 16;
constexpr int64_t kNsPerMs = 1000000;
constexpr int64_t kNsPerSecond = 1000000000;

// A turn of one player: the yaw it was told to take and when the message went out. Written by
// the player's own thread, read by every observer; seq is written last and read first.
struct TurnMarker {
    std::atomic<uint32_t> seq{0};
    std::atomic<float> yaw{0.0f};
    std::atomic<int64_t> sentNs{0};
};

// Everything the clients of a run share.
struct SharedRun {
    std::string nameTag;          // player names are "<tag>_<index>"
    uint32_t clientCount = 0;
    uint16_t serverPort = 0;
    double lossReceive = 0;       // fraction of datagrams each client drops on receive
    double lossSend = 0;          // and on send
    uint32_t maxPacketBytes = 0;  // sent as the client's packet size limit when non-zero
    double chatIntervalS = 15;    // mean time between a player's chat lines
    double moveIntervalS = 0.1;   // between movement messages
    double turnIntervalS = 2.5;   // mean time between turns (the latency markers)
    uint32_t sourceAddresses = 1; // client i sends from 127.0.0.(1 + i mod this)
    uint64_t worldPads = 0;       // pads of the world, for the time each client takes to get them all; 0: unknown

    std::atomic<int64_t> windowStartNs{0};  // 0 until the measured window opens
    std::atomic<int64_t> windowEndNs{0};    // 0 until it closes
    std::atomic<bool> chatOn{false};        // players chat only while this is set
    std::atomic<bool> stop{false};

    std::unique_ptr<TurnMarker[]> turns;              // one per client
    std::unique_ptr<std::atomic<uint32_t>[]> chatSent;  // lines sent, one count per client
    std::atomic<uint32_t> loggedIn{0};
    std::atomic<uint32_t> loginsFinished{0};          // logged in or refused

    void Init(uint32_t clients) {
        clientCount = clients;
        turns = std::make_unique<TurnMarker[]>(clients);
        chatSent = std::make_unique<std::atomic<uint32_t>[]>(clients);
    }
    bool InWindow(int64_t now) const {
        const int64_t s = windowStartNs.load(std::memory_order_relaxed);
        const int64_t e = windowEndNs.load(std::memory_order_relaxed);
        return s != 0 && now >= s && (e == 0 || now < e);
    }
};

// What one client saw, for the report.
struct ClientResult {
    enum class Login : uint8_t { Pending, Welcomed, Refused };
    Login login = Login::Pending;
    uint8_t refusalCode = 0;
    int64_t loginSentNs = 0;
    int64_t welcomeNs = 0;
    uint16_t welcomeTick = 0;

    // Counted inside the measured window.
    uint64_t updatePackets = 0;  // delivered packets holding update-stream messages (any channel)
    uint64_t updateBytes = 0;    // their datagram bytes (payload + 2)
    uint64_t tickEnds = 0;
    uint64_t receivedBytes = 0;  // every datagram read, copies and keep-alives too
    int64_t longestUpdateGapNs = 0;  // between channel-0 deliveries after the first in the window

    // Whole run.
    int64_t longestSilenceNs = 0;  // between any two datagrams after the welcome
    uint64_t resends = 0;
    uint64_t duplicates = 0;       // data copies acknowledged again and dropped
    uint64_t sendOverflow = 0;     // messages dropped because the server acknowledged nothing for long
    uint64_t malformed = 0;        // packets whose parse stopped early (unknown code, cut field)
    uint64_t unknownCodes = 0;
    uint64_t creates = 0;          // entities the client was told to create
    uint64_t padCreates = 0;       // of them pads (normal pads and whatever is created as one)
    int64_t worldSeenNs = 0;       // when padCreates first reached the world's pads; 0: never
    uint64_t chatReceived = 0;
    uint64_t chatOutOfOrder = 0;   // a line of some speaker older than one already seen
    uint64_t ownChatEchoes = 0;
    std::vector<uint32_t> chatFrom;  // distinct lines received, by speaker (other players only)
    std::vector<uint32_t> chatNext;  // by speaker: the line after the newest one received
    std::vector<float> moveLatencyMs;  // observer side: turn of another player -> first update showing it
    // Messages read in the window by channel and code; kept only when asked for (one client).
    std::vector<uint32_t> codeCounts;  // [channel * 256 + code]
};

class LoadClient {
public:
    LoadClient(SharedRun& run, uint32_t index, bool probe, uint64_t seed);

    bool Open();
    int Fd() const { return m_socket.Fd(); }
    uint32_t Index() const { return m_index; }
    const ClientResult& Result() const { return m_result; }
    bool Finished() const { return m_finished; }  // a probe that has its welcome or refusal
    void CountCodes() { m_result.codeCounts.assign(kChannels * 256, 0); }

    // Sends the login (version, capabilities, packet size limit, new login).
    void Start(int64_t now);
    // Reads at most maxDatagrams waiting datagrams.
    void Poll(int64_t now, uint32_t maxDatagrams);
    // Resends, keep-alives and the player's actions that are due.
    void Tick(int64_t now);
    // Tells the server this peer is leaving.
    void Disconnect();

private:
    struct Outgoing {
        uint8_t id;
        int64_t resendNs;
        std::vector<uint8_t> bytes;
    };
    struct SendChannel {
        uint8_t nextId = 1;
        std::deque<Outgoing> inFlight;
        std::deque<std::vector<uint8_t>> waiting;  // payloads held back by the window
    };
    struct ReceiveChannel {
        uint8_t expected = 1;
        std::unordered_map<uint8_t, std::vector<uint8_t>> held;
    };
    // A player entity of the update stream, decoded as far as the turn test needs.
    struct Track {
        int32_t mover = -1;       // index of the client whose player it is; -1 unknown
        uint32_t firstTurn = 0;   // turns up to this one were made before the track was named
        uint32_t lastMatched = 0;
        float yaw = 0, yawStep = 0;
        float pos[3] = {0, 0, 0}, posStep[3] = {0, 0, 0};
    };

    void SendRaw(const uint8_t* data, size_t size);
    void SendData(uint32_t channel, const Packet& payload);
    void Transmit(uint32_t channel, std::vector<uint8_t> payload);
    void OnDatagram(const uint8_t* data, size_t size, int64_t now);
    void OnData(uint32_t channel, uint8_t id, const uint8_t* payload, size_t size, int64_t now);
    void OnAck(uint32_t channel, const uint8_t* ids, size_t count);
    void Deliver(uint32_t channel, const uint8_t* payload, size_t size, int64_t now);
    // Carries out the messages of one delivered packet; true when it held an update-stream message.
    bool ParseMessages(uint32_t channel, Packet& packet, int64_t now);
    void CountPadCreate(int64_t now);
    bool Lose(double fraction);

    Track* Selected();
    void NameSelected(const std::string& name);
    void CheckTurnSeen(Track& t, int64_t now);

    void ActMove(int64_t now);
    void ActKeys(int64_t now);
    void ActTurn(int64_t now);
    void ActChat(int64_t now);
    int64_t Jitter(double meanS);
    double Uniform();

    SharedRun& m_run;
    uint32_t m_index;
    bool m_probe;
    uint64_t m_rng;
    ClientSocket m_socket;
    std::string m_name;
    std::array<SendChannel, kChannels> m_send;
    std::array<ReceiveChannel, kChannels> m_receive;
    ClientResult m_result;
    bool m_finished = false;
    bool m_ready = false;

    int64_t m_lastSendNs = 0;
    int64_t m_lastReceiveNs = 0;
    int64_t m_lastUpdateNs = 0;
    int64_t m_nextMoveNs = 0, m_nextKeysNs = 0, m_nextTurnNs = 0, m_nextChatNs = 0;

    // Update stream state.
    std::array<uint32_t, 256> m_idHandle{};
    uint32_t m_selected = 0;
    bool m_haveSelection = false;
    std::unordered_map<uint32_t, Track> m_tracks;
    uint32_t m_ownHandle = 0;
    bool m_haveOwn = false;
    bool m_clientMoves = false;
    uint8_t m_moveSequence = 0;

    // The player's own motion.
    float m_yaw = 0, m_heading = 0;
    uint16_t m_keys = 0;
    uint8_t m_throttle = 0;
    float m_home[3] = {400.0f, 200.0f, -200.0f};
    float m_phase = 0;
    uint32_t m_turnSeq = 0;
    uint32_t m_chatSeq = 0;
};

} // namespace loadbench
