/*
 * Reads a 100,000-byte string back through a stdio stream opened over memory, checks the bytes and
 * the running totals given to the progress callback, then checks that an empty input without a
 * callback ends at once.
 */
#include "platform/memory_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(MemoryStream, ReadsTheBytesAndTellsWhatItHasTakenUntilTheEnd)
{
    std::string bytes(100'000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 31 / 7);
    std::vector<std::uint64_t> taken;
    auto const stream = platform::open_memory_stream(bytes, [&](std::uint64_t so_far) { taken.push_back(so_far); });
    ASSERT_TRUE(stream);

    std::string read;
    char piece[3000];
    // 3,000 does not divide 100,000, so 33 full reads are followed by a short one of 1,000 bytes.
    while (auto const got = std::fread(piece, 1, sizeof piece, stream.get()))
        read.append(piece, got);
    EXPECT_EQ(read, bytes);
    EXPECT_TRUE(std::feof(stream.get()));
    EXPECT_FALSE(std::ferror(stream.get()));
    // In the stream's own pieces, each told once, the last at the end.
    ASSERT_GE(taken.size(), 5u);
    EXPECT_TRUE(std::ranges::is_sorted(taken));
    // Sorted and without equal neighbours means that the totals strictly rise.
    EXPECT_EQ(std::ranges::adjacent_find(taken), taken.end());
    EXPECT_EQ(taken.back(), bytes.size());

    auto const empty = platform::open_memory_stream({}, {});
    ASSERT_TRUE(empty);
    EXPECT_EQ(std::fgetc(empty.get()), EOF);
    EXPECT_TRUE(std::feof(empty.get()));
}

} // namespace
