/*
 * Checks two string functions of the shell: which URLs count as its own origin, and how a call's
 * outcome is wrapped as JSON text. The first test runs a table of URLs; the second compares whole
 * strings, so member order and spacing matter too.
 */
#include "shell/shell.h"

#include <gtest/gtest.h>

namespace {

TEST(OriginCheck, AcceptsOnlyOurOwnOrigin)
{
    struct Case {
        std::string_view url;
        bool own;
    };
    // The host has to end where a path, a query or the URL itself begins or ends: "localhostx" and
    // "localhost:8080" share the prefix and are still refused.
    constexpr Case cases[] = {
        { "vask://localhost/index.html", true },
        { "vask://localhost/index.html?view=panel", true },
        { "vask://localhost", true },
        { "vask://localhost/", true },
        { "vask://localhost?view=crosshair", true },
        { "vask://localhost.example/", false },
        { "vask://localhost:8080/", false },
        { "vask://localhostx/", false },
        { "vask://other/", false },
        { "https://localhost/", false },
        { "http://ipc.localhost/", false },
        { "about:blank", false },
        { "file:///index.html", false },
        { "VASK://localhost/", false },
        { "", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(shell::is_own_origin(c.url), c.own);
    }
}

TEST(ReplyEnvelope, CarriesValueOrMessage)
{
    EXPECT_EQ(shell::reply_envelope(true, "{\"a\":1}"), "{\"ok\":true,\"value\":{\"a\":1}}");
    // An empty result becomes null, as nothing at all after "value": would not be valid JSON.
    EXPECT_EQ(shell::reply_envelope(true, ""), "{\"ok\":true,\"value\":null}");
    EXPECT_EQ(shell::reply_envelope(false, "Command x not found"), "{\"ok\":false,\"error\":\"Command x not found\"}");
    // Hostile message text stays a JSON string.
    EXPECT_EQ(shell::reply_envelope(false, "\"}<script>\n"), "{\"ok\":false,\"error\":\"\\\"}<script>\\n\"}");
}

} // namespace
