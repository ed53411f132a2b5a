#pragma once

#include "gfx/rgba_image.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace gfx {

// Reads an image file the user chose (PNG, JPEG or WebP by its extension) and scales it to
// exactly side × side with the three-lobe Lanczos filter, each axis on its own: a picture that is
// not square is stretched or squeezed, never cropped or padded. One already of that size is taken
// unchanged. Every failure is "Couldn't read image: {}" with the system's or the codec's text.
// Any thread.
[[nodiscard]] std::expected<RgbaImage, std::string> load_image_square(std::filesystem::path const&, std::uint32_t side);

} // namespace gfx
