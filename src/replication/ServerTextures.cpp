#include "replication/ServerTextures.h"

#include <algorithm>
#include <limits>

#include "foundation/Packet.h"
#include "platform/Files.h"
#include "replication/STC_Routes.h"
#include "replication/STC_Writers.h"
#include "replication/Server_Client.h"
#include "transport/ClientServerPipe.h"

namespace {

constexpr size_t kMaxNameBytes = 255;     // the texture messages carry the name with a one-byte count

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The first entry of the list that still needs sending, or its index past the end.
uint32_t FirstToSend(const ServerTextureFileList& list) {
    for (uint32_t i = 0; i < list.Count(); ++i)
        if (list[i]->m_bNeedsSend) return i;
    return list.Count();
}

// The file is done: the client has its texture number.
void Settle(ServerTextureFileList& list, uint32_t index) { delete list.Erase(index); }

// A chunk of at most `most` bytes from where the sending stands; the sent count grows by it.
void AppendNextChunk(Packet& p, ServerTextureFile& file, uint32_t most) {
    const uint32_t chunk = std::min(file.m_uiSize - file.m_uiSent, most);
    const auto written = stc::AppendTextureChunk(
        p, file.m_strName, std::span<const uint8_t>(file.m_content.data() + file.m_uiSent, chunk));
    file.m_uiSent += static_cast<uint32_t>(written);
}

}  // namespace

std::optional<int32_t> TextureNumberOfName(std::string_view name) {
    if (name.empty() || !IsDigit(name[0])) return std::nullopt;
    int64_t number = 0;
    for (size_t i = 0; i < name.size() && IsDigit(name[i]); ++i) {
        number = number * 10 + (name[i] - '0');
        if (number > std::numeric_limits<int32_t>::max()) return std::nullopt;
    }
    if (number == 0) return std::nullopt;
    return static_cast<int32_t>(number);
}

uint32_t TextureByteSum(std::span<const uint8_t> content) {
    uint32_t sum = 0;
    for (uint8_t b : content) sum += b;
    return sum;
}

// ---------------------------------------------------------------- announcing

// The folder is read afresh for every client, at its first update packet: a change to it reaches
// the clients that connect afterwards.
void Server_Client::SendServerTextures() {
    const std::string folder = kServerTextureFolder;
    for (const std::string& name : platform::ListFiles(folder, kServerTextureExtension)) {
        const std::optional<int32_t> number = TextureNumberOfName(name);
        if (!number || name.size() > kMaxNameBytes) continue;
        const std::string path = folder + "/" + name;
        uint64_t size = 0;
        if (!platform::FileSize(path, size) || size > kMaxServerTextureBytes) continue;
        auto* file = new ServerTextureFile();
        if (!platform::ReadWholeFile(path, file->m_content) || file->m_content.size() > kMaxServerTextureBytes) {
            delete file;
            continue;
        }
        file->m_strName = name;
        file->m_uiSize = static_cast<uint32_t>(file->m_content.size());
        file->m_iTextureNumber = *number;
        m_textures.Append(file);

        Packet* announce = NewStcPacket(STC_Route::kTextureAnnounce);
        stc::AppendTextureAnnounce(*announce, name);
        QueueStcPacket(*this, STC_Route::kTextureAnnounce, announce);
    }
}

// ---------------------------------------------------------------- settling one file

// CTS_SERVER_FILE_INFO (after the code byte)
//   0    u8   n
//   1    n    file name
//   1+n  u32  size of the client's copy
//   5+n  u32  byte sum of the client's copy
// The name is only ever compared with the list: a client never names a path.
void Server_Client::HandleReceivedSFileInfo(Packet& packet) {
    std::string name;
    uint32_t size = 0, sum = 0;
    if (!packet.ReadShortText(name) || packet.ReadU32(size) != 4 || packet.ReadU32(sum) != 4) return;
    for (uint32_t i = 0; i < m_textures.Count(); ++i) {
        ServerTextureFile& file = *m_textures[i];
        if (file.m_strName != name) continue;
        if (file.m_uiSize != size || TextureByteSum(file.m_content) != sum) {
            file.m_bNeedsSend = 1;
            return;
        }
        Packet* ready = NewStcPacket(STC_Route::kTextureReadyOnMatch);
        stc::AppendTextureReady(*ready, file.m_strName, static_cast<uint32_t>(file.m_iTextureNumber));
        QueueStcPacket(*this, STC_Route::kTextureReadyOnMatch, ready);
        Settle(m_textures, i);
        return;
    }
}

// ---------------------------------------------------------------- the chunk steps

// Inside the update packet of a single-channel client: at most one chunk per packet, as large as
// the packet's room allows, but never below kMinChunkRoom.
void Server_Client::SendServerTextures_Part2() {
    if (m_pUpdatePacket == nullptr) return;
    const uint32_t index = FirstToSend(m_textures);
    if (index == m_textures.Count()) return;
    ServerTextureFile& file = *m_textures[index];
    Packet& p = *m_pUpdatePacket;

    if (file.m_uiSent == 0) stc::AppendTextureStart(p, file.m_strName);
    if (file.m_uiSent < file.m_uiSize) {
        uint64_t limit = m_uiPacketSizeLimit;
        if (m_uiByteCap != 0 && m_uiByteCap < limit) limit = m_uiByteCap;
        uint64_t room = kMinChunkRoom;
        if (limit > p.Size() && limit - p.Size() >= kMinChunkRoom) room = limit - p.Size();
        AppendNextChunk(p, file, static_cast<uint32_t>(std::min<uint64_t>(room, kUpdatePacketChunkBytes)));
        if (file.m_uiSent < file.m_uiSize) return;
    }
    stc::AppendTextureReady(p, file.m_strName, static_cast<uint32_t>(file.m_iTextureNumber));
    Settle(m_textures, index);
}

// In a packet of its own on channel 3, once the initial windows are out, and only while at most
// kChannel3MostInFlight texture packets are queued or unacknowledged.
void Server_Client::SendServerTextures_Channel3() {
    if (!m_bInitialWindowsSent || m_textures.IsEmpty()) return;
    if (m_pipe.SendBacklog(StcChannel(STC_Route::kTextureChunk, true)) > kChannel3MostInFlight) return;
    const uint32_t index = FirstToSend(m_textures);
    if (index == m_textures.Count()) return;
    ServerTextureFile& file = *m_textures[index];

    Packet* packet = NewStcPacket(STC_Route::kTextureChunk);
    if (file.m_uiSent == 0) stc::AppendTextureStart(*packet, file.m_strName);
    if (file.m_uiSent < file.m_uiSize) {
        uint32_t most = kChannel3ChunkBytes;
        if (m_uiByteCap != 0) most = std::min(most, m_uiByteCap);
        AppendNextChunk(*packet, file, most);
    }
    if (file.m_uiSent >= file.m_uiSize) {
        stc::AppendTextureReady(*packet, file.m_strName, static_cast<uint32_t>(file.m_iTextureNumber));
        Settle(m_textures, index);
    }
    QueueStcPacket(*this, STC_Route::kTextureChunk, packet);
}
