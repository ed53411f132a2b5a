#pragma once

#include "gfx/image_codecs.h"
#include "gfx/resample.h"
#include "gfx/rgba_image.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <shared_mutex>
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

// How far the reading of one picture has come, told from the thread that reads it (any may be
// empty): the bytes of its file as they are read, of the size the file had when opened; its
// decoding as decode_image tells it, its size told as soon as the first bytes show it; then the
// rows of its scaling as they are done (none when it is taken unchanged).
struct ReadingSteps {
    std::function<void(std::uint64_t done, std::uint64_t whole)> read;
    DecodeSteps decoding;
    RowsDone scaled;
};

// Pictures read side by side, on threads of the caller's, up to the sizes above; larger ones wait
// to be read alone. Each load_square is load_image_square. Any thread.
class PictureBatch {
public:
    [[nodiscard]] std::expected<RgbaImage, std::string> load_square(
        std::filesystem::path const&, std::uint32_t side, ReadingSteps const& = {});

private:
    std::shared_mutex m_memory;
};

// load_image_square of every file, side by side as above on up to as many threads as the machine
// has cores; the results in the order of the files, each as load_image_square gives it. Any
// thread; returns when all are done.
[[nodiscard]] std::vector<std::expected<RgbaImage, std::string>> load_images_square(
    std::span<std::filesystem::path const>, std::uint32_t side);

} // namespace gfx
