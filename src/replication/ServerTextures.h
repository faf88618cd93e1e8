#pragma once
// Server textures: the operator's PNG files in "ServerTextures", each named for the texture number
// it stands for ("12_stone.png" is texture 12). A client's first update packet announces every
// file; the client answers each with the size and byte sum of its own copy; a matching copy is
// told its texture number at once, a differing one is sent in chunks first. The images are never
// decoded: they travel as bytes.
//
// The Server_Client side (announcing, settling, the chunk steps) is in ServerTextures.cpp.
// Main thread only, under the server lock.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/PointerStringList.h"

inline constexpr const char* kServerTextureFolder = "ServerTextures";  // exact case, in the working folder
inline constexpr const char* kServerTextureExtension = ".png";         // any letter case
constexpr uint32_t kUpdatePacketChunkBytes = 255;   // most of a file one update packet carries (one-byte count)
constexpr uint32_t kChannel3ChunkBytes = 64;        // a chunk packet of its own stays small
constexpr uint32_t kMinChunkRoom = 64;              // a nearly full update packet still carries this much
constexpr uint32_t kChannel3MostInFlight = 1;       // a chunk waits while more texture packets are pending
constexpr uint64_t kMaxServerTextureBytes = 16u << 20;  // every client holds its own copy until settled

// One texture file prepared for one client.
class ServerTextureFile {
public:
    ServerTextureFile() = default;
    virtual ~ServerTextureFile() = default;
    ServerTextureFile(const ServerTextureFile&) = delete;
    ServerTextureFile& operator=(const ServerTextureFile&) = delete;

    std::string m_strName;             // as found in the folder, without the folder part
    std::vector<uint8_t> m_content;    // the whole file
    uint32_t m_uiSent = 0;             // content bytes already sent
    uint32_t m_uiSize = 0;             // file size when it was read
    int32_t m_iTextureNumber = 0;      // the decimal number the name starts with
    uint8_t m_bNeedsSend = 0;          // the client's copy differs
};
// In folder order; an entry leaves once the client has been told its texture number.
using ServerTextureFileList = PointerStringList<ServerTextureFile>;

// The texture number a file name stands for: the decimal digits it starts with. None when it does
// not start with a digit, when the number is 0 or when it does not fit a signed 32-bit number.
std::optional<int32_t> TextureNumberOfName(std::string_view name);

// Every byte taken as 0..255, summed into a 32-bit total that wraps.
uint32_t TextureByteSum(std::span<const uint8_t> content);
