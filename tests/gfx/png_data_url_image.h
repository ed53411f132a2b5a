/*
 * Turns a PNG data URL into pixels for the tests: the fixed prefix is checked and cut off,
 * libsodium decodes the rest, and a failure comes back as the error string.
 */
#pragma once

#include "gfx/image_codecs.h"

#include <sodium.h>

#include <expected>
#include <string>
#include <string_view>

namespace test {

// The picture inside a "data:image/png;base64,..." URL, as a page would show it.
inline std::expected<gfx::RgbaImage, std::string> png_data_url_image(std::string_view url)
{
    std::string_view const prefix = "data:image/png;base64,";
    if (!url.starts_with(prefix))
        return std::unexpected(std::string("not a PNG data URL"));
    url.remove_prefix(prefix.size());
    // Four Base64 characters give at most three bytes, so the text's length is room enough; the
    // resize below cuts the rest.
    std::string bytes(url.size(), '\0');
    std::size_t size = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), url.data(), url.size(), nullptr,
            &size, nullptr, sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return std::unexpected(std::string("not standard Base64"));
    bytes.resize(size);
    return gfx::decode_image(bytes, gfx::ImageFormat::Png);
}

} // namespace test
