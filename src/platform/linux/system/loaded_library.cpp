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

void* LoadedLibrary::find(char const* name)
{
    void* found = ::dlsym(m_handle, name);
    if (!found && m_first_missing.empty())
        m_first_missing = name;
    return found;
}

std::expected<void, std::string> LoadedLibrary::complete() const
{
    if (m_first_missing.empty())
        return {};
    return std::unexpected(m_file + " has no function " + m_first_missing);
}

} // namespace platform
