#pragma once

namespace platform {

struct AdvancedColourState {
    bool supported = false;
    bool on = false;
};

// The high-dynamic-range (advanced colour) state of the display on the first active display
// path. Any thread. A system without such a control reports both false and refuses a change.
class AdvancedColour {
public:
    virtual ~AdvancedColour() = default;
    // Both false when the state cannot be read.
    [[nodiscard]] virtual AdvancedColourState state() const = 0;
    // False when there is no active display or the system refuses the change.
    [[nodiscard]] virtual bool set_enabled(bool on) const = 0;
};

AdvancedColour const& system_advanced_colour();

} // namespace platform
