/*
 * Runs a table of specs and work areas through the function that picks a window's first size.
 */
#include "shell/window_size.h"

#include <gtest/gtest.h>

namespace {

TEST(FirstWindowSize, FitsTheWorkAreaButNeverBelowTheMinimum)
{
    manifest::WindowSpec main;
    main.width = 1280;
    main.height = 800;
    main.min_size = manifest::Size { 1060, 660 };
    manifest::WindowSpec fixed;
    fixed.width = 280;
    fixed.height = 420;

    struct Case {
        char const* what;
        // A reference, so `main` and `fixed` have to outlive the table.
        manifest::WindowSpec const& spec;
        shell::PixelSize work_area;
        shell::PixelSize size;
    };
    // Width and height are limited separately: on 1366 x 768 the width stays 1280 and the height
    // drops to 768. The minimum beats the work area, so 1024 x 600 still gives 1060 x 660.
    Case const cases[] = {
        { "a large screen keeps the size", main, { 1920, 1080 }, { 1280, 800 } },
        { "exactly room enough", main, { 1280, 800 }, { 1280, 800 } },
        { "a 1366 x 768 screen", main, { 1366, 768 }, { 1280, 768 } },
        { "the same with a 32 px panel", main, { 1366, 736 }, { 1280, 736 } },
        { "narrower than the window", main, { 1100, 1080 }, { 1100, 800 } },
        { "smaller than the minimum", main, { 1024, 600 }, { 1060, 660 } },
        { "no work area known", main, { 0, 0 }, { 1280, 800 } },
        { "no minimum", fixed, { 200, 300 }, { 200, 300 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(shell::first_window_size(c.spec, c.work_area), c.size);
    }
}

} // namespace
