#include "cloud/cloud_copy_build.h"
#include "cloud/cloud_load.h"
#include "mods/apply_engine.h"
#include "mods/mod_store.h"

#include "setup_fixture.h"

#include <gtest/gtest.h>

namespace {

using test::read_file;
using test::write_file;

// A setup built into a copy on one PC and loaded on another is the same setup there, and the next
// launch's apply engine puts its mods into that PC's client.
class CloudRoundTrip : public test::SetupTest {
protected:
    test::EnvGuard env;
    std::filesystem::path const other_pc = folder() / "other-pc";
    std::filesystem::path const version = other_pc / "Local" / "Roblox" / "Versions" / "version-9";

    void switch_to_other_pc()
    {
        env.set("APPDATA", (other_pc / "AppData").string())
            .set("LOCALAPPDATA", (other_pc / "Local").string())
            .set("ProgramFiles(x86)", (other_pc / "Program Files (x86)").string())
            .set("XDG_RUNTIME_DIR", (other_pc / "run").string());
        write_file(version / "RobloxPlayerBeta.exe", "MZ");
        write_file(version / "content/fonts/Arial.ttf", "stock arial");
        write_file(version / "content/sounds/ouch.ogg", "stock ouch");
    }
};

TEST_F(CloudRoundTrip, TheSameSetupIsInForceOnTheOtherPc)
{
    core::Settings settings;
    settings.accent = "#00FF7F";
    settings.favourites = { 920587237, 606849621 };
    ASSERT_TRUE(core::save_settings(settings));
    core::Perf perf;
    perf.flags = { { "DFIntTaskSchedulerTargetFps", "240" }, { "FFlagHandleAltEnterFullscreenManually", "False" } };
    perf.preset = "competitive";
    ASSERT_TRUE(core::save_perf(perf));
    core::Overlay overlay;
    overlay.enabled = true;
    overlay.crosshair = { { "colour", "#FF0000" }, { "size", 12 } };
    overlay.saved = { { "small", { { "size", 4 } } } };
    overlay.hotkey = "Ctrl+Alt+O";
    overlay.notes = "rotate at 3:00";
    ASSERT_TRUE(core::save_overlay(overlay));
    write_file(data("mods/font-1/mod.json"), test::mod_json("font-1"));
    write_file(data("mods/font-1/files/content/fonts/Arial.ttf"), "comic arial");
    write_file(data("mods/sound-2/mod.json"), test::mod_json("sound-2", false));
    write_file(data("mods/sound-2/files/content/sounds/ouch.ogg"), "quiet oof");
    auto const mods_here = test::snapshot(data("mods"));

    auto const copy = cloud::build_cloud_copy();
    ASSERT_TRUE(copy) << copy.error();

    switch_to_other_pc();
    core::Settings there;
    there.handlerWanted = true;
    ASSERT_TRUE(core::save_settings(there));
    auto const loaded = cloud::load_cloud_copy(*copy, steps());
    ASSERT_TRUE(loaded) << loaded.error();

    EXPECT_EQ(core::load_settings().accent, settings.accent);
    EXPECT_EQ(core::load_settings().favourites, settings.favourites);
    EXPECT_TRUE(core::load_settings().handlerWanted);
    EXPECT_EQ(core::load_perf().flags, perf.flags);
    EXPECT_EQ(core::load_perf().preset, perf.preset);
    EXPECT_EQ(core::load_overlay(), overlay);
    EXPECT_EQ(test::snapshot(other_pc / "AppData" / "Vask" / "mods"), mods_here);

    // The load leaves the client alone; the apply engine of the next launch brings it in line.
    EXPECT_EQ(read_file(version / "content/fonts/Arial.ttf"), "stock arial");
    auto const report = mods::apply_mod_state();
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->applied, 1u);
    EXPECT_EQ(read_file(version / "content/fonts/Arial.ttf"), "comic arial");
    EXPECT_EQ(read_file(version / "content/sounds/ouch.ogg"), "stock ouch");
}

} // namespace
