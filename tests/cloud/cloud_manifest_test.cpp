/*
 * Checks the text form of a cloud manifest in both directions: manifest_of gathers what travels
 * from the settings, perf and overlay records, serialize_manifest writes it as one line of JSON,
 * and parse_manifest reads such text back or returns an error message. The first two tests pin the
 * exact output and the trip there and back; the last runs a table of hand-written texts through
 * the parser. Nothing touches the disk, and the tests share no state.
 */
#include "cloud/cloud_manifest.h"

#include <gtest/gtest.h>

namespace {

TEST(CloudManifest, DefaultSetupIsOneLineInFieldOrder)
{
    auto const manifest = cloud::manifest_of(core::default_settings(), core::Perf {}, core::default_overlay());
    // A whole-string comparison pins field order and spacing as well as values. An absent
    // crosshair is written as null rather than left out.
    EXPECT_EQ(cloud::serialize_manifest(manifest),
        R"({"schema":1,"accent":"#8B5CF6","favourites":[],"flags":{},"preset":"",)"
        R"("overlay":{"enabled":false,"crosshair":null,"saved":[],"hotkey":"Ctrl+Shift+B","notes":""}})");
}

TEST(CloudManifest, CarriesOnlyWhatTravelsAndReadsBackTheSame)
{
    core::Settings settings;
    settings.accent = "#10B981";
    // The first id is 2^64 - 1, the largest an unsigned 64-bit value holds; a detour through a
    // double would round it. The ids are unsorted, so the later search for them also shows that
    // their order is kept.
    settings.favourites = { 18446744073709551615ull, 7, 3 };
    settings.handlerWanted = true;
    settings.protocolBackup = { { "roblox", "old \"command\"" } };
    core::Perf perf;
    perf.flags = { { "FIntB", "2" }, { "DFFlagA", "true" } };
    perf.preset = "balanced";
    perf.fpsCap = 144;
    perf.closeApps = { "chat.exe" };
    perf.potato = true;
    core::Overlay overlay;
    overlay.enabled = true;
    overlay.crosshair = nlohmann::json { { "size", 12 }, { "colour", "#fff" } };
    overlay.saved = { { "dot", nlohmann::json { { "size", 2 } } } };
    overlay.hotkey = "Alt+F9";
    overlay.notes = "line one\nline \u00e9";

    auto const manifest = cloud::manifest_of(settings, perf, overlay);
    auto const text = cloud::serialize_manifest(manifest);
    // The notes are the last field, so the first whitespace in the text must be the space of "line
    // one", four characters after its "l". The line break in the notes doesn't count, as JSON
    // writes it as a backslash and an "n".
    EXPECT_EQ(text.find_first_of(" \n\t"), text.find("line one") + 4) << "only inside texts";
    for (char const* stays : { "handlerWanted", "protocolBackup", "fpsCap", "closeApps", "potato" })
        EXPECT_EQ(text.find(stays), std::string::npos) << stays;
    // The flags were set with FIntB first, yet are written in name order.
    EXPECT_LT(text.find("\"DFFlagA\""), text.find("\"FIntB\""));
    EXPECT_NE(text.find("18446744073709551615,7,3"), std::string::npos);

    auto const read = cloud::parse_manifest(text);
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(*read, manifest);
}

TEST(CloudManifest, ReadsEitherFormAndRefusesBreaches)
{
    std::string const overlay = R"({"enabled":true,"crosshair":{"a":1},"saved":[],"hotkey":"F8","notes":"n"})";
    struct Case {
        std::string text;
        bool reads;
    };
    // The first five entries are used again by index below, so new cases belong at the end. Entry
    // 0 has its fields reversed plus an unknown one, entry 1 is the same manifest as a bare array
    // in field order. Among the refused, 4294967296 is 2^32, one more than 32 unsigned bits hold,
    // and the two arrays have five and seven elements instead of six.
    Case const cases[] = {
        { R"({"overlay":)" + overlay + R"(,"preset":"p","flags":{"A":"1"},"favourites":[5],"accent":"#000000","extra":[1,{"x":2}],"schema":1})",
            true },
        { R"([1,"#000000",[5],{"A":"1"},"p",)" + overlay + "]", true },
        { R"( {"schema":7,"accent":"","favourites":[],"flags":{},"preset":"","overlay":{}} )" "\n", true },
        { R"({"schema":1,"accent":"","favourites":[],"flags":{},"preset":""})", false },
        { R"({"schema":1,"schema":1,"accent":"","favourites":[],"flags":{},"preset":"","overlay":{}})", false },
        { R"({"schema":1.0,"accent":"","favourites":[],"flags":{},"preset":"","overlay":{}})", false },
        { R"({"schema":-1,"accent":"","favourites":[],"flags":{},"preset":"","overlay":{}})", false },
        { R"({"schema":4294967296,"accent":"","favourites":[],"flags":{},"preset":"","overlay":{}})", false },
        { R"({"schema":1,"accent":"","favourites":[],"flags":{},"preset":"","overlay":{}} x)", false },
        { R"({"schema":1,"accent":"","favourites":[-1],"flags":{},"preset":"","overlay":{}})", false },
        { R"({"schema":1,"accent":"","favourites":[],"flags":{"A":1},"preset":"","overlay":{}})", false },
        { R"({"schema":1,"accent":"","favourites":[],"flags":[],"preset":"","overlay":{}})", false },
        { R"({"schema":1,"accent":"","favourites":[],"flags":{},"preset":"","overlay":[]})", false },
        { R"({"schema":1,"accent":"","favourites":[],"flags":{},"preset":"","overlay":{"hotkey":"a","hotkey":"b"}})", false },
        { R"({"schema":1,"accent":null,"favourites":[],"flags":{},"preset":"","overlay":{}})", false },
        { R"([1,"",[],{},""])", false },
        { R"([1,"",[],{},"",{},null])", false },
        { R"("manifest")", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto const read = cloud::parse_manifest(c.text);
        EXPECT_EQ(read.has_value(), c.reads) << (read ? "" : read.error());
        if (!read) {
            EXPECT_FALSE(read.error().empty());
        }
    }

    auto const first = cloud::parse_manifest(cases[0].text);
    auto const second = cloud::parse_manifest(cases[1].text);
    ASSERT_TRUE(first && second);
    // Equality here also shows that the unknown field "extra" left no trace in the result.
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(first->favourites, std::vector<std::uint64_t> { 5 });
    EXPECT_EQ(first->overlay.hotkey, "F8");
    auto const empty_overlay = cloud::parse_manifest(cases[2].text);
    ASSERT_TRUE(empty_overlay);
    EXPECT_EQ(empty_overlay->schema, 7u) << "the schema's value is the loader's business";
    // An overlay object without fields is filled from the defaults, whereas a manifest without the
    // overlay field is refused.
    EXPECT_EQ(empty_overlay->overlay, core::default_overlay());
    // The exact messages show that these two texts fail for the intended reason and not for some
    // other slip in the JSON.
    EXPECT_EQ(cloud::parse_manifest(cases[3].text).error(), "missing field `overlay`");
    EXPECT_EQ(cloud::parse_manifest(cases[4].text).error(), "duplicate field `schema`");
}

} // namespace
