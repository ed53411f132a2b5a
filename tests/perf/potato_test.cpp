/*
 * Drives perf::perf_potato through switching on, switching off and failing, against fakes for the
 * display, the processes and the smooth-textures mod. A test usually saves a starting core::Perf,
 * calls perf_potato with system(), then compares the stored settings, the client's flag file and
 * the calls the fake mod recorded. Together the failure tests fix the order of the steps: settings
 * are saved first, the mod is switched next and the flag file is written last. The fixture's
 * members are the shared state, so a test that runs several cases has to reset them between cases.
 */
#include "perf/flag_table.h"
#include "perf/potato.h"

#include "perf_fixture.h"
#include "support/fake_desktop.h"
#include "support/fake_display.h"
#include "support/fake_session_platform.h"
#include "support/fake_process_list.h"

#include <gtest/gtest.h>

namespace {

using core::Resolution;

// The smooth-textures mod as a value the test sets up and inspects.
struct FakeSmoothTextures {
    // Empty while no mod is installed; build fills it in.
    std::optional<perf::SmoothTexturesMod> mod;
    // When set, switching and building both record their call, return this text as the error and
    // leave the mod as it was.
    std::optional<std::string> failure;
    std::vector<std::string> calls;
    // The look that decides a switch and the switch itself are one change of the mod records:
    // switches made without them held, and looks made with them held.
    std::vector<std::string> unheld;
    int held_looks = 0;
    bool held = false;

    // The lambdas capture this, so the fake has to outlive the steps it returns. Assigning a new
    // value to the fake is fine, as its address stays the same.
    perf::SmoothTexturesSteps steps()
    {
        return {
            .find =
                [this] {
                    held_looks += held ? 1 : 0;
                    return mod;
                },
            .set_enabled =
                [this](std::string const& id, bool enabled) -> std::expected<void, std::string> {
                calls.push_back(std::string(enabled ? "enable " : "disable ") + id);
                if (!held)
                    unheld.push_back(calls.back());
                if (failure)
                    return std::unexpected(*failure);
                // The mod must be present here, since the optional is dereferenced unchecked. The
                // id is only recorded, not compared with the installed mod's.
                mod->enabled = enabled;
                return {};
            },
            .build = [this]() -> std::expected<void, std::string> {
                calls.push_back("build");
                if (!held)
                    unheld.push_back(calls.back());
                if (failure)
                    return std::unexpected(*failure);
                mod = perf::SmoothTexturesMod { "textures-1", true };
                return {};
            },
            .with_records_held =
                [this](perf::SmoothTexturesSteps::Switch const& work) {
                    // The flag is up only while work runs. The result is kept in a variable so
                    // that the flag can drop before it is returned.
                    held = true;
                    auto result = work();
                    held = false;
                    return result;
                },
        };
    }
};

class Potato : public test::PerfFixture {
protected:
    test::FakeDisplayModes display;
    test::FakeAdvancedColour hdr;
    test::FakeColourDriver colour;
    test::FakePowerOverlay power;
    test::FakeProcessList processes;
    test::FakeWindowOwners windows;
    test::FakeDesktopEntries entries;
    FakeSmoothTextures smooth;
    std::filesystem::path client;

    void SetUp() override
    {
        PerfFixture::SetUp();
        client = install_client();
        // From 1920x1080 with these modes the tests expect 1440x900, which is neither the next
        // mode down nor the smallest.
        display.now = platform::DisplayMode { 1920, 1080, 60, 32 };
        display.modes = { { 1920, 1080, 60, 32 }, { 1680, 1050, 60, 32 }, { 1600, 900, 60, 32 },
            { 1440, 900, 60, 32 }, { 1280, 720, 60, 32 } };
    }

    perf::PerfPlatform system()
    {
        return { display, hdr, colour, power, processes, 1000, 99, windows, entries, environment, smooth.steps() };
    }

    // Takes the settings by value, so the caller's copy stays as it was and can still serve as the
    // state from before. Expected values built this way need no list of the preset's flags.
    static core::Perf with_preset(core::Perf perf, char const* preset)
    {
        perf::apply_flag_preset(perf, preset);
        return perf;
    }
};

TEST_F(Potato, OnAndOffPutsTheFlagsAndModeBackButNotThePreset)
{
    auto before = with_preset({}, "max");
    before.flags["FFlagMine"] = "1";
    save(before);

    ASSERT_TRUE(perf::perf_potato(system(), true));
    auto on = with_preset(before, "potato");
    on.resolution = Resolution { 1440, 900 };
    on.potato = true;
    // Remembered are the flags including FFlagMine, smooth textures as off because no mod was
    // installed, and no chosen resolution.
    on.potatoPrev = core::PotatoPrev { before.flags, false, std::nullopt };
    // The name of the folder that install_client makes by default.
    on.flagsOwner = "version-1";
    EXPECT_EQ(core::load_perf(), on);
    EXPECT_NE(test::read_file(flag_file(client)).find("FFlagMine"), std::string::npos);

    // A flag added while potato mode is on goes when it is switched off.
    ASSERT_TRUE(perf::perf_potato(system(), false)) << "";
    auto off = before;
    // The flags of "max" come back, but the preset's name does not. The flag owner set by
    // switching on also stays.
    off.preset.clear();
    off.flagsOwner = "version-1";
    auto stored = core::load_perf();
    EXPECT_EQ(stored, off);
    EXPECT_EQ(stored.flags, before.flags);
}

TEST_F(Potato, SmoothTexturesReturnToTheirStateFromBefore)
{
    struct Case {
        char const* name;
        std::optional<perf::SmoothTexturesMod> mod;
        std::vector<std::string> calls;
        bool enabled_after;
    };
    // Calls cover one switch on and one switch off. A mod that was off gives "enable textures-9"
    // and then "disable textures-9"; one that was already on is never touched.
    Case const cases[] = {
        { "on before", perf::SmoothTexturesMod { "textures-9", true }, {}, true },
        { "off before", perf::SmoothTexturesMod { "textures-9", false }, { "enable textures-9", "disable textures-9" },
            false },
        // The mod that potato mode made stays installed, switched off.
        { "missing before", std::nullopt, { "build", "disable textures-1" }, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        save({});
        // A fresh fake for each case, so calls and counts from the case before don't add up.
        smooth = FakeSmoothTextures { c.mod, std::nullopt, {}, {}, 0, false };
        ASSERT_TRUE(perf::perf_potato(system(), true));
        // A missing mod is remembered as off, the same as an installed one that is disabled.
        EXPECT_EQ(core::load_perf().potatoPrev->smooth, c.mod && c.mod->enabled);
        ASSERT_TRUE(smooth.mod);
        EXPECT_TRUE(smooth.mod->enabled);
        ASSERT_TRUE(perf::perf_potato(system(), false));
        EXPECT_EQ(smooth.calls, c.calls);
        EXPECT_EQ(smooth.mod->enabled, c.enabled_after);
        EXPECT_EQ(smooth.unheld, std::vector<std::string> {});
        // One look for switching on and one for switching off, both made with the records held.
        EXPECT_EQ(smooth.held_looks, 2);
    }
}

// With no resolution chosen, this display would give 1440x900; the saved 1600x900 must win and
// also be what is remembered.
TEST_F(Potato, AChosenDisplayModeStaysAndIsRemembered)
{
    core::Perf before;
    before.resolution = Resolution { 1600, 900 };
    save(before);
    ASSERT_TRUE(perf::perf_potato(system(), true));
    auto const on = core::load_perf();
    EXPECT_EQ(on.resolution, (Resolution { 1600, 900 }));
    EXPECT_EQ(on.potatoPrev->resolution, (Resolution { 1600, 900 }));
}

TEST_F(Potato, NoNarrowerModeOrNoDisplayLeavesTheModeUnset)
{
    struct Case {
        char const* name;
        std::optional<platform::DisplayMode> now;
    };
    // In the first case the only mode on offer is the current one, so nothing is narrower. In the
    // second the current mode is unknown. Potato mode still goes on in both.
    Case const cases[] = { { "1024 wide", platform::DisplayMode { 1024, 768, 60, 32 } }, { "no display", std::nullopt } };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        save({});
        display.now = c.now;
        display.modes = { { 1024, 768, 60, 32 } };
        ASSERT_TRUE(perf::perf_potato(system(), true));
        auto const on = core::load_perf();
        EXPECT_TRUE(on.potato);
        EXPECT_EQ(on.resolution, std::nullopt);
    }
}

TEST_F(Potato, AskingForTheStateInForceChangesNothing)
{
    // Off while off: not even a "perf.json" is made.
    ASSERT_TRUE(perf::perf_potato(system(), false));
    EXPECT_FALSE(std::filesystem::exists(perf_file));
    ASSERT_TRUE(perf::perf_potato(system(), true));
    auto const written = test::read_file(perf_file);
    auto const flags = test::read_file(flag_file(client));
    // With the file gone, a second switch on that wrote flags again would show up as a new file.
    std::filesystem::remove(flag_file(client));
    // The first switch on built the mod, and that call must not count against the second.
    smooth.calls.clear();
    ASSERT_TRUE(perf::perf_potato(system(), true));
    EXPECT_EQ(test::read_file(perf_file), written);
    EXPECT_FALSE(std::filesystem::exists(flag_file(client)));
    EXPECT_TRUE(smooth.calls.empty());
}

// Potato mode is on here with no potatoPrev, so there is nothing to restore and switching off
// falls back to empty settings and a disabled mod.
TEST_F(Potato, OffWithoutARememberedStateClearsFlagsModeAndSmoothTextures)
{
    core::Perf hand_edited;
    hand_edited.potato = true;
    hand_edited.preset = "potato";
    hand_edited.flags = { { "FFlagA", "1" } };
    hand_edited.resolution = Resolution { 1280, 720 };
    save(hand_edited);
    smooth.mod = perf::SmoothTexturesMod { "textures-2", true };
    ASSERT_TRUE(perf::perf_potato(system(), false));
    auto const off = core::load_perf();
    EXPECT_TRUE(off.flags.empty());
    EXPECT_EQ(off.resolution, std::nullopt);
    EXPECT_EQ(off.preset, "");
    EXPECT_FALSE(off.potato);
    EXPECT_FALSE(smooth.mod->enabled);
    EXPECT_FALSE(std::filesystem::exists(flag_file(client)));
}

// No mod is installed, so the build is the step that fails. Its error text is handed on unchanged,
// and potato mode stays saved as on.
TEST_F(Potato, AFailedModStepKeepsTheSavedStateAndSkipsTheFlagFile)
{
    smooth.failure = "Roblox isn't installed.";
    EXPECT_EQ(perf::perf_potato(system(), true).error(), "Roblox isn't installed.");
    EXPECT_TRUE(core::load_perf().potato);
    EXPECT_FALSE(std::filesystem::exists(flag_file(client)));
}

TEST_F(Potato, WithoutAClientTheFlagFileStepFails)
{
    // The fake mod needs no client and builds without error, so the message here comes from the
    // code under test, not from the fake's failure text.
    std::filesystem::remove_all(local / "Roblox" / "Versions");
    EXPECT_EQ(perf::perf_potato(system(), true).error(), "Roblox isn't installed.");
    EXPECT_TRUE(core::load_perf().potato);
    EXPECT_EQ(smooth.calls, std::vector<std::string> { "build" });
}

} // namespace
