/*
 * Checks that loading libcurl at run time refuses a library without its functions, and that
 * threads asking together get the same loaded table.
 */
#include "net/curl_library.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(CurlLibrary, ALibraryThatIsNotTheHttpLibraryIsRefused)
{
    // zlib opens without trouble, so the refusal comes from the lookup of the first function.
    auto const loaded = net::load_curl("libz.so.1");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error(), "libz.so.1 has no function curl_global_init");
}

TEST(CurlLibrary, ThreadsAskingAtOnceShareOneLoad)
{
    std::vector<net::CurlLibrary const*> seen(8);
    {
        // The inner scope joins the threads, so every slot is written before it is read.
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
