#pragma once

#include "gfx/block_compression.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Turning a block-compressed DDS texture of the game client into one of the same format, size
// and mipmap count in which every pixel has one colour.
namespace gfx {

// What the header of a stock texture says about its pixels.
struct DdsLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t mipmaps = 1; // a stored count of 0 reads as 1
    BlockFormat format = BlockFormat::Bc1;
};

// The layout of a DDS file whose pixel format is one of the block formats ("DXT1", "DXT3",
// "DXT5", "BC4U" or "ATI1", "BC5U" or "ATI2"), whose sides are not 0, whose mipmap count fits
// its sides, and whose largest level is all there. Nothing for any other file: too short, not
// DDS, uncompressed, the extended header of newer files, or cut off.
[[nodiscard]] std::optional<DdsLayout> read_dds_layout(std::string_view file);

// The mean of every pixel of the largest level, each channel summed on its own and divided by the
// pixel count, rounded down. `file` must be one `read_dds_layout` accepted.
[[nodiscard]] std::array<std::uint8_t, 4> mean_colour(std::string_view file, DdsLayout const&);

// The file's 128 header bytes unchanged, then its mipmap count of levels, each side halved from
// the last (never below 1), every pixel `colour`, encoded in the file's own format.
[[nodiscard]] std::string flat_texture(std::string_view file, DdsLayout const&, std::array<std::uint8_t, 4> colour);

} // namespace gfx
