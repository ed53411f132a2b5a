#include "gfx/image_codecs.h"
#include "gfx/jpeg_decoder.h"
#include "same_decode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>
#include <turbojpeg.h>

namespace {

// What a JPEG is made of, for the library's own encoder.
struct JpegKind {
    std::uint32_t width = 37;
    std::uint32_t height = 23;
    J_COLOR_SPACE colour = JCS_RGB; // of the samples handed to the encoder
    int luma_h = 1; // sampling factors of the first component; the others' are 1 × 1
    int luma_v = 1;
    bool progressive = false;
    bool arithmetic = false;
    unsigned restart_rows = 0;
    // A progressive script of 568 scans: each of a grey image's 63 AC coefficients in a scan of
    // its own, then refined one bit at a time.
    bool endless_scans = false;
};

int components_of(J_COLOR_SPACE colour)
{
    return colour == JCS_GRAYSCALE ? 1 : colour == JCS_CMYK ? 4 : 3;
}

// Every sample differs from its neighbours, so that the DCT, the upsampling and the colour
// conversion all have something to get wrong.
std::vector<JSAMPLE> samples_of(JpegKind const& kind)
{
    auto const components = components_of(kind.colour);
    std::vector<JSAMPLE> samples(std::size_t { kind.width } * kind.height * components);
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        auto const pixel = i / components;
        auto const x = pixel % kind.width;
        auto const y = pixel / kind.width;
        state = state * 1664525u + 1013904223u;
        samples[i] = static_cast<JSAMPLE>((x * 7 + y * 3 + (i % components) * 60) % 200 + (state >> 27));
    }
    return samples;
}

std::vector<jpeg_scan_info> endless_script()
{
    std::vector<jpeg_scan_info> scans;
    scans.push_back({ 1, { 0 }, 0, 0, 0, 0 });
    for (int k = 1; k < 64; ++k) {
        scans.push_back({ 1, { 0 }, k, k, 0, 8 });
        for (int bit = 7; bit >= 0; --bit)
            scans.push_back({ 1, { 0 }, k, k, bit + 1, bit });
    }
    return scans;
}

std::string jpeg_file(JpegKind const& kind)
{
    jpeg_compress_struct info {};
    jpeg_error_mgr error {};
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = kind.width;
    info.image_height = kind.height;
    info.input_components = components_of(kind.colour);
    info.in_color_space = kind.colour;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 85, TRUE);
    info.comp_info[0].h_samp_factor = kind.luma_h;
    info.comp_info[0].v_samp_factor = kind.luma_v;
    info.arith_code = kind.arithmetic ? TRUE : FALSE;
    info.restart_in_rows = static_cast<int>(kind.restart_rows);
    if (kind.progressive)
        jpeg_simple_progression(&info);
    auto const script = endless_script();
    if (kind.endless_scans) {
        info.scan_info = script.data();
        info.num_scans = static_cast<int>(script.size());
    }
    jpeg_start_compress(&info, TRUE);
    auto samples = samples_of(kind);
    auto const stride = std::size_t { kind.width } * static_cast<std::size_t>(info.input_components);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = samples.data() + info.next_scanline * stride;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string bytes(reinterpret_cast<char const*>(out), size);
    std::free(out);
    return bytes;
}

// Where the n-th scan of a JPEG begins (its SOS marker), counting from 0.
std::size_t scan_at(std::string const& bytes, int n)
{
    std::size_t at = 0;
    for (int i = 0; i <= n; ++i) {
        at = bytes.find("\xFF\xDA", i == 0 ? 0 : at + 2);
        EXPECT_NE(at, std::string::npos);
    }
    return at;
}

// A progressive file whose fifth scan asks for coefficients past the last: the library gives up
// there, having read the four before.
std::string broken_fifth_scan(std::string bytes)
{
    auto const at = scan_at(bytes, 4);
    auto const components = static_cast<std::size_t>(static_cast<unsigned char>(bytes[at + 4]));
    bytes[at + 5 + 2 * components] = 64; // Ss
    return bytes;
}

// As decode_image decoded a JPEG before it told its progress: TurboJPEG in one call, a warning
// still giving the image.
std::expected<gfx::RgbaImage, std::string> jpeg_in_one_call(std::string const& bytes)
{
    std::unique_ptr<void, decltype(&tjDestroy)> const jpeg(tjInitDecompress(), tjDestroy);
    auto const* data = reinterpret_cast<unsigned char const*>(bytes.data());
    int width = 0;
    int height = 0;
    int subsampling = 0;
    int colour_space = 0;
    if (tjDecompressHeader3(jpeg.get(), data, bytes.size(), &width, &height, &subsampling, &colour_space) != 0)
        return std::unexpected(std::string(tjGetErrorStr2(jpeg.get())));
    gfx::RgbaImage image { static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {} };
    image.pixels.resize(image.pixel_count() * 4);
    if (tjDecompress2(jpeg.get(), data, bytes.size(), image.pixels.data(), width, 0, height, TJPF_RGBA,
            TJFLAG_ACCURATEDCT | TJFLAG_LIMITSCANS)
            != 0
        && tjGetErrorCode(jpeg.get()) != TJERR_WARNING)
        return std::unexpected(std::string(tjGetErrorStr2(jpeg.get())));
    return image;
}

TEST(DecodeJpeg, GivesWhatTurboJpegGaveInOneCallForEveryKindOfFile)
{
    auto const baseline = jpeg_file({});
    auto const progressive = jpeg_file({ .width = 64, .height = 48, .luma_h = 2, .luma_v = 2, .progressive = true });
    // Two stray bytes before the third scan draw a warning; the fifth scan is then refused.
    auto warned_then_refused = broken_fifth_scan(progressive);
    warned_then_refused.insert(scan_at(warned_then_refused, 2), "\x01\x02", 2);
    struct Case {
        char const* what;
        std::string bytes;
    };
    Case const cases[] = {
        { "baseline 4:4:4", baseline },
        { "baseline 4:2:2", jpeg_file({ .luma_h = 2 }) },
        { "baseline 4:2:0", jpeg_file({ .luma_h = 2, .luma_v = 2 }) },
        { "baseline 4:4:0", jpeg_file({ .luma_v = 2 }) },
        { "baseline 4:1:1", jpeg_file({ .luma_h = 4 }) },
        { "sampling TurboJPEG has no name for", jpeg_file({ .luma_h = 3, .luma_v = 2 }) },
        { "grey", jpeg_file({ .colour = JCS_GRAYSCALE }) },
        { "wide and one row", jpeg_file({ .width = 300, .height = 1, .luma_h = 2, .luma_v = 2 }) },
        { "restart markers", jpeg_file({ .width = 64, .height = 64, .luma_h = 2, .luma_v = 2, .restart_rows = 1 }) },
        { "arithmetic coding", jpeg_file({ .luma_h = 2, .luma_v = 2, .arithmetic = true }) },
        { "progressive 4:2:0", progressive },
        { "progressive grey", jpeg_file({ .colour = JCS_GRAYSCALE, .progressive = true }) },
        { "progressive 4:4:4, odd size", jpeg_file({ .width = 31, .height = 17, .progressive = true }) },
        { "CMYK", jpeg_file({ .colour = JCS_CMYK }) },
        { "568 scans", jpeg_file({ .width = 16, .height = 16, .colour = JCS_GRAYSCALE, .endless_scans = true }) },
        { "baseline cut short", baseline.substr(0, baseline.size() * 2 / 3) },
        { "progressive cut short", progressive.substr(0, progressive.size() / 2) },
        { "stray bytes in the data",
            [&] {
                auto bytes = progressive;
                bytes.insert(scan_at(bytes, 3), "\x01\x02\x03", 3);
                return bytes;
            }() },
        { "a scan refused", broken_fifth_scan(progressive) },
        { "a warning, then a scan refused", warned_then_refused },
        { "no image after the header", baseline.substr(0, scan_at(baseline, 0)) },
        { "a PNG", std::string("\x89PNG\r\n\x1A\n", 8) + std::string(64, '\0') },
        { "empty", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const expected = jpeg_in_one_call(c.bytes);
        std::vector<std::uint64_t> told;
        auto const decoded
            = gfx::decode_jpeg(c.bytes, { {}, {}, [&](std::uint64_t done, std::uint64_t) { told.push_back(done); } });
        test::expect_same_decode(decoded, expected);
        if (expected) {
            EXPECT_FALSE(told.empty());
        }
    }
}

// The scans of a progressive file are read before any row comes out: their bytes are told as
// they are read, and a file refused part way has told what it read before.
TEST(DecodeJpeg, TellsTheScansOfAProgressiveFileAsTheyAreRead)
{
    auto const progressive = jpeg_file({ .width = 256, .height = 256, .luma_h = 2, .luma_v = 2, .progressive = true });
    std::vector<std::pair<std::uint64_t, std::uint64_t>> told;
    auto const record
        = gfx::DecodeSteps { {}, {}, [&](std::uint64_t done, std::uint64_t whole) { told.emplace_back(done, whole); } };
    ASSERT_TRUE(gfx::decode_jpeg(progressive, record));
    ASSERT_FALSE(told.empty());
    auto const whole = told.back().second;
    EXPECT_EQ(told.back().first, whole);
    auto const during_scans = std::ranges::count_if(told, [&](auto const& step) { return step.first < whole / 2; });
    EXPECT_GE(during_scans, 16) << "the scans, before any row";

    told.clear();
    auto const refused = gfx::decode_jpeg(broken_fifth_scan(progressive), record);
    ASSERT_FALSE(refused);
    ASSERT_FALSE(told.empty());
    EXPECT_GT(told.back().first, 0u);
    EXPECT_LT(told.back().first, told.back().second / 2);
}

} // namespace
