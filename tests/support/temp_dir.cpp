/*
 * Gives tests temporary folders that vanish with their owner, and reads and writes whole files in
 * binary. Failing to make a folder throws, while failing to read or write a file is recorded as a
 * test failure and lets the test run on.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace test {

TempDir::TempDir()
    : TempDir(std::filesystem::temp_directory_path())
{ }

TempDir::TempDir(std::filesystem::path const& base)
{
    std::string pattern = (base / "vask-test-XXXXXX").string();
    // mkdtemp replaces the X's in place and returns a pointer into `pattern`, so the string must
    // be writable and the path is copied before it goes away.
    char* made = ::mkdtemp(pattern.data());
    if (!made)
        throw std::runtime_error("cannot create a temporary folder");
    m_path = made;
}

TempDir::~TempDir()
{
    // A test may have taken away the owner's rights to the folder, which would block the removal,
    // so they are restored first. Errors are dropped because a destructor must not throw.
    std::error_code ignored;
    std::filesystem::permissions(
        m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path memory_temp_base()
{
    std::filesystem::path const shared_memory = "/dev/shm";
    if (::access(shared_memory.c_str(), W_OK | X_OK) == 0 && std::filesystem::is_directory(shared_memory))
        return shared_memory;
    return std::filesystem::temp_directory_path();
}

void write_file(std::filesystem::path const& path, std::string_view bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << path;
}

std::string read_file(std::filesystem::path const& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

} // namespace test
