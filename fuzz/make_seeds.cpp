// Writes the seed corpora of the fuzz targets into <folder>/<target>/ (scripts/fuzz seeds): inputs
// in each target's own record format, made of well-formed datagrams, client messages of every
// kind and save files. Data datagrams come from the transport's own encoder, client messages from
// the tests' message builder, save files from the savers.
#include <cctype>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commands/CommandTables.h"
#include "foundation/Packet.h"
#include "foundation/ZUMHeap.h"
#include "game/Game.h"
#include "game/PowerupId.h"
#include "game/Server_Player.h"
#include "persistence/Server_File.h"
#include "persistence/Settings.h"
#include "replication/QueryExtensions.h"
#include "replication/Server_Client.h"
#include "replication/Windows.h"
#include "server/IntakeHelpers.h"
#include "transport/DatagramCode.h"
#include "transport/UDPClient.h"
#include "world/EntityKinds.h"
#include "world/World.h"

namespace {

using intaketest::Bytes;
using intaketest::Wire;

// Creates the target's folder on demand, so callers need no set-up step. A seed of the same name
// is replaced rather than appended to, which lets the tool run again over an existing corpus.
// Binary mode keeps a byte such as 10 from being translated on platforms that rewrite line ends.
void Write(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// ---------------------------------------------------------------- fuzz_datagrams records

constexpr uint8_t kPass = 0x20, kTake = 0x40, kPadded = 0x80;
// The record kind sits in bits 3 and 4 of the control byte, below the three flags and above the
// time step. kFromPeer is 0, so a control byte of only flags and a step is a peer record, normally
// with no bytes: kStepSecond | kPass is 0x25.
constexpr uint8_t kFromPeer = 0 << 3, kQueue = 2 << 3, kAction = 3 << 3;
// Steps share the low three bits of the control byte, so a record carries at most one of them. Two
// steps ORed together would read as a different step.
constexpr uint8_t kStep1ms = 2, kStepHalf = 4, kStepSecond = 5, kStepLong = 7;  // 3 is a tick step, unused here

// The datagram the transport itself sends for this payload.
Bytes DataDatagram(uint32_t channel, uint32_t id, const Bytes& payload) {
    Packet packet;
    packet.Append(payload);
    // The encoded bytes belong to this local object, so they are copied out by pointer and length
    // before it goes away at the return.
    const UDPOutgoingPacket datagram(DataCode(channel), id, packet);
    return Bytes(datagram.m_bytes.get(), datagram.m_bytes.get() + datagram.m_uiLength);
}

// Builds one input: a leading byte for the limit choice, then records of control byte, length byte
// and contents. Each call returns the builder itself, so a seed can be written as one chain that
// ends by reading b.
struct Records {
    Bytes b;
    explicit Records(uint8_t limitChoice) { b.push_back(limitChoice); }
    // The length is a single byte, so a record holds at most 255 bytes; a longer one would get a
    // wrong length and the reader would lose its place in everything after it.
    // Records(0).Add(kPass, {}) gives 00 20 00.
    Records& Add(uint8_t control, const Bytes& bytes) {
        b.push_back(control);
        b.push_back(uint8_t(bytes.size()));
        b.insert(b.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Records& Data(uint32_t channel, uint32_t id, const Bytes& payload, uint8_t extra = 0) {
        return Add(kFromPeer | extra, DataDatagram(channel, id, payload));
    }
    // One datagram can acknowledge several ids: they follow the channel's ack code, one byte each.
    // Ack(0, {2}, kPass) becomes control 0x20, length 2, the ack code of channel 0, then 2.
    Records& Ack(uint32_t channel, const Bytes& ids, uint8_t extra = 0) {
        Bytes ack{AckCode(channel)};
        ack.insert(ack.end(), ids.begin(), ids.end());
        return Add(kFromPeer | extra, ack);
    }
    // Channel and rate come before the payload and count towards the record's length, which leaves
    // 253 bytes for the payload. Queue(3, 7, {4}, kPass) gives 30 03 03 07 04.
    Records& Queue(uint32_t channel, uint8_t rate, const Bytes& payload, uint8_t extra = 0) {
        Bytes bytes{uint8_t(channel), rate};
        bytes.insert(bytes.end(), payload.begin(), payload.end());
        return Add(kQueue | extra, bytes);
    }
};

// Each seed is a short script for one connection. Where a situation must build up first, kPass and
// kTake are held back until the last record, so that the earlier datagrams are all in place before
// they apply.
void DatagramSeeds(const std::filesystem::path& folder) {
    const Bytes chat = Wire().U8(8).Text("hello");
    Write(folder, "in_order", Records(0).Data(0, 1, chat).Data(0, 2, {6}).Data(0, 3, {}, kPass | kTake).b);
    Write(folder, "out_of_order", Records(0).Data(4, 2, {2}).Data(4, 3, {3}).Data(4, 1, {1}, kPass | kTake).b);
    // Copies come both of an id that is next in order (1) and of one ahead of a gap (3). Id 2 then
    // fills the gap, so the earlier copies of 3 matter once more.
    Write(folder, "duplicates",
          Records(1).Data(0, 1, {1}).Data(0, 1, {1}).Data(0, 3, {3}).Data(0, 3, {3}).Data(0, 2, {2}, kPass | kTake).b);
    // In a one-byte id that wraps at 256, 200 lies 57 steps behind 1 as well as 199 ahead of it,
    // which makes it a case for the old-or-new decision.
    Write(folder, "late_copy", Records(0).Data(0, 1, {1}, kPass).Data(0, 200, {9}, kPass | kTake).b);
    // Nine packets wait at once, more than the acks below cover: they name 1 to 7 and leave 8 and
    // 9 open. Id 2 is acknowledged before 1, so a window that moves only from its oldest end
    // cannot move at the first ack.
    Records sends(0);
    for (int i = 0; i < 9; ++i) sends.Queue(0, 0, {uint8_t(i + 1)});
    sends.Add(kStep1ms | kPass, {})
        .Ack(0, {2}, kPass)
        .Ack(0, {1}, kPass)
        .Add(kStepHalf | kPass, {})
        .Ack(0, {3, 4, 5, 6, 7}, kPass);
    Write(folder, "send_window", sends.b);
    // Three channels with different rates and no ack at all, so whatever was sent stays
    // outstanding while one and a half seconds pass in two steps.
    Write(folder, "resend_rates",
          Records(5)
              .Queue(1, 1, {1, 2})
              .Queue(2, 2, {3})
              .Queue(3, 7, {4}, kPass)
              .Add(kStepSecond | kPass, {})
              .Add(kStepHalf | kPass, {})
              .b);
    Write(folder, "ack_all", Records(2).Queue(7, 0, {1}).Queue(7, 0, {2}, kPass).Add(kAction | kPass, {2}).b);
    Write(folder, "empty_packets", Records(0).Queue(0, 0, {}).Queue(0, 0, {5}, kPass).b);
    Write(folder, "keep_alive_and_timeout",
          Records(0)
              .Data(0, 1, {1}, kStepSecond | kPass)
              .Add(kStepSecond | kPass, {})
              .Add(kStepLong | kPass, {})
              .Data(0, 1, {1}, kPass | kTake)
              .b);
    // The disconnect datagram is a bare code with no channel or id, so it goes in through Add
    // instead of the data encoder.
    Write(folder, "disconnect_code", Records(0).Data(0, 1, {1}).Add(kFromPeer | kPass, {kDatagram_Disconnect}).b);
    Write(folder, "silenced",
          Records(0).Queue(0, 0, {1}, kPass).Add(kAction, {0}).Data(0, 1, {1}, kPass).Add(kStepLong | kPass, {}).b);
    Write(folder, "window_burst",
          Records(3).Add(kAction | kPass | kTake, {3, 200, 6}).Add(kAction | kPass | kTake, {3, 130, 6}).b);
    Records held(0);  // five datagrams of about 64 KiB ahead of the expected id pass the held-bytes cap
    // Ids start at 2, so id 1 stays missing and none of these can be delivered in order. The
    // datagrams are laid out by hand, code then id, because a record's own bytes end at 255;
    // kPadded stands for the remaining length.
    for (uint8_t id = 2; id <= 6; ++id) {
        Bytes large(255, 0);
        large[0] = DataCode(1);
        large[1] = id;
        held.Add(kFromPeer | kPadded, large);
    }
    // The missing id comes last, after the cap has been met, so delivery has to resume from
    // whatever was kept.
    Write(folder, "held_bytes_cap", held.Data(1, 1, {1}, kPass | kTake).b);
    Write(folder, "queue_overflow", Records(0).Add(kAction | kPass, {1, 255, 0}).b);
    // The first two of the 200 bytes are read as channel 0 and rate 0, which leaves 198 zero bytes
    // of payload before the padding.
    Write(folder, "oversized_packet", Records(0).Add(kQueue | kPadded | kPass, Bytes(200, 0)).Add(kPass, {}).b);
}

// ---------------------------------------------------------------- fuzz_intake records

constexpr uint8_t kLoggedIn = 1, kAdmin = 2, kMovesItself = 4, kOnePerPass = 8, kOtherLoggedIn = 16, kVersionKnown = 32;

// Builds one input: a setup byte, then packets of control byte, length and contents. Unlike
// Records, a packet may be longer than 255 bytes, through a second length byte.
struct Packets {
    Bytes b;
    explicit Packets(uint8_t setup) { b.push_back(setup); }
    Packets& Add(const Bytes& packet, uint8_t control = 0) {
        // Bit 0x80 announces the high length byte, so it must be set before the control byte is
        // written. A packet of 300 bytes is stored with lengths 2C 01; one of 255 bytes or fewer
        // needs only the single length byte.
        if (packet.size() > 255) control |= 0x80;
        b.push_back(control);
        b.push_back(uint8_t(packet.size()));
        if (control & 0x80) b.push_back(uint8_t(packet.size() >> 8));
        b.insert(b.end(), packet.begin(), packet.end());
        return *this;
    }
};

void IntakeSeeds(const std::filesystem::path& folder) {
    struct Kind {
        const char* name;
        Bytes message;
    };
    // Each message stands alone here and is used twice below, so a new message kind needs just one
    // row to get both of its seeds. The names become file names and must differ from one another.
    const Kind kinds[] = {
        {"keys", intaketest::Keys(0x0011)},
        {"reset_position", intaketest::Keys(0x1000)},
        {"new_login", Wire().Then(intaketest::Version(84)).Then(intaketest::NewLogin("Newcomer", "pw"))},
        {"existing_login", Wire().Then(intaketest::Version(84)).Then(intaketest::ExistingLogin("Stored", "pw"))},
        {"ready", intaketest::Ready()},
        {"chat", Wire().U8(8).Text("hello")},
        {"chat_command", Wire().U8(8).Text("/help")},
        {"version", intaketest::Version(84)},
        {"max_packet_size", Wire().U8(10).U32(1400)},
        {"extra_keys", intaketest::Keys2(0x05)},
        {"query_extension", Wire().U8(12).Text("QAX_MULTI_UDP_CHANNEL")},
        {"query_extension_response", Wire().U8(13).Text("QAX_SOMETHING").U8(1)},
        {"window_click", Wire().U8(22).U8(3)},
        {"keys_with_movement", Wire().U8(23).U16(0x0001).U16(0).F32(0.5f).F32(1.25f).U8(255)},
        {"client_side_move", Wire().U8(24).U8(0).Vec(410, 200, -190).F32(0.1f).Vec(4, 5, 6)},
        {"option_flag", Wire().U8(25).U8(1)},
        {"position", Wire().U8(26).Vec(420, 210, -200)},
        {"yaw", Wire().U8(27).F32(1.0f)},
        {"velocity", Wire().U8(28).Vec(1, 2, 3)},
        {"move_sequence", Wire().U8(29).U8(0)},
        {"server_file_info", Wire().U8(30).ShortText("a.png").U32(100).U32(12345)},
    };
    // The same bytes are tried on a connection that has not logged in and on a playing one, since
    // a message may be refused in one state and acted on in the other. The first setup marks the
    // version as known, so that its absence is not what stops a login.
    for (const Kind& k : kinds) {
        Write(folder, std::string("before_login_") + k.name, Packets(kVersionKnown).Add(k.message).b);
        Write(folder, std::string("player_") + k.name,
              Packets(kLoggedIn | kMovesItself | kOtherLoggedIn).Add(k.message).b);
    }
    Write(folder, "admin_chat", Packets(kLoggedIn | kAdmin | kOtherLoggedIn).Add(Wire().U8(8).Text("/kick Other")).b);
    // Five messages share a single packet, so reading each must stop exactly at its end or the
    // next one starts at the wrong byte.
    Write(folder, "all_in_one_packet",
          Packets(kLoggedIn | kOnePerPass)
              .Add(Wire()
                       .Then(intaketest::Ready())
                       .Then(intaketest::Keys(1))
                       .U8(26)
                       .Vec(400, 200, -200)
                       .U8(8)
                       .Text("hi")
                       .U8(12)
                       .Text("QAX_MULTI_UDP_CHANNEL"))
              .b);
    // Setup 0 starts with no version known, so the version message leads the first packet. Two
    // logins follow it at once, and a third with another password arrives in the next packet.
    Write(folder, "logins_wait_their_turn",
          Packets(0)
              .Add(Wire()
                       .Then(intaketest::Version(84))
                       .Then(intaketest::NewLogin("a", "pw"))
                       .Then(intaketest::NewLogin("b", "pw")),
                   0x40)
              .Add(Wire().Then(intaketest::ExistingLogin("Stored", "bad")), 0x10)
              .b);
    // The key word is the one from the reset_position seed. Eight empty packets follow, so the
    // input goes on after the reset without any new message.
    Write(folder, "reset_then_wait",
          Packets(kLoggedIn)
              .Add(intaketest::Keys(0x1000))
              .Add({}, 0x20)
              .Add({}, 0x20)
              .Add({}, 0x20)
              .Add({}, 0x20)
              .Add({}, 0x20)
              .Add({}, 0x20)
              .Add({}, 0x20)
              .Add({}, 0x20)
              .b);
    // Two ways to end early: the client-side move stops after one float where the full message
    // above has seven, and the chat message puts 100 after its code but has only one byte left.
    Write(folder, "cut_short", Packets(kLoggedIn).Add(Wire().U8(24).U8(0).F32(1)).Add(Wire().U8(8).U32(100).U8(1)).b);
}

// ---------------------------------------------------------------- fuzz_commands records

constexpr uint8_t kLevelMaster = 7, kMayChangeCoins = 8, kOtherIsMaster = 16;
// The operation takes the low three bits; the upper bits depend on it. That is why 0x20 can mean a
// short spelling for kCommand and an answer for kQuery without a clash.
constexpr uint8_t kCommand = 0, kWindowClick = 1, kQuery = 2, kSelect = 3, kSeconds = 4, kChat = 5, kFileInfo = 7;
constexpr uint8_t kShortSpelling = 0x20, kAdminTable = 0x40, kAnswer = 0x20, kFromOther = 0x08;
// Both are bases to which a length is added, with the raw characters following: 0xC0 + 5
// introduces a five-letter word, and 0xF0 + 3 a three-letter extension name.
constexpr uint8_t kRawWord = 0xC0, kRawName = 0xF0;

// Builds one input: a setup byte, then operations one after another. No operation stores its total
// length, so its operands must be exactly those the reader expects; one byte too few or too many
// shifts all that follow.
struct Commands {
    Bytes b;
    explicit Commands(uint8_t setup) { b.push_back(setup); }
    // Writes control, table row, word count, then each word behind its length byte. Line(false, 2,
    // {"10"}) gives 00 02 01 C2 31 30. Words must stay short, since the length is added to 0xC0
    // within one byte.
    Commands& Line(bool admin, uint8_t row, const std::vector<std::string>& arguments, uint8_t extra = 0) {
        b.push_back(uint8_t(kCommand | (admin ? kAdminTable : 0) | extra));
        b.push_back(row);
        b.push_back(uint8_t(arguments.size()));
        for (const std::string& a : arguments) {
            b.push_back(uint8_t(kRawWord + a.size()));
            b.insert(b.end(), a.begin(), a.end());
        }
        return *this;
    }
    Commands& Op(uint8_t control, const Bytes& operands) {
        b.push_back(control);
        b.insert(b.end(), operands.begin(), operands.end());
        return *this;
    }
};

// Turns a command's spelling into a portable file name: slashes are dropped and other punctuation
// becomes an underscore. Spellings that differ only in punctuation would get the same name, and
// the later seed would replace the earlier. The cast is needed because isalnum is undefined for
// negative char values.
std::string FileName(std::string_view spelling) {
    std::string name;
    for (char c : spelling)
        if (c != '/') name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

void CommandSeeds(const std::filesystem::path& folder) {
    // Every row of both tables at its level, the administrators' with a pad selected first (the
    // first selectable entity), with a name and numbers as arguments, then its short spelling bare.
    const CommandTable player = PlayerCommandRows(), admin = AdminCommandRows();
    // The index is one byte because the record stores it as one. The table must therefore stay
    // below 256 rows, or the index would wrap to 0 and the loop would not end.
    for (uint8_t i = 0; i < player.size(); ++i)
        Write(folder, "player_" + FileName(player[i].longSpelling),
              Commands(0).Line(false, i, {"Other", "10"}).Line(false, i, {}, kShortSpelling).b);
    // The same "10" serves as an amount for /give_player_coins, a level for /set_admin_access and,
    // for /changeplayerpassword, a text below the four-byte minimum. The coin flag in the setup is
    // there because the coin command refuses an administrator without it before it looks at its
    // arguments.
    for (uint8_t i = 0; i < admin.size(); ++i)
        Write(folder, "admin_" + FileName(admin[i].longSpelling),
              Commands(kLevelMaster | kMayChangeCoins)
                  .Op(kSelect, {0})
                  .Line(true, i, {"Other", "10", "0.5"})
                  .Line(true, i, {}, kShortSpelling)
                  .b);
    // The variant is part of the file name so that rows sharing an id do not overwrite each other,
    // although the click itself carries only the id.
    for (const WindowRow& row : windows::Table())
        Write(folder, "window_" + std::to_string(Byte(row.id)) + "_" + std::to_string(row.variant),
              Commands(kLevelMaster).Op(kWindowClick, {Byte(row.id)}).Op(kWindowClick, {Byte(row.id)}).b);
    const auto extensions = QueryExtensionTable();
    // The extension is first asked about, then answered with 1 and then with 0, so an answer that
    // switches something on is followed by one that takes it back.
    for (uint8_t i = 0; i < extensions.size(); ++i)
        Write(folder, "query_" + std::string(extensions[i].name),
              Commands(0).Op(kQuery, {i, 0}).Op(kQuery | kAnswer, {i, 1}).Op(kQuery | kAnswer, {i, 0}).b);
    // A raw name takes the place of the table index: F3 and three letters, then the usual last
    // operand 0.
    Write(folder, "query_unknown_name", Commands(0).Op(kQuery, {kRawName + 3, 'Q', 'A', 'X', 0}).b);
    // A five-letter name and two little-endian 32-bit numbers: 100, then 57 + 48 * 256 = 12345,
    // the same values as the server_file_info message of the intake seeds.
    Write(folder, "file_info", Commands(0).Op(kFileInfo, {5, 'a', '.', 'p', 'n', 'g', 100, 0, 0, 0, 57, 48, 0, 0}).b);
    // The chat command comes first so that the scroll clicks find a list to move in. Two steps
    // down and one up leave the position away from the start; the other client then clicks without
    // having asked for a list itself.
    Write(folder, "scroller_after_list",
          Commands(kLevelMaster | kOtherIsMaster)
              .Op(kChat, {3, '/', 'i', 'p'})
              .Op(kWindowClick, {Byte(WindowId::kScrollDown)})
              .Op(kWindowClick, {Byte(WindowId::kScrollDown)})
              .Op(kWindowClick, {Byte(WindowId::kScrollUp)})
              .Op(kWindowClick | kFromOther, {Byte(WindowId::kScrollText)})
              .Op(kSeconds, {3})
              .b);
}

// ---------------------------------------------------------------- fuzz_loader inputs

Server_Entity* Place(Game& game, uint8_t type, ZUMVector position, ZUMVector size) {
    // Position and size are set before the entity is filed into zones and groups. A caller that
    // moves the returned entity afterwards would leave it filed under its old place.
    Server_Entity* e = MakeEntityByType(type);
    e->m_vPosition = position;
    e->m_vSize = size;
    game.AddEntityToZonesAndGroups(e);
    return e;
}

Server_Player* PlacePlayer(Game& game, const char* name, const char* password, ZUMVector position) {
    // The cast holds only because kType_Player makes a Server_Player.
    auto* p = static_cast<Server_Player*>(Place(game, kType_Player, position, {10, 20, 10}));
    p->m_strName = name;
    p->m_strPassword = password;  // plain, as an old players file holds it: the load hashes it
    p->m_uiHitPoints = 5000;
    p->m_vStartPoint = position;
    return p;
}

// A world with a record of most kinds, saved by the real savers in both record forms.
void LoaderSeeds(const std::filesystem::path& folder) {
    // Must come before the first Game or entity here, since pooled objects need their pools to
    // exist.
    CreateServerPools();
    for (const bool compact : {false, true}) {
        Game game;
        Server_Entity* pad = Place(game, kType_NormalPad, {100, 50, -200}, {400, 100, 400});
        pad->SetYaw(0.5f);
        pad->SetTagPad(true);
        pad->m_usTexture = 15;
        pad->m_pGoalPad = new GoalPadStuff();
        pad->m_pGoalPad->m_strMessage = "Well done";
        pad->m_pGoalPad->m_iCoins = 50;
        pad->SetEEA(kEEA_BouncyAmount, 30);
        pad->SetLabel("Gate");
        Server_Entity* lift = Place(game, kType_NormalPad, {0, 300, 0}, {50, 10, 50});
        lift->m_pLift = new LiftStuff();
        lift->m_pLift->m_vPointA = {0, 300, 0};
        lift->m_pLift->m_vPointB = {0, 900, 0};
        lift->m_pLift->m_fSpeed = 2.5f;
        // The second lift takes the other form of movement: a finalized spline with its own
        // control points instead of the two end points above.
        Server_Entity* spline = Place(game, kType_NormalPad, {500, 300, 0}, {50, 10, 50});
        spline->m_pLift = new LiftStuff();
        spline->m_pLift->m_ucSpline = 1;
        spline->m_pLift->m_ucFinalized = 1;
        spline->m_pLift->m_controlPoints.Append(new ZUMVector{1, 2, 3});
        spline->m_pLift->m_controlPoints.Append(new ZUMVector{4, 5, 6});
        Place(game, kType_LumabelCube, {10, 100, 10}, {64, 64, 64});
        Place(game, kType_SerafindeCube, {20, 100, 20}, {64, 64, 64});
        Place(game, kType_GrumboldCube, {30, 100, 30}, {64, 64, 64});
        Server_Player* ann = PlacePlayer(game, "Ann", "PASS1234", {400, 200, -200});
        ann->m_sAdminLevel = 50;
        ann->m_strTeam = "Reds";
        ann->m_ignoreList.Append(new std::string("BOB"));
        ann->m_aPowerups[0] = {"Jump High Effect", 12.5f, kPowerup_JumpHigh};
        // Balances are signed, so a debt has to survive the save as well.
        ann->m_iPocketCoins = -500;
        PlacePlayer(game, "Bob", "x", {0, 10, 0})->m_iPocketCoins = 2000;
        Server_Entity* kestro = Place(game, kType_KestroCube, {0, 20, 50}, {40, 40, 40});
        // The label repeats the name of a player who is saved in the other file. The two can only
        // be brought together once both files are loaded, which is when the load calls
        // MatchKestrosWithPlayers.
        kestro->SetLabel("Ann");
        kestro->m_uiStoredCoins = 1234;
        Place(game, kType_PalaceCube, {0, 20, 300}, {100, 100, 100})->SetLabel("Ann");
        Server_Entity* built = Place(game, kType_NormalPad, {0, 5, 700}, {30, 30, 30});
        built->SetPlayerBuilt(true);
        built->SetLabel("Bob");

        PointerStringList<ZUMVector> positions;
        std::vector<uint32_t> kinds;
        // The two lists are parallel: entry n of each makes one spawn row, here the place (500,
        // 100, 500) with kind 5. Always add to both, or the rows no longer line up.
        positions.Append(new ZUMVector{500, 100, 500});
        kinds.push_back(5);
        const PowerupSpawnTable table{positions, kinds};
        // Settings are shared by all games, so they are reset before the save to shed earlier
        // values and again after it to leave none behind. The values this seed wants must be set
        // after the first reset, which could otherwise undo them.
        ResetSettingsToDefaults(game);
        g_uiUdpSendBufferLimit = 12;
        g_bCompactSaveMode = compact;
        Packet world, players;
        BuildWorldFileImage(game, table, world);
        BuildPlayersFileImage(game, compact, players);
        ResetSettingsToDefaults(game);
        while (!positions.IsEmpty()) delete positions.Erase(positions.Count() - 1);

        // The world's length goes first, low byte then high byte: 1000 is stored as E8 03. Two
        // bytes limit the world file to 65535 bytes; beyond that the players file would be taken
        // to start too early.
        Bytes input{uint8_t(world.Size()), uint8_t(world.Size() >> 8)};
        input.insert(input.end(), world.Data(), world.Data() + world.Size());
        input.insert(input.end(), players.Data(), players.Data() + players.Size());
        Write(folder, compact ? "compact_records" : "keyed_records", input);
        // Cuts the input after the two length bytes and the world, so the players file is empty.
        // The load then finds no version byte, skips that file and still counts as complete.
        Write(folder, compact ? "world_only_compact" : "world_only_keyed", Bytes(input.begin(), input.begin() + 2 + std::ptrdiff_t(world.Size())));
    }

    // Every saved setting at its highest and at its lowest, beside one pad.
    for (const bool highest : {true, false}) {
        Game game;
        Place(game, kType_NormalPad, {0, 0, 0}, {100, 10, 100});
        PointerStringList<ZUMVector> positions;
        std::vector<uint32_t> kinds;
        const PowerupSpawnTable table{positions, kinds};
        const uint32_t u = highest ? UINT32_MAX : 0;
        const int32_t i = highest ? INT32_MAX : INT32_MIN;
        const float f = highest ? FLT_MAX : -FLT_MAX;
        // Stored past the ranges the table keeps them in, as a damaged file would hold them.
        for (const SettingRow& row : SettingsTable()) {
            // A setting without a save code never reaches the file, and one without a put function
            // cannot be given a value here.
            if (row.saveCode == 0 || row.put == nullptr) continue;
            // Types not named below, such as switches, get 1 or 0. A double holds every 32-bit
            // integer and float exactly, so the extremes reach put unrounded.
            double value = highest ? 1.0 : 0.0;
            if (row.type == SettingType::U32) value = u;
            if (row.type == SettingType::I32) value = i;
            if (row.type == SettingType::F32) value = f;
            row.put(game, nullptr, value);
        }
        Packet world;
        BuildWorldFileImage(game, table, world);
        ResetSettingsToDefaults(game);
        Bytes input{uint8_t(world.Size()), uint8_t(world.Size() >> 8)};
        input.insert(input.end(), world.Data(), world.Data() + world.Size());
        Write(folder, highest ? "settings_highest" : "settings_lowest", input);
    }

    // Players at the ends of what a record holds: coins and levels at both limits, every powerup
    // slot taken, a long ignore list and the longest name a login may take.
    for (const bool compact : {false, true}) {
        Game game;
        Server_Player* rich = PlacePlayer(game, "RRRRRRRRRRRRRRRRRRRRRRRRRRRRRR", "pw", {0, 10, 0});
        rich->m_iPocketCoins = Server_Player::kCoinLimit;
        rich->m_sAdminLevel = INT16_MAX;
        rich->m_bMayChangeCoins = 1;
        rich->m_strTeam = std::string(255, 'T');
        // Each slot gets its own kind and the times alternate: slot 0 has FLT_MAX, slot 1 has -1,
        // slot 2 FLT_MAX again. A slot that was mixed up or dropped would therefore show.
        for (uint32_t slot = 0; slot < Server_Player::kPowerupSlotCount; ++slot)
            rich->m_aPowerups[slot] = {"Jump High Effect", slot % 2 ? -1.0f : FLT_MAX, kPowerup_JumpHigh + slot};
        for (int n = 0; n < 40; ++n) rich->m_ignoreList.Append(new std::string("NAME" + std::to_string(n)));
        Server_Player* poor = PlacePlayer(game, "P", "pw", {50, 10, 0});
        poor->m_iPocketCoins = -Server_Player::kCoinLimit;
        poor->m_sAdminLevel = INT16_MIN;
        Packet players;
        BuildPlayersFileImage(game, compact, players);
        // A world length of 0, so the players file starts right after these two bytes and is
        // loaded into an empty world.
        Bytes input{0, 0};
        input.insert(input.end(), players.Data(), players.Data() + players.Size());
        Write(folder, compact ? "players_at_limits_compact" : "players_at_limits_keyed", input);
    }
}

}  // namespace

// Takes the corpus root as its only argument and fills one folder per fuzz target beneath it.
// LoaderSeeds is the step that creates the pools, so a step that makes pooled objects has to run
// after it.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path root = argv[1];
    DatagramSeeds(root / "fuzz_datagrams");
    IntakeSeeds(root / "fuzz_intake");
    LoaderSeeds(root / "fuzz_loader");
    CommandSeeds(root / "fuzz_commands");
    return 0;
}
