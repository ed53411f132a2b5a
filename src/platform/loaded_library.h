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

    // Points `into` at the library's function `name`, or at nothing when the library lacks it.
    template<class Function> void resolve(char const* name, Function*& into)
    {
        into = reinterpret_cast<Function*>(find(name));
    }

    // Whether every function asked for was found; the error names the first one missing, and the file.
    [[nodiscard]] std::expected<void, std::string> complete() const;

private:
    LoadedLibrary(void* handle, std::string file);
    void* find(char const* name);

    void* m_handle;
    std::string m_file;
    std::string m_first_missing;
};

} // namespace platform
