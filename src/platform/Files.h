#pragma once
// Files and folders of the working folder.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

bool FileExists(const std::string& path);         // a regular file
bool FileSize(const std::string& path, uint64_t& size);  // of a regular file; false for anything else
bool DirectoryExists(const std::string& path);
bool MakeDirectory(const std::string& path);       // true when it exists afterwards
bool RemoveFile(const std::string& path);
bool CopyFile(const std::string& from, const std::string& to);

// Appends the whole file to out; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);
bool ReadWholeFile(const std::string& path, std::string& out);

// Writes a temporary file beside path, fsyncs it, renames it over path and fsyncs the folder,
// so a crash leaves the old file or the new one. False (with errno kept) on any failure.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size);

// Appends bytes to a file, creating it; false on a write error.
bool AppendToFile(const std::string& path, const void* data, size_t size);

// Regular files in folder whose extension matches ext ignoring case (ext like ".txt"),
// sorted by name; names only, without the folder.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& ext);

// When path does not exist but a file differing only in letter case does, returns its name.
std::string FindDifferentlyCased(const std::string& path);

} // namespace platform
