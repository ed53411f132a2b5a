/*
 * Checks that pictures survive the trip through the PNG, JPEG and WebP code, that bad or oversized
 * input is refused with the right words, and that decoding reports its progress. The helpers
 * compute pictures by arithmetic and encode them in memory with the codec libraries, and some then
 * patch header bytes so that a small file claims a huge size. The tests hand those bytes to the
 * gfx functions and compare pixels, error texts or the order of the callbacks. For PNG and WebP, a
 * second decoder built on one plain library call supplies the expected result. Noise comes from
 * generators with fixed seeds, so each run sees the same pictures.
 */
#include "gfx/image_codecs.h"
#include "gfx/png_data_url.h"
#include "same_decode.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <png.h>
#include <sodium.h>
#include <turbojpeg.h>
#include <unistd.h>
#include <webp/decode.h>
#include <webp/encode.h>

using gfx::ImageFormat;
using gfx::RgbaImage;

namespace {

// Every pixel differs from its neighbours and the alpha channel is used, so a decoder that drops
// a channel, swaps two or misreads the stride cannot pass.
RgbaImage pattern(std::uint32_t width, std::uint32_t height)
{
    // The braces turn width into a size_t before the multiplication, so the byte count is not
    // computed in 32 bits. The order is width, height, then four bytes per pixel with no gap
    // between rows.
    RgbaImage image { width, height, std::vector<std::uint8_t>(std::size_t { width } * height * 4) };
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            auto* p = image.at(x, y);
            // The casts keep the low eight bits, so values wrap instead of saturating. Pixel (1,
            // 0) is 7, 0, 1, 254 and pixel (0, 1) is 1, 13, 1, 254.
            p[0] = static_cast<std::uint8_t>(x * 7 + y);
            p[1] = static_cast<std::uint8_t>(y * 13);
            p[2] = static_cast<std::uint8_t>(x ^ y);
            // Alpha falls by one per step right or down. It reaches 0 where x + y is 255 and wraps
            // to 255 just after, so a 200 x 120 pattern holds fully transparent pixels, while at
            // 37 x 19 the lowest alpha is 255 - 36 - 18 = 201.
            p[3] = static_cast<std::uint8_t>(255 - x - y);
        }
    }
    return image;
}

std::string png_of(RgbaImage const& image)
{
    // This uses the project's own encoder, so tests built on it exercise encoder and decoder
    // together. A failed encode is recorded with EXPECT, since ASSERT can't be used in a function
    // that returns a value, and the caller then goes on with an empty string.
    auto png = gfx::encode_png(image);
    EXPECT_TRUE(png.has_value()) << png.error();
    return png.value_or("");
}

std::string png_with_format(std::uint32_t width, std::uint32_t height, std::uint32_t format,
    std::vector<std::uint8_t> const& pixels)
{
    // Uses libpng's simplified interface, which takes the pixels in the layout that `format`
    // names. The file then has that layout too, so a grey or RGB image arrives without the
    // channels the decoder has to add.
    png_image image {};
    // libpng checks the version field on entry, so it has to be set before the first call.
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = format;
    png_alloc_size_t size = 0;
    // A sizing pass: libpng encodes without storing and puts the length in `size`. The next call
    // encodes again into a buffer of that length, and a row stride of 0 tells both that rows
    // follow each other without padding.
    png_image_write_get_memory_size(image, size, 0, pixels.data(), 0, nullptr);
    std::string bytes(size, '\0');
    png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels.data(), 0, nullptr);
    bytes.resize(size);
    return bytes;
}

std::string jpeg_of(RgbaImage const& image, int subsampling = TJSAMP_444)
{
    // Quality is the highest, 100, so that losses come mainly from the colour conversion and the
    // chosen subsampling. The default 4:4:4 keeps colour at full resolution, and the source's
    // alpha is dropped because JPEG has none.
    tjhandle handle = tjInitCompress();
    // A null pointer with size 0 asks TurboJPEG to allocate the output itself, which is why it is
    // copied into the string and then released with tjFree. The error text is read while the
    // handle still exists.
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
    // This simple call keeps the pixels exact except under an alpha of 0, where libwebp may change
    // the hidden colour to compress better. A test that expects equal bytes needs a picture
    // without such pixels. The last number is the row length in bytes, four per pixel.
    std::size_t const size = WebPEncodeLosslessRGBA(image.pixels.data(), static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4), &out);
    std::string bytes(reinterpret_cast<char const*>(out), size);
    WebPFree(out);
    return bytes;
}

std::uint32_t crc32_of(std::string_view bytes)
{
    // The CRC-32 that PNG stores after each chunk, computed bit by bit without a table: start from
    // all ones, feed in each byte from its low bit, and return the complement.
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // Subtracting the low bit from zero gives a mask of all ones when the bit is 1 and zero
        // when it is 0, so the polynomial is applied just when a 1 is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0u - (crc & 1)));
    }
    return ~crc;
}

void put_big_endian(std::string& bytes, std::size_t offset, std::uint32_t value, int size)
{
    // Writes the most significant byte first, over bytes that must already be there, since the
    // string doesn't grow. With size 4, 8193 becomes 00 00 20 01; with size 2, 65000 becomes FD
    // E8.
    for (int i = 0; i < size; ++i)
        bytes[offset + i] = static_cast<char>(value >> (8 * (size - 1 - i)));
}

// A real PNG whose header announces another size, with the header's checksum made to match.
std::string png_announcing(std::uint32_t width, std::uint32_t height)
{
    // A PNG starts with an 8-byte signature, then the header chunk: its length at 8, its type at
    // 12, the width at 16, the height at 20, five more bytes, and the checksum at 29.
    auto bytes = png_of(pattern(4, 4));
    put_big_endian(bytes, 16, width, 4);
    put_big_endian(bytes, 20, height, 4);
    // The checksum covers the chunk's type and data, 4 + 13 = 17 bytes from offset 12, but not its
    // length. It has to be computed after both sizes are in place, or libpng would refuse the file
    // for its checksum before the size mattered.
    put_big_endian(bytes, 29, crc32_of(std::string_view(bytes).substr(12, 17)), 4);
    return bytes;
}

std::string jpeg_announcing(std::uint16_t width, std::uint16_t height)
{
    auto bytes = jpeg_of(pattern(8, 8));
    // Looks for the marker of a baseline frame header, which jpeg_of writes because it doesn't ask
    // for a progressive file. After the two marker bytes come a 2-byte length and a 1-byte
    // precision, so the height is at +5 and the width, which comes second, at +7. JPEG has no
    // checksum to mend.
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
    // The RIFF header takes 12 bytes and the chunk's tag and length 8 more, so the signature byte
    // is at 20 and the sizes start at 21. The offsets below hold just for a file whose first chunk
    // is VP8L, hence this check.
    EXPECT_EQ(bytes.substr(12, 4), "VP8L");
    bytes[21] = '\xFF';
    bytes[22] = '\xFF';
    bytes[23] = '\xFF';
    // Two fields of 14 bits make 28: three whole bytes and the low four bits of this one. The
    // upper four bits hold the alpha hint and the version, and the OR leaves them alone. All ones
    // is 16383, which means 16384 pixels a side.
    bytes[24] = static_cast<char>(bytes[24] | 0x0F);
    return bytes;
}

// How a PNG says what its numbers mean, if it says anything.
enum class ColourChunk { None, Gamma, Srgb, Linear, IccProfile };

// A minimal display profile that passes libpng's checks but is not one of the sRGB profiles it
// knows, so it tells the decoder nothing about gamma.
std::string icc_profile()
{
    // The length is a 128-byte ICC header plus a 4-byte tag count, left at zero. The profile's
    // first field repeats this length, and libpng compares the two, so a change to one needs the
    // same change in the other.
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

// Has to run before png_write_info, which is the call that writes the chunks set here into the
// file.
void set_colour_chunk(png_structp png, png_infop info, ColourChunk chunk)
{
    auto const profile = icc_profile();
    switch (chunk) {
    case ColourChunk::None:
        break;
    case ColourChunk::Gamma:
        // libpng's fixed-point gamma is scaled by 100,000, so 45455 stands for 0.45455, about
        // 1/2.2. PNG_FP_1 in the linear case is 100,000, a gamma of exactly 1.
        png_set_gAMA_fixed(png, info, 45455);
        break;
    case ColourChunk::Srgb:
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
        break;
    case ColourChunk::Linear:
        png_set_gAMA_fixed(png, info, PNG_FP_1);
        break;
    case ColourChunk::IccProfile:
        png_set_iCCP(png, info, "display", PNG_COMPRESSION_TYPE_BASE, reinterpret_cast<png_const_bytep>(profile.data()),
            static_cast<png_uint_32>(profile.size()));
        break;
    }
}

// The bytes `write` makes with libpng's full writer, handed its structures; nothing, and a
// failure of the test, when libpng refuses them.
std::string written_png(std::function<void(png_structp, png_infop)> const& write)
{
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this point with a non-zero result, also from
    // calls made inside `write`. The string is declared before it, so it is still in scope after
    // the jump, and returning an empty value drops whatever had been written so far.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng refused the test image";
        png_destroy_write_struct(&png, &info);
        return {};
    }
    // libpng hands over its output in pieces, and the lambda appends each one to `bytes`, which it
    // gets back through the I/O pointer. That has to be in place before `write` runs.
    png_set_write_fn(
        png, &bytes,
        [](png_structp writer, png_bytep data, png_size_t size) {
            static_cast<std::string*>(png_get_io_ptr(writer))->append(reinterpret_cast<char const*>(data), size);
        },
        nullptr);
    write(png, info);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

// One row of RGB pixels at `depth` bits per channel, written with libpng's full interface so that
// the chunk can be chosen.
std::string rgb_png(std::vector<std::uint16_t> const& samples, int depth, ColourChunk chunk)
{
    return written_png([&](png_structp png, png_infop info) {
        // Three samples make a pixel, so the sample count should be a multiple of three. Six
        // samples give an image two pixels wide and one tall, and the single row written below is
        // all of it.
        auto const width = static_cast<png_uint_32>(samples.size() / 3);
        png_set_IHDR(png, info, width, 1, depth, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
            PNG_FILTER_TYPE_DEFAULT);
        set_colour_chunk(png, info, chunk);
        png_write_info(png, info);
        std::vector<png_byte> row;
        for (auto sample : samples) {
            // PNG stores 16-bit samples with the high byte first: 128 x 257 = 32896 becomes 80 80.
            // At 8 bits just the low byte is written, so samples must then be at most 255.
            if (depth == 16)
                row.push_back(static_cast<png_byte>(sample >> 8));
            row.push_back(static_cast<png_byte>(sample));
        }
        png_write_row(png, row.data());
        png_write_end(png, nullptr);
    });
}

// What a PNG is made of, for libpng's full writer.
struct PngKind {
    int colour_type = PNG_COLOR_TYPE_RGB_ALPHA;
    int depth = 8;
    bool interlaced = false;
    bool transparency = false; // tRNS: half the palette's entries, or the first pixel's colour
    ColourChunk chunk = ColourChunk::None;
    // Neither side is a multiple of eight, so shallow rows end in a partly filled byte: 37 pixels
    // at 1 bit take four whole bytes and five bits of a fifth.
    std::uint32_t width = 37;
    std::uint32_t height = 23;
};

int channels_of(int colour_type)
{
    // Counts samples per pixel as the file stores them. A palette image therefore has one, its
    // index, even though it decodes to colour and perhaps alpha.
    switch (colour_type) {
    case PNG_COLOR_TYPE_GRAY:
    case PNG_COLOR_TYPE_PALETTE:
        return 1;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
        return 2;
    case PNG_COLOR_TYPE_RGB:
        return 3;
    default:
        return 4;
    }
}

// Every sample of every depth differs from its neighbours, and grainy enough not to compress to
// nothing.
std::string png_of_kind(PngKind const& kind)
{
    // The order inside matters: header first, then palette, transparency and colour chunk, then
    // png_write_info, then the rows. The samples are made before the transparency is set because
    // the key colour comes from the first pixel.
    return written_png([&](png_structp png, png_infop info) {
        png_set_IHDR(png, info, kind.width, kind.height, kind.depth, kind.colour_type,
            kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
            PNG_FILTER_TYPE_DEFAULT);
        int const channels = channels_of(kind.colour_type);
        // The largest sample a depth can hold: 1 at 1 bit, 15 at 4 bits, 65535 at 16 bits. It also
        // serves as the mask that keeps samples in range and as the last palette index.
        unsigned const top = (1u << kind.depth) - 1;
        std::uint32_t state = 5;
        auto const sample = [&](std::uint32_t x, std::uint32_t y, int channel) {
            // The state moves on with each call, so a sample depends on how many were drawn before
            // it as well as on its position. Calling this in another order gives another picture.
            state = state * 1664525u + 1013904223u;
            // The factor spreads the pattern over deeper samples: it is 1 below 8 bits, 2 at 8
            // bits and 258 at 16. Pixel (1, 0), channel 0 is thus 14 at 8 bits and 1806 at 16,
            // plus a noise of 0 to 7 from the state's top three bits.
            return ((x * 7 + y * 13 + static_cast<unsigned>(channel) * 101) * (top / 255 + 1) + (state >> 29)) & top;
        };
        std::vector<png_color> palette;
        std::vector<png_byte> alphas;
        if (kind.colour_type == PNG_COLOR_TYPE_PALETTE) {
            // Fills all 2^depth entries, so that every index the generator can draw has a colour.
            // The casts let the components wrap at 256.
            for (unsigned i = 0; i <= top; ++i)
                palette.push_back({ static_cast<png_byte>(i * 37), static_cast<png_byte>(255 - i * 11),
                    static_cast<png_byte>(i * 5) });
            png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
            // Gives alphas to the first half of the entries, and PNG treats entries past the end
            // of that list as opaque. With 16 entries the eight values run 0, 15, 31 and so on up
            // to 111.
            for (unsigned i = 0; i < palette.size() / 2; ++i)
                alphas.push_back(static_cast<png_byte>(i * 255 / palette.size()));
        }
        std::vector<std::vector<std::uint16_t>> rows(kind.height);
        for (std::uint32_t y = 0; y < kind.height; ++y) {
            for (std::uint32_t x = 0; x < kind.width; ++x) {
                for (int c = 0; c < channels; ++c)
                    rows[y].push_back(static_cast<std::uint16_t>(sample(x, y, c)));
            }
        }
        if (kind.transparency) {
            png_color_16 key {};
            key.index = 0;
            key.gray = rows[0][0];
            // A grey key uses one sample and an RGB key three, at the image's own depth. Pixels
            // that equal the key exactly become transparent, and since it is copied from the first
            // pixel, at least that one does.
            if (channels >= 3) {
                key.red = rows[0][0];
                key.green = rows[0][1];
                key.blue = rows[0][2];
            }
            // A palette image passes its list of alphas and no key. Grey and RGB pass the key, and
            // their list is empty because it was filled for palettes alone.
            png_set_tRNS(png, info, alphas.data(), static_cast<int>(alphas.size()),
                kind.colour_type == PNG_COLOR_TYPE_PALETTE ? nullptr : &key);
        }
        set_colour_chunk(png, info, kind.chunk);
        png_write_info(png, info);
        // Samples packed as the file holds them: big-endian at 16 bits, several to a byte below 8.
        std::vector<std::vector<png_byte>> packed(kind.height);
        std::vector<png_bytep> pointers;
        for (std::uint32_t y = 0; y < kind.height; ++y) {
            // Counts the bits used in the current row. It starts again at zero for each row
            // because PNG begins every row on a byte boundary.
            unsigned bits = 0;
            for (auto const value : rows[y]) {
                if (kind.depth == 16) {
                    packed[y].push_back(static_cast<png_byte>(value >> 8));
                    packed[y].push_back(static_cast<png_byte>(value));
                    continue;
                }
                if (bits % 8 == 0)
                    packed[y].push_back(0);
                // The first sample goes into the highest bits. At depth 2 the second sample has
                // bits = 2, so it shifts by 8 - 2 - 2 = 4, and a value of 3 sets 0x30. At depth 8
                // the shift is 0 and each sample has a byte to itself.
                packed[y].back() = static_cast<png_byte>(packed[y].back() | value << (8 - kind.depth - bits % 8));
                bits += static_cast<unsigned>(kind.depth);
            }
            // The address is taken once the row is complete, since appending to it may move its
            // buffer.
            pointers.push_back(packed[y].data());
        }
        // Writes the whole image from the row pointers, going over them once for each pass when it
        // is interlaced. That is why all rows are packed before any is written.
        png_write_image(png, pointers.data());
        png_write_end(png, nullptr);
    });
}

// As decode_image decoded a PNG before it told its progress: libpng's simplified interface
// reading the bytes from memory.
std::expected<RgbaImage, std::string> png_in_one_call(std::string const& bytes)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    // Copies libpng's message out of the structure and releases what the read allocated. A fixed
    // sentence replaces an empty message, so a failure carries some text either way.
    auto const failed = [&] {
        std::string message(png.message);
        png_image_free(&png);
        return std::unexpected(message.empty() ? std::string("The PNG data could not be read.") : message);
    };
    // Reads just as far as needed to fill in the width and height, which size the pixel buffer
    // below. The pixels themselves are decoded by png_image_finish_read.
    if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()))
        return failed();
    // Has to be set between the two read calls: it asks libpng to convert any kind of PNG to 8-bit
    // RGBA, which is the layout the buffer was sized for.
    png.format = PNG_FORMAT_RGBA;
    // Without this flag libpng takes a 16-bit file that says nothing about its colour as linear
    // light and converts it, which would change the numbers. It is added with OR to keep the flags
    // that reading the header may have set.
    png.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    RgbaImage image { png.width, png.height, std::vector<std::uint8_t>(std::size_t { png.width } * png.height * 4) };
    if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr))
        return failed();
    png_image_free(&png);
    return image;
}

// As decode_image decoded a WebP before it told its progress: WebPDecode in one call; its
// failure as decode_image words it.
std::expected<RgbaImage, std::string> webp_in_one_call(std::string const& bytes)
{
    auto const* data = reinterpret_cast<std::uint8_t const*>(bytes.data());
    WebPDecoderConfig config;
    WebPInitDecoderConfig(&config);
    // Reads the size and features from the header alone. If that fails, no buffer is made and the
    // status goes straight to the switch below, which turns it into a message.
    auto status = WebPGetFeatures(data, bytes.size(), &config.input);
    RgbaImage image { static_cast<std::uint32_t>(config.input.width), static_cast<std::uint32_t>(config.input.height),
        {} };
    if (status == VP8_STATUS_OK) {
        image.pixels.resize(image.pixel_count() * 4);
        config.output.colorspace = MODE_RGBA;
        // Makes libwebp write straight into the image's own vector, so the stride and size given
        // here must match it. WebPFreeDecBuffer leaves such external memory alone, and the pixels
        // stay valid after it.
        config.output.is_external_memory = 1;
        config.output.u.RGBA.rgba = image.pixels.data();
        config.output.u.RGBA.stride = static_cast<int>(image.width * 4);
        config.output.u.RGBA.size = image.pixels.size();
        status = WebPDecode(data, bytes.size(), &config);
        WebPFreeDecBuffer(&config.output);
    }
    // These sentences are meant to equal decode_image's word for word, so a change of wording
    // there has to be repeated here.
    switch (status) {
    case VP8_STATUS_OK:
        return image;
    case VP8_STATUS_OUT_OF_MEMORY:
        return std::unexpected(std::string("Not enough memory to decode the WebP image."));
    case VP8_STATUS_UNSUPPORTED_FEATURE:
        return std::unexpected(std::string("The WebP image uses a feature that can't be read (an animation, say)."));
    case VP8_STATUS_NOT_ENOUGH_DATA:
        return std::unexpected(std::string("The WebP data ends too early."));
    default:
        return std::unexpected(std::string("The data is not a valid WebP image."));
    }
}

// A picture with a photograph's grain, as files of a few hundred KiB hold one.
RgbaImage grainy_picture(std::uint32_t width, std::uint32_t height, bool translucent = false)
{
    RgbaImage image { width, height, std::vector<std::uint8_t>(std::size_t { width } * height * 4) };
    std::uint32_t state = 3;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        // Steps once for every byte, also for alphas that are then set to 255. The opaque and
        // translucent versions of one size therefore share the same colours.
        state = state * 1664525u + 1013904223u;
        auto const x = i / 4 % width;
        // A ramp from left to right plus a noise of 0 to 63 from the state's top six bits. At 256
        // pixels wide the sum is at most 127 + 63 = 190, so it doesn't wrap, and a translucent
        // picture of that width has no opaque pixel.
        image.pixels[i] = i % 4 == 3 && !translucent ? 255 : static_cast<std::uint8_t>(x / 2 + (state >> 26));
    }
    return image;
}

std::string lossy_webp_of(RgbaImage const& image)
{
    std::uint8_t* out = nullptr;
    std::size_t const size = WebPEncodeRGBA(image.pixels.data(), static_cast<int>(image.width),
        static_cast<int>(image.height), static_cast<int>(image.width * 4), 90, &out);
    std::string bytes(reinterpret_cast<char const*>(out), size);
    WebPFree(out);
    return bytes;
}

std::string progressive_jpeg_of(RgbaImage const& image)
{
    tjhandle handle = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // Differs from jpeg_of in the progressive flag, which spreads the picture over several scans,
    // and in its fixed 4:2:0 subsampling and quality of 90.
    int const result = tjCompress2(handle, image.pixels.data(), static_cast<int>(image.width), 0,
        static_cast<int>(image.height), TJPF_RGBA, &out, &size, TJSAMP_420, 90, TJFLAG_PROGRESSIVE);
    EXPECT_EQ(result, 0) << tjGetErrorStr2(handle);
    std::string bytes(reinterpret_cast<char const*>(out), size);
    tjFree(out);
    tjDestroy(handle);
    return bytes;
}

TEST(ImageFormat, IsChosenByTheExtensionWithoutRegardToCase)
{
    struct Case {
        char const* name;
        std::optional<ImageFormat> format;
    };
    // Just the last extension of the last path component counts: the folder's .webp is passed
    // over, and so is the .png in a.png.txt. A name that is nothing but an extension, such as
    // .png, has no format.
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
    // The sides differ, so a decoder that mixed them up would be noticed. The lowest alpha is 255
    // - 36 - 10 = 209, so no pixel is fully transparent and the WebP encoder has no hidden colour
    // to alter.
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
    // Each chunk may change the decoded numbers, linear gamma above all, so the 16-bit result is
    // compared with its 8-bit twin instead of with fixed values. The two may differ by one,
    // because they reach 8 bits through different rounding.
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
    // One flat colour, so halving the colour resolution has nothing to blur and what loss remains
    // is rounding. Any pixel would do for the check below.
    auto const source = RgbaImage::filled(16, 8, { 200, 40, 90, 255 });
    for (int subsampling : { TJSAMP_444, TJSAMP_420, TJSAMP_GRAY }) {
        SCOPED_TRACE(subsampling);
        auto decoded = gfx::decode_image(jpeg_of(source, subsampling), ImageFormat::Jpeg);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        ASSERT_EQ(decoded->width, 16u);
        ASSERT_EQ(decoded->height, 8u);
        auto const* p = decoded->at(5, 3);
        // A grey JPEG keeps just the brightness, so the original colour can't come back. Here it
        // is about 0.299 x 200 + 0.587 x 40 + 0.114 x 90, near 94, and the test asks that all
        // three channels agree, not for the value itself.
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
    // The 20 bytes of the truncated JPEG are its start marker and the 18-byte JFIF segment, so the
    // file ends before any size is given. The texts come from the codecs, so the test asks for
    // some text without fixing the words.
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
    // The first case is just 8,192 pixels over the total. The 1 x 65537 one is far below the total
    // but one pixel too tall, and 100000 x 100000 breaks both rules and gets the message about
    // sides. The files hold data for a few pixels at most, so these messages can come from the
    // announced size alone.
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
    // All these files hold the same valid PNG, so the different outcomes below come from their
    // names alone.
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
    // The missing file and the folder have an accepted extension, so they fail on opening or
    // reading, with the system's own text and error number. An empty path is reported as a missing
    // file, not as a bad extension.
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
    // Something must follow the prefix, namely the decoder's reason, whose wording is left open
    // here.
    EXPECT_GT(read.error().size(), std::string_view("Couldn't read image: ").size());
}

TEST(ReadImageFile, RefusesAHugeFileWithoutReadingIt)
{
    test::TempDir temp;
    auto const path = temp / "huge.png";
    // Starts as a valid PNG, so nothing but its length can be the reason for refusing it. Growing
    // it to one byte over the limit tests the smallest size that is too large.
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
    // A 4 x 4 image needs 4 x 4 x 4 = 64 bytes and this one has 60. An encoder that trusted the
    // width and height would read past the end of the buffer.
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
        // Equal capacity and size mean the returned buffer holds no memory beyond the encoded
        // bytes.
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
    // The number of = signs depends on the PNG's length modulo 3, which can't be chosen directly,
    // so several widths are tried.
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

        // Base64 text is longer than the bytes it stands for, four characters for three bytes, so
        // a buffer as long as the text has room enough. It is cut to the decoded size afterwards.
        std::string bytes(text.size(), '\0');
        std::size_t size = 0;
        // With no characters to ignore and no end pointer, libsodium fails unless the whole text
        // is valid, so stray characters or missing padding show up here.
        ASSERT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                      text.size(), nullptr, &size, nullptr, sodium_base64_VARIANT_ORIGINAL),
            0);
        bytes.resize(size);
        // Encodes the picture a second time, so this relies on the encoder giving the same bytes
        // for the same pixels.
        EXPECT_EQ(bytes, png_of(image));
    }
}

// Decoded as `format`, told of its progress or not, the bytes give what `expected` is.
void expect_decoded_as(
    std::string const& bytes, ImageFormat format, std::expected<RgbaImage, std::string> const& expected)
{
    // Decodes once with no callbacks at all and once with the progress callback alone. The second
    // also shows that the size and clearing callbacks may be left out while progress is told.
    for (auto const& steps : { gfx::DecodeSteps {}, gfx::DecodeSteps { {}, {}, [](std::uint64_t, std::uint64_t) {} } })
        test::expect_same_decode(gfx::decode_image(bytes, format, steps), expected);
}

// Decoding through a stream that counts what the reader takes gives what reading the bytes from
// memory gave: every pixel of every kind of PNG (the simplified reader's 16-to-8-bit conversion
// and gamma handling included), and every refusal in the same words.
TEST(DecodeImage, PngGivesWhatTheReaderFromMemoryGave)
{
    auto const whole = png_of_kind({ .width = 160, .height = 120 });
    // The closing chunk has no data, so it is 12 bytes: length, type and checksum, four each.
    // Cutting them off leaves the image data whole.
    auto const without_end = whole.substr(0, whole.size() - 12);
    auto bad_checksum = whole;
    // Flips four bits in the middle of the file, which lies in the image data, so the data no
    // longer agrees with its stored checksum.
    bad_checksum[bad_checksum.size() / 2] = static_cast<char>(bad_checksum[bad_checksum.size() / 2] ^ 0x55);
    struct Case {
        char const* what;
        std::string bytes;
    };
    Case const cases[] = {
        { "RGBA 8", png_of_kind({}) },
        { "RGB 8", png_of_kind({ .colour_type = PNG_COLOR_TYPE_RGB }) },
        { "grey 8", png_of_kind({ .colour_type = PNG_COLOR_TYPE_GRAY }) },
        { "grey and alpha 8", png_of_kind({ .colour_type = PNG_COLOR_TYPE_GRAY_ALPHA }) },
        { "grey 1", png_of_kind({ .colour_type = PNG_COLOR_TYPE_GRAY, .depth = 1 }) },
        { "grey 2", png_of_kind({ .colour_type = PNG_COLOR_TYPE_GRAY, .depth = 2 }) },
        { "grey 4 with tRNS", png_of_kind({ .colour_type = PNG_COLOR_TYPE_GRAY, .depth = 4, .transparency = true }) },
        { "palette 8", png_of_kind({ .colour_type = PNG_COLOR_TYPE_PALETTE }) },
        { "palette 8 with tRNS", png_of_kind({ .colour_type = PNG_COLOR_TYPE_PALETTE, .transparency = true }) },
        { "palette 4 with tRNS",
            png_of_kind({ .colour_type = PNG_COLOR_TYPE_PALETTE, .depth = 4, .transparency = true }) },
        { "palette 1", png_of_kind({ .colour_type = PNG_COLOR_TYPE_PALETTE, .depth = 1 }) },
        { "RGB 8 with tRNS", png_of_kind({ .colour_type = PNG_COLOR_TYPE_RGB, .transparency = true }) },
        { "RGB 8, gAMA 1/2.2", png_of_kind({ .colour_type = PNG_COLOR_TYPE_RGB, .chunk = ColourChunk::Gamma }) },
        { "RGB 8, linear gAMA", png_of_kind({ .colour_type = PNG_COLOR_TYPE_RGB, .chunk = ColourChunk::Linear }) },
        { "RGB 16", png_of_kind({ .colour_type = PNG_COLOR_TYPE_RGB, .depth = 16 }) },
        { "RGB 16 with tRNS", png_of_kind({ .colour_type = PNG_COLOR_TYPE_RGB, .depth = 16, .transparency = true }) },
        { "RGB 16, gAMA 1/2.2",
            png_of_kind({ .colour_type = PNG_COLOR_TYPE_RGB, .depth = 16, .chunk = ColourChunk::Gamma }) },
        { "RGB 16, sRGB", png_of_kind({ .colour_type = PNG_COLOR_TYPE_RGB, .depth = 16, .chunk = ColourChunk::Srgb }) },
        { "RGB 16, linear gAMA",
            png_of_kind({ .colour_type = PNG_COLOR_TYPE_RGB, .depth = 16, .chunk = ColourChunk::Linear }) },
        { "RGB 16, iCCP",
            png_of_kind({ .colour_type = PNG_COLOR_TYPE_RGB, .depth = 16, .chunk = ColourChunk::IccProfile }) },
        { "RGBA 16", png_of_kind({ .depth = 16 }) },
        { "RGBA 16, linear gAMA", png_of_kind({ .depth = 16, .chunk = ColourChunk::Linear }) },
        { "grey 16", png_of_kind({ .colour_type = PNG_COLOR_TYPE_GRAY, .depth = 16 }) },
        { "grey and alpha 16", png_of_kind({ .colour_type = PNG_COLOR_TYPE_GRAY_ALPHA, .depth = 16 }) },
        { "interlaced RGB 8", png_of_kind({ .colour_type = PNG_COLOR_TYPE_RGB, .interlaced = true }) },
        { "interlaced RGBA 16", png_of_kind({ .depth = 16, .interlaced = true }) },
        { "interlaced palette 2",
            png_of_kind({ .colour_type = PNG_COLOR_TYPE_PALETTE, .depth = 2, .interlaced = true }) },
        { "interlaced grey 8 with tRNS, gAMA",
            png_of_kind({ .colour_type = PNG_COLOR_TYPE_GRAY,
                .interlaced = true,
                .transparency = true,
                .chunk = ColourChunk::Gamma }) },
        { "one pixel", png_of_kind({ .width = 1, .height = 1 }) },
        { "bytes after the end", whole + "trailing bytes" },
        { "no end", without_end },
        { "cut in half", whole.substr(0, whole.size() / 2) },
        { "cut in the header", whole.substr(0, 20) },
        { "a bad checksum", bad_checksum },
        { "a JPEG", jpeg_of(pattern(8, 8)) },
        { "empty", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The expected result comes from the reference reader for the same bytes, success or
        // failure alike. The table therefore doesn't say which of the damaged files should still
        // decode.
        expect_decoded_as(c.bytes, ImageFormat::Png, png_in_one_call(c.bytes));
    }
}

// Handed over in pieces, the incremental decoder gives what one call gave, and fails in the same
// words.
TEST(DecodeImage, WebpGivesWhatTheDecoderInOneCallGave)
{
    auto const lossy = lossy_webp_of(grainy_picture(256, 192));
    auto const lossless = lossless_webp_of(grainy_picture(256, 192, true));
    auto const garbled = [](std::string bytes) {
        // Changes 64 bytes from the middle on and leaves the headers as they were, so the damage
        // lies in the picture data. The file has to be at least 128 bytes long for the loop to
        // stay inside it. The parameter is a copy, so the original stays usable for the other
        // cases.
        for (std::size_t i = bytes.size() / 2; i < bytes.size() / 2 + 64; ++i)
            bytes[i] = static_cast<char>(bytes[i] ^ 0xA5);
        return bytes;
    };
    struct Case {
        char const* what;
        std::string bytes;
    };
    Case const cases[] = {
        { "lossy", lossy },
        { "lossy with alpha", lossy_webp_of(grainy_picture(256, 192, true)) },
        { "lossy, odd size", lossy_webp_of(grainy_picture(37, 23)) },
        { "lossless", lossless },
        { "lossless, opaque", lossless_webp_of(grainy_picture(120, 80)) },
        { "lossless, one pixel", lossless_webp_of(pattern(1, 1)) },
        { "lossy cut in half", lossy.substr(0, lossy.size() / 2) },
        { "lossless cut in half", lossless.substr(0, lossless.size() / 2) },
        { "lossy cut after its header", lossy.substr(0, 64) },
        { "lossy garbled", garbled(lossy) },
        { "lossless garbled", garbled(lossless) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        expect_decoded_as(c.bytes, ImageFormat::Webp, webp_in_one_call(c.bytes));
    }
}

// A picture's decoding is told as it goes, in many small steps, not once at its end: first its
// size, then its memory a band of rows at a time, then its decoding; and a file that ends early
// has told what was decoded before it failed.
TEST(DecodeImage, TellsItsSizeThenItsProgressInSmallStepsAsItGoes)
{
    auto const picture = grainy_picture(256, 256);
    struct Case {
        char const* what;
        std::string bytes;
        ImageFormat format;
    };
    Case const cases[] = {
        { "PNG", png_of(picture), ImageFormat::Png },
        { "interlaced PNG", png_of_kind({ .interlaced = true, .width = 256, .height = 256 }), ImageFormat::Png },
        { "JPEG", jpeg_of(picture, TJSAMP_420), ImageFormat::Jpeg },
        { "progressive JPEG", progressive_jpeg_of(picture), ImageFormat::Jpeg },
        { "lossy WebP", lossy_webp_of(picture), ImageFormat::Webp },
        { "lossless WebP", lossless_webp_of(picture), ImageFormat::Webp },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds one entry for each kind of callback, added at its first call. Comparing it below
        // therefore checks which kind started first, not how later calls interleave.
        std::vector<std::string> order;
        std::vector<std::uint32_t> cleared;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> progressed;
        gfx::DecodeSteps const steps {
            [&](std::uint32_t width, std::uint32_t height) {
                order.push_back("sized " + std::to_string(width) + " x " + std::to_string(height));
            },
            [&](std::uint32_t done, std::uint32_t rows) {
                if (cleared.empty())
                    order.push_back("cleared");
                cleared.push_back(done);
                EXPECT_EQ(rows, 256u);
            },
            [&](std::uint64_t done, std::uint64_t whole) {
                if (progressed.empty())
                    order.push_back("progressed");
                progressed.emplace_back(done, whole);
            },
        };
        auto const decoded = gfx::decode_image(c.bytes, c.format, steps);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(order, (std::vector<std::string> { "sized 256 x 256", "cleared", "progressed" }));
        EXPECT_TRUE(std::ranges::is_sorted(cleared));
        ASSERT_FALSE(cleared.empty());
        // The last report must cover all 256 rows, so a clearing that stopped short would fail
        // here.
        EXPECT_EQ(cleared.back(), 256u);

        ASSERT_FALSE(progressed.empty());
        auto const whole = progressed.back().second;
        EXPECT_EQ(progressed.back().first, whole);
        // Starting from zero makes the first report count as a step as well, so a decoder that
        // stayed silent until most of the work was done would fail the limit below.
        std::uint64_t previous = 0;
        std::uint64_t largest = 0;
        for (auto const& [done, of] : progressed) {
            EXPECT_EQ(of, whole);
            EXPECT_GE(done, previous);
            largest = std::max(largest, done - previous);
            previous = done;
        }
        EXPECT_GE(progressed.size(), 8u);
        // The unit of progress is left open and just its share of the whole counts: no step may
        // exceed a quarter, and there must be at least eight reports.
        EXPECT_LE(largest, whole / 4) << "no step is a good part of the decoding";
    }

    // A PNG whose data is damaged part way (its checksum no longer matches), and a WebP cut short.
    auto damaged = png_of(picture);
    damaged[damaged.size() * 6 / 10] = static_cast<char>(damaged[damaged.size() * 6 / 10] ^ 0x55);
    auto const lossy = lossy_webp_of(picture);
    for (auto const& [what, bytes, format] : { std::tuple { "damaged PNG", damaged, ImageFormat::Png },
             std::tuple { "lossy WebP cut short", lossy.substr(0, lossy.size() * 6 / 10), ImageFormat::Webp } }) {
        SCOPED_TRACE(what);
        // Keeps the latest report. If the callback were never called it would stay 0 of 0, and the
        // first comparison below would fail.
        std::pair<std::uint64_t, std::uint64_t> last { 0, 0 };
        auto const decoded = gfx::decode_image(bytes, format, { {}, {}, [&](std::uint64_t done, std::uint64_t whole) {
                                                                   last = { done, whole };
                                                               } });
        ASSERT_FALSE(decoded.has_value());
        // Both files go wrong at about six tenths of their length, so more than a quarter of the
        // work must have been told before the failure, but not the whole.
        EXPECT_GT(last.first, last.second / 4) << last.first << " of " << last.second;
        EXPECT_LT(last.first, last.second) << last.first << " of " << last.second;
    }
}

TEST(AnnouncedSize, IsReadFromTheFirstBytesOfTheFile)
{
    auto const picture = grainy_picture(300, 200);
    struct Case {
        char const* what;
        std::string bytes;
        ImageFormat format;
    };
    Case const cases[] = {
        { "PNG", png_of(picture), ImageFormat::Png },
        { "JPEG", jpeg_of(picture, TJSAMP_420), ImageFormat::Jpeg },
        { "WebP", lossy_webp_of(picture), ImageFormat::Webp },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const size = gfx::announced_size(std::string_view(c.bytes).substr(0, 4096), c.format);
        ASSERT_TRUE(size.has_value());
        EXPECT_EQ(size->width, 300u);
        EXPECT_EQ(size->height, 200u);
        // Twelve bytes end before the size in all three formats: a PNG's width starts at offset
        // 16, a JPEG is still inside its first segment, and a WebP has just finished its RIFF
        // header. The answer must then be empty, not a guess.
        EXPECT_FALSE(gfx::announced_size(std::string_view(c.bytes).substr(0, 12), c.format).has_value());
    }
}

} // namespace
