#pragma once
// The optional mod library, loaded by explicit path.
#include <string>

namespace platform {

class DynamicLibrary {
public:
    ~DynamicLibrary() { Free(); }
    bool Load(const std::string& path);   // a path with a '/', never a search
    void* Symbol(const char* name) const;
    void Free();
    bool IsLoaded() const { return m_handle != nullptr; }
    std::string LastError() const { return m_error; }
    // The absolute path of the file loaded (the path as given when it cannot be resolved).
    const std::string& LoadedPath() const { return m_loadedPath; }
private:
    void* m_handle = nullptr;
    std::string m_error;
    std::string m_loadedPath;
};

} // namespace platform
