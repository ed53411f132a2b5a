#include "cloud/service_origin.h"
#include "cloud/url.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

std::string const ENTER = cloud::ENTER_ADDRESS_MESSAGE;
std::string const BARE = cloud::BARE_ORIGIN_MESSAGE;

TEST(CheckServiceOrigin, GivesTheNormalisedOriginOrOneOfTwoMessages)
{
    struct Case {
        std::string_view typed;
        std::string result; // the origin, or a message
        bool ok;
    };
    Case const cases[] = {
        { "https://vask.example", "https://vask.example", true },
        { "https://vask.example/", "https://vask.example", true },
        { " \t https://vask.example/ \n", "https://vask.example", true },
        { "\xC2\xA0https://vask.example\xE3\x80\x80", "https://vask.example", true }, // no-break and ideographic spaces
        { "HTTPS://VASK.Example:443/", "https://vask.example", true },
        { "https://vask.example:8443/", "https://vask.example:8443", true },
        { "https://vask.example:0443", "https://vask.example", true },
        { "https://vask.example:", "https://vask.example", true },
        { "https:vask.example", "https://vask.example", true },
        { "https:\\\\vask.example\\", "https://vask.example", true },
        { "https://vask.example/./", "https://vask.example", true },
        { "https://vask.example/a/..", "https://vask.example", true },
        { "https://v%41sk.example", "https://vask.example", true },
        { "https://b\xC3\xBC\x63her.example", "https://xn--bcher-kva.example", true },
        { "https://127.0.0.1:9443", "https://127.0.0.1:9443", true },
        { "https://0x7f.1", "https://127.0.0.1", true },
        { "https://[::1]:9443/", "https://[::1]:9443", true },
        { "https://[2001:DB8:0:0:1:0:0:1]", "https://[2001:db8::1:0:0:1]", true },
        { "https://:@vask.example", "https://vask.example", true },
        { "https://vask.example.", "https://vask.example.", true },

        { "", ENTER, false },
        { "   ", ENTER, false },
        { "vask.example", ENTER, false },
        { "//vask.example", ENTER, false },
        { "https://", ENTER, false },
        { "https:///", ENTER, false },
        { "https://vask example", ENTER, false },
        { "https://vask.example:99999", ENTER, false },
        { "https://vask.example:44a", ENTER, false },
        { "https://:443", ENTER, false },
        { "https://user@", ENTER, false },
        { "https://[::1", ENTER, false },
        { "https://[1:2:3]", ENTER, false },
        { "https://256.0.0.1", ENTER, false },
        { "https://1.2.3.4.5", ENTER, false },
        { "https://vask%25.example", ENTER, false },
        { "http://[::1", ENTER, false },
        // A NUL, percent-encoded, must not cut the host short.
        { "https://b\xC3\xBC\x63her.de%00.evil.com", ENTER, false },
        { "https://vask.example%00.evil.com", ENTER, false },
        { "https://b\xC3\xBC\x63her.%C0%AE.example", ENTER, false },

        { "http://vask.example", BARE, false },
        { "ftp://vask.example", BARE, false },
        { "wss://vask.example", BARE, false },
        { "vask.example:8443", BARE, false }, // a URL whose scheme is "vask.example"
        { "mailto:someone@vask.example", BARE, false },
        { "https://vask.example/api", BARE, false },
        { "https://vask.example//", BARE, false },
        { "https://vask.example/?", BARE, false },
        { "https://vask.example/#", BARE, false },
        { "https://vask.example?x=1", BARE, false },
        { "https://vask.example#top", BARE, false },
        { "https://user@vask.example", BARE, false },
        { "https://user:secret@vask.example", BARE, false },
        { "https://:secret@vask.example", BARE, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.typed);
        auto result = cloud::check_service_origin(c.typed);
        if (c.ok) {
            ASSERT_TRUE(result.has_value()) << result.error();
            EXPECT_EQ(*result, c.result);
        } else {
            ASSERT_FALSE(result.has_value()) << *result;
            EXPECT_EQ(result.error(), c.result);
        }
    }
}

TEST(ParseUrl, KeepsWhatTheSignInAddressCheckNeeds)
{
    auto url = cloud::parse_url("https://Vask.Example:443/account?code=1#x");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->scheme, "https");
    EXPECT_EQ(url->host, "vask.example");
    EXPECT_EQ(url->port, std::nullopt);
    EXPECT_EQ(url->effective_port(), 443);
    EXPECT_EQ(url->path, "/account");
    EXPECT_EQ(url->query, "code=1");
    EXPECT_EQ(url->fragment, "x");
    EXPECT_EQ(cloud::origin_text(*url), "https://vask.example");

    auto with_slash = cloud::parse_url("https://vask.example/account/");
    ASSERT_TRUE(with_slash);
    EXPECT_EQ(with_slash->path, "/account/");

    auto other_port = cloud::parse_url("https://vask.example:8443/account");
    ASSERT_TRUE(other_port);
    EXPECT_EQ(other_port->effective_port(), 8443);
    EXPECT_EQ(cloud::origin_text(*other_port), "https://vask.example:8443");
}

TEST(ParseUrl, PathsAreNormalisedAndEncoded)
{
    struct Case {
        std::string_view text;
        std::string_view path;
    };
    Case const cases[] = {
        { "https://h", "/" },
        { "https://h/a/b/../c", "/a/c" },
        { "https://h/a/%2E%2e/c", "/c" },
        { "https://h/a b", "/a%20b" },
        { "https://h\\a\\b", "/a/b" },
        { "foo://h/a\\b", "/a\\b" },
        { "foo://h", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto url = cloud::parse_url(c.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->path, c.path);
    }
}

} // namespace
