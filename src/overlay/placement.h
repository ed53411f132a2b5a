#pragma once

#include "platform/desktop_windows.h"

#include <cstdint>
#include <optional>
#include <string>

// Where the two overlay windows go on one pass of the overlay thread: a pure decision from what
// the desktop shows and what the overlay values ask for.
namespace overlay {

// The game client's client area in screen coordinates; right and bottom lie just outside it.
struct GameRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;
    bool operator==(GameRect const&) const = default;
};

struct PlacementInput {
    // The executable name of the foreground window's process; empty when it is not known.
    std::string foreground_process;
    // The foreground window's client area; none while it is not shown.
    std::optional<platform::ScreenRect> foreground_area;
    // The panel window is the foreground window (the user clicked into it).
    bool panel_in_front = false;
    bool crosshair_enabled = false;
    bool panel_visible = false;
    bool preview = false;
    bool preview_panel = false;
    // The primary display; needed during a preview only.
    std::optional<platform::ScreenRect> screen;
    // The overlay windows' outer sizes; none for a window that does not exist.
    std::optional<platform::ScreenRect> crosshair_size;
    std::optional<platform::ScreenRect> panel_size;
};

struct WindowAction {
    enum class Kind { Leave, Hide, Show };
    Kind kind = Kind::Leave;
    // For Show: the window's top-left corner in screen coordinates.
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(WindowAction const&) const = default;
};

struct Placement {
    WindowAction crosshair;
    WindowAction panel;
    // The game rectangle to keep for the next pass.
    std::optional<GameRect> game;
};

// The panel's corner sits this far in from the game's (or the screen's) top-right corner.
inline constexpr std::int32_t PANEL_MARGIN = 16;

// `game` is the rectangle kept from earlier passes. It is replaced only while the game client is
// in front and shown; a client that is minimised or in the background keeps its last one.
[[nodiscard]] Placement place_overlay(PlacementInput const&, std::optional<GameRect> game);

} // namespace overlay
