#pragma once

#include "platform/colour_driver.h"

// The display server's colour pipeline through RandR: each output's "CTM" property (offered by
// the modesetting, amdgpu and intel drivers) and its CRTC's gamma ramp. Every session opens a
// connection of its own, so any thread may ask; without a display server there is no output.
namespace platform {

[[nodiscard]] std::unique_ptr<OutputColourSession> randr_output_colours();

} // namespace platform
