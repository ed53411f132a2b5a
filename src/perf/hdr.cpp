/*
 * Switches advanced colour, then answers the state read back, or HDR_REFUSED on failure.
 */
#include "perf/hdr.h"

namespace perf {

CommandResult perf_hdr(platform::AdvancedColour const& advanced_colour, bool on)
{
    if (!advanced_colour.set_enabled(on))
        return std::unexpected(HDR_REFUSED);
    return advanced_colour.state().on;
}

} // namespace perf
