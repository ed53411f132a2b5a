#include "platform/system_words.h"

// The game client runs under Wine here, on an X11 desktop; the power modes come from the
// power-profiles daemon.
namespace platform::words {

char const* const HOTKEY_REFUSER = "The desktop";
char const* const HDR_REFUSED = "HDR can't be switched on this desktop.";
char const* const POWER_BOOST_UNAVAILABLE
    = "Power boost needs power-profiles-daemon, which isn't running on this computer.";
char const* const DPI_SCALE_LABEL = "Ignore Wine's display scaling";
char const* const DPI_SCALE_DESC
    = "Renders at the screen's real pixels instead of following the DPI set in Wine's configuration.";
char const* const D3D11_DESC = "Asks Roblox to render with Direct3D 11, its default, which Wine turns into OpenGL or "
                               "Vulkan.";
char const* const SIGN_IN_NOT_REMOVED = "Vask couldn't remove the saved sign-in. Close other Vask copies and try again.";

} // namespace platform::words
