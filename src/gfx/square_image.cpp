#include "gfx/square_image.h"

#include "gfx/image_codecs.h"
#include "gfx/resample.h"

namespace gfx {

std::expected<RgbaImage, std::string> load_image_square(std::filesystem::path const& path, std::uint32_t side)
{
    auto image = read_image_file(path);
    if (!image)
        return std::unexpected(image.error());
    if (image->width == side && image->height == side)
        return image;
    return resample(*image, side, side, lanczos3_filter());
}

} // namespace gfx
