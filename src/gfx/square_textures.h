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

// Each texture's share of the whole in `square_dds_textures`' progress.
inline constexpr std::uint64_t TEXTURE_PARTS = 1'000'000;

// The DDS texture (write_dds) of every picture, each read and scaled to side × side as
// load_image_square does; in the order of the files, each the texture's bytes or
// load_image_square's error. Pictures are read, scaled and encoded side by side (PictureBatch),
// and each is dropped once its texture is made. `progressed(done, total)` is called on the calling
// thread as the work goes on, `total` being TEXTURE_PARTS for every file: each texture's parts
// are shared by what each costs between the reading of its file, the taking of its pixels'
// memory, its decoding and its scaling (each told in small steps as it goes) and its encoding
// (band by band), and a picture that fails counts whole. `done` rises to `total`, told last. Any
// thread; returns when all are done.
[[nodiscard]] std::vector<std::expected<std::string, std::string>> square_dds_textures(
    std::span<std::filesystem::path const>, std::uint32_t side,
    std::function<void(std::uint64_t done, std::uint64_t total)> const& progressed);

} // namespace gfx
