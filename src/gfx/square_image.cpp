#include "gfx/square_image.h"

#include "gfx/image_codecs.h"
#include "gfx/resample.h"
#include "platform/parallel_steps.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

namespace gfx {

namespace {

// Takes the file's bytes and lets them go once decoded: a photograph's file is a good part of its
// pixels' size, and is not wanted while they are scaled.
std::expected<RgbaImage, std::string> square_of(EncodedImage file, std::uint32_t side, ReadingSteps const& steps = {})
{
    auto image = decode_image_file(file, steps.decoding);
    std::string().swap(file.bytes);
    if (!image)
        return image;
    if (image->width == side && image->height == side)
        return image;
    return resample(*image, side, side, lanczos3_filter(), steps.scaled);
}

bool side_by_side_file(std::filesystem::path const& path)
{
    std::error_code error;
    auto const bytes = std::filesystem::file_size(path, error);
    return !error && bytes <= SIDE_BY_SIDE_FILE_BYTES;
}

// One picture of a batch. Pictures that may go side by side share `memory`; a larger one holds it
// alone, from before its file is read when the file is large, else from when its header shows it
// decodes large.
std::expected<RgbaImage, std::string> load_in_batch(
    std::filesystem::path const& path, std::uint32_t side, std::shared_mutex& memory, ReadingSteps const& steps)
{
    std::shared_lock beside(memory, std::defer_lock);
    std::unique_lock alone(memory, std::defer_lock);
    if (side_by_side_file(path))
        beside.lock();
    else
        alone.lock();
    // The header comes first, so that the whole of the picture's work is known while its file is
    // still being read.
    auto const format = image_format_from_name(path);
    bool sized = !format || !steps.decoding.sized;
    auto const so_far = [&](std::string_view bytes, std::uint64_t size) {
        if (!sized) {
            if (auto const announced = announced_size(bytes, *format)) {
                sized = true;
                steps.decoding.sized(announced->width, announced->height);
            }
        }
        if (steps.read)
            steps.read(bytes.size(), size);
    };
    auto file = read_encoded_image(path, so_far);
    if (!file)
        return std::unexpected(file.error());
    if (beside.owns_lock() && announced_pixels(*file).value_or(0) > SIDE_BY_SIDE_PIXELS) {
        beside.unlock();
        alone.lock();
    }
    return square_of(std::move(*file), side, steps);
}

} // namespace

std::expected<RgbaImage, std::string> load_image_square(std::filesystem::path const& path, std::uint32_t side)
{
    auto file = read_encoded_image(path);
    if (!file)
        return std::unexpected(file.error());
    return square_of(std::move(*file), side);
}

std::expected<RgbaImage, std::string> PictureBatch::load_square(
    std::filesystem::path const& path, std::uint32_t side, ReadingSteps const& steps)
{
    return load_in_batch(path, side, m_memory, steps);
}

std::vector<std::expected<RgbaImage, std::string>> load_images_square(
    std::span<std::filesystem::path const> paths, std::uint32_t side)
{
    std::vector<std::expected<RgbaImage, std::string>> results(paths.size(), std::unexpected(std::string()));
    PictureBatch batch;
    // Decoding and scaling keep a core busy: one thread per core.
    platform::for_each_step_on(std::max(1u, std::thread::hardware_concurrency()), paths.size(),
        [&](std::size_t i) { results[i] = batch.load_square(paths[i], side); });
    return results;
}

} // namespace gfx
