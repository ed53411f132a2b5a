#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

namespace test {

// The permission bits of the file or folder itself (a link is not followed).
inline unsigned mode_of(std::filesystem::path const& path)
{
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

} // namespace test
