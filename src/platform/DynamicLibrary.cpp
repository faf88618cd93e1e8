#include "platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

namespace platform {

bool DynamicLibrary::Load(const std::string& path) {
    Free();
    m_error.clear();
    // A bare name would make dlopen search the library path; only explicit paths are loaded.
    if (path.find('/') == std::string::npos) {
        m_error = "not a path: " + path;
        return false;
    }
    dlerror();
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (m_handle == nullptr) {
        const char* text = dlerror();
        m_error = text != nullptr ? text : "dlopen failed";
        return false;
    }
    char resolved[PATH_MAX];
    m_loadedPath = realpath(path.c_str(), resolved) != nullptr ? resolved : path;
    return true;
}

void* DynamicLibrary::Symbol(const char* name) const {
    if (m_handle == nullptr || name == nullptr) return nullptr;
    return dlsym(m_handle, name);
}

void DynamicLibrary::Free() {
    if (m_handle == nullptr) return;
    dlclose(m_handle);
    m_handle = nullptr;
    m_loadedPath.clear();
}

} // namespace platform
