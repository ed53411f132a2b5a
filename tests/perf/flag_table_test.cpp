/*
 * Checks the table of known flags and the two operations built on it: applying a preset and
 * choosing a renderer. Both work on a settings object in memory. A preset first clears the flags
 * it manages and then sets its own, leaving the renderer and display flags and unknown ones alone;
 * the renderer choice touches only the renderer preferences. The last tests run the commands
 * around them, which store the result and then rewrite the client's flag file.
 */
#include "perf/flag_file.h"
#include "perf/flag_table.h"

#include "perf_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using perf::FlagMap;

namespace {

// The whole of what the "max" preset sets, shared by the tests that start from it or expect it.
FlagMap const MAX_FLAGS {
    { "DFFlagTextureQualityOverrideEnabled", "true" },
    { "DFIntDebugFRMQualityLevelOverride", "21" },
    { "DFIntTextureQualityOverride", "3" },
    { "FIntDebugForceMSAASamples", "4" },
};

TEST(FlagTable, KeepsTheRendererAndDisplayFlagsOutOfPresets)
{
    auto const table = perf::flag_table();
    // 18 rows are the 5 kept flags below plus the 13 that presets manage; a new row has to join
    // one of the two groups.
    ASSERT_EQ(table.size(), 18u);
    std::set<std::string_view> kept;
    for (auto const& row : table) {
        if (perf::kept_by_presets(row.name))
            kept.insert(row.name);
    }
    EXPECT_EQ(kept,
        (std::set<std::string_view> { "FFlagDebugGraphicsPreferD3D11", "FFlagDebugGraphicsPreferVulkan",
            "FFlagDebugGraphicsPreferOpenGL", "DFFlagDisableDPIScale", "FFlagHandleAltEnterFullscreenManually" }));

    // "potato" sets every one of the 13 other flags, so each preset fully replaces the last.
    core::Perf perf;
    perf::apply_flag_preset(perf, "potato");
    EXPECT_EQ(perf.flags.size(), 13u);
    for (auto const& [name, value] : perf.flags) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(perf::kept_by_presets(name));
        EXPECT_TRUE(std::ranges::any_of(table, [&](perf::FlagSpec const& row) { return row.name == name; }));
    }
}

TEST(FlagPresets, APresetReplacesOnlyTheManagedFlags)
{
    // Two kept flags, one the table doesn't know, and one managed flag that "max" has no value
    // for: 999 must vanish, not survive as a leftover.
    core::Perf perf;
    perf.flags = { { "DFFlagDisableDPIScale", "true" }, { "FFlagDebugGraphicsPreferVulkan", "true" },
        { "FFlagSomethingElse", "x" }, { "FIntFRMMaxGrassDistance", "999" } };

    perf::apply_flag_preset(perf, "max");
    FlagMap expected = MAX_FLAGS;
    expected.insert({ { "DFFlagDisableDPIScale", "true" }, { "FFlagDebugGraphicsPreferVulkan", "true" },
        { "FFlagSomethingElse", "x" } });
    EXPECT_EQ(perf.flags, expected);
    EXPECT_EQ(perf.preset, "max");

    // "max" sets the quality override, "balanced" does not: it must be gone, not left over.
    perf::apply_flag_preset(perf, "balanced");
    EXPECT_EQ(perf.flags,
        (FlagMap { { "DFFlagDisableDPIScale", "true" }, { "DFFlagTextureQualityOverrideEnabled", "true" },
            { "DFIntTextureQualityOverride", "2" }, { "FFlagDebugGraphicsPreferVulkan", "true" },
            { "FFlagSomethingElse", "x" }, { "FIntDebugForceMSAASamples", "2" }, { "FIntFRMMaxGrassDistance", "150" },
            { "FIntFRMMinGrassDistance", "50" } }));
    EXPECT_EQ(perf.preset, "balanced");
}

TEST(FlagPresets, AnyOtherNameOnlyClears)
{
    // Names are matched exactly: a capital letter or a trailing space makes an unknown name. Such
    // a name still clears the managed flags and is stored as given.
    for (std::string_view const name : { "none", "Max", "", "potato " }) {
        SCOPED_TRACE(name);
        core::Perf perf;
        perf.flags = MAX_FLAGS;
        perf.flags["DFFlagDisableDPIScale"] = "true";
        perf::apply_flag_preset(perf, name);
        EXPECT_EQ(perf.flags, (FlagMap { { "DFFlagDisableDPIScale", "true" } }));
        EXPECT_EQ(perf.preset, name);
    }
}

TEST(Renderer, SwitchesOnOnePreferenceAndLeavesThePresetAlone)
{
    struct Case {
        std::string_view api;
        FlagMap expected;
    };
    Case const cases[] = {
        { "vulkan", { { "FFlagDebugGraphicsPreferVulkan", "true" }, { "FFlagOther", "1" } } },
        { "d3d11", { { "FFlagDebugGraphicsPreferD3D11", "true" }, { "FFlagOther", "1" } } },
        { "auto", { { "FFlagOther", "1" } } },
        { "Vulkan", { { "FFlagOther", "1" } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.api);
        core::Perf perf;
        perf.preset = "max";
        // The D3D11 preference is present but "false". It has to go as well, since a choice clears
        // the other preferences whatever their value.
        perf.flags = { { "FFlagDebugGraphicsPreferOpenGL", "true" }, { "FFlagDebugGraphicsPreferD3D11", "false" },
            { "FFlagOther", "1" } };
        // "auto" and a name it doesn't know, such as "Vulkan" with a capital, both leave no
        // preference set.
        perf::apply_renderer(perf, c.api);
        EXPECT_EQ(perf.flags, c.expected);
        EXPECT_EQ(perf.preset, "max");
    }
}

class PresetCommands : public test::PerfFixture { };

TEST_F(PresetCommands, SaveThenRewriteTheClientsFile)
{
    auto const folder = install_client();
    // The order matters for the check: the renderer is chosen after the preset and must add its
    // flag without losing the preset's four or its name.
    ASSERT_TRUE(perf::perf_preset("max", environment));
    ASSERT_TRUE(perf::perf_renderer("opengl", environment));
    auto expected = MAX_FLAGS;
    expected["FFlagDebugGraphicsPreferOpenGL"] = "true";
    EXPECT_EQ(core::load_perf().flags, expected);
    EXPECT_EQ(core::load_perf().preset, "max");
    EXPECT_EQ(test::read_file(flag_file(folder)), perf::flag_file_text(expected));

    // Setting flags by hand is no longer the preset.
    ASSERT_TRUE(perf::perf_set_flags(expected, environment));
    // The flags are the same as before, so the name is dropped because of the way they were set,
    // not because they differ.
    EXPECT_EQ(core::load_perf().preset, "");

    // "none" takes the four preset flags away and leaves the renderer's, so the file keeps a
    // single line.
    ASSERT_TRUE(perf::perf_preset("none", environment));
    EXPECT_EQ(test::read_file(flag_file(folder)), "{\n  \"FFlagDebugGraphicsPreferOpenGL\": \"true\"\n}");
    // This removes the last flag, and with no flags left the client's file is deleted instead of
    // written as an empty object.
    ASSERT_TRUE(perf::perf_renderer("auto", environment));
    EXPECT_FALSE(std::filesystem::exists(flag_file(folder)));
}

TEST_F(PresetCommands, ThePresetIsStoredEvenWithoutAClient)
{
    // The preset is saved before the client's file is written, so the error reports only the
    // second half and the choice is kept.
    auto const result = perf::perf_preset("potato", environment);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Roblox isn't installed.");
    EXPECT_EQ(core::load_perf().preset, "potato");
    EXPECT_EQ(core::load_perf().flags.size(), 13u);
}

} // namespace
