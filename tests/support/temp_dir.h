#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace test {

// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir();
    // The same under `base`.
    explicit TempDir(std::filesystem::path const& base);
    TempDir(TempDir const&) = delete;
    TempDir& operator=(TempDir const&) = delete;
    ~TempDir();

    std::filesystem::path const& path() const { return m_path; }
    std::filesystem::path operator/(std::string_view name) const { return m_path / std::string(name); }

private:
    std::filesystem::path m_path;
};

// A folder in memory ("/dev/shm") where the system has one, else the temporary folder: for tests
// that write and rewrite many files, where a busy disk would make them slow.
std::filesystem::path memory_temp_base();

// Writes a file with exactly these bytes, creating its folders.
void write_file(std::filesystem::path const&, std::string_view bytes);
// The file's bytes; fails the test when it cannot be read.
std::string read_file(std::filesystem::path const&);

} // namespace test
