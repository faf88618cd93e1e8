#pragma once
// The update news pages a client record keeps (the server textures prepared for it are in
// ServerTextures.h). The record owns the list; the news code fills and reads it.
//
// Main thread only.
#include <string>

#include "foundation/PointerStringList.h"

// One news page of the client's list: the file's name as found, without the folder part.
struct UpdateNewsFile {
    std::string m_strName;
};
using UpdateNewsFileList = PointerStringList<UpdateNewsFile>;  // in folder order, at most 15
