#include "overlay/image.h"

#include "gfx/area_average.h"
#include "gfx/image_codecs.h"
#include "gfx/png_data_url.h"

namespace overlay {

std::expected<nlohmann::ordered_json, std::string> overlay_image(std::string const& path)
{
    auto image = gfx::read_image_file(path);
    if (!image)
        return std::unexpected(image.error());
    auto const fit = gfx::fit_within(image->width, image->height, CROSSHAIR_IMAGE_LIMIT);
    if (fit.width != image->width || fit.height != image->height)
        *image = gfx::reduce_area_average(*image, fit.width, fit.height);
    // A picture that cannot be encoded whole is refused rather than handed on cut short.
    auto url = gfx::png_data_url(*image);
    if (!url)
        return std::unexpected("Couldn't read image: " + url.error());
    return std::move(*url);
}

} // namespace overlay
