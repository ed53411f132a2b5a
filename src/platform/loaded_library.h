#pragma once

#include <expected>
#include <string>

namespace platform {

// A library opened when the work that needs it first comes, rather than by the loader before
// `main`: the start then does not pay for libraries the first frame never uses. It stays open for
// the life of the process, since the functions found in it are kept and called until the end.
class LoadedLibrary {
public:
    // The error names the file and gives the system's reason.
    [[nodiscard]] static std::expected<LoadedLibrary, std::string> open(char const* file);

    // Points `into` at the library's function `name`; the error names the function and the file.
    template<class Function>
    [[nodiscard]] std::expected<void, std::string> resolve(char const* name, Function*& into) const
    {
        void* found = find(name);
        if (!found)
            return std::unexpected(missing(name));
        into = reinterpret_cast<Function*>(found);
        return {};
    }

private:
    LoadedLibrary(void* handle, std::string file);
    void* find(char const* name) const;
    std::string missing(char const* name) const;

    void* m_handle;
    std::string m_file;
};

} // namespace platform
