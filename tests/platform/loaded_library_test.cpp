/*
 * Loads shared libraries by name and looks functions up in them: `resolve` reports nothing itself,
 * so several calls can follow one another before `complete` tells whether any name was missing.
 */
#include "platform/loaded_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(LoadedLibrary, AMissingFileIsRefusedWithTheSystemsReason)
{
    auto const library = platform::LoadedLibrary::open("libvask-absent.so.0");
    ASSERT_FALSE(library);
    EXPECT_TRUE(library.error().starts_with("libvask-absent.so.0 could not be loaded: ")) << library.error();
    EXPECT_NE(library.error().find("No such file"), std::string::npos) << library.error();
}

TEST(LoadedLibrary, FindsFunctionsAndNamesTheFirstMissingOne)
{
    auto library = platform::LoadedLibrary::open("libz.so.1");
    ASSERT_TRUE(library) << library.error();
    char const* (*version)() = nullptr;
    library->resolve("zlibVersion", version);
    ASSERT_TRUE(library->complete());
    ASSERT_NE(version, nullptr);
    // The call goes through the pointer just filled in, so it also shows that the function found
    // is the real one.
    EXPECT_EQ(std::strncmp(version(), "1.", 2), 0);

    void (*absent)() = nullptr;
    void (*also_absent)() = nullptr;
    library->resolve("vask_absent_function", absent);
    // A second missing name must not replace the first in the error.
    library->resolve("vask_second_absent_function", also_absent);
    EXPECT_EQ(absent, nullptr);
    auto const complete = library->complete();
    ASSERT_FALSE(complete);
    EXPECT_EQ(complete.error(), "libz.so.1 has no function vask_absent_function");
}

} // namespace
