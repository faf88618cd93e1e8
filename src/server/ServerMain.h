#pragma once
// One life of the server: build the Server, load, open the network endpoint, run the main loop
// until the operator quits, the program switches to a newer copy or a crash restarts it.
#include <string>
#include <string_view>

// load: read the save files at start. save: the keys S and V, the automatic save, the final save
// and the crash save. Returns the exit status: 0, or 1 when a close requested by a signal could
// not save. The crash path with save on does not return (the process restarts itself).
int ServerMain(bool load, bool save);

// The bytes before the first LF, CR or NUL.
std::string FirstLine(std::string_view bytes);

// The master administrator's name as the bytes of the admin file give it: everything before the
// first NUL, CR or LF, with a to z upper-cased.
std::string AdminNameFromFileBytes(std::string_view bytes);

struct MasterAdmin {
    std::string name;
    std::string consoleText;  // the lines to print
};
// Reads the admin file at path; when it cannot be read, the fallback name (treated as the file's
// first line would be) with the warning.
MasterAdmin ReadMasterAdmin(const std::string& path, const std::string& fallbackName);
