#pragma once

#include "gfx/rgba_image.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace gfx {

// Reads an image file the user chose (PNG, JPEG or WebP by its extension) and scales it to
// exactly side × side with the three-lobe Lanczos filter, each axis on its own: a picture that is
// not square is stretched or squeezed, never cropped or padded. One already of that size is taken
// unchanged. Every failure is "Couldn't read image: {}" with the system's or the codec's text.
// Any thread.
[[nodiscard]] std::expected<RgbaImage, std::string> load_image_square(std::filesystem::path const&, std::uint32_t side);

// Pictures up to these sizes (their file, and the pixels their header announces) are read and
// scaled side by side; a larger one waits until it can be read and scaled alone, so several large
// ones never hold more memory at once than the largest alone.
inline constexpr std::uint64_t SIDE_BY_SIDE_FILE_BYTES = 64ull << 20;
inline constexpr std::uint64_t SIDE_BY_SIDE_PIXELS = 4096ull * 4096ull;

// load_image_square of every file, side by side on up to as many threads as the machine has cores
// (see SIDE_BY_SIDE_*), each result handed to `use` with the file's index on the thread that made
// it, as soon as it is made: a picture is held only while it is being used. `finished(n)` is
// called on the calling thread each time one more `use` has returned, n = 1 … the number of
// files, in that order. Any thread; returns when all are done.
void for_each_image_square(std::span<std::filesystem::path const>, std::uint32_t side,
    std::function<void(std::size_t index, std::expected<RgbaImage, std::string> picture)> const& use,
    std::function<void(std::size_t finished)> const& finished);

// load_image_square of every file, side by side as above; the results in the order of the files,
// each as load_image_square gives it. Any thread; returns when all are done.
[[nodiscard]] std::vector<std::expected<RgbaImage, std::string>> load_images_square(
    std::span<std::filesystem::path const>, std::uint32_t side);

} // namespace gfx
