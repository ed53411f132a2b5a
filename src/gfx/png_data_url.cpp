/*
 * Encodes the image as PNG and writes its Base64 straight into the string that already holds the
 * URL prefix, so the encoded text is never copied.
 */
#include "gfx/png_data_url.h"

#include "gfx/image_codecs.h"

#include <sodium.h>

namespace gfx {

std::expected<std::string, std::string> png_data_url(RgbaImage const& image)
{
    auto png = encode_png(image);
    if (!png)
        return std::unexpected(png.error());
    std::string const prefix = "data:image/png;base64,";
    std::size_t const encoded_size = sodium_base64_encoded_len(png->size(), sodium_base64_VARIANT_ORIGINAL);
    // With 3 PNG bytes libsodium asks for 5, so the string is 22 + 5 long and ends as 26.
    std::string url(prefix.size() + encoded_size, '\0');
    url.replace(0, prefix.size(), prefix);
    sodium_bin2base64(url.data() + prefix.size(), encoded_size, reinterpret_cast<unsigned char const*>(png->data()),
        png->size(), sodium_base64_VARIANT_ORIGINAL);
    // The encoded length counts the terminating NUL that libsodium writes.
    url.resize(prefix.size() + encoded_size - 1);
    return url;
}

} // namespace gfx
