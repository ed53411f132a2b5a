#pragma once

#include "manifest/app_config.h"

// The size a window of the description is first shown at.
namespace shell {

struct PixelSize {
    int width = 0;
    int height = 0;
    bool operator==(PixelSize const&) const = default;
};

// The window's own size, made smaller where it would not fit the monitor's work area (the screen
// without panels and docks), so that no part of it starts off-screen; never below its minimum
// size, which may then overhang a very small screen as the user could not shrink it further either.
[[nodiscard]] PixelSize first_window_size(manifest::WindowSpec const&, PixelSize work_area);

} // namespace shell
