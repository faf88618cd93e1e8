#pragma once
// Files and folders of the working folder.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Who may read a file the program writes: everyone (narrowed by the umask), or its owner only
// (files that hold credentials).
enum class FileAccess : uint8_t { Shared, OwnerOnly };

// The suffix of the temporary file a write makes beside its target before renaming it.
inline constexpr const char* kTemporaryFileSuffix = ".tmp";

bool FileExists(const std::string& path);         // a regular file
// True only when nothing at all is at path (not even a folder or a broken link).
bool PathIsAbsent(const std::string& path);
bool FileSize(const std::string& path, uint64_t& size);  // of a regular file; false for anything else
bool DirectoryExists(const std::string& path);
bool MakeDirectory(const std::string& path);       // true when it exists afterwards
bool RemoveFile(const std::string& path);
bool CopyFile(const std::string& from, const std::string& to, FileAccess access = FileAccess::Shared);

// Appends the whole file to out; false when it cannot be opened or read (errno tells why; EISDIR
// for anything that is not a regular file).
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out);
bool ReadWholeFile(const std::string& path, std::string& out);
// Appends at most limit bytes from the start of the file; false as for ReadWholeFile.
bool ReadFileStart(const std::string& path, size_t limit, std::string& out);

// Writes a temporary file beside path, fsyncs it, renames it over path and fsyncs the folder,
// so a crash leaves the old file or the new one. False (with errno kept) on any failure.
bool WriteFileAtomic(const std::string& path, const void* data, size_t size,
                     FileAccess access = FileAccess::Shared);

// Appends bytes to a file, creating it; false on a write error.
bool AppendToFile(const std::string& path, const void* data, size_t size);

// Regular files in folder whose extension matches ext ignoring case (ext like ".txt"),
// sorted by name; names only, without the folder.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& ext);

// When path does not exist but a file differing only in letter case does, returns its name.
std::string FindDifferentlyCased(const std::string& path);

} // namespace platform
