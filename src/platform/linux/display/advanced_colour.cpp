#include "platform/advanced_colour.h"

namespace platform {

namespace {

// Linux has no general interface for a display's high-dynamic-range mode: each compositor keeps
// its own, so the state reads as unsupported and a change is refused.
class UnsupportedAdvancedColour final : public AdvancedColour {
public:
    AdvancedColourState state() const override { return {}; }
    bool set_enabled(bool) const override { return false; }
};

} // namespace

AdvancedColour const& system_advanced_colour()
{
    static UnsupportedAdvancedColour const colour;
    return colour;
}

} // namespace platform
