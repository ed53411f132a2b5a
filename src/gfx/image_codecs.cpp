#include "gfx/image_codecs.h"

#include "core/error_text.h"
#include "core/grouped_number.h"
#include "platform/ascii.h"
#include "platform/regular_file.h"

#include <memory>
#include <png.h>
#include <turbojpeg.h>
#include <webp/decode.h>
#include <webp/encode.h>

namespace gfx {

namespace {

// What every failure to read an image file starts with.
constexpr std::string_view READ_FAILED = "Couldn't read image: ";

std::expected<void, std::string> check_size(std::uint64_t width, std::uint64_t height)
{
    if (width == 0 || height == 0)
        return std::unexpected(std::string("The image has no pixels."));
    std::string const size = "The image is " + core::grouped_number(width) + " × " + core::grouped_number(height) + " pixels";
    if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) {
        return std::unexpected(size + "; an image may be at most " + core::grouped_number(MAX_IMAGE_SIDE)
            + " pixels wide and " + core::grouped_number(MAX_IMAGE_SIDE) + " tall.");
    }
    if (width * height > MAX_IMAGE_PIXELS) {
        return std::unexpected(size + ", " + core::grouped_number(width * height) + " in all; an image may have at most "
            + core::grouped_number(MAX_IMAGE_PIXELS) + " (8,192 × 8,192).");
    }
    return {};
}

RgbaImage blank_image(std::uint32_t width, std::uint32_t height)
{
    RgbaImage image { width, height, {} };
    image.pixels.resize(image.pixel_count() * 4);
    return image;
}

// libpng's simplified interface: it turns every PNG colour type and depth into 8-bit RGBA itself.
class PngImage {
public:
    PngImage()
    {
        m_image.version = PNG_IMAGE_VERSION;
        m_image.opaque = nullptr;
    }
    PngImage(PngImage const&) = delete;
    PngImage& operator=(PngImage const&) = delete;
    ~PngImage() { png_image_free(&m_image); }

    png_image* operator->() { return &m_image; }
    png_image* get() { return &m_image; }
    std::string error() const
    {
        std::string message(m_image.message);
        return message.empty() ? std::string("The PNG data could not be read.") : message;
    }

private:
    png_image m_image {};
};

std::expected<RgbaImage, std::string> decode_png(std::string_view bytes)
{
    PngImage png;
    if (!png_image_begin_read_from_memory(png.get(), bytes.data(), bytes.size()))
        return std::unexpected(png.error());
    if (auto size = check_size(png->width, png->height); !size)
        return std::unexpected(size.error());
    png->format = PNG_FORMAT_RGBA;
    // Left to itself, libpng takes 16-bit samples that come without gAMA or sRGB for linear light
    // and brightens them on the way to 8 bits; every viewer shows them as sRGB, as it does 8-bit
    // ones. A file that states its gamma is still converted as it says.
    png->flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    auto image = blank_image(png->width, png->height);
    if (!png_image_finish_read(png.get(), nullptr, image.pixels.data(), 0, nullptr))
        return std::unexpected(png.error());
    return image;
}

struct TurboJpegCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpeg = std::unique_ptr<void, TurboJpegCloser>;

std::expected<RgbaImage, std::string> decode_jpeg(std::string_view bytes)
{
    TurboJpeg jpeg(tjInitDecompress());
    if (!jpeg)
        return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
    auto const* data = reinterpret_cast<unsigned char const*>(bytes.data());
    auto const size = static_cast<unsigned long>(bytes.size());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colour_space = 0;
    if (tjDecompressHeader3(jpeg.get(), data, size, &width, &height, &subsampling, &colour_space) != 0)
        return std::unexpected(std::string(tjGetErrorStr2(jpeg.get())));
    if (auto checked = check_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height)); !checked)
        return std::unexpected(checked.error());
    auto image = blank_image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    // Progressive files with an absurd number of scans are a known way to make a small file take
    // minutes to decode; the limit refuses them.
    int const flags = TJFLAG_ACCURATEDCT | TJFLAG_LIMITSCANS;
    if (tjDecompress2(jpeg.get(), data, size, image.pixels.data(), width, 0, height, TJPF_RGBA, flags) != 0) {
        // A warning (a few stray bytes, say) still leaves a whole image, as every viewer shows it.
        if (tjGetErrorCode(jpeg.get()) != TJERR_WARNING)
            return std::unexpected(std::string(tjGetErrorStr2(jpeg.get())));
    }
    return image;
}

std::string webp_status_text(VP8StatusCode status)
{
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
        return "Not enough memory to decode the WebP image.";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return "The WebP image uses a feature that can't be read (an animation, say).";
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return "The WebP data ends too early.";
    default:
        return "The data is not a valid WebP image.";
    }
}

std::expected<RgbaImage, std::string> decode_webp(std::string_view bytes)
{
    auto const* data = reinterpret_cast<std::uint8_t const*>(bytes.data());
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return std::unexpected(std::string("The WebP decoder could not be started."));
    if (auto status = WebPGetFeatures(data, bytes.size(), &config.input); status != VP8_STATUS_OK)
        return std::unexpected(webp_status_text(status));
    if (config.input.has_animation)
        return std::unexpected(webp_status_text(VP8_STATUS_UNSUPPORTED_FEATURE));
    auto const width = static_cast<std::uint64_t>(config.input.width);
    auto const height = static_cast<std::uint64_t>(config.input.height);
    if (auto checked = check_size(width, height); !checked)
        return std::unexpected(checked.error());
    auto image = blank_image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.pixels.data();
    config.output.u.RGBA.stride = static_cast<int>(width * 4);
    config.output.u.RGBA.size = image.pixels.size();
    auto const status = WebPDecode(data, bytes.size(), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return std::unexpected(webp_status_text(status));
    return image;
}

std::string read_error_text(std::error_code error)
{
    if (error == std::errc::file_too_large)
        return "The file is larger than " + std::to_string(MAX_IMAGE_FILE_BYTES >> 20) + " MiB.";
    return core::io_error_text(error);
}

} // namespace

std::optional<ImageFormat> image_format_from_name(std::filesystem::path const& path)
{
    auto const extension = path.filename().extension().string();
    if (extension.size() < 2)
        return std::nullopt;
    auto const name = platform::lower_ascii(std::string_view(extension).substr(1));
    if (name == "png")
        return ImageFormat::Png;
    if (name == "jpg" || name == "jpeg")
        return ImageFormat::Jpeg;
    if (name == "webp")
        return ImageFormat::Webp;
    return std::nullopt;
}

std::expected<RgbaImage, std::string> decode_image(std::string_view bytes, ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png:
        return decode_png(bytes);
    case ImageFormat::Jpeg:
        return decode_jpeg(bytes);
    case ImageFormat::Webp:
        return decode_webp(bytes);
    }
    return std::unexpected(std::string("Unknown image format."));
}

std::expected<EncodedImage, std::string> read_encoded_image(std::filesystem::path const& path)
{
    auto bytes = platform::read_regular_file(path, MAX_IMAGE_FILE_BYTES);
    if (!bytes)
        return std::unexpected(std::string(READ_FAILED) + read_error_text(bytes.error()));
    auto const format = image_format_from_name(path);
    if (!format)
        return std::unexpected(std::string(READ_FAILED) + "The file name doesn't end in .png, .jpg, .jpeg or .webp.");
    return EncodedImage { std::move(*bytes), *format };
}

std::optional<std::uint64_t> announced_pixels(EncodedImage const& image)
{
    switch (image.format) {
    case ImageFormat::Png: {
        PngImage png;
        if (!png_image_begin_read_from_memory(png.get(), image.bytes.data(), image.bytes.size()))
            return std::nullopt;
        return std::uint64_t { png->width } * png->height;
    }
    case ImageFormat::Jpeg: {
        TurboJpeg jpeg(tjInitDecompress());
        int width = 0;
        int height = 0;
        int subsampling = 0;
        int colour_space = 0;
        if (!jpeg
            || tjDecompressHeader3(jpeg.get(), reinterpret_cast<unsigned char const*>(image.bytes.data()),
                   static_cast<unsigned long>(image.bytes.size()), &width, &height, &subsampling, &colour_space)
                != 0)
            return std::nullopt;
        return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    }
    case ImageFormat::Webp: {
        int width = 0;
        int height = 0;
        if (!WebPGetInfo(reinterpret_cast<std::uint8_t const*>(image.bytes.data()), image.bytes.size(), &width, &height))
            return std::nullopt;
        return static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    }
    }
    return std::nullopt;
}

std::expected<RgbaImage, std::string> decode_image_file(EncodedImage const& file)
{
    auto image = decode_image(file.bytes, file.format);
    if (!image)
        return std::unexpected(std::string(READ_FAILED) + image.error());
    return image;
}

std::expected<RgbaImage, std::string> read_image_file(std::filesystem::path const& path)
{
    auto file = read_encoded_image(path);
    if (!file)
        return std::unexpected(file.error());
    return decode_image_file(*file);
}

std::expected<std::string, std::string> encode_png(RgbaImage const& image)
{
    if (image.width == 0 || image.height == 0 || image.pixels.size() != image.pixel_count() * 4)
        return std::unexpected(std::string("The image to encode has no pixels or the wrong number of them."));
    PngImage png;
    png->width = image.width;
    png->height = image.height;
    png->format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    if (!png_image_write_get_memory_size(*png.get(), size, 0, image.pixels.data(), 0, nullptr))
        return std::unexpected(png.error());
    std::string bytes(size, '\0');
    if (!png_image_write_to_memory(png.get(), bytes.data(), &size, 0, image.pixels.data(), 0, nullptr))
        return std::unexpected(png.error());
    bytes.resize(size);
    return bytes;
}

std::expected<std::string, std::string> encode_webp_lossless(RgbaImage const& image)
{
    if (image.width == 0 || image.height == 0 || image.pixels.size() != image.pixel_count() * 4)
        return std::unexpected(std::string("The image to encode has no pixels or the wrong number of them."));
    WebPConfig config;
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, 1))
        return std::unexpected(std::string("The WebP encoder could not be started."));
    // Keeps the colour under fully transparent pixels too, so decoding gives back every byte.
    config.exact = 1;
    WebPPicture picture;
    if (!WebPPictureInit(&picture))
        return std::unexpected(std::string("The WebP encoder could not be started."));
    std::unique_ptr<WebPPicture, decltype(&WebPPictureFree)> const owned(&picture, WebPPictureFree);
    picture.use_argb = 1;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    if (!WebPPictureImportRGBA(&picture, image.pixels.data(), static_cast<int>(image.width * 4)))
        return std::unexpected(std::string("Not enough memory to encode the WebP image."));
    std::string bytes;
    picture.custom_ptr = &bytes;
    picture.writer = [](std::uint8_t const* data, std::size_t size, WebPPicture const* written) {
        static_cast<std::string*>(written->custom_ptr)->append(reinterpret_cast<char const*>(data), size);
        return 1;
    };
    if (!WebPEncode(&config, &picture))
        return std::unexpected(
            "The WebP image could not be encoded (error " + std::to_string(picture.error_code) + ").");
    // The writer grows the string in steps; what is kept should take only its own bytes.
    bytes.shrink_to_fit();
    return bytes;
}

} // namespace gfx
