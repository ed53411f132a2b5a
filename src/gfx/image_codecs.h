#pragma once

#include "gfx/rgba_image.h"
#include "platform/regular_file.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Decoding and encoding of the image files the program reads and writes: PNG, JPEG and WebP in,
// PNG and lossless WebP out. Every decode goes through here, so the limits below hold for every
// image a user or a downloaded pack can hand the program.
namespace gfx {

enum class ImageFormat { Png, Jpeg, Webp };

// A decoded image holds at most this many pixels (8192 × 8192, 256 MiB as RGBA), and neither
// side is longer than MAX_IMAGE_SIDE: the size is read from the file's header and checked before
// any pixel memory is taken, so a small crafted file cannot announce an image that exhausts
// memory. Scaling one costs a few bytes per pixel of a side besides the result (resample.h).
inline constexpr std::uint64_t MAX_IMAGE_PIXELS = 8192ull * 8192ull;
inline constexpr std::uint64_t MAX_IMAGE_SIDE = 65'536;
// Image files larger than this are refused before they are read.
inline constexpr std::uint64_t MAX_IMAGE_FILE_BYTES = 512ull << 20;

// The format named by the extension of the file name's last component, compared without regard
// to ASCII case: "png", "jpg" or "jpeg", "webp". Nothing for any other extension or none.
[[nodiscard]] std::optional<ImageFormat> image_format_from_name(std::filesystem::path const&);

// How far a decode has come, told on the decoding thread (any may be empty): `sized` once the
// header is read and the size allowed; `cleared` as the image's memory is taken, a band of rows at
// a time (the system hands a large image's pages out as they are first written, which can cost as
// much as a fast decoder's work); then `progressed` in many small steps as the pixels are decoded,
// `done` rising to `whole`, told last once the image is whole. Those steps are the decoder's own
// (bytes read for PNG; the bytes of a JPEG's earlier scans, then rows; rows for WebP), so only
// their share of `whole` means anything.
struct DecodeSteps {
    std::function<void(std::uint32_t width, std::uint32_t height)> sized;
    std::function<void(std::uint32_t rows_done, std::uint32_t rows)> cleared;
    std::function<void(std::uint64_t done, std::uint64_t whole)> progressed;
};

// Decodes `bytes` as the given format into 8-bit RGBA. Fails with the codec's error text.
[[nodiscard]] std::expected<RgbaImage, std::string> decode_image(
    std::string_view bytes, ImageFormat, DecodeSteps const& = {});

// An image file as read and not yet decoded: its bytes, and the format its name gives.
struct EncodedImage {
    std::string bytes;
    ImageFormat format;
};

// Reads an image file and picks its format by the file name's extension alone (the content is
// not examined to choose). A failure, to open or to choose, is "Couldn't read image: {}".
// `so_far` (may be empty) is told as the bytes come, a quarter MiB at a time and at the end.
[[nodiscard]] std::expected<EncodedImage, std::string> read_encoded_image(
    std::filesystem::path const&, platform::ReadSoFar const& so_far = {});

// The width and height an image's header announces, read without decoding anything from the
// file's bytes or the first of them; nothing when the header cannot be read (or is not among
// them: decoding then says why).
struct ImageSize {
    std::uint32_t width;
    std::uint32_t height;
};
[[nodiscard]] std::optional<ImageSize> announced_size(std::string_view bytes, ImageFormat);

// The number of pixels the image's header announces, as announced_size.
[[nodiscard]] std::optional<std::uint64_t> announced_pixels(EncodedImage const&);

// Decodes an image file read by read_encoded_image; a failure is "Couldn't read image: {}" with
// the codec's text.
[[nodiscard]] std::expected<RgbaImage, std::string> decode_image_file(EncodedImage const&, DecodeSteps const& = {});

// Reads an image file: read_encoded_image, then decode_image_file. Every failure, to open, to
// choose or to decode, is "Couldn't read image: {}" with the system's or the codec's text.
[[nodiscard]] std::expected<RgbaImage, std::string> read_image_file(std::filesystem::path const&);

// The PNG bytes of an 8-bit RGBA image. Fails with the encoder's error text; never returns a
// partial file.
[[nodiscard]] std::expected<std::string, std::string> encode_png(RgbaImage const&);

// The lossless WebP bytes of an 8-bit RGBA image: every byte decodes back as it was, in about a
// fifth less space than PNG and several times faster to write, which suits copies kept in memory
// and made while a page waits. Fails with the encoder's error text.
[[nodiscard]] std::expected<std::string, std::string> encode_webp_lossless(RgbaImage const&);

} // namespace gfx
