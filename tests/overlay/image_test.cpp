/*
 * Checks that a picture file is answered with a PNG data URL of at most 256 by 256 pixels, or with
 * an error text. The tests draw a PNG, write it to a temporary directory, pass its path to
 * overlay_image and decode the reply back into pixels, so they judge the picture and not its
 * encoded bytes.
 */
#include "overlay/image.h"

#include "gfx/image_codecs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sodium.h>

namespace {

std::string const PREFIX = "data:image/png;base64,";

std::string png_file(std::uint32_t width, std::uint32_t height)
{
    auto image = gfx::RgbaImage::filled(width, height, { 10, 200, 30, 255 });
    *image.at(0, 0) = 250; // one pixel apart, so an image kept whole can be told from a redrawn one
    return *gfx::encode_png(image);
}

// The image inside a data URL the command replied.
std::optional<gfx::RgbaImage> image_of(nlohmann::ordered_json const& reply)
{
    if (!reply.is_string())
        return std::nullopt;
    auto const url = reply.get<std::string>();
    if (!url.starts_with(PREFIX))
        return std::nullopt;
    auto const text = url.substr(PREFIX.size());
    // Base64 text is longer than what it decodes to, so its own length is room enough. The true
    // length comes back in size.
    std::string bytes(text.size(), '\0');
    std::size_t size = 0;
    // With no end pointer given, libsodium also fails when it can't read the text to its end, so
    // stray characters after the image count as a failure.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
            nullptr, &size, nullptr, sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return std::nullopt;
    bytes.resize(size);
    auto image = gfx::decode_image(bytes, gfx::ImageFormat::Png);
    if (!image)
        return std::nullopt;
    return *image;
}

TEST(OverlayImage, ReducesLargePicturesToFitTheCrosshairBox)
{
    test::TempDir dir;
    struct Case {
        std::uint32_t width, height, replied_width, replied_height;
    };
    // The longer side comes down to 256 and the other follows: 500 * 256 / 1000 = 128. For 3000 by
    // 1 that would be 0.085, which is raised to 1 so the picture keeps a row. Exactly 256 by 256
    // still fits.
    Case const cases[] = { { 1000, 500, 256, 128 }, { 200, 100, 200, 100 }, { 3000, 1, 256, 1 }, { 256, 256, 256, 256 } };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto const path = dir / "picture.png";
        test::write_file(path, png_file(c.width, c.height));
        auto reply = overlay::overlay_image(path.string());
        ASSERT_TRUE(reply) << reply.error();
        auto const image = image_of(*reply);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->width, c.replied_width);
        EXPECT_EQ(image->height, c.replied_height);
        if (c.replied_width == c.width) {
            EXPECT_EQ(image->at(0, 0)[0], 250); // kept as it was, not redrawn
        }
    }
}

TEST(OverlayImage, ChoosesTheFormatByTheExtensionAlone)
{
    test::TempDir dir;
    auto const png = png_file(40, 20);
    struct Case {
        char const* name;
        bool read;
    };
    // The files written hold the same valid PNG, so only the name can make the difference.
    Case const cases[] = {
        { "upper.PNG", true },
        { "picture.bmp", false },
        { "no-extension", false },
        { "a-png-in-disguise.jpg", false },
        { "not-there.png", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string_view(c.name) != "not-there.png")
            test::write_file(dir / c.name, png);
        auto reply = overlay::overlay_image((dir / c.name).string());
        EXPECT_EQ(reply.has_value(), c.read);
        if (!reply) {
            EXPECT_TRUE(reply.error().starts_with("Couldn't read image: ")) << reply.error();
        }
    }
}

} // namespace
