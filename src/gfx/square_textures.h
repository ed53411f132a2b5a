#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace gfx {

// The DDS texture (write_dds) of every picture, each read and scaled to side × side as
// load_image_square does; in the order of the files, each the texture's bytes or
// load_image_square's error. Pictures are read, scaled and encoded side by side
// (for_each_image_square), and each is dropped once its texture is made. `finished(n)` is called
// on the calling thread each time one more texture is done (or its picture failed), n = 1 … the
// number of files, in that order. Any thread; returns when all are done.
[[nodiscard]] std::vector<std::expected<std::string, std::string>> square_dds_textures(
    std::span<std::filesystem::path const>, std::uint32_t side,
    std::function<void(std::size_t finished)> const& finished);

} // namespace gfx
