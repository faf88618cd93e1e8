#include "platform/Files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

// Every descriptor is opened close-on-exec: the program switch and the crash restart exec in
// place and must not hand open files to the new program.
namespace platform {
namespace {

constexpr mode_t kFileMode = 0644;   // narrowed by the umask
constexpr mode_t kOwnerOnlyMode = 0600;
constexpr mode_t kFolderMode = 0750; // narrowed by the umask

// Restores errno on scope exit, so cleanup after a failure keeps the failure's errno.
class ErrnoKeeper {
public:
    // Writes 0 to errno if Keep was never called, so every path out of the scope must call Keep
    // first.
    ~ErrnoKeeper() { errno = m_saved; }
    void Keep() { m_saved = errno; }
private:
    int m_saved = 0;
};

bool WriteAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // write may take fewer bytes than asked: with 10 left and 4 taken, p moves on by 4 and the
        // loop asks for the other 6.
        const ssize_t n = write(fd, p, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

// Non-blocking open: a FIFO under a file's name must not hang the caller until a writer comes
// (it is then refused as not a regular file; reads of a regular file never block anyway).
template <typename Buffer>
bool ReadInto(const std::string& path, Buffer& out, size_t limit = SIZE_MAX) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    const bool statted = fstat(fd, &info) == 0;
    if (!statted || !S_ISREG(info.st_mode)) {
        const int error = statted ? EISDIR : errno;
        close(fd);
        errno = error;
        return false;
    }
    char chunk[65536];
    while (limit > 0) {
        const ssize_t n = read(fd, chunk, std::min(sizeof chunk, limit));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            close(fd);
            errno = error;
            return false;
        }
        out.insert(out.end(), chunk, chunk + n);
        limit -= size_t(n);
    }
    close(fd);
    return true;
}

// "saves/a.dat" gives "saves", "/a.dat" gives "/" and a bare "a.dat" gives ".".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Compares a from aFrom onward with the whole of b, folding ASCII letters only. aFrom must not
// exceed a.size(), or the unsigned subtraction wraps.
bool EqualIgnoringCase(const std::string& a, size_t aFrom, const std::string& b) {
    if (a.size() - aFrom != b.size()) return false;
    for (size_t i = 0; i < b.size(); ++i)
        if (LowerAscii(a[aFrom + i]) != LowerAscii(b[i])) return false;
    return true;
}

bool IsRegularEntry(int folderFd, const dirent* entry) {
    if (entry->d_type == DT_REG) return true;
    // Some file systems report no type, and a link's type says nothing of its target; fstatat
    // settles both, following links because its flags are 0.
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
    struct stat info {};
    return fstatat(folderFd, entry->d_name, &info, 0) == 0 && S_ISREG(info.st_mode);
}

// Regular files of folder, unsorted; an unreadable folder has none.
std::vector<std::string> RegularFiles(const std::string& folder) {
    std::vector<std::string> names;
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return names;
    // On success the stream owns fd and closedir closes it; only after a failure must fd be closed
    // by hand.
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return names;
    }
    while (const dirent* entry = readdir(dir))
        if (IsRegularEntry(fd, entry)) names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

bool SyncFolder(const std::string& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // Some file systems cannot sync a folder at all; the rename itself has still happened.
    const bool ok = fsync(fd) == 0 || errno == EINVAL;
    ErrnoKeeper keeper;
    keeper.Keep();
    close(fd);
    return ok;
}

} // namespace

bool FileExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool PathIsAbsent(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool FileSize(const std::string& path, uint64_t& size) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    size = static_cast<uint64_t>(info.st_size);
    return true;
}

bool DirectoryExists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool MakeDirectory(const std::string& path) {
    if (mkdir(path.c_str(), kFolderMode) == 0) return true;
    return errno == EEXIST && DirectoryExists(path);
}

bool RemoveFile(const std::string& path) { return unlink(path.c_str()) == 0; }

// The copy goes through WriteFileAtomic, so a backup is either whole or absent.
bool CopyFile(const std::string& from, const std::string& to, FileAccess access) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(from, bytes)) return false;
    return WriteFileAtomic(to, bytes.data(), bytes.size(), access);
}

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& out) { return ReadInto(path, out); }
bool ReadWholeFile(const std::string& path, std::string& out) { return ReadInto(path, out); }
bool ReadFileStart(const std::string& path, size_t limit, std::string& out) { return ReadInto(path, out, limit); }

bool WriteFileAtomic(const std::string& path, const void* data, size_t size, FileAccess access) {
    const std::string temp = path + kTemporaryFileSuffix;
    const bool ownerOnly = access == FileAccess::OwnerOnly;
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW,
                        ownerOnly ? kOwnerOnlyMode : kFileMode);
    if (fd < 0) return false;
    ErrnoKeeper keeper;
    // A temporary file left by an earlier run keeps its old mode through O_TRUNC.
    if ((ownerOnly && fchmod(fd, kOwnerOnlyMode) != 0) || !WriteAll(fd, data, size) || fsync(fd) != 0) {
        keeper.Keep();
        close(fd);
        unlink(temp.c_str());
        return false;
    }
    if (close(fd) != 0 || rename(temp.c_str(), path.c_str()) != 0) {
        keeper.Keep();
        unlink(temp.c_str());
        return false;
    }
    if (!SyncFolder(FolderOf(path))) {
        keeper.Keep();
        return false;
    }
    keeper.Keep();
    return true;
}

bool AppendToFile(const std::string& path, const void* data, size_t size) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, kFileMode);
    if (fd < 0) return false;
    const bool ok = WriteAll(fd, data, size);
    ErrnoKeeper keeper;
    // Holds the write's error over close; close's own error replaces it only when the write
    // succeeded.
    keeper.Keep();
    const bool closed = close(fd) == 0;
    if (ok && !closed) keeper.Keep();
    return ok && closed;
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& ext) {
    std::vector<std::string> names = RegularFiles(folder);
    // The length test comes first so that the offset cannot wrap: for "map.TXT" and ".txt", 7 - 4
    // = 3 starts the comparison at the dot.
    std::erase_if(names, [&](const std::string& name) {
        return name.size() < ext.size() || !EqualIgnoringCase(name, name.size() - ext.size(), ext);
    });
    std::sort(names.begin(), names.end());
    return names;
}

// Returns the other file in the same form as path (its folder part kept), or "" when path
// exists or nothing matches. With several matches the first by name wins.
std::string FindDifferentlyCased(const std::string& path) {
    struct stat info {};
    // lstat does not follow links, so even a dangling link at path counts as existing.
    if (path.empty() || lstat(path.c_str(), &info) == 0) return "";
    const size_t slash = path.rfind('/');
    const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    const std::string name = path.substr(prefix.size());
    std::vector<std::string> names = RegularFiles(prefix.empty() ? "." : prefix);
    std::sort(names.begin(), names.end());
    for (const std::string& candidate : names)
        if (candidate != name && EqualIgnoringCase(candidate, 0, name)) return prefix + candidate;
    return "";
}

} // namespace platform
