#pragma once

#include "gfx/block_compression.h"
#include "gfx/rgba_image.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace gfx {

// The size of a DDS file's header: the "DDS " magic and the 124-byte header after it.
inline constexpr std::size_t DDS_HEADER_BYTES = 128;

// The mipmap count of a full chain for an image of these sides: the bit length of the larger
// side (11 for 1024 × 1024, 4 for 8 × 2).
[[nodiscard]] std::uint32_t full_mipmap_count(std::uint32_t width, std::uint32_t height);

// The blocks of every level of a full chain for an image of these sides (87,383 for 1024 × 1024).
[[nodiscard]] std::uint64_t full_chain_blocks(std::uint32_t width, std::uint32_t height);

// The bytes of a DDS texture holding the image in BC1 with its full mipmap chain: the 128-byte
// header, then every level's blocks, largest first. Each level is the one before halved (sides
// rounded down, never below 1) with a triangle filter, until 1 × 1. Never fails. `blocks_done`
// (may be empty) hears of the blocks as they are encoded, full_chain_blocks of them in all.
[[nodiscard]] std::string write_dds(RgbaImage const&, BlocksDone const& blocks_done = {});

} // namespace gfx
