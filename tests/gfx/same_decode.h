#pragma once

#include "gfx/rgba_image.h"

#include <gtest/gtest.h>

#include <expected>
#include <string>

namespace test {

// A decoder that replaces another gives what it gave: the same image, or a failure in the same
// words.
inline void expect_same_decode(std::expected<gfx::RgbaImage, std::string> const& decoded,
    std::expected<gfx::RgbaImage, std::string> const& expected)
{
    ASSERT_EQ(decoded.has_value(), expected.has_value()) << (decoded ? expected.error() : decoded.error());
    if (!expected) {
        EXPECT_EQ(decoded.error(), expected.error());
        return;
    }
    EXPECT_EQ(decoded->width, expected->width);
    EXPECT_EQ(decoded->height, expected->height);
    EXPECT_TRUE(decoded->pixels == expected->pixels);
}

} // namespace test
