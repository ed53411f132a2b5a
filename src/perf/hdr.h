#pragma once

#include "perf/command_result.h"
#include "platform/advanced_colour.h"
#include "platform/system_words.h"

namespace perf {

using platform::words::HDR_REFUSED;

// The command `perf_hdr`: switches advanced colour on or off on the first active display path,
// at once and for good (nothing is stored or restored), and answers the state read back
// afterwards, which need not be the one asked for. Fails with HDR_REFUSED.
[[nodiscard]] CommandResult perf_hdr(platform::AdvancedColour const&, bool on);

} // namespace perf
