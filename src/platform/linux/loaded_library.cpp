#include "platform/loaded_library.h"

#include <dlfcn.h>

#include <utility>

namespace platform {

std::expected<LoadedLibrary, std::string> LoadedLibrary::open(char const* file)
{
    // Its own symbols stay out of the process's global scope, as they were never meant to be in
    // it; what the library itself needs it finds as usual.
    void* handle = ::dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        char const* reason = ::dlerror();
        return std::unexpected(std::string(file) + " could not be loaded: " + (reason ? reason : "unknown reason"));
    }
    return LoadedLibrary(handle, file);
}

LoadedLibrary::LoadedLibrary(void* handle, std::string file)
    : m_handle(handle)
    , m_file(std::move(file))
{
}

void* LoadedLibrary::find(char const* name) const { return ::dlsym(m_handle, name); }

std::string LoadedLibrary::missing(char const* name) const
{
    return m_file + " has no function " + name;
}

} // namespace platform
