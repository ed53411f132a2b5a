#pragma once

#include "platform/advanced_colour.h"
#include "platform/colour_driver.h"
#include "platform/desktop_entries.h"
#include "platform/display_modes.h"
#include "platform/environment.h"
#include "platform/power_overlay.h"
#include "platform/process_list.h"
#include "platform/window_owners.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace perf {

// The installed smooth-textures mod as potato mode sees it.
struct SmoothTexturesMod {
    std::string id;
    bool enabled = false;
};

// How the performance page reaches the smooth-textures mod: through the mod store and its apply
// engine in the program, through fakes in tests.
struct SmoothTexturesSteps {
    // The installed mod of kind "textures" made from the "smooth" preset, or none.
    std::function<std::optional<SmoothTexturesMod>()> find;
    // Switches the mod with this id on or off and applies; the message of a failure.
    std::function<std::expected<void, std::string>(std::string const& id, bool enabled)> set_enabled;
    // Creates, enables and applies the mod; the message of a failure.
    std::function<std::expected<void, std::string>()> build;
    // Runs the steps that look for the mod and switch it with the mod records held, so that no
    // other change of them comes between the look and the switch; empty: runs them as they are.
    using Switch = std::function<std::expected<void, std::string>()>;
    std::function<std::expected<void, std::string>(Switch const&)> with_records_held;
};

// What the performance commands ask of the computer beyond "perf.json" and the client's files.
struct PerfPlatform {
    platform::DisplayModes const& displays;
    platform::AdvancedColour const& advanced_colour;
    platform::ColourDriver const& colour;
    platform::PowerOverlay const& power;
    platform::ProcessList const& processes;
    std::uint32_t user; // whose processes may be closed
    std::uint32_t self; // this program's process
    platform::WindowOwnerList const& windows;
    platform::DesktopEntries const& desktop_entries;
    platform::Environment const& environment;
    SmoothTexturesSteps smooth_textures;
};

// The smooth-textures mod in the program's mod store.
[[nodiscard]] SmoothTexturesSteps system_smooth_textures();

// The real computer and the program's mod store.
[[nodiscard]] PerfPlatform system_perf_platform();

} // namespace perf
