#pragma once
// The two lists of files a client record keeps: the update news pages found for it and the server
// textures prepared for it. The record owns both; the news and texture code fill and read them.
//
// Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/PointerStringList.h"

// One news page of the client's list: the file's name as found, without the folder part.
struct UpdateNewsFile {
    std::string m_strName;
};
using UpdateNewsFileList = PointerStringList<UpdateNewsFile>;  // in folder order, at most 15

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
