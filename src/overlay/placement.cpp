/*
 * Turns one snapshot of the desktop and the overlay flags into an action for each window. The game
 * rectangle is settled first, because outside a preview both windows are placed from it. A preview
 * outranks the game, and hiding is what remains.
 */
#include "overlay/placement.h"

#include "client/processes.h"

namespace overlay {

namespace {

// Halves round toward zero, as the placement has always done; the sums are taken in 64 bits so
// that no rectangle can overflow them.
std::int32_t half(std::int64_t value)
{
    return static_cast<std::int32_t>(value / 2);
}

WindowAction show(std::int64_t x, std::int64_t y)
{
    return { WindowAction::Kind::Show, static_cast<std::int32_t>(x), static_cast<std::int32_t>(y) };
}

constexpr WindowAction HIDE { WindowAction::Kind::Hide, 0, 0 };

} // namespace

Placement place_overlay(PlacementInput const& in, std::optional<GameRect> game)
{
    bool const client_in_front = client::is_client_process_name(in.foreground_process);
    // A zero width keeps the earlier rectangle, even with the client in front.
    if (client_in_front && in.foreground_area && in.foreground_area->width > 0) {
        auto const& area = *in.foreground_area;
        game = GameRect { area.x, area.y, area.x + area.width, area.y + area.height };
    }
    // The panel in front counts too, so clicking into it does not by itself hide the windows.
    bool const may_show = client_in_front || in.panel_in_front;
    bool const preview = in.preview && in.screen;

    // Both actions start as Leave, which a window without a size keeps.
    Placement placement;
    placement.game = game;
    if (in.crosshair_size) {
        std::int64_t const w = in.crosshair_size->width, h = in.crosshair_size->height;
        if (preview) {
            auto const& screen = *in.screen;
            placement.crosshair = show(screen.x + half(screen.width - w), screen.y + half(screen.height - h));
        } else if (may_show && in.crosshair_enabled && game) {
            // Left 100, right 1380 and width 64 give x = 1416 / 2 = 708, so the crosshair's middle
            // is at 740, like the game's.
            placement.crosshair = show(
                half(std::int64_t(game->left) + game->right - w), half(std::int64_t(game->top) + game->bottom - h));
        } else {
            placement.crosshair = HIDE;
        }
    }
    if (in.panel_size) {
        std::int64_t const pw = in.panel_size->width;
        // A preview without `preview_panel` leaves the panel to the game rule below.
        if (preview && in.preview_panel) {
            auto const& screen = *in.screen;
            placement.panel = show(std::int64_t(screen.x) + screen.width - pw - PANEL_MARGIN, screen.y + PANEL_MARGIN);
        } else if (may_show && in.panel_visible && game) {
            placement.panel
                = show(std::int64_t(game->right) - pw - PANEL_MARGIN, std::int64_t(game->top) + PANEL_MARGIN);
        } else {
            placement.panel = HIDE;
        }
    }
    return placement;
}

} // namespace overlay
