#include "net/curl_library.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(CurlLibrary, ALibraryThatCannotServeIsRefusedWithItsReason)
{
    struct Case {
        char const* file;
        char const* error;
    };
    for (auto const& [file, error] : {
             Case { "libvask-absent.so.0", "libvask-absent.so.0 could not be loaded: " },
             // A library that loads but is not the HTTP library.
             Case { "libz.so.1", "libz.so.1 has no function curl_global_init" },
         }) {
        auto const loaded = net::load_curl(file);
        ASSERT_FALSE(loaded) << file;
        EXPECT_TRUE(loaded.error().starts_with(error)) << loaded.error();
    }
}

TEST(CurlLibrary, ThreadsAskingAtOnceShareOneLoad)
{
    std::vector<net::CurlLibrary const*> seen(8);
    {
        std::vector<std::jthread> threads;
        for (auto& slot : seen)
            threads.emplace_back([&slot] {
                auto const& library = net::curl();
                slot = library ? &*library : nullptr;
            });
    }
    ASSERT_NE(seen.front(), nullptr) << net::curl().error();
    for (auto const* library : seen)
        EXPECT_EQ(library, seen.front());
    EXPECT_NE(seen.front()->easy_init, nullptr);
}

} // namespace
