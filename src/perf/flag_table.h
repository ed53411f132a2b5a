#pragma once

#include "core/records.h"
#include "perf/command_result.h"
#include "platform/environment.h"

#include <cstdint>
#include <span>
#include <string_view>

// The built-in table of client flags that the performance page explains, the flag presets and
// the choice of rendering interface. The table only describes: any flag may be set by name, and
// nothing here bounds a value.
namespace perf {

// One row of the table; the field names are also its JSON keys, in this order.
struct FlagSpec {
    std::string_view name;
    std::string_view kind; // "int" or "bool"
    std::string_view category;
    std::string_view label;
    std::string_view desc;
    std::int64_t min;
    std::int64_t max;
};

// The 18 rows in the page's order.
[[nodiscard]] std::span<FlagSpec const> flag_table();

// Whether a preset leaves the flag alone: the renderer preferences and the two display-handling
// flags of the table, which are the user's choice of how the client runs rather than of how the
// game looks.
[[nodiscard]] bool kept_by_presets(std::string_view flag_name);

// Removes the 13 preset-managed flags of the table, inserts the rows of "max", "balanced" or
// "potato" (exact names), and stores `name` as the preset whatever it is: any other name, such
// as the page's "none", only clears. In memory; cannot fail.
void apply_flag_preset(core::Perf&, std::string_view name);

// Removes the three renderer preferences and switches on the one named by `api` ("d3d11",
// "vulkan", "opengl"); any other value, such as the page's "auto", leaves the choice to the
// client. The preset is not touched. In memory; cannot fail.
void apply_renderer(core::Perf&, std::string_view api);

// The commands: null, or the message of the save or of the client's flag file.
[[nodiscard]] CommandResult perf_preset(
    std::string_view name, platform::Environment const& = platform::process_environment());
[[nodiscard]] CommandResult perf_renderer(
    std::string_view api, platform::Environment const& = platform::process_environment());

} // namespace perf
