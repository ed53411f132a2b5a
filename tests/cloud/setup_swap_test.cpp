#include "cloud/setup_swap.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

namespace {

// The moves of a load or an undo never land on what stands in their place: between the change's
// look and its move, another copy may have put something there, which is never replaced. The first
// move that fails is the one the message names.
TEST(SetupSwap, MovesOfASwapNeverReplaceWhatStandsThere)
{
    test::TempDir temp;
    auto const root = temp.path();
    test::write_file(root / "staged.json", "new");
    test::write_file(root / "other.json", "other");
    test::write_file(root / "settings.json", "someone else's");

    std::optional<cloud::FailedMove> failed;
    auto const move = cloud::watched_mover({}, failed);
    auto const refused = move(root, "staged.json", "settings.json");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), std::errc::file_exists);
    EXPECT_EQ(test::read_file(root / "settings.json"), "someone else's");
    EXPECT_EQ(test::read_file(root / "staged.json"), "new");

    EXPECT_TRUE(move(root, "staged.json", "perf.json"));
    EXPECT_EQ(test::read_file(root / "perf.json"), "new");
    EXPECT_FALSE(move(root, "other.json", "settings.json"));
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->from, "staged.json");
    EXPECT_EQ(failed->to, "settings.json");
}

} // namespace
