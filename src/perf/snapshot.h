#pragma once

#include "perf/command_result.h"
#include "perf/perf_platform.h"

// What the performance page shows, in one reply.
namespace perf {

// The command `perf_get`: the stored settings, the flag table, the client's frame-rate cap, the
// renderer and render size of the client's last start, the display modes and the current one,
// the HDR state, the applications that may be closed, the smooth-textures state, whether the
// colour presets can work, and the flags of the client's own file that the rules keep out of the
// stored ones (`flagsLeft`: each {name, reason}) with that file's path (`flagsFile`), and the lines
// of that file that its next write replaces (`flagsForeign`: each {name, value, stored}). Every
// source that cannot be read gives null, false or an empty list; it never fails. Nothing is
// cached: each call asks the logs, the display and the process list anew.
[[nodiscard]] CommandResult perf_get(PerfPlatform const&);

} // namespace perf
