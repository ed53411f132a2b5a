#include "manifest/font_stacks.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using manifest::FontStack;

// The theme block as the front end's build writes it, with the declarations around the stacks that
// look like them and are not.
constexpr std::string_view THEME
    = R"(@layer theme{:root,:host{--font-sans:"Segoe UI Variable Display", "Segoe UI Variable", "Segoe UI", system-ui, sans-serif;)"
      R"(--font-mono:ui-monospace, SFMono-Regular, Menlo, Monaco, Consolas, "Liberation Mono", "Courier New", monospace;)"
      R"(--font-weight-bold:700;--default-font-family:var(--font-sans);--ease-glide:cubic-bezier(.2, .8, .2, 1)}})"
      R"(@layer base{html{font-family:var(--default-font-family,ui-sans-serif, system-ui, sans-serif)}})";

TEST(FontStacks, ReadsTheThemesStacksAndNothingThatOnlyLooksLikeOne)
{
    auto const stacks = manifest::font_stacks(THEME);
    ASSERT_EQ(stacks.size(), 2u);
    EXPECT_EQ(stacks[0].variable, "--font-sans");
    EXPECT_EQ(stacks[0].families,
        (std::vector<std::string> {
            R"("Segoe UI Variable Display")", R"("Segoe UI Variable")", R"("Segoe UI")", "system-ui", "sans-serif" }));
    EXPECT_EQ(stacks[1].variable, "--font-mono");
    EXPECT_EQ(stacks[1].families.size(), 8u);
    EXPECT_EQ(stacks[1].families[5], R"("Liberation Mono")");
}

TEST(FontStacks, DeclarationsThatAreNotStacks)
{
    struct Case {
        std::string_view css;
        std::size_t stacks;
    };
    constexpr Case cases[] = {
        { ":root{--a:\"A, B\", serif}", 1 }, // a comma inside quotes belongs to the name
        { ":root{ --a : Foo Bar ,  serif ; }", 1 },
        { ":root{--a:'It''s', serif}", 0 },
        { ":root{--a:\"A\\\"B\", serif}", 0 }, // escapes are not read
        { ":root{--a:\"Unclosed, serif}", 0 },
        { ":root{--a:Foo, Bar}", 0 }, // no generic family at the end
        { ":root{--a:Foo, serif !important}", 0 },
        { ":root{--a:12px, serif}", 0 },
        { ":root{--a:}", 0 },
        { "a{font:var(--a, serif)}", 0 }, // a reference, not a declaration
        { ":root{--a:serif;--a:Foo, serif}", 1 }, // the first declaration counts
        { "", 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.css);
        EXPECT_EQ(manifest::font_stacks(c.css).size(), c.stacks);
    }
    EXPECT_EQ(
        manifest::font_stacks(":root{--a:serif;--a:Foo, serif}")[0].families, std::vector<std::string> { "serif" });
}

TEST(FontStacks, NamesAndGenericFamilies)
{
    EXPECT_EQ(manifest::family_name(R"("Segoe UI")"), "Segoe UI");
    EXPECT_EQ(manifest::family_name("'Segoe UI'"), "Segoe UI");
    EXPECT_EQ(manifest::family_name("Liberation \n  Mono"), "Liberation Mono");
    EXPECT_TRUE(manifest::is_generic_family("sans-serif"));
    EXPECT_TRUE(manifest::is_generic_family("System-UI"));
    // Quoted, it names a family; and WebKit on this platform looks the "ui-" ones up by name.
    EXPECT_FALSE(manifest::is_generic_family(R"("sans-serif")"));
    EXPECT_FALSE(manifest::is_generic_family("ui-monospace"));
}

TEST(FontStacks, MissingFamiliesAreLeftOutOfTheirStacksOnly)
{
    auto const stacks = manifest::font_stacks(THEME);
    std::set<std::string, std::less<>> installed { "Liberation Mono", "Courier New" };
    std::vector<std::string> asked;
    auto const style = manifest::stacks_without_missing(stacks, [&](std::string_view name) {
        asked.emplace_back(name);
        return installed.contains(name);
    });
    EXPECT_EQ(style, R"(:root{--font-sans:sans-serif;--font-mono:"Liberation Mono", "Courier New", monospace})");
    // Every family but the generic one that ends the stack is asked about, "system-ui" too (the web
    // view looks it up as a name); quotes are not part of a name.
    EXPECT_EQ(asked,
        (std::vector<std::string> { "Segoe UI Variable Display", "Segoe UI Variable", "Segoe UI", "system-ui",
            "ui-monospace", "SFMono-Regular", "Menlo", "Monaco", "Consolas", "Liberation Mono", "Courier New" }));

    // A machine with every face: nothing to declare again. One with some of the faces: the stacks
    // keep those.
    EXPECT_EQ(manifest::stacks_without_missing(stacks, [](std::string_view) { return true; }), "");
    auto const with_segoe = manifest::stacks_without_missing(stacks,
        [](std::string_view name) { return name == "Segoe UI" || name == "system-ui" || name == "Liberation Mono"; });
    EXPECT_EQ(
        with_segoe, R"(:root{--font-sans:"Segoe UI", system-ui, sans-serif;--font-mono:"Liberation Mono", monospace})");
}

} // namespace
