#include "gfx/jpeg_decoder.h"

#include "gfx/decoded_size.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <turbojpeg.h>

namespace gfx {

namespace {

// Progressive files with an absurd number of scans are a known way to make a small file take
// minutes to decode; past this many the file is refused, in TurboJPEG's words.
constexpr int MAX_SCANS = 500;
constexpr char const* TOO_MANY_SCANS = "Progressive JPEG image has more than 500 scans";

// One decode's libjpeg state and what its callbacks need, reached from them through client_data.
// Only what libjpeg's error path may jump over lives here, so nothing with a destructor is skipped.
struct JpegDecode {
    jpeg_decompress_struct info {};
    jpeg_error_mgr error {};
    jpeg_progress_mgr progress {};
    std::jmp_buf failed {};
    char message[JMSG_LENGTH_MAX] {};
    bool warned = false;
    // While jpeg_start_decompress reads every scan of a file of several, before any row comes out.
    bool reading_scans = false;
    std::size_t size = 0;
    std::uint64_t whole = 0;
    DecodeSteps const* steps = nullptr;

    void tell(std::uint64_t done) const
    {
        if (steps->progressed)
            steps->progressed(std::min(done, whole), whole);
    }
};

JpegDecode& decode_of(j_common_ptr common)
{
    return *static_cast<JpegDecode*>(common->client_data);
}

[[noreturn]] void fail(j_common_ptr common)
{
    auto& decode = decode_of(common);
    common->err->format_message(common, decode.message);
    std::longjmp(decode.failed, 1);
}

void note(j_common_ptr common, int level)
{
    // Warnings are kept from the terminal and remembered; trace messages are not asked for.
    if (level < 0) {
        decode_of(common).warned = true;
        ++common->err->num_warnings;
    }
}

void say_nothing(j_common_ptr) { }

void monitor(j_common_ptr common)
{
    auto& decode = decode_of(common);
    if (decode.info.input_scan_number > MAX_SCANS) {
        std::strncpy(decode.message, TOO_MANY_SCANS, sizeof decode.message - 1);
        // The refusal stands even after a warning.
        decode.warned = false;
        std::longjmp(decode.failed, 1);
    }
    // The scans' share is the first half of the whole, by the bytes read so far.
    if (decode.reading_scans) {
        auto const left = std::min(decode.info.src->bytes_in_buffer, decode.size);
        decode.tell(decode.whole / 2 * (decode.size - left) / std::max<std::size_t>(decode.size, 1));
    }
}

// Runs libjpeg over the bytes into the image's rows; false when it failed (its text in the
// message). Every row pointer is made before, so that a failure jumps over nothing to destroy.
bool decode_rows(JpegDecode& decode, std::string_view bytes, JSAMPROW* rows, std::uint32_t width, std::uint32_t height)
{
    auto& info = decode.info;
    if (setjmp(decode.failed))
        return false;
    jpeg_create_decompress(&info);
    info.client_data = &decode;
    info.progress = &decode.progress;
    jpeg_mem_src(&info, reinterpret_cast<unsigned char const*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    // TurboJPEG's choices: RGBA out, and the library's defaults for the rest (the accurate
    // integer DCT, smooth upsampling, block smoothing of progressive files, no scaling).
    info.out_color_space = JCS_EXT_RGBA;
    decode.reading_scans = jpeg_has_multiple_scans(&info);
    decode.whole = std::uint64_t { height } * (decode.reading_scans ? 2 : 1);
    jpeg_start_decompress(&info);
    std::uint64_t const scans_read = decode.reading_scans ? decode.whole / 2 : 0;
    decode.reading_scans = false;
    if (info.output_width != width || info.output_height != height || info.output_components != 4) {
        std::strncpy(decode.message, "The JPEG image's size changed while it was read.", sizeof decode.message - 1);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        jpeg_read_scanlines(&info, rows + info.output_scanline, info.output_height - info.output_scanline);
        decode.tell(scans_read + info.output_scanline);
    }
    jpeg_finish_decompress(&info);
    return true;
}

struct TurboJpegCloser {
    void operator()(void* handle) const { tjDestroy(handle); }
};
using TurboJpeg = std::unique_ptr<void, TurboJpegCloser>;

} // namespace

std::expected<std::pair<int, int>, std::string> jpeg_header_size(std::string_view bytes)
{
    TurboJpeg jpeg(tjInitDecompress());
    if (!jpeg)
        return std::unexpected(std::string(tjGetErrorStr2(nullptr)));
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colour_space = 0;
    if (tjDecompressHeader3(jpeg.get(), reinterpret_cast<unsigned char const*>(bytes.data()),
            static_cast<unsigned long>(bytes.size()), &width, &height, &subsampling, &colour_space)
        != 0)
        return std::unexpected(std::string(tjGetErrorStr2(jpeg.get())));
    return std::pair { width, height };
}

std::expected<RgbaImage, std::string> decode_jpeg(std::string_view bytes, DecodeSteps const& steps)
{
    auto const size = jpeg_header_size(bytes);
    if (!size)
        return std::unexpected(size.error());
    auto const [width, height] = *size;
    if (auto checked = check_image_size(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height));
        !checked)
        return std::unexpected(checked.error());
    auto image = blank_image(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), steps);
    std::vector<JSAMPROW> rows(image.height);
    for (std::uint32_t y = 0; y < image.height; ++y)
        rows[y] = image.at(0, y);

    auto decode = std::make_unique<JpegDecode>();
    decode->info.err = jpeg_std_error(&decode->error);
    decode->error.error_exit = fail;
    decode->error.emit_message = note;
    decode->error.output_message = say_nothing;
    decode->progress.progress_monitor = monitor;
    decode->size = bytes.size();
    decode->steps = &steps;
    bool const whole = decode_rows(*decode, bytes, rows.data(), image.width, image.height);
    jpeg_destroy_decompress(&decode->info);
    // After a warning the image stands as far as it was decoded, the rest left black, as it
    // always has.
    if (!whole && !decode->warned)
        return std::unexpected(std::string(decode->message));
    if (steps.progressed)
        steps.progressed(decode->whole, decode->whole);
    return image;
}

} // namespace gfx
