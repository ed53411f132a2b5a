#pragma once

#include "gfx/image_codecs.h"
#include "gfx/rgba_image.h"

#include <cstdint>
#include <expected>
#include <string>

// What every decoder does with the size a header announces: checks it against the limits before
// any pixel memory is taken, then takes the memory of the image it decodes into.
namespace gfx {

// Refuses a size with no pixels or past MAX_IMAGE_SIDE or MAX_IMAGE_PIXELS (image_codecs.h), with
// a sentence that gives the size and the limit.
[[nodiscard]] std::expected<void, std::string> check_image_size(std::uint64_t width, std::uint64_t height);

// An image of that size whose bytes are all zero, for a decoder to write into: sized, then
// cleared band by band as DecodeSteps says (image_codecs.h).
[[nodiscard]] RgbaImage blank_image(std::uint32_t width, std::uint32_t height, DecodeSteps const& = {});

} // namespace gfx
