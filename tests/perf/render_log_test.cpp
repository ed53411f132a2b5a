/*
 * Checks how the renderer name and the target size are read out of player logs. last_token_after
 * is tested alone on plain strings; the RenderLog fixture then writes log files with controlled
 * ages and compares what last_render_info makes of the folder. Those tests cover which files are
 * considered, which marker wins inside a log, and when a log already read is read again.
 */
#include "perf/render_log.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace {

using perf::RenderInfo;

TEST(LastTokenAfter, TakesTheWordAfterTheLastMarker)
{
    struct Case {
        std::string_view text;
        std::optional<std::string> token;
    };
    // An empty token means the marker was found with nothing but whitespace after it; no token
    // means it was not found, as with "pack" lacking its trailing space. The no-break space and
    // the ideographic space count as whitespace, and an invalid byte stays in the token.
    Case const cases[] = {
        { "no marker here", std::nullopt },
        { "pack D3D11 rest", "D3D11" },
        { "pack Vulkan\npack OpenGL\n", "OpenGL" },
        { "pack \t\u00a0 Metal\u3000tail", "Metal" },
        { "ends at pack ", "" },
        { "ends at pack   \n ", "" },
        { "pack", std::nullopt },
        { "pack x\xff y", "x\xff" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(perf::last_token_after(c.text, "pack "), c.token);
    }
}

// Player logs with last-write times one minute apart, the first given the newest.
class RenderLog : public ::testing::Test {
protected:
    test::TempDir temp;
    std::filesystem::path const folder = temp / "logs";

    // Age follows the position in the list, not the file name: entry i is dated i minutes before
    // now.
    void write_logs(std::vector<std::pair<std::string, std::string>> const& newest_first)
    {
        auto const now = std::filesystem::file_time_type::clock::now();
        for (std::size_t i = 0; i < newest_first.size(); ++i) {
            auto const path = folder / newest_first[i].first;
            test::write_file(path, newest_first[i].second);
            // Has to come after the write, which would otherwise set the time to the present.
            std::filesystem::last_write_time(path, now - std::chrono::minutes(i));
        }
    }
};

// Log A is newest but names no renderer, so B answers and the older C is ignored. The size ends at
// the space before "ok".
TEST_F(RenderLog, TheNewestLogNamingARendererCounts)
{
    write_logs({
        { "0.1_Player_A_last.log", "started, no renderer yet" },
        { "0.1_Player_B_last.log", "shaders from pack vulkan\nresizing main targets to 1920x1080 ok" },
        { "0.1_Player_C_last.log", "shaders from pack d3d11\nresizing main targets to 800x600" },
    });
    EXPECT_EQ(perf::last_render_info(folder), (RenderInfo { "vulkan", "1920x1080" }));
}

// The only log with markers is the fifth newest, so the result stays empty.
TEST_F(RenderLog, OnlyTheFourNewestPlayerLogsAreRead)
{
    write_logs({
        { "1_Player_a.log", "nothing" },
        { "2_Player_b.log", "nothing" },
        { "3_Player_c.log", "nothing" },
        { "4_Player_d.log", "nothing" },
        { "5_Player_e.log", "shaders from pack d3d11\nresizing main targets to 1x1" },
    });
    EXPECT_EQ(perf::last_render_info(folder), RenderInfo {});
}

// The crash handler's log is the newest and has "_Player_" in its name, yet it must be passed
// over.
TEST_F(RenderLog, LogsThatAreNotPlayerLogsAreNeverRead)
{
    write_logs({
        { "0.1_Player_CrashHandler_x.log", "shaders from pack crash\nresizing main targets to 1x1" },
        { "0.1_Studio_x.log", "shaders from pack studio" },
        { "0.1_Player_x.log", "shaders from pack opengl\nresizing main targets to 1280x720" },
    });
    EXPECT_EQ(perf::last_render_info(folder), (RenderInfo { "opengl", "1280x720" }));
}

TEST_F(RenderLog, TheLastMarkerOfALogCountsAndASizeMayBeMissing)
{
    write_logs({ { "x_Player_y.log", "shaders from pack d3d11\nlater\nshaders from pack vulkan\n" } });
    EXPECT_EQ(perf::last_render_info(folder), (RenderInfo { "vulkan", std::nullopt }));
}

TEST_F(RenderLog, AMarkerAtTheVeryEndGivesAnEmptyName)
{
    write_logs({ { "x_Player_y.log", "resizing main targets to 640x480\nshaders from pack " } });
    // The name is present but empty, which differs from the missing value a log without the marker
    // gives.
    EXPECT_EQ(perf::last_render_info(folder), (RenderInfo { "", "640x480" }));
}

TEST_F(RenderLog, InvalidBytesDoNotHideTheMarker)
{
    write_logs({ { "x_Player_y.log", "\xff\xfe garbage shaders from pack d3d\xff\n" } });
    // The invalid byte comes back as the three UTF-8 bytes of U+FFFD, unlike in last_token_after,
    // which keeps it raw.
    EXPECT_EQ(perf::last_render_info(folder), (RenderInfo { "d3d\xef\xbf\xbd", std::nullopt }));
}

TEST_F(RenderLog, ALogIsReadAgainOnlyOnceItChanged)
{
    write_logs({ { "x_Player_y.log", "shaders from pack vulkan\n" } });
    EXPECT_EQ(perf::last_render_info(folder), (RenderInfo { "vulkan", std::nullopt }));

    // Other words of the same length, with the same last-write time: what was read stands.
    auto const log = folder / "x_Player_y.log";
    // Writing changes the time, so it is noted first and put back afterwards. "vulkan" and
    // "opengl" are equally long, so neither time nor size gives the change away.
    auto const written = std::filesystem::last_write_time(log);
    test::write_file(log, "shaders from pack opengl\n");
    std::filesystem::last_write_time(log, written);
    EXPECT_EQ(perf::last_render_info(folder), (RenderInfo { "vulkan", std::nullopt }));

    // The log grew.
    test::write_file(log, "shaders from pack opengl\nresizing main targets to 800x600\n");
    // The time is put back again, leaving the larger size as the sign that the log changed.
    std::filesystem::last_write_time(log, written);
    EXPECT_EQ(perf::last_render_info(folder), (RenderInfo { "opengl", "800x600" }));
}

// A folder that doesn't exist gives an empty result, the same as one without a usable log.
TEST_F(RenderLog, NoFolderGivesNothing)
{
    EXPECT_EQ(perf::last_render_info(temp / "missing"), RenderInfo {});
}

} // namespace
