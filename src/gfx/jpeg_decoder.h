#pragma once

#include "gfx/image_codecs.h"
#include "gfx/rgba_image.h"

#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace gfx {

// The width and height in a JPEG's header as TurboJPEG's header reader gives them, or its error
// text: it refuses files whose sampling or colour space it does not know, and decode_jpeg refuses
// what it refuses.
[[nodiscard]] std::expected<std::pair<int, int>, std::string> jpeg_header_size(std::string_view bytes);

// Decodes a JPEG into 8-bit RGBA as TurboJPEG's one-call decoder does with the accurate DCT, smooth
// upsampling and at most 500 scans (the same pixels and the same refusals, with its error texts),
// telling its progress as it goes: the scans of a progressive file as their bytes are read, then
// the rows as they come out. A file the library only warns about (stray bytes, an early end)
// still gives its image, as every viewer shows one. Any thread.
[[nodiscard]] std::expected<RgbaImage, std::string> decode_jpeg(std::string_view bytes, DecodeSteps const&);

} // namespace gfx
