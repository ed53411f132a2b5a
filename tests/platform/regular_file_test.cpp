/*
 * Reads one file of known bytes through read_regular_file and records what its progress callback
 * is told, then reads it again with a limit one byte too small.
 */
#include "platform/regular_file.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <system_error>
#include <vector>

namespace {

TEST(ReadRegularFile, TellsWhatItHasReadAQuarterMibAtATimeAndAtTheEnd)
{
    test::TempDir temp;
    // A quarter MiB is 262,144 bytes, so 600,000 bytes give two full steps and a rest, hence three
    // calls. The pattern repeats every 251 bytes, which does not divide the step, so a repeated or
    // misplaced step would not match.
    std::string bytes(600'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i % 251);
    test::write_file(temp / "file", bytes);

    std::vector<std::pair<std::string, std::uint64_t>> told;
    // so_far is a view, so it is copied into a string to outlast the call.
    auto const read = platform::read_regular_file(temp / "file", bytes.size(),
        [&](std::string_view so_far, std::uint64_t size) { told.emplace_back(so_far, size); });
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, bytes);
    ASSERT_EQ(told.size(), 3u);
    for (auto const& [so_far, size] : told) {
        EXPECT_EQ(size, bytes.size());
        EXPECT_EQ(so_far, bytes.substr(0, so_far.size()));
    }
    EXPECT_GE(told[0].first.size(), 256u << 10);
    EXPECT_LT(told[0].first.size(), told[1].first.size());
    EXPECT_EQ(told[2].first.size(), bytes.size());

    // A file over the limit is refused before anything is read or told.
    told.clear();
    auto const refused = platform::read_regular_file(temp / "file", bytes.size() - 1,
        [&](std::string_view so_far, std::uint64_t size) { told.emplace_back(so_far, size); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), std::errc::file_too_large);
    EXPECT_TRUE(told.empty());
}

} // namespace
