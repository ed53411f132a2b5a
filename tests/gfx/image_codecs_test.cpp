#include "gfx/image_codecs.h"
#include "gfx/png_data_url.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <png.h>
#include <sodium.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <webp/encode.h>

using gfx::ImageFormat;
using gfx::RgbaImage;

namespace {

// Every pixel differs from its neighbours and the alpha channel is used, so a decoder that drops
// a channel, swaps two or misreads the stride cannot pass.
RgbaImage pattern(std::uint32_t width, std::uint32_t height)
{
    RgbaImage image { width, height, std::vector<std::uint8_t>(std::size_t { width } * height * 4) };
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            auto* p = image.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 7 + y);
            p[1] = static_cast<std::uint8_t>(y * 13);
            p[2] = static_cast<std::uint8_t>(x ^ y);
            p[3] = static_cast<std::uint8_t>(255 - x - y);
        }
    }
    return image;
}

std::string png_of(RgbaImage const& image)
{
    auto png = gfx::encode_png(image);
    EXPECT_TRUE(png.has_value()) << png.error();
    return png.value_or("");
}

std::string png_with_format(std::uint32_t width, std::uint32_t height, std::uint32_t format,
    std::vector<std::uint8_t> const& pixels)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    png_alloc_size_t size = 0;
    png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

std::string jpeg_of(RgbaImage const& image, int subsampling = TJSAMP_444)
{
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    int const result = tjCompress2(handle, image.pixels.data(), static_cast<int>(image.width), 0,
        static_cast<int>(image.height), TJPF_RGBA, &out, &size, subsampling, 100, 0);
    EXPECT_EQ(result, 0) << tjGetErrorStr2(handle);
    std::string bytes(reinterpret_cast<char const*>(out), size);
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

std::string lossless_webp_of(RgbaImage const& image)
{
    std::uint8_t* out = nullptr;
    std::size_t const size = WebPEncodeLosslessRGBA(image.pixels.data(), static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4), &out);
    std::string bytes(reinterpret_cast<char const*>(out), size);
    WebPFree(out);
    return bytes;
}

std::uint32_t crc32_of(std::string_view bytes)
{
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

void put_big_endian(std::string& bytes, std::size_t offset, std::uint32_t value, int size)
{
    for (int i = 0; i < size; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * (size - 1 - i)));
}

// A real PNG whose header announces another size, with the header's checksum made to match.
std::string png_announcing(std::uint32_t width, std::uint32_t height)
{
    auto bytes = png_of(pattern(4, 4));
    put_big_endian(bytes, 16, width, 4);
    put_big_endian(bytes, 20, height, 4);
    put_big_endian(bytes, 29, crc32_of(std::string_view(bytes).substr(12, 17)), 4);
    return bytes;
}

std::string jpeg_announcing(std::uint16_t width, std::uint16_t height)
{
    auto bytes = jpeg_of(pattern(8, 8));
    auto const frame = bytes.find("\xFF\xC0");
    EXPECT_NE(frame, std::string::npos);
    put_big_endian(bytes, frame + 5, height, 2);
    put_big_endian(bytes, frame + 7, width, 2);
    return bytes;
}

// A lossless WebP keeps its size minus one in 14 bits each, right after the signature byte.
std::string webp_announcing_largest()
{
    auto bytes = lossless_webp_of(pattern(4, 4));
    EXPECT_EQ(bytes.substr(12, 4), "VP8L");
    bytes[21] = '\xFF';
    bytes[22] = '\xFF';
    bytes[23] = '\xFF';
    bytes[24] = static_cast<char>(bytes[24] | 0x0F);
    return bytes;
}

// How a PNG says what its numbers mean, if it says anything.
enum class ColourChunk { None, Gamma, Srgb, Linear, IccProfile };

// A minimal display profile that passes libpng's checks but is not one of the sRGB profiles it
// knows, so it tells the decoder nothing about gamma.
std::string icc_profile()
{
    std::string profile(132, '\0');
    put_big_endian(profile, 0, 132, 4);
    profile.replace(12, 4, "mntr");
    profile.replace(16, 4, "RGB ");
    profile.replace(20, 4, "XYZ ");
    profile.replace(36, 4, "acsp");
    put_big_endian(profile, 68, 0x0000F6D6, 4); // the D50 white point
    put_big_endian(profile, 72, 0x00010000, 4);
    put_big_endian(profile, 76, 0x0000D32D, 4);
    return profile;
}

// One row of RGB pixels at `depth` bits per channel, written with libpng's full interface so that
// the chunk can be chosen.
std::string rgb_png(std::vector<std::uint16_t> const& samples, int depth, ColourChunk chunk)
{
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng refused the test image";
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &bytes,
        [](png_structp writer, png_bytep data, png_size_t size) {
            static_cast<std::string*>(png_get_io_ptr(writer))->append(reinterpret_cast<char const*>(data), size);
        },
        nullptr);
    auto const width = static_cast<png_uint_32>(samples.size() / 3);
    png_set_IHDR(png, info, width, 1, depth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    auto const profile = icc_profile();
    switch (chunk) {
    case ColourChunk::None:
        break;
    case ColourChunk::Gamma:
        png_set_gAMA_fixed(png, info, 45455);
        break;
    case ColourChunk::Srgb:
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
        break;
    case ColourChunk::Linear:
        png_set_gAMA_fixed(png, info, PNG_FP_1);
        break;
    case ColourChunk::IccProfile:
        png_set_iCCP(png, info, "display", PNG_COMPRESSION_TYPE_BASE,
            reinterpret_cast<png_const_bytep>(profile.data()), static_cast<png_uint_32>(profile.size()));
        break;
    }
    png_write_info(png, info);
    std::vector<png_byte> row;
    for (auto sample : samples) {
        if (depth == 16)
            row.push_back(static_cast<png_byte>(sample >> 8));
        row.push_back(static_cast<png_byte>(sample));
    }
    png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

TEST(ImageFormat, IsChosenByTheExtensionWithoutRegardToCase)
{
    struct Case {
        char const* name;
        std::optional<ImageFormat> format;
    };
    Case const cases[] = {
        { "a.png", ImageFormat::Png },
        { "A.PNG", ImageFormat::Png },
        { "dir.webp/photo.JpG", ImageFormat::Jpeg },
        { "photo.jpeg", ImageFormat::Jpeg },
        { "sky.WebP", ImageFormat::Webp },
        { "arrow.final.png", ImageFormat::Png },
        { "picture.bmp", std::nullopt },
        { "picture", std::nullopt },
        { "picture.", std::nullopt },
        { ".png", std::nullopt },
        { "png", std::nullopt },
        { "a.png.txt", std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gfx::image_format_from_name(c.name), c.format);
    }
}

TEST(ImageCodecs, PngAndLosslessWebpGiveBackTheExactPixels)
{
    auto const image = pattern(37, 11);
    for (auto [bytes, format] : { std::pair { png_of(image), ImageFormat::Png },
             std::pair { lossless_webp_of(image), ImageFormat::Webp } }) {
        SCOPED_TRACE(static_cast<int>(format));
        auto decoded = gfx::decode_image(bytes, format);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->width, 37u);
        EXPECT_EQ(decoded->height, 11u);
        EXPECT_EQ(decoded->pixels, image.pixels);
    }
}

TEST(ImageCodecs, PngWithoutColourOrAlphaBecomesOpaqueRgba)
{
    std::vector<std::uint8_t> const grey { 0, 90, 200, 255 };
    auto decoded = gfx::decode_image(png_with_format(2, 2, PNG_FORMAT_GRAY, grey), ImageFormat::Png);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->pixels,
        (std::vector<std::uint8_t> { 0, 0, 0, 255, 90, 90, 90, 255, 200, 200, 200, 255, 255, 255, 255, 255 }));

    std::vector<std::uint8_t> const rgb { 10, 20, 30, 40, 50, 60 };
    decoded = gfx::decode_image(png_with_format(2, 1, PNG_FORMAT_RGB, rgb), ImageFormat::Png);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->pixels, (std::vector<std::uint8_t> { 10, 20, 30, 255, 40, 50, 60, 255 }));
}

TEST(ImageCodecs, SixteenBitPngLooksAsItsEightBitTwinWhateverItSaysAboutColour)
{
    // A 16-bit sample v × 257 is the 8-bit sample v at full precision.
    std::vector<std::uint16_t> const eight { 128, 64, 32, 0, 255, 200 };
    std::vector<std::uint16_t> sixteen;
    for (auto sample : eight)
        sixteen.push_back(static_cast<std::uint16_t>(sample * 257));

    // Without anything said about colour, the numbers are taken as they stand, as for 8 bits.
    auto plain = gfx::decode_image(rgb_png(sixteen, 16, ColourChunk::None), ImageFormat::Png);
    ASSERT_TRUE(plain.has_value()) << plain.error();
    EXPECT_EQ(plain->pixels, (std::vector<std::uint8_t> { 128, 64, 32, 255, 0, 255, 200, 255 }));

    struct Case {
        char const* what;
        ColourChunk chunk;
    };
    Case const cases[] = {
        { "no chunk", ColourChunk::None },
        { "gAMA 1/2.2", ColourChunk::Gamma },
        { "sRGB", ColourChunk::Srgb },
        { "linear gAMA", ColourChunk::Linear },
        { "iCCP", ColourChunk::IccProfile },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto wide = gfx::decode_image(rgb_png(sixteen, 16, c.chunk), ImageFormat::Png);
        auto narrow = gfx::decode_image(rgb_png(eight, 8, c.chunk), ImageFormat::Png);
        ASSERT_TRUE(wide.has_value()) << wide.error();
        ASSERT_TRUE(narrow.has_value()) << narrow.error();
        ASSERT_EQ(wide->pixels.size(), narrow->pixels.size());
        for (std::size_t i = 0; i < wide->pixels.size(); ++i)
            EXPECT_NEAR(wide->pixels[i], narrow->pixels[i], 1) << "byte " << i;
    }
}

TEST(ImageCodecs, JpegDecodesToOpaqueRgbaCloseToTheSource)
{
    auto const source = RgbaImage::filled(16, 8, { 200, 40, 90, 255 });
    for (int subsampling : { TJSAMP_444, TJSAMP_420, TJSAMP_GRAY }) {
        SCOPED_TRACE(subsampling);
        auto decoded = gfx::decode_image(jpeg_of(source, subsampling), ImageFormat::Jpeg);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        ASSERT_EQ(decoded->width, 16u);
        ASSERT_EQ(decoded->height, 8u);
        auto const* p = decoded->at(5, 3);
        if (subsampling == TJSAMP_GRAY) {
            EXPECT_EQ(p[0], p[1]);
            EXPECT_EQ(p[1], p[2]);
        } else {
            EXPECT_NEAR(p[0], 200, 3);
            EXPECT_NEAR(p[1], 40, 3);
            EXPECT_NEAR(p[2], 90, 3);
        }
        EXPECT_EQ(p[3], 255);
    }
}

TEST(ImageCodecs, BrokenDataFailsWithTheCodecsText)
{
    auto const png = png_of(pattern(64, 64));
    auto const jpeg = jpeg_of(pattern(64, 64));
    auto const webp = lossless_webp_of(pattern(64, 64));
    struct Case {
        char const* what;
        std::string bytes;
        ImageFormat format;
    };
    Case const cases[] = {
        { "empty png", "", ImageFormat::Png },
        { "truncated png", png.substr(0, png.size() / 2), ImageFormat::Png },
        { "jpeg read as png", jpeg, ImageFormat::Png },
        { "png read as jpeg", png, ImageFormat::Jpeg },
        { "truncated jpeg header", jpeg.substr(0, 20), ImageFormat::Jpeg },
        { "png read as webp", png, ImageFormat::Webp },
        { "truncated webp", webp.substr(0, webp.size() / 2), ImageFormat::Webp },
        { "text", "hello, world", ImageFormat::Webp },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = gfx::decode_image(c.bytes, c.format);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_FALSE(decoded.error().empty());
    }
}

TEST(ImageCodecs, RefuseAnImageOverThePixelOrSideCapBeforeDecoding)
{
    struct Case {
        char const* what;
        std::string bytes;
        ImageFormat format;
        std::string message;
    };
    std::string const too_many = " in all; an image may have at most 67,108,864 (8,192 × 8,192).";
    std::string const too_long = "; an image may be at most 65,536 pixels wide and 65,536 tall.";
    Case const cases[] = {
        { "png 8193 x 8192", png_announcing(8193, 8192), ImageFormat::Png,
            "The image is 8,193 × 8,192 pixels, 67,117,056" + too_many },
        { "png 100000 x 100000", png_announcing(100000, 100000), ImageFormat::Png,
            "The image is 100,000 × 100,000 pixels" + too_long },
        { "png 1 x 65537", png_announcing(1, 65537), ImageFormat::Png, "The image is 1 × 65,537 pixels" + too_long },
        { "jpeg 65000 x 65000", jpeg_announcing(65000, 65000), ImageFormat::Jpeg,
            "The image is 65,000 × 65,000 pixels, 4,225,000,000" + too_many },
        { "webp 16384 x 16384", webp_announcing_largest(), ImageFormat::Webp,
            "The image is 16,384 × 16,384 pixels, 268,435,456" + too_many },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto decoded = gfx::decode_image(c.bytes, c.format);
        ASSERT_FALSE(decoded.has_value());
        EXPECT_EQ(decoded.error(), c.message);
    }
}

TEST(ReadImageFile, ChoosesTheDecoderByExtensionAndFramesEveryFailure)
{
    test::TempDir temp;
    auto const image = pattern(5, 3);
    test::write_file(temp / "upper.PNG", png_of(image));
    test::write_file(temp / "photo.jpg", png_of(image));
    test::write_file(temp / "picture.bmp", png_of(image));
    test::write_file(temp / "picture", png_of(image));
    std::filesystem::create_directory(temp / "folder.png");

    auto read = gfx::read_image_file(temp / "upper.PNG");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->pixels, image.pixels);

    struct Case {
        std::filesystem::path path;
        std::string message;
    };
    Case const cases[] = {
        { temp / "missing.png", "Couldn't read image: No such file or directory (os error 2)" },
        { "", "Couldn't read image: No such file or directory (os error 2)" },
        { temp / "folder.png", "Couldn't read image: Is a directory (os error 21)" },
        { temp / "picture.bmp", "Couldn't read image: The file name doesn't end in .png, .jpg, .jpeg or .webp." },
        { temp / "picture", "Couldn't read image: The file name doesn't end in .png, .jpg, .jpeg or .webp." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        read = gfx::read_image_file(c.path);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error(), c.message);
    }

    // A PNG under a JPEG name goes to the JPEG decoder, which refuses it.
    read = gfx::read_image_file(temp / "photo.jpg");
    ASSERT_FALSE(read.has_value());
    EXPECT_TRUE(read.error().starts_with("Couldn't read image: ")) << read.error();
    EXPECT_GT(read.error().size(), std::string_view("Couldn't read image: ").size());
}

TEST(ReadImageFile, RefusesAHugeFileWithoutReadingIt)
{
    test::TempDir temp;
    auto const path = temp / "huge.png";
    test::write_file(path, png_of(pattern(2, 2)));
    // Sparse: takes no disk space, and reading it would take seconds and half a gigabyte.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(gfx::MAX_IMAGE_FILE_BYTES + 1)), 0);
    auto read = gfx::read_image_file(path);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), "Couldn't read image: The file is larger than 512 MiB.");
}

TEST(EncodePng, RefusesAnImageWithoutPixelsOrWithTheWrongBufferSize)
{
    EXPECT_FALSE(gfx::encode_png(RgbaImage {}).has_value());
    RgbaImage short_buffer { 4, 4, std::vector<std::uint8_t>(60) };
    EXPECT_FALSE(gfx::encode_png(short_buffer).has_value());
    EXPECT_FALSE(gfx::png_data_url(short_buffer).has_value());
}

TEST(EncodeWebpLossless, EveryByteDecodesBackAsItWasAndABadImageIsRefused)
{
    // The pattern's alpha runs from opaque to fully transparent, where the colour must stay too.
    for (auto const& image :
        { pattern(1, 1), pattern(37, 19), pattern(200, 120), RgbaImage::filled(64, 48, { 9, 8, 7, 0 }) }) {
        auto webp = gfx::encode_webp_lossless(image);
        ASSERT_TRUE(webp.has_value()) << webp.error();
        EXPECT_EQ(webp->capacity(), webp->size()) << "no spare room kept";
        auto decoded = gfx::decode_image(*webp, ImageFormat::Webp);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->width, image.width);
        EXPECT_EQ(decoded->height, image.height);
        EXPECT_TRUE(decoded->pixels == image.pixels) << image.width << "x" << image.height;
    }
    EXPECT_FALSE(gfx::encode_webp_lossless(RgbaImage {}).has_value());
    EXPECT_FALSE(gfx::encode_webp_lossless(RgbaImage { 4, 4, std::vector<std::uint8_t>(60) }).has_value());
}

TEST(PngDataUrl, HoldsThePngInPaddedStandardBase64)
{
    for (std::uint32_t width : { 1u, 2u, 3u, 17u }) {
        SCOPED_TRACE(width);
        auto const image = pattern(width, 2);
        auto url = gfx::png_data_url(image);
        ASSERT_TRUE(url.has_value()) << url.error();
        std::string const prefix = "data:image/png;base64,";
        ASSERT_TRUE(url->starts_with(prefix));
        auto const text = url->substr(prefix.size());
        EXPECT_EQ(text.size() % 4, 0u);
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);

        std::string bytes(text.size(), '\0');
        std::size_t size = 0;
        ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                      text.size(), nullptr, &size, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
        bytes.resize(size);
        EXPECT_EQ(bytes, png_of(image));
    }
}

} // namespace
