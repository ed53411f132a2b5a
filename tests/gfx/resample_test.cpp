#include "gfx/resample.h"

#include "support/build_paths.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using gfx::RgbaImage;

namespace {

RgbaImage row_of(std::vector<std::uint8_t> const& values)
{
    RgbaImage image { static_cast<std::uint32_t>(values.size()), 1, {} };
    for (auto value : values)
        image.pixels.insert(image.pixels.end(), { value, value, value, 255 });
    return image;
}

std::vector<std::uint8_t> reds(RgbaImage const& image)
{
    std::vector<std::uint8_t> values;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
        values.push_back(image.pixels[i]);
    return values;
}

} // namespace

TEST(TriangleResample, HalvesWithTentWeightsNormalisedAtTheEdges)
{
    struct Case {
        char const* what;
        std::vector<std::uint8_t> source;
        std::uint32_t width;
        std::vector<std::uint8_t> expected;
    };
    Case const cases[] = {
        // Inside: 1/8, 3/8, 3/8, 1/8. At the left edge only 3/8, 3/8, 1/8 remain: (0·3 + 80·3 + 160) / 7.
        { "four to two", { 0, 80, 160, 240 }, 2, { 57, 183 } },
        { "ramp keeps the midpoints", { 0, 10, 20, 30, 40, 50, 60, 70 }, 4, { 7, 25, 45, 63 } },
        { "flat stays flat", { 99, 99, 99, 99, 99 }, 2, { 99, 99 } },
        { "two to one averages", { 100, 201 }, 1, { 151 } },
        { "one stays", { 42 }, 1, { 42 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const result = gfx::resample(row_of(c.source), c.width, 1, gfx::triangle_filter());
        ASSERT_EQ(result.width, c.width);
        ASSERT_EQ(result.height, 1u);
        EXPECT_EQ(reds(result), c.expected);
    }
}

TEST(TriangleResample, TreatsEveryChannelAndAxisOnItsOwn)
{
    RgbaImage image { 2, 2, { 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0 } };
    auto const result = gfx::resample(image, 1, 1, gfx::triangle_filter());
    // Alpha is averaged like any channel: nothing is premultiplied.
    EXPECT_EQ(result.pixels, (std::vector<std::uint8_t> { 128, 128, 128, 128 }));

    auto const tall = gfx::resample(RgbaImage::filled(1, 9, { 1, 2, 3, 4 }), 1, 4, gfx::triangle_filter());
    EXPECT_EQ(tall.pixels, RgbaImage::filled(1, 4, { 1, 2, 3, 4 }).pixels);
}

TEST(LanczosResample, ATallPictureScalesAsItsWideTwinTurned)
{
    // A tall picture is scaled down first and a wide one across first; turned a quarter, each is
    // the other's result.
    RgbaImage tall { 40, 300, {} };
    std::uint32_t state = 99;
    for (std::size_t i = 0; i < 40 * 300 * 4; ++i) {
        state = state * 1664525u + 1013904223u;
        tall.pixels.push_back(static_cast<std::uint8_t>(state >> 24));
    }
    auto const turned = [](RgbaImage const& image) {
        RgbaImage result { image.height, image.width, std::vector<std::uint8_t>(image.pixels.size()) };
        for (std::uint32_t y = 0; y < image.height; ++y) {
            for (std::uint32_t x = 0; x < image.width; ++x)
                std::copy_n(image.at(x, y), 4, result.at(y, x));
        }
        return result;
    };
    auto const from_tall = gfx::resample(tall, 64, 48, gfx::lanczos3_filter());
    auto const from_wide = turned(gfx::resample(turned(tall), 48, 64, gfx::lanczos3_filter()));
    ASSERT_EQ(from_tall.pixels.size(), from_wide.pixels.size());
    for (std::size_t i = 0; i < from_tall.pixels.size(); ++i)
        EXPECT_NEAR(from_tall.pixels[i], from_wide.pixels[i], 1) << "byte " << i;
}

TEST(LanczosResample, KernelIsThreeLobeWindowedSinc)
{
    auto const filter = gfx::lanczos3_filter();
    EXPECT_EQ(filter.support, 3.0);
    struct Case {
        double distance;
        double weight;
    };
    // sinc(x)·sinc(x/3): 1 at the centre, zero at every other whole distance, negative in the
    // second lobe, nothing from 3 on.
    Case const cases[] = {
        { 0.0, 1.0 },
        { 0.5, 0.6079271 },
        { -0.5, 0.6079271 },
        { 1.0, 0.0 },
        { 1.5, -0.1350949 },
        { 2.0, 0.0 },
        { 2.5, 0.0243170 },
        { 3.0, 0.0 },
        { 4.2, 0.0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_NEAR(filter.kernel(c.distance), c.weight, 1e-6);
    }
}

namespace {

// The test picture of tests/gfx/fixtures/make_lanczos_reference.sh, which holds the same formula.
RgbaImage test_picture()
{
    constexpr std::uint32_t side = 1024;
    RgbaImage image { side, side, {} };
    image.pixels.reserve(std::size_t { side } * side * 4);
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = 0; x < side; ++x) {
            // Values stay within 32 to 223, so that no ringing reaches 0 or 255: the reference clamps
            // between its two passes, which would otherwise show as a difference of the filters.
            auto const level = [](std::uint32_t value) { return static_cast<std::uint8_t>(32 + value * 3 / 4); };
            image.pixels.insert(image.pixels.end(),
                { level((x ^ y) & 255), level(((x * x + y * y) >> 9) & 255),
                    level(((x >> 5) + (y >> 5)) % 2 ? 255 : 0), 255 });
        }
    }
    return image;
}

TEST(LanczosResample, ReductionMatchesImageMagicksLanczos)
{
    // A binary PPM with 16-bit samples, big-endian, after the header "P6\n256 256\n65535\n".
    auto const reference = test::read_file(test::tests_source_dir() / "gfx/fixtures/lanczos-reference-256.ppm");
    std::string_view const header = "P6\n256 256\n65535\n";
    ASSERT_TRUE(reference.starts_with(header));
    ASSERT_EQ(reference.size(), header.size() + 256 * 256 * 3 * 2);
    auto const sample = [&](std::size_t index) {
        auto const* bytes = reinterpret_cast<unsigned char const*>(reference.data() + header.size() + index * 2);
        return (bytes[0] << 8 | bytes[1]) / 257.0;
    };

    auto const ours = gfx::resample(test_picture(), 256, 256, gfx::lanczos3_filter());
    ASSERT_EQ(ours.width, 256u);
    ASSERT_EQ(ours.height, 256u);
    double largest = 0;
    for (std::size_t pixel = 0; pixel < 256 * 256; ++pixel) {
        for (std::size_t channel = 0; channel < 3; ++channel) {
            double const difference = std::abs(ours.pixels[pixel * 4 + channel] - sample(pixel * 3 + channel));
            largest = std::max(largest, difference);
        }
        EXPECT_EQ(ours.pixels[pixel * 4 + 3], 255);
    }
    // Ours is rounded to 8 bits, so it lies within half a level of the exact value; the reference
    // keeps 16 bits between its passes and evaluates sinc by a polynomial, worth a few hundredths.
    EXPECT_LE(largest, 0.53);
}

} // namespace
