/*
 * Checks the whole reply of perf_get, which gathers the stored record, the client's files and the
 * state of the system into one JSON object. The fixture holds a fake for each system service, and
 * system() bundles them with the test's environment. One test gives the sources something to
 * report and compares keys, order and values; the other leaves them empty or switched off and
 * expects the reply to succeed with null, false or empty lists in their place. A test must set up
 * its fakes and files before it calls perf_get.
 */
#include "perf/snapshot.h"

#include "perf/flag_table.h"
#include "perf_fixture.h"
#include "support/fake_desktop.h"
#include "support/fake_display.h"
#include "support/fake_process_list.h"
#include "support/fake_session_platform.h"

#include <gtest/gtest.h>

namespace {

using Json = nlohmann::ordered_json;

class Snapshot : public test::PerfFixture {
protected:
    test::FakeDisplayModes display;
    test::FakeAdvancedColour hdr;
    test::FakeColourDriver colour;
    test::FakePowerOverlay power;
    test::FakeProcessList processes;
    test::FakeWindowOwners windows;
    test::FakeDesktopEntries entries;
    std::optional<perf::SmoothTexturesMod> smooth;

    perf::PerfPlatform system()
    {
        perf::SmoothTexturesSteps steps;
        // The step reads the member when it is called, so a test may set smooth before or after
        // building the platform. The captured pointer ties the result to the life of this fixture.
        steps.find = [this] { return smooth; };
        return { display, hdr, colour, power, processes, 1000, 99, windows, entries, environment, steps };
    }
};

TEST_F(Snapshot, AnswersEverySourceInTheFixedOrder)
{
    core::Perf perf;
    perf.flags = { { "FFlagA", "1" } };
    perf.potatoPrev = core::PotatoPrev { {}, true, core::Resolution { 1280, 720 } };
    save(perf);
    test::write_file(settings_xml, "<int name=\"FramerateCap\">144</int>");
    // The first log line supplies the renderer, d3d11, and the second the render size, 1920x1080.
    test::write_file(local / "Roblox" / "logs" / "0.1_Player_x_last.log",
        "shaders from pack d3d11\nresizing main targets to 1920x1080\n");
    display.now = platform::DisplayMode { 1920, 1080, 60, 32 };
    // The smaller mode is listed first here, yet the reply must start with 1920x1080.
    display.modes = { { 1280, 720, 60, 32 }, { 1920, 1080, 60, 32 } };
    hdr.now = { true, true };
    colour.displays = { { { 0, 0 }, { { platform::ColourType::Saturation, { { 100, 100, 0, 200 } } } } } };
    // Both processes own a window, but only the first carries the 1000 that system() passes on.
    // Discord.exe is therefore listed and Other.exe, with 0, is not.
    processes.processes = { { 1, "Discord.exe", 1000 }, { 2, "Other.exe", 0 } };
    windows.owning.programs = { 1, 2 };
    smooth = perf::SmoothTexturesMod { "textures-1", true };
    auto const client = install_client();
    // One flag for each outcome: a name with a space and "!" is left out, FFlagA differs from the
    // stored "1", and a value of 200 bytes is one over the limit of 199.
    test::write_file(
        flag_file(client), R"({"Bad Name!": "1", "FFlagA": "2", "FIntWide": ")" + std::string(200, 'v') + "\"}");

    auto const reply = perf::perf_get(system());
    ASSERT_TRUE(reply);
    std::vector<std::string> keys;
    for (auto const& [key, value] : reply->items())
        keys.push_back(key);
    // The JSON type keeps insertion order, so this comparison fails on a moved key as well as on a
    // missing or added one.
    EXPECT_EQ(keys,
        (std::vector<std::string> { "perf", "allowed", "fps", "renderer", "renderSize", "modes", "currentMode",
            "hdrSupported", "hdrOn", "apps", "smooth", "colourSupported", "powerSupported", "flagsLeft",
            "flagsFile", "flagsForeign" }));
    EXPECT_EQ((*reply)["perf"], core::perf_json(perf));
    EXPECT_EQ((*reply)["perf"]["potatoPrev"].dump(), R"({"flags":{},"smooth":true,"resolution":[1280,720]})");
    ASSERT_EQ((*reply)["allowed"].size(), perf::flag_table().size());
    // Comparing the dumped text makes the order of the fields count too.
    EXPECT_EQ((*reply)["allowed"][0].dump(),
        Json({ { "name", perf::flag_table()[0].name }, { "kind", perf::flag_table()[0].kind },
                 { "category", perf::flag_table()[0].category }, { "label", perf::flag_table()[0].label },
                 { "desc", perf::flag_table()[0].desc }, { "min", perf::flag_table()[0].min },
                 { "max", perf::flag_table()[0].max } })
            .dump());
    EXPECT_EQ((*reply)["fps"], 144);
    EXPECT_EQ((*reply)["renderer"], "d3d11");
    EXPECT_EQ((*reply)["renderSize"], "1920x1080");
    EXPECT_EQ((*reply)["modes"].dump(), "[[1920,1080],[1280,720]]");
    EXPECT_EQ((*reply)["currentMode"].dump(), "[1920,1080,60]");
    EXPECT_EQ((*reply)["hdrSupported"], true);
    EXPECT_EQ((*reply)["hdrOn"], true);
    EXPECT_EQ((*reply)["apps"].dump(), R"(["Discord.exe"])");
    EXPECT_EQ((*reply)["smooth"], true);
    EXPECT_EQ((*reply)["colourSupported"], true);
    EXPECT_EQ((*reply)["powerSupported"], true);
    EXPECT_EQ((*reply)["flagsLeft"].dump(),
        R"([{"name":"Bad Name!","reason":"its name isn't 1 to 119 letters, digits or \"_\""},)"
        R"({"name":"FIntWide","reason":"its value is 200 bytes long, more than 199"}])");
    EXPECT_EQ((*reply)["flagsFile"], flag_file(client).string());
    // A flag that was left out for its name or length is not reported here as well; only the
    // differing value is, with what the file and the record hold.
    EXPECT_EQ((*reply)["flagsForeign"].dump(), R"([{"name":"FFlagA","value":"2","stored":"1"}])");
}

TEST_F(Snapshot, SourcesThatCannotBeReadGiveNullFalseOrEmpty)
{
    smooth = perf::SmoothTexturesMod { "textures-1", false }; // installed but switched off
    colour.present = false;
    power.now.reset(); // no power service answers
    auto const reply = perf::perf_get(system());
    ASSERT_TRUE(reply);
    // Nothing was saved in this test, so the record must equal a default one.
    EXPECT_EQ((*reply)["perf"], core::perf_json({}));
    EXPECT_EQ((*reply)["allowed"].size(), perf::flag_table().size());
    for (auto const* key : { "fps", "renderer", "renderSize", "currentMode" }) {
        SCOPED_TRACE(key);
        EXPECT_TRUE((*reply)[key].is_null());
    }
    for (auto const* key : { "hdrSupported", "hdrOn", "smooth", "colourSupported", "powerSupported" }) {
        SCOPED_TRACE(key);
        EXPECT_EQ((*reply)[key], false);
    }
    EXPECT_EQ((*reply)["modes"].dump(), "[]");
    EXPECT_EQ((*reply)["apps"].dump(), "[]");
    EXPECT_EQ((*reply)["flagsLeft"].dump(), "[]");
    EXPECT_TRUE((*reply)["flagsFile"].is_null());
    EXPECT_EQ((*reply)["flagsForeign"].dump(), "[]");
}

} // namespace
