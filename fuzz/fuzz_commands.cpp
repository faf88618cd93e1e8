// Slash command lines, window clicks, query extensions and file information from two logged-in
// clients of a small server, through the real message intake. A command line is built from a row of either command
// table (either spelling) and arguments picked from a list of hostile words (numbers at and past
// every bound, non-finite floats, names, long and control-byte words) or taken raw from the input.
// After every server pass the world's invariants, every client record's consistency and the coin
// limit of every player are checked, and a broken one stops the run. A crash, a hang or a leak is
// a finding of its own.
//
// Input: one byte of set-up (kSetup* bits), then records, each a control byte and its operands:
//   control bits 0-2  the kind (kRecord*), see Record below
//   control bit 3     from the second client instead
//   control bit 4     no pass after this record (messages pile up for one pass)
//   control bits 5-7  the kind's own choices
#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzServer.h"
#include "FuzzSupport.h"
#include "commands/CommandTables.h"
#include "foundation/ZUMHeap.h"
#include "game/Server_Player.h"
#include "platform/Clock.h"
#include "replication/ClientRecordCheck.h"
#include "replication/QueryExtensions.h"
#include "replication/STC_Writers.h"
#include "replication/Server_Client.h"
#include "server/IntakeHelpers.h"
#include "server/Server.h"
#include "support/WorldInvariants.h"
#include "transport/ClientServerPipe.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

using fuzzsupport::Broken;
using intaketest::Bytes;
using intaketest::Wire;

constexpr uint8_t kSetupLevelMask = 7;        // the fuzzed player's admin level: kLevels[bits]
constexpr uint8_t kSetupMayChangeCoins = 8;   // ... and it may change coins
constexpr uint8_t kSetupOtherIsMaster = 16;   // the second player is the master administrator
constexpr uint8_t kSetupOnePerPass = 32;      // the intake takes one packet a pass
constexpr uint8_t kSetupMovesItself = 64;     // the fuzzed client moves its player itself
constexpr int16_t kLevels[8] = {0, 1, 2, 3, 50, 98, 99, Server_Player::kMasterAdminLevel};

enum RecordKind : uint8_t {
    kRecordCommand = 0,     // [row][argument count, 0-7][argument]...; bit 5 the short spelling, bit 6 the
                            // administrators' table; an argument is [w]: w < kRawWord a word of Words(),
                            // otherwise w - kRawWord raw bytes follow
    kRecordWindowClick = 1, // [window id]
    kRecordQuery = 2,       // [name][answer]: name < 0xF0 a known extension (or "" past the table), otherwise
                            // that many - 0xF0 raw bytes follow; bit 5 an answer, not a query
    kRecordSelect = 3,      // [n]: the speaker's editor selection becomes the nth entity the editor can
                            // select (or none)
    kRecordSeconds = 4,     // [n]: n seconds pass, one pass a second
    kRecordChat = 5,        // [length][bytes]: a raw chat line
    kRecordLevel = 6,       // [n]: the speaker's admin level becomes kLevels[n & 7], n & 8 may change coins
    kRecordFileInfo = 7,    // [length][name][u32 size][u32 sum]
};
constexpr uint8_t kRawWord = 0xC0;

// Hostile words: numbers at and past every bound, non-finite and tiny floats, the players' names in
// several cases, switches, and long and control-byte words.
const std::vector<std::string>& Words() {
    static const std::vector<std::string> words = {
        "0", "1", "-1", "2", "3", "5", "10", "100", "127", "128", "255", "256", "1000", "65535", "65536",
        "2000000000", "2000000001", "2147483647", "2147483648", "-2147483648", "-2147483649", "4294967295",
        "4294967296", "9223372036854775807", "-9223372036854775808", "99999999999999999999",
        "-99999999999999999999", "18446744073709551616", "nan", "-nan", "inf", "-inf", "1e39", "-1e39",
        "1e-45", "0.5", "-0.5", "3.4028235e38", "1e308", "0x10", "+5", "1.", ".5", "1e", "-", "+", "--1",
        "Fuzzer", "fuzzer", "FUZZER", "Other", "OTHER", "Stored", "Nobody", "on", "off", "yes", "no",
        "Reds", "all", "*", "%s%n%x", "/", "\"", "\\", std::string(300, 'W'), std::string(300, '9'),
        std::string(31, 'N'), std::string("\x01\x7f\xff"), "\t", "\x1b[2J", std::string("a\0b", 3),
    };
    return words;
}

class Run {
public:
    explicit Run(uint8_t setup) {
        g_bImprovedCTSResponse = (setup & kSetupOnePerPass) == 0;
        m_server = new Server();
        BuildWorld();
        m_fuzzed = fuzzsupport::Connect(*m_server);
        m_other = fuzzsupport::Connect(*m_server);
        LogIn(m_fuzzed, "Fuzzer");
        LogIn(m_other, "Other");
        SetLevel(m_fuzzed, kLevels[setup & kSetupLevelMask], (setup & kSetupMayChangeCoins) != 0);
        if (setup & kSetupOtherIsMaster) SetLevel(m_other, Server_Player::kMasterAdminLevel, true);
        if (setup & kSetupMovesItself) fuzzsupport::LetMoveItself(m_fuzzed);
        Pass();
    }
    ~Run() {
        delete m_server;
        fuzzsupport::RestoreServerGlobals();
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    void Record(fuzzsupport::Input& in) {
        const uint8_t control = in.U8();
        Server_Client* speaker = (control & 0x08) ? m_other : m_fuzzed;
        const bool online = fuzzsupport::IsConnected(*m_server, speaker) && speaker->m_pPlayer != nullptr;
        switch (control & 7) {
        case kRecordCommand: {
            const std::string line = CommandLine(in, control);
            if (online) Say(speaker, line);
            break;
        }
        case kRecordWindowClick: {
            const uint8_t id = in.U8();
            if (online) intaketest::Deliver(speaker, Wire().U8(22).U8(id));
            break;
        }
        case kRecordQuery: {
            const std::string name = QueryName(in);
            const uint8_t answer = in.U8();
            if (!online) break;
            if (control & 0x20)
                intaketest::Deliver(speaker, Wire().U8(13).Text(name).U8(answer));
            else
                intaketest::Deliver(speaker, Wire().U8(12).Text(name));
            break;
        }
        case kRecordSelect: {
            const uint8_t n = in.U8();
            if (!online) break;
            speaker->m_pPlayer->m_pEditorSelection = Selectable(n);
            break;
        }
        case kRecordSeconds: {
            const uint8_t n = in.U8() & 15;
            for (uint8_t i = 0; i < n; ++i) {
                platform::AdvanceFakeSeconds(1.0);
                Pass();
            }
            break;
        }
        case kRecordChat: {
            size_t got = 0;
            const uint8_t* bytes = in.Take(in.U8(), got);
            if (online) Say(speaker, std::string(reinterpret_cast<const char*>(bytes), got));
            break;
        }
        case kRecordLevel: {
            const uint8_t n = in.U8();
            if (online) SetLevel(speaker, kLevels[n & 7], (n & 8) != 0);
            break;
        }
        case kRecordFileInfo: {
            size_t got = 0;
            const uint8_t* name = in.Take(in.U8(), got);
            const uint32_t size = in.U16() | uint32_t(in.U16()) << 16;
            const uint32_t sum = in.U16() | uint32_t(in.U16()) << 16;
            if (online)
                intaketest::Deliver(speaker, Wire().U8(30).ShortText({reinterpret_cast<const char*>(name), got}).U32(size).U32(sum));
            break;
        }
        }
        if ((control & 0x10) == 0) Pass();
    }

    void Finish() { Pass(); }

private:
    // The line of a command record: a spelling of a table row, then its arguments.
    static std::string CommandLine(fuzzsupport::Input& in, uint8_t control) {
        const CommandTable table = (control & 0x40) ? AdminCommandRows() : PlayerCommandRows();
        const CommandEntry& row = table[in.U8() % table.size()];
        std::string line((control & 0x20) ? row.shortSpelling : row.longSpelling);
        const uint8_t count = in.U8() & 7;
        const std::vector<std::string>& words = Words();
        for (uint8_t i = 0; i < count; ++i) {
            const uint8_t w = in.U8();
            line += ' ';
            if (w < kRawWord) {
                line += words[w % words.size()];
            } else {
                size_t got = 0;
                const uint8_t* bytes = in.Take(w - kRawWord, got);
                line.append(reinterpret_cast<const char*>(bytes), got);
            }
        }
        return line;
    }

    // The nth entity of the world, in its stored order, that the editor can select: neither a
    // player nor a fire block. Null past the last.
    Server_Entity* Selectable(uint8_t n) const {
        const ZUMFastArray_Entity& all = m_server->Group(kGroup_All);
        for (uint32_t i = 0; i < all.Count(); ++i) {
            auto* e = const_cast<Server_Entity*>(all.EntityAs<const Server_Entity>(i));
            if (e->GetTypeCode() == kType_Player || e->GetTypeCode() == kType_FireBlock) continue;
            if (n-- == 0) return e;
        }
        return nullptr;
    }

    static std::string QueryName(fuzzsupport::Input& in) {
        const uint8_t n = in.U8();
        if (n >= 0xF0) {
            size_t got = 0;
            const uint8_t* bytes = in.Take(n - 0xF0, got);
            return std::string(reinterpret_cast<const char*>(bytes), got);
        }
        const auto table = QueryExtensionTable();
        return n < table.size() ? std::string(table[n].name) : std::string();
    }

    // A few pads, a lift, cubes of several kinds and a stored offline player near the start point.
    void BuildWorld() {
        auto* stored = new Server_Player();
        stored->m_strName = "Stored";
        m_server->AddEntityToZonesAndGroups(stored);
        fuzzsupport::Place(*m_server, {
            {kType_NormalPad, {400, 150, -200}, {200, 10, 200}},
            {kType_NormalPad, {-3000, 0, 5000}, {50, 50, 50}},
            {kType_KestroCube, {420, 230, -180}, {40, 40, 40}},
            {kType_PalaceCube, {600, 200, -200}, {30, 30, 30}},
            {kType_LumabelCube, {10, 100, 10}, {64, 64, 64}},
            {kType_GrumboldCube, {30, 100, 30}, {64, 64, 64}},
        });
        Server_Entity* lift = MakeEntityByType(kType_NormalPad);
        lift->m_vPosition = {0, 300, 0};
        lift->m_vSize = {50, 10, 50};
        lift->m_pLift = new LiftStuff();
        lift->m_pLift->m_vPointA = {0, 300, 0};
        lift->m_pLift->m_vPointB = {0, 900, 0};
        lift->m_pLift->m_fSpeed = 2.5f;
        m_server->AddEntityToZonesAndGroups(lift);
    }

    // An online player for the client, as a finished login leaves it (the password hash is not
    // what is fuzzed here).
    void LogIn(Server_Client* client, const char* name) {
        m_server->GiveClientASlot(client);
        auto* player = new Server_Player();
        player->m_strName = name;
        player->m_bOnline = 1;
        player->m_uiHitPoints = Server_Player::kRespawnHitPoints;
        player->m_vPosition = {410, 200, -190};
        player->m_vSize = {10, 20, 10};
        m_server->AddEntityToZonesAndGroups(player);
        client->m_uiClientVersion = stc::kLowestClientVersion;
        client->m_strLoginName = name;
        client->m_pPlayer = player;
    }

    static void SetLevel(Server_Client* client, int16_t level, bool mayChangeCoins) {
        client->m_pPlayer->m_sAdminLevel = level;
        client->m_pPlayer->m_bMayChangeCoins = mayChangeCoins ? 1 : 0;
    }

    // A chat line through the intake; every line stands alone (the flood limit is fuzzed by the
    // intake target).
    void Say(Server_Client* client, const std::string& line) {
        static constexpr std::array<std::string_view, 6> kTurning = {"/set_pitch", "/s_pitch", "/set_yaw",
                                                                     "/s_yaw",     "/set_roll", "/s_roll"};
        for (std::string_view spelling : kTurning)
            if (line.find(spelling) != std::string::npos) m_turnSaid = true;
        client->m_iChatAllowanceFullAt = 0;
        intaketest::Deliver(client, Wire().U8(8).Text(line));
    }

    // One server pass with a game tick in it, then the network thread's side: every queued packet
    // is taken and acknowledged at once, and a silenced peer ends its connection.
    void Pass() {
        NoteSelections();
        platform::AdvanceFakeCounter(m_server->m_gameTickTimer.m_iInterval + 1);
        m_server->TakeServerLock();
        m_server->Tick();
        // The lifts and roaming cubes move after the game tick's drain, so their moves wait for
        // the next one; they are filed here, as that drain would, so that the world can be checked.
        m_server->ProcessUpdatesAndRemoves();
        m_server->ReleaseServerLock();
        NoteSelections();
        fuzzsupport::TakeEverythingSent(*m_server);
        CheckInvariants();
    }

    // Every entity a player has had selected: a rotation command may have turned it.
    void NoteSelections() {
        for (Server_Client* client : m_server->m_clients)
            if (client->m_pPlayer != nullptr && client->m_pPlayer->m_pEditorSelection != nullptr)
                m_selected.insert(client->m_pPlayer->m_pEditorSelection);
    }

    // Two things may lag behind until a later filing: the lift commands that only set an end point
    // or a speed make lift data without a regroup, and the rotation commands turn an entity without
    // refiling it, so its zones may be those of its earlier box.
    void CheckInvariants() {
        testsupport::FilingLags lags;
        lags.liftData = true;
        if (m_turnSaid) lags.turned = &m_selected;
        fuzzsupport::CheckServer(*m_server, lags);
        const ZUMFastArray_Entity& players = m_server->Group(kGroup_Players);
        for (uint32_t i = 0; i < players.Count(); ++i) {
            const auto* p = players.EntityAs<const Server_Player>(i);
            // A loss may leave net worth anywhere; a gain never leaves pocket coins above what fits.
            if (p->m_iPocketCoins > Server_Player::kCoinLimit ||
                (p->m_iPocketCoins > 0 && p->NetWorth() > Server_Player::kCoinLimit))
                Broken("a player holds more coins than the limit: " + p->m_strName);
        }
    }

    Server* m_server = nullptr;
    Server_Client* m_fuzzed = nullptr;
    Server_Client* m_other = nullptr;
    bool m_turnSaid = false;             // some line held a rotation command's spelling
    std::set<const Entity*> m_selected;  // may name destroyed entities: it only relaxes a check
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::SilenceChatLog();
    CreateServerPools();
    g_uiAllocatedClientUINs = fuzzsupport::kFirstSlotLength;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    platform::UseFakeCounter(1'000'000'000'000);
    fuzzsupport::Input in(data, size);
    {
        Run run(in.U8());
        while (!in.Done()) run.Record(in);
        run.Finish();
    }
    platform::UseRealCounter();
    return 0;
}
