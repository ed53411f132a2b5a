#pragma once

#include "gfx/rgba_image.h"

#include <expected>
#include <string>

namespace gfx {

// "data:image/png;base64," followed by the standard, padded Base64 of the image's PNG bytes.
// Fails with the encoder's text rather than handing out a truncated picture.
[[nodiscard]] std::expected<std::string, std::string> png_data_url(RgbaImage const&);

} // namespace gfx
