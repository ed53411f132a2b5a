/*
 * Checks that a system error's text ends with its number, while the not-a-regular-file error shows
 * none.
 */
#include "core/error_text.h"
#include "platform/regular_file.h"

#include <gtest/gtest.h>

#include <cerrno>

TEST(IoErrorText, CarriesTheCode)
{
    EXPECT_EQ(
        core::io_error_text(std::error_code(ENOENT, std::system_category())), "No such file or directory (os error 2)");
    EXPECT_EQ(core::io_error_text(platform::not_a_regular_file()), "Not a regular file");
}
