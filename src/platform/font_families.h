#pragma once

#include <string_view>

namespace platform {

// Whether asking the font system for this family gives a face of it: one of its own, one it stands
// for by a strong alias ("Courier New" for a metric-compatible face), or any face for a generic
// name ("sans", "monospace"). A face merely picked in its place does not count. "system-ui" is
// asked about as a name: it has a face when the desktop's face the configuration names for it is
// there.
[[nodiscard]] bool has_font_family(std::string_view family);

} // namespace platform
