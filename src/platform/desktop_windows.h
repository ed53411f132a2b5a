#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace platform {

// A rectangle of the desktop in root (virtual screen) coordinates.
struct ScreenRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(ScreenRect const&) const = default;
};

// The window the user works in, as the window manager names it.
struct ForegroundWindow {
    std::uint64_t id = 0;
    // The process that says it owns the window; none when the window does not say.
    std::optional<std::uint32_t> pid;
    // Its client area; none while it is not shown (minimised, or on another desktop).
    std::optional<ScreenRect> client_area;
};

// What the overlay needs to know of the desktop: reads only, nothing here changes a window.
// An object holds a connection of its own to the display and is used by one thread.
class DesktopWindows {
public:
    virtual ~DesktopWindows() = default;
    // None when no window is active or there is no display.
    [[nodiscard]] virtual std::optional<ForegroundWindow> foreground() = 0;
    // A window's outer size (its position is not used); none when the window is gone.
    [[nodiscard]] virtual std::optional<ScreenRect> window_size(std::uint64_t id) = 0;
    // The primary display; none without a display.
    [[nodiscard]] virtual std::optional<ScreenRect> primary_screen() = 0;
};

// A connection to the system's display (X11 and its window-manager hints). Without a display
// every question is answered with none.
[[nodiscard]] std::unique_ptr<DesktopWindows> open_desktop_windows();

// Calls `on_change` whenever what `DesktopWindows::foreground` answers may have changed: another
// window became the active one, or the active window was moved, resized, restacked, shown or
// hidden. Blocks on a connection of its own for as long as the display is there and `on_change`
// returns true, so it is run on a thread of its own; returns at once without a display.
void watch_desktop(std::function<bool()> const& on_change);

} // namespace platform
