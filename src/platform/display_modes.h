#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

struct DisplayMode {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t refresh = 0; // whole hertz, rounded
    std::uint32_t bits_per_pixel = 0;
    bool operator==(DisplayMode const&) const = default;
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
    // setting. False when no such mode is offered or the system refuses it.
    [[nodiscard]] virtual bool switch_to(DisplayMode const& mode) const = 0;
    // Back to the mode stored as the display's setting; a failure is not reported.
    virtual void restore_stored() const = 0;
};

DisplayModes const& system_display_modes();

} // namespace platform
