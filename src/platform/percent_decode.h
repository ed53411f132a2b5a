#pragma once

#include <string>
#include <string_view>

namespace platform {

// "%41" becomes "A" (either case of hex digit); a "%" without two hex digits after it stays as it
// is. The result is bytes: it may hold NUL or text that is not UTF-8, which the caller must judge.
[[nodiscard]] std::string percent_decode(std::string_view);

} // namespace platform
