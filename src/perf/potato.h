#pragma once

#include "perf/command_result.h"
#include "perf/perf_platform.h"

#include <expected>
#include <string>

// Potato mode: one switch that makes the game client as light as it goes and is undone in one
// step.
namespace perf {

// Whether the smooth-textures mod is installed and switched on.
[[nodiscard]] bool has_smooth_textures(SmoothTexturesSteps const&);

// Brings the smooth-textures mod to the wanted state: switches an installed one, creates one
// only when it is wanted on. The message of the mod operation that failed.
[[nodiscard]] std::expected<void, std::string> set_smooth_textures(SmoothTexturesSteps const&, bool wanted);

// The command `perf_potato`. On: remembers the flags, the smooth-textures state and the session
// display mode, applies the "potato" preset, picks a lower session display mode when none is
// chosen, and wants smooth textures. Off: puts the remembered flags and display mode back,
// clears the preset and returns smooth textures to their remembered state. Asking for the state
// in force changes nothing. Saves "perf.json", then switches the mod, then rewrites the client's
// flag file; the message is that of the first step that failed.
[[nodiscard]] CommandResult perf_potato(PerfPlatform const&, bool on);

} // namespace perf
