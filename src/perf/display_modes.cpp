/*
 * Lists the sizes a game session may use and picks a narrower one near three quarters of the
 * current width. The pick depends on the widest-first order that display_modes produces, since
 * that order settles ties.
 */
#include "perf/display_modes.h"

#include <algorithm>

namespace perf {

std::vector<core::Resolution> display_modes(platform::DisplayModes const& display)
{
    auto const session = display.open();
    auto const current = session ? session->current() : std::nullopt;
    if (!current)
        return {};
    std::vector<core::Resolution> sizes;
    for (auto const& mode : session->offered()) {
        if (mode.refresh != current->refresh || mode.bits_per_pixel != 32 || mode.width < MIN_SESSION_WIDTH
            || mode.width > current->width || mode.height > current->height)
            continue;
        core::Resolution const size { mode.width, mode.height };
        // Modes can differ in other ways yet share a size, so repeats are dropped here.
        if (std::find(sizes.begin(), sizes.end(), size) == sizes.end())
            sizes.push_back(size);
    }
    std::stable_sort(sizes.begin(), sizes.end(), [](auto const& a, auto const& b) {
        return a.width != b.width ? a.width > b.width : a.height > b.height;
    });
    return sizes;
}

std::optional<core::Resolution> nearest_lower_mode(std::span<core::Resolution const> modes, std::uint32_t current_width)
{
    // Multiplied in 64 bits so that a large width can't overflow. For 1920 the target is 1440;
    // 1600 and 1280 are both 160 away, and 1600 stays.
    auto const target = static_cast<std::uint32_t>(std::uint64_t(current_width) * 3 / 4);
    auto const distance = [&](core::Resolution const& mode) {
        return mode.width > target ? mode.width - target : target - mode.width;
    };
    std::optional<core::Resolution> best;
    for (auto const& mode : modes) {
        if (mode.width >= current_width)
            continue;
        // Strictly nearer only: on a tie the wider mode, listed first, stays.
        if (!best || distance(mode) < distance(*best))
            best = mode;
    }
    return best;
}

} // namespace perf
