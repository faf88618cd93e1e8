// Server textures: which files of the folder are announced, a small PNG sent to a client with no
// copy, a matching copy and a differing copy, the pacing and chunk sizes on channel 3, and the
// chunks inside a single-channel client's update packets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "replication/ServerTextures.h"
#include "replication/StcStream.h"
#include "replication/UpdateStreamFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A 1x1 PNG: the server never looks inside, but a real one is what operators put there.
const Bytes kPng = {
    0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
    0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF,
    0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Code, one-byte length, then the name without a terminator. The length is cast to a byte, so a
// name of 256 characters or more would get a wrong one.
Bytes Named(uint8_t code, const std::string& name) {
    Bytes b{code, static_cast<uint8_t>(name.size())};
    b.insert(b.end(), name.begin(), name.end());
    return b;
}
Bytes Start(const std::string& name) { return Named(0x73, name); }
// The count is a single byte, so n must stay at 255 or below, and from + n must not pass the end
// of the content, as the iterators are not checked.
Bytes Chunk(const std::string& name, const Bytes& content, size_t from, size_t n) {
    Bytes b = Named(0x74, name);
    b.push_back(static_cast<uint8_t>(n));
    b.insert(b.end(), content.begin() + from, content.begin() + from + n);
    return b;
}
// The number goes low byte first and has only 16 bits on the wire: 4464 is 0x1170 and is written
// as 70 11.
Bytes Ready(const std::string& name, uint16_t number) {
    Bytes b = Named(0x75, name);
    b.push_back(static_cast<uint8_t>(number & 0xFF));
    b.push_back(static_cast<uint8_t>(number >> 8));
    return b;
}
// Because 7 is odd, the bytes repeat only after 256 positions, so a chunk taken from a slightly
// wrong offset does not compare equal.
Bytes Content(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + 3);
    return b;
}

// Gives each test a throw-away working directory with an empty texture folder, and plays the two
// parties around the sender: ReportCopy speaks for the client, Take for the network thread and the
// acknowledgements.
class ServerTexturesTest : public updatetest::UpdateStreamFixture {
protected:
    // The texture folder is a relative path, so the whole process moves into the temporary
    // directory. The process id and the test's name keep tests that run at the same time out of
    // each other's files.
    ServerTexturesTest() {
        m_folder = std::filesystem::temp_directory_path() /
                   ("tarnwick_textures_" + std::to_string(::getpid()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder / kServerTextureFolder);
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder);
    }
    // The old working directory is restored first, so the process does not stand inside the tree
    // being deleted.
    ~ServerTexturesTest() override {
        std::filesystem::current_path(m_previous);
        std::filesystem::remove_all(m_folder);
    }

    // Relies on the working directory set by the constructor. The stream is a temporary, so the
    // file is flushed and closed when the statement ends, and a second write under the same name
    // replaces the content.
    void WriteTexture(const std::string& name, const Bytes& content) {
        std::ofstream(std::filesystem::path(kServerTextureFolder) / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    }

    // The client's message 30 about its copy of the file.
    void ReportCopy(const std::string& name, uint32_t size, uint32_t sum) {
        Packet p;
        p.AppendShortText(name);
        p.AppendU32(size);
        p.AppendU32(sum);
        m_client->HandleReceivedSFileInfo(p);
        // The handler has to read the whole message, even when it ignores the name in it.
        EXPECT_EQ(p.BytesLeft(), 0u);
    }

    // A copy of the packet's bytes, because Take deletes the packet itself.
    struct Sent {
        Bytes bytes;
        float rate;
    };
    // Every packet queued on the channel, taken off as the network thread does; `acknowledged`
    // clears the channel's in-flight count as the client's acknowledgements would.
    std::vector<Sent> Take(uint32_t channel, bool acknowledged = true) {
        std::vector<Sent> out;
        for (Packet* p : TakeQueued(channel)) {
            out.push_back({Bytes(p->Data(), p->Data() + p->Size()), p->m_fResendRate});
            delete p;
        }
        // The count is set, not added to: without acknowledgement, only the packets of this call
        // count as in flight afterwards, and a call that finds nothing sets it to 0.
        m_client->m_pipe.SetPending(channel, acknowledged ? 0 : static_cast<uint32_t>(out.size()));
        return out;
    }

    // Channel-3 packets, one acknowledged step at a time, until the list is empty (at most 50).
    std::vector<Bytes> SendAllOnChannel3() {
        // Take acknowledges after each step, so the in-flight limit never holds the transfer up.
        // The step limit ends the loop when a file never leaves the list; callers see that from
        // the packets or from the list.
        std::vector<Bytes> packets;
        for (int step = 0; step < 50 && !m_client->m_textures.IsEmpty(); ++step) {
            m_client->SendServerTextures_Channel3();
            for (Sent& s : Take(3)) {
                EXPECT_EQ(s.rate, 2.0f);
                packets.push_back(std::move(s.bytes));
            }
        }
        return packets;
    }

    std::filesystem::path m_folder, m_previous;
};

// A name has a number when it starts with digits whose value lies from 1 to 2147483647; zero and
// larger values give none, and text after the digits does not matter.
TEST_F(ServerTexturesTest, NamesStandForTheNumberTheyStartWith) {
    const std::pair<const char*, std::optional<int32_t>> cases[] = {
        {"7.png", 7},          {"007.png", 7},   {"7b.png", 7},     {"12_stone.png", 12},
        {"70000.png", 70000},  {"0.png", {}},    {"0abc.png", {}},  {"wall.png", {}},
        {"", {}},              {"2147483647.png", 2147483647},      {"2147483648.png", {}},
        {"99999999999.png", {}},
    };
    for (const auto& [name, number] : cases) EXPECT_EQ(TextureNumberOfName(name), number) << name;
    EXPECT_EQ(TextureByteSum(Bytes{0xFF, 0x80, 0x01}), 384u) << "bytes count as 0..255";
    // 16843009 bytes of 0xFF add up to exactly 4294967295, the largest 32-bit value. One byte more
    // wraps the total round to 254.
    EXPECT_EQ(TextureByteSum(Bytes(16843010, 0xFF)), 16843010u * 255u) << "the total wraps";
}

TEST_F(ServerTexturesTest, NumberedPngFilesAreAnnouncedInNameOrderEachInItsOwnPacket) {
    for (const char* name : {"0.png", "0abc.png", "wall.png", "7.png", "007.png", "7b.png", "70000.png", "5.PNG",
                             "99999999999.png", "8.txt", "8.png.bak"})
        WriteTexture(name, kPng);
    std::filesystem::create_directory(std::filesystem::path(kServerTextureFolder) / "9.png");  // not a file
    // The order is by characters, not by number: '.' sorts before '0' and '0' before 'b', hence
    // 7.png, 70000.png, 7b.png. The extension may be in capitals, and names that share the number
    // 7 are each announced.
    const std::vector<std::string> announced = {"007.png", "5.PNG", "7.png", "70000.png", "7b.png"};

    for (bool multi : {false, true}) {
        SCOPED_TRACE(multi ? "multi" : "single");
        m_client->m_bMultiChannel = multi;
        m_client->SendServerTextures();
        std::vector<Sent> sent = Take(multi ? 3 : 0);
        ASSERT_EQ(sent.size(), announced.size());
        for (size_t i = 0; i < announced.size(); ++i) {
            EXPECT_EQ(sent[i].bytes, Named(0x72, announced[i]));
            EXPECT_EQ(sent[i].rate, 0.5f);
        }
        // The list follows the order of the announcements and keeps the full number, 70000 here;
        // it is cut to 16 bits only in the ready message. The entries are deleted below so that
        // the second pass starts with an empty list.
        std::vector<int32_t> numbers;
        for (const ServerTextureFile* f : m_client->m_textures) {
            numbers.push_back(f->m_iTextureNumber);
            EXPECT_EQ(f->m_content, kPng);
            EXPECT_EQ(f->m_uiSize, kPng.size());
        }
        EXPECT_EQ(numbers, (std::vector<int32_t>{7, 5, 7, 70000, 7}));
        while (!m_client->m_textures.IsEmpty()) delete m_client->m_textures.Erase(0);
    }
}

TEST_F(ServerTexturesTest, APngReachesAClientWithNoCopyOrADifferingCopyAndAMatchingCopyIsToldAtOnce) {
    const std::string name = "5_grass.png";
    WriteTexture(name, kPng);
    const uint32_t sum = TextureByteSum(kPng);
    // The PNG is 70 bytes long: the first packet holds the start message and 64 of them, the
    // second the last 6 together with the ready message.
    const Bytes whole = Concat({Start(name), Chunk(name, kPng, 0, 64)});
    const Bytes rest = Concat({Chunk(name, kPng, 64, 6), Ready(name, 5)});
    struct Case {
        const char* what;
        uint32_t size, sum;
        std::vector<Bytes> channel3;  // after the announcement
        std::vector<Bytes> channel0;
    };
    // Size and sum must both match for a copy to count as the same, so two cases change one of
    // them and leave the other as it is.
    const Case cases[] = {
        {"no copy", 0, 0, {whole, rest}, {}},
        {"one byte changed", static_cast<uint32_t>(kPng.size()), sum + 1, {whole, rest}, {}},
        {"other size, same sum", static_cast<uint32_t>(kPng.size()) + 1, sum, {whole, rest}, {}},
        {"matching copy", static_cast<uint32_t>(kPng.size()), sum, {}, {Ready(name, 5)}},
    };
    m_client->m_bMultiChannel = 1;
    // Chunks on channel 3 wait for this flag, so without it the transfers below would not begin.
    m_client->m_bInitialWindowsSent = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m_client->SendServerTextures();
        ASSERT_EQ(Take(3).size(), 1u);
        m_client->SendServerTextures_Channel3();
        EXPECT_TRUE(Take(3).empty()) << "nothing is sent before the client has reported its copy";

        ReportCopy("5_GRASS.png", 0, 0);  // names are compared exactly: ignored
        ReportCopy(name, c.size, c.sum);
        // For a matching copy the ready message goes out on channel 0 from within the report's
        // handler, and the file leaves the list without any chunk on channel 3.
        std::vector<Sent> told = Take(0);
        ASSERT_EQ(told.size(), c.channel0.size());
        for (size_t i = 0; i < told.size(); ++i) {
            EXPECT_EQ(told[i].bytes, c.channel0[i]);
            EXPECT_EQ(told[i].rate, 0.5f);
        }
        EXPECT_EQ(SendAllOnChannel3(), c.channel3);
        EXPECT_TRUE(m_client->m_textures.IsEmpty());
    }
}

TEST_F(ServerTexturesTest, ChannelThreeCarriesSmallChunksOnlyWhileLittleIsInFlight) {
    struct Case {
        const char* name;
        size_t size;
        uint32_t byteCap;
        std::vector<size_t> chunks;
        uint16_t wireNumber;
    };
    // A chunk here is 64 bytes, or the byte cap when that is set and smaller; a cap of 0 means
    // none. So 130 bytes under a cap of 50 go as 50, 50 and 30.
    const Case cases[] = {
        {"130.png", 130, 0, {64, 64, 2}, 130},
        {"130.png", 130, 50, {50, 50, 30}, 130},
        {"3.png", 30, 10, {10, 10, 10}, 3},
        {"70000.png", 1, 0, {1}, 4464},  // the low 16 bits
        {"9.png", 0, 0, {}, 9},
    };
    m_client->m_bMultiChannel = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " cap " + std::to_string(c.byteCap));
        const Bytes content = Content(c.size);
        WriteTexture(c.name, content);
        m_client->m_uiByteCap = c.byteCap;
        m_client->m_bInitialWindowsSent = 0;
        m_client->SendServerTextures();
        // The sum of 1 matters for the empty file: its true size and sum are both 0, so a report
        // of 0, 0 would match and no transfer would start.
        ReportCopy(c.name, 0, 1);
        // The content was loaded when the file was announced, so the transfer must still work with
        // the file gone. Removing it also keeps it out of the next case's announcements.
        std::filesystem::remove(std::filesystem::path(kServerTextureFolder) / c.name);

        m_client->SendServerTextures_Channel3();
        EXPECT_EQ(Take(3, false).size(), 1u) << "only the announcement before the initial windows";
        m_client->m_bInitialWindowsSent = 1;
        // Take left the announcement counted as in flight. The first call adds one packet, and the
        // second must add none.
        m_client->SendServerTextures_Channel3();
        m_client->SendServerTextures_Channel3();
        std::vector<Bytes> packets;
        for (Sent& s : Take(3, false)) packets.push_back(s.bytes);
        EXPECT_EQ(packets.size(), 1u) << "the announcement in flight leaves room for one more";
        m_client->m_pipe.SetPending(3, 2);
        m_client->SendServerTextures_Channel3();
        EXPECT_TRUE(Take(3, false).empty()) << "two in flight: wait";
        m_client->m_pipe.SetPending(3, 0);
        for (Bytes& b : SendAllOnChannel3()) packets.push_back(b);

        std::vector<Bytes> expected;
        size_t at = 0;
        for (size_t n : c.chunks) {
            // The start message shares a packet with the first chunk, and the ready message is
            // joined to the last packet below.
            expected.push_back(Concat({at == 0 ? Start(c.name) : Bytes{}, Chunk(c.name, content, at, n)}));
            at += n;
        }
        // An empty file has no chunks, so its start and ready messages make up a single packet.
        if (expected.empty()) expected.push_back(Start(c.name));
        expected.back() = Concat({expected.back(), Ready(c.name, c.wireNumber)});
        EXPECT_EQ(packets, expected);
    }
}

// A single-channel client gets one chunk per update packet: as much as the packet's room under
// its packet size limit (or byte cap) allows, but never less than 64 bytes, and at most 255.
TEST_F(ServerTexturesTest, UpdatePacketsCarryOneChunkSizedToTheirRoom) {
    struct Case {
        size_t packetLength;
        uint32_t limit, byteCap;
        size_t chunk;
    };
    // The room is the limit less the packet's length after the start message. The 8 bytes of code,
    // name and count before the chunk are not taken off, so the first case ends at 17 + 8 + 83 =
    // 108 bytes. Unlike on channel 3, a small cap does not push the chunk below 64.
    const Case cases[] = {
        {10, 100, 0, 83},    // the start message (7 bytes) comes first: 100 - 17
        {30, 100, 0, 64},    // 100 - 37 = 63 is short of 64
        {150, 100, 0, 64},   // past the limit already
        {10, 1000, 0, 255},  // the one-byte count
        {10, 1000, 60, 64},  // the cap is the limit: 60 - 17 is short of 64
        {10, 1000, 200, 183},
    };
    const std::string name = "4.png";
    // Longer than the largest chunk of 255, so no case finishes the file and no ready message
    // follows the chunk.
    const Bytes content = Content(300);
    WriteTexture(name, content);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.packetLength << " bytes, limit " << c.limit << ", cap " << c.byteCap);
        m_client->SendServerTextures();
        Take(0);
        ReportCopy(name, 0, 0);
        m_client->m_uiPacketSizeLimit = c.limit;
        m_client->m_uiByteCap = c.byteCap;
        m_client->m_pUpdatePacket = new Packet();
        m_client->m_pUpdatePacket->Append(Bytes(c.packetLength, 0x3C).data(), c.packetLength);
        m_client->SendServerTextures_Part2();
        const Bytes expected = Concat({Bytes(c.packetLength, 0x3C), Start(name), Chunk(name, content, 0, c.chunk)});
        EXPECT_EQ(Bytes(m_client->m_pUpdatePacket->Data(), m_client->m_pUpdatePacket->Data() + m_client->m_pUpdatePacket->Size()),
                  expected);
        EXPECT_EQ(m_client->m_textures[0]->m_uiSent, c.chunk);
        // This packet was made by the test and never queued, so the test frees it. The list entry
        // goes too, so that the next case starts again from the first byte.
        delete m_client->m_pUpdatePacket;
        m_client->m_pUpdatePacket = nullptr;
        delete m_client->m_textures.Erase(0);
    }
}

TEST_F(ServerTexturesTest, ASingleChannelClientGetsTheFileAcrossItsUpdatePacketsAfterTheScores) {
    const std::string name = "12_stone.png";
    const Bytes content = Content(200);
    WriteTexture(name, content);
    Server_Player* me = MakePlayer("Me");
    LogIn(me);
    m_client->m_uiPacketSizeLimit = 100;
    m_client->UpdateClient_NormalPacket(1);
    std::vector<Sent> first = Take(0);
    ASSERT_GE(first.size(), 1u);
    EXPECT_EQ(first[0].bytes, Named(0x72, name)) << "announced ahead of the first update packet";

    // Flipping the lowest bit gives a sum that is certain to differ, so the right size alone must
    // not pass as a matching copy.
    ReportCopy(name, 200, TextureByteSum(content) ^ 1);
    Bytes received;
    bool ready = false;
    // Even at the smallest chunk, 200 bytes need four packets (64, 64, 64, 8), which fits well
    // within these ten ticks.
    for (uint32_t tick = 2; tick < 12 && !ready; ++tick) {
        m_client->UpdateClient_NormalPacket(tick);
        stcstream::Reader reader;
        for (Sent& s : Take(0)) {
            Packet p;
            p.Append(s.bytes.data(), s.bytes.size());
            const std::vector<stcstream::Message> messages = reader.ReadAll(p);
            // SIZE_MAX stands for no scores message met so far in this packet. It is sent once, so
            // chunks in later packets are accepted through the client's flag instead.
            size_t chunks = 0, scoresAt = SIZE_MAX;
            for (size_t i = 0; i < messages.size(); ++i) {
                const auto& m = messages[i];
                if (m.code == 0x3C) scoresAt = i;
                if (m.code == 0x74) {
                    ++chunks;
                    EXPECT_TRUE(scoresAt != SIZE_MAX || m_client->m_bScoresCompleteSent) << "chunks come after the scores";
                    // The count follows the code, the length byte and the 12 characters of the
                    // name, at offset 14 of the message; the data starts at 15.
                    const uint8_t n = s.bytes[m.offset + 2 + name.size()];
                    const uint8_t* from = s.bytes.data() + m.offset + 3 + name.size();
                    received.insert(received.end(), from, from + n);
                }
                if (m.code == 0x75) ready = true;
            }
            EXPECT_LE(chunks, 1u) << "one chunk per update packet";
        }
    }
    EXPECT_TRUE(ready);
    EXPECT_EQ(received, content);
    EXPECT_TRUE(m_client->m_textures.IsEmpty());
}

}  // namespace
