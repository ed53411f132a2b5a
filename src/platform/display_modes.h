#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refresh = 0; // whole hertz, rounded
    std::uint32_t bits_per_pixel = 0;
    bool operator==(DisplayMode const&) const = default;
};

// The mode one output shows, told precisely enough to find that very mode again among the
// output's modes: two modes of one size may differ only in a fraction of a hertz or in being
// interlaced.
struct OutputMode {
    std::string output; // the output's own name, such as "HDMI-1"
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t millihertz = 0; // the refresh rate in thousandths of a hertz
    bool interlaced = false;
    bool operator==(OutputMode const&) const = default;
};

// The modes of the main display: the primary output, else the first connected output that is
// switched on. Any thread; every call asks the display server anew. Without a display server
// there is no current mode, no mode at all, and a switch changes nothing.
class DisplayModes {
public:
    virtual ~DisplayModes() = default;
    [[nodiscard]] virtual std::optional<DisplayMode> current() const = 0;
    // Every mode the display offers, in the system's order; a size may come more than once.
    [[nodiscard]] virtual std::vector<DisplayMode> offered() const = 0;
    // A temporary switch to the first offered mode equal to `mode`, not stored as the display's
    // setting. Returns the mode the output showed before, when the switch changed it; none when
    // that mode is in force already, no such mode is offered, the mode in force cannot be told
    // (there would be nothing to go back to) or the system refuses the switch.
    [[nodiscard]] virtual std::optional<OutputMode> switch_to(DisplayMode const& mode) const = 0;
    // Puts each named output back into its recorded mode. An output that is gone or switched off
    // is left as it is; one that no longer offers its mode gets its preferred mode. Failures are
    // not reported.
    virtual void restore(std::vector<OutputMode> const& modes) const = 0;
    // Back to the mode the main display prefers; a failure is not reported.
    virtual void restore_stored() const = 0;
};

DisplayModes const& system_display_modes();

} // namespace platform
