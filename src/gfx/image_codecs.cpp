#include "gfx/image_codecs.h"

#include "core/error_text.h"
#include "gfx/decoded_size.h"
#include "gfx/jpeg_decoder.h"
#include "platform/ascii.h"
#include "platform/memory_stream.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <png.h>
#include <webp/decode.h>
#include <webp/encode.h>

namespace gfx {

namespace {

// What every failure to read an image file starts with.
constexpr std::string_view READ_FAILED = "Couldn't read image: ";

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

// libpng's own reader of bytes in memory refuses to read past their end in these words; a stream
// that ends says only "Read Error".
constexpr std::string_view PNG_READ_PAST_END = "read beyond end of data";

std::expected<RgbaImage, std::string> decode_png(std::string_view bytes, DecodeSteps const& steps)
{
    PngImage png;
    // The simplified interface tells nothing while it decodes, but reads its input as it goes:
    // fed through a stream, the bytes it has taken tell how far it has come. When no one asks
    // (or there is no memory for a stream) the bytes are read where they are, and the progress
    // is told at the end.
    bool sized = false;
    auto const told = [&](std::uint64_t so_far) {
        if (sized && steps.progressed)
            steps.progressed(so_far, bytes.size());
    };
    auto const stream = bytes.empty() || !steps.progressed ? nullptr : platform::open_memory_stream(bytes, told);
    bool const begun = stream ? png_image_begin_read_from_stdio(png.get(), stream.get())
                              : png_image_begin_read_from_memory(png.get(), bytes.data(), bytes.size());
    auto const failed = [&] {
        auto message = png.error();
        if (stream && message == "Read Error" && std::feof(stream.get()))
            message = PNG_READ_PAST_END;
        return std::unexpected(message);
    };
    if (!begun)
        return failed();
    if (auto size = check_image_size(png->width, png->height); !size)
        return std::unexpected(size.error());
    png->format = PNG_FORMAT_RGBA;
    // Left to itself, libpng takes 16-bit samples that come without gAMA or sRGB for linear light
    // and brightens them on the way to 8 bits; every viewer shows them as sRGB, as it does 8-bit
    // ones. A file that states its gamma is still converted as it says.
    png->flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    auto image = blank_image(png->width, png->height, steps);
    // What the header took counts with the first bytes told after the size.
    sized = true;
    if (!png_image_finish_read(png.get(), nullptr, image.pixels.data(), 0, nullptr))
        return failed();
    // Whatever follows the image, unread, counts as done with it.
    told(bytes.size());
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

struct WebpDecoderCloser {
    void operator()(WebPIDecoder* decoder) const { WebPIDelete(decoder); }
};

// When someone asks how far a WebP's decoding has come, its bytes are handed to the incremental
// decoder in about this many pieces, each decoding the rows it completes: the same pixels as in
// one piece.
constexpr std::size_t WEBP_PIECES = 64;
constexpr std::size_t WEBP_LEAST_PIECE = 4 << 10;

std::expected<RgbaImage, std::string> decode_webp(std::string_view bytes, DecodeSteps const& steps)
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
    if (auto checked = check_image_size(width, height); !checked)
        return std::unexpected(checked.error());
    auto image = blank_image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), steps);
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = image.pixels.data();
    config.output.u.RGBA.stride = static_cast<int>(width * 4);
    config.output.u.RGBA.size = image.pixels.size();
    auto status = VP8_STATUS_OUT_OF_MEMORY;
    if (std::unique_ptr<WebPIDecoder, WebpDecoderCloser> const decoder { WebPIDecode(nullptr, 0, &config) }) {
        auto const piece = steps.progressed ? std::max(bytes.size() / WEBP_PIECES, WEBP_LEAST_PIECE) : bytes.size();
        std::size_t given = 0;
        do {
            given = std::min(bytes.size(), given + piece);
            // The decoder reads the bytes where they are, each time from the first.
            status = WebPIUpdate(decoder.get(), data, given);
            int rows = 0;
            if (steps.progressed && WebPIDecGetRGB(decoder.get(), &rows, nullptr, nullptr, nullptr) != nullptr)
                steps.progressed(static_cast<std::uint64_t>(rows), height);
        } while (status == VP8_STATUS_SUSPENDED && given < bytes.size());
    }
    WebPFreeDecBuffer(&config.output);
    // Waiting for more bytes once all are given: the file ends too early.
    if (status == VP8_STATUS_SUSPENDED)
        status = VP8_STATUS_NOT_ENOUGH_DATA;
    if (status != VP8_STATUS_OK)
        return std::unexpected(webp_status_text(status));
    if (steps.progressed)
        steps.progressed(height, height);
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

std::expected<RgbaImage, std::string> decode_image(std::string_view bytes, ImageFormat format, DecodeSteps const& steps)
{
    switch (format) {
    case ImageFormat::Png:
        return decode_png(bytes, steps);
    case ImageFormat::Jpeg:
        return decode_jpeg(bytes, steps);
    case ImageFormat::Webp:
        return decode_webp(bytes, steps);
    }
    return std::unexpected(std::string("Unknown image format."));
}

std::expected<EncodedImage, std::string> read_encoded_image(
    std::filesystem::path const& path, platform::ReadSoFar const& so_far)
{
    auto bytes = platform::read_regular_file(path, MAX_IMAGE_FILE_BYTES, so_far);
    if (!bytes)
        return std::unexpected(std::string(READ_FAILED) + read_error_text(bytes.error()));
    auto const format = image_format_from_name(path);
    if (!format)
        return std::unexpected(std::string(READ_FAILED) + "The file name doesn't end in .png, .jpg, .jpeg or .webp.");
    return EncodedImage { std::move(*bytes), *format };
}

std::optional<ImageSize> announced_size(std::string_view bytes, ImageFormat format)
{
    switch (format) {
    case ImageFormat::Png: {
        PngImage png;
        if (!png_image_begin_read_from_memory(png.get(), bytes.data(), bytes.size()))
            return std::nullopt;
        return ImageSize { png->width, png->height };
    }
    case ImageFormat::Jpeg: {
        // TurboJPEG's header reader takes a header cut short for a size of 0 × 0.
        auto const size = jpeg_header_size(bytes);
        if (!size || size->first <= 0 || size->second <= 0)
            return std::nullopt;
        return ImageSize { static_cast<std::uint32_t>(size->first), static_cast<std::uint32_t>(size->second) };
    }
    case ImageFormat::Webp: {
        int width = 0;
        int height = 0;
        if (!WebPGetInfo(reinterpret_cast<std::uint8_t const*>(bytes.data()), bytes.size(), &width, &height))
            return std::nullopt;
        return ImageSize { static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height) };
    }
    }
    return std::nullopt;
}

std::optional<std::uint64_t> announced_pixels(EncodedImage const& image)
{
    auto const size = announced_size(image.bytes, image.format);
    if (!size)
        return std::nullopt;
    return std::uint64_t { size->width } * size->height;
}

std::expected<RgbaImage, std::string> decode_image_file(EncodedImage const& file, DecodeSteps const& steps)
{
    auto image = decode_image(file.bytes, file.format, steps);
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
