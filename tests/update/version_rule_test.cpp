/*
 * Pins down which texts count as a semantic version, how one is split into its parts, and when two
 * versions differ enough to offer an update. The tables run each row under a trace of its text, so
 * a failure names the row. Accepted texts must also come back unchanged from text(), which catches
 * a parser that drops or normalises a part.
 */
#include "update/version_rule.h"

#include <gtest/gtest.h>

namespace {

TEST(SemanticVersion, ReadsOnlyWellFormedVersions)
{
    struct Case {
        std::string_view text;
        bool valid;
    };
    constexpr Case cases[] = {
        { "0.2.0", true },
        { "10.20.30", true },
        { "1.0.0-alpha", true },
        { "1.0.0-alpha.1", true },
        { "1.0.0-0.3.7", true },
        { "1.0.0-x-y-z.--", true },
        { "1.0.0+20130313144700", true },
        { "1.0.0-beta+exp.sha.5114f85", true },
        { "1.0.0+0123", true }, // build identifiers may start with 0
        { "", false },
        { "1", false },
        { "1.2", false },
        { "1.2.3.4", false },
        { "01.2.3", false },
        { "1.02.3", false },
        { "v1.2.3", false },
        { " 1.2.3", false },
        { "1.2.3 ", false },
        { "1.2.3-", false },
        { "1.2.3+", false },
        { "1.2.3-01", false },
        { "1.2.3-a..b", false },
        { "1.2.3-a_b", false },
        { "1.2.3+a..b", false },
        { "1.2.-3", false },
        { "18446744073709551616.0.0", false }, // past 64 bits
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto version = update::parse_semantic_version(c.text);
        ASSERT_EQ(version.has_value(), c.valid);
        // Rejected texts get here too, with an empty result, so text() is read only for accepted
        // ones. A wrong verdict has already ended the test at the ASSERT.
        if (version) {
            EXPECT_EQ(version->text(), c.text);
        }
    }
}

TEST(SemanticVersion, KeepsEachPartApart)
{
    // Each part has a value of its own, so swapped fields would show, and both suffixes hold a dot
    // that must survive while the leading "-" and "+" are dropped.
    auto version = update::parse_semantic_version("1.22.333-rc.1+build.7");
    ASSERT_TRUE(version);
    EXPECT_EQ(version->major, 1u);
    EXPECT_EQ(version->minor, 22u);
    EXPECT_EQ(version->patch, 333u);
    EXPECT_EQ(version->pre_release, "rc.1");
    EXPECT_EQ(version->build, "build.7");
}

TEST(UpdateDiffers, EveryPartCountsAndOnlyTheSameVersionIsNoUpdate)
{
    struct Case {
        std::string_view candidate;
        bool differs;
    };
    constexpr Case cases[] = {
        { "0.2.0", false },
        { "0.2.0+other", true }, // build metadata counts, unlike in version precedence
        { "0.2.0-rc.1", true },
        { "0.1.9", true }, // a lower version is offered too
        { "0.2.1", true },
        { "1.2.0", true },
        { "0.3.0", true },
    };
    // Dereferenced unchecked, so every text in this test must be well formed.
    auto const running = *update::parse_semantic_version("0.2.0");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.candidate);
        EXPECT_EQ(update::update_differs(running, *update::parse_semantic_version(c.candidate)), c.differs);
    }
    EXPECT_FALSE(update::update_differs(
        *update::parse_semantic_version("1.0.0-a.1+b"), *update::parse_semantic_version("1.0.0-a.1+b")));
    // Only the case of one build letter differs, so the comparison must be case-sensitive.
    EXPECT_TRUE(update::update_differs(
        *update::parse_semantic_version("1.0.0-a.1+b"), *update::parse_semantic_version("1.0.0-a.1+B")));
}

} // namespace
