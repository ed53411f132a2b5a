#pragma once

#include "platform/colour_driver.h"

// The display server's colour pipeline through RandR: each output's "CTM" property (offered by
// the modesetting, amdgpu and intel drivers) and its CRTC's gamma ramp. Every call opens a
// connection of its own, so any thread may ask; without a display server there is no output.
namespace platform {

[[nodiscard]] std::vector<OutputColours> randr_output_colours();
[[nodiscard]] bool randr_set_matrix(std::string const& output, ColourMatrix const&);
[[nodiscard]] bool randr_set_ramp(std::string const& output, GammaRamp const&);

} // namespace platform
