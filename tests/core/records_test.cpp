/*
 * Feeds hand-written JSON bodies to the readers of the settings, performance and overlay records,
 * then compares the resulting structs and the exact text the serializers give back. Tests on the
 * RecordFiles fixture go through real files: the fixture points APPDATA at a temporary folder, put
 * writes a body below it, and the load and save calls work there. The RecordWriters and
 * RecordReaders tests stay in memory. A rule that recurs in the tables is that one member of the
 * wrong type costs the whole record: the loader returns the defaults, not the members that did
 * parse.
 */
#include "core/data_folder.h"
#include "core/json_read.h"
#include "core/records.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

using namespace core;

namespace {

// GoogleTest builds a new fixture for each test, so files put by one test are gone for the next.
// Members are destroyed in reverse order, so env goes before the folder its variable names.
class RecordFiles : public ::testing::Test {
protected:
    test::TempDir dir;
    test::EnvGuard env;
    void SetUp() override { env.set("APPDATA", dir.path().string()); }
    // Writes the raw bytes past the save functions, which is what lets a test plant a body that no
    // serializer would produce.
    void put(char const* file, std::string_view body) { test::write_file(dir / "Vask" / file, body); }
};

// Fields other than favourites keep the struct's own initial values, so comparing with this also
// checks what absent members are filled with.
Settings settings_with(std::vector<std::uint64_t> favourites)
{
    Settings settings;
    settings.favourites = std::move(favourites);
    return settings;
}

TEST_F(RecordFiles, SettingsBodies)
{
    Settings full;
    full.accent = "#112233";
    // 18446744073709551615 is 2^64 - 1, the largest value an element can hold; the row with one
    // more expects the defaults.
    full.favourites = { 7, 18446744073709551615ull };
    full.handlerWanted = true;
    full.protocolBackup = { { "roblox", "\"C:\\x.exe\" %1" } };

    struct Case {
        char const* name;
        std::optional<std::string> body; // none: no file at all
        Settings expected;
    };
    // Several refused rows also carry a valid favourites list, so a reader that kept the good
    // members would fail the comparison. The array form gives the members by position: accent,
    // favourites, handlerWanted, protocolBackup. It may stop early, but a fifth element is
    // refused.
    Case const cases[] = {
        { "no file", std::nullopt, default_settings() },
        { "only favourites", R"({"favourites":[1,2]})", settings_with({ 1, 2 }) },
        { "full",
            R"({"accent":"#112233","favourites":[7,18446744073709551615],"handlerWanted":true,)"
            R"("protocolBackup":{"roblox":"\"C:\\x.exe\" %1"}})",
            full },
        { "array form", R"(["#112233",[7,18446744073709551615],true,{"roblox":"\"C:\\x.exe\" %1"}])", full },
        { "short array form", R"([])", default_settings() },
        { "unknown member skipped", R"({"favourites":[1,2],"extra":{"deep":[null]}})", settings_with({ 1, 2 }) },
        { "accent null", R"({"accent":null,"favourites":[1]})", default_settings() },
        { "accent twice", R"({"favourites":[1],"accent":"#000000","accent":"#000000"})", default_settings() },
        { "negative favourite", R"({"favourites":[-1]})", default_settings() },
        { "fraction favourite", R"({"favourites":[1.5]})", default_settings() },
        { "favourite past 64 bits", R"({"favourites":[18446744073709551616]})", default_settings() },
        { "backup value a number", R"({"favourites":[1],"protocolBackup":{"roblox":1}})", default_settings() },
        { "byte-order mark", "\xEF\xBB\xBF{\"favourites\":[1]}", default_settings() },
        { "trailing text", R"({"favourites":[1]} x)", default_settings() },
        { "not an object", R"("text")", default_settings() },
        { "array form too long", R"(["#112233",[],false,{},1])", default_settings() },
        { "bad UTF-8", "{\"accent\":\"\xC3\"}", default_settings() },
        { "empty file", "", default_settings() },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous row's file, so that a row without a body really runs with no file.
        // Removing a path that does not exist is not an error.
        std::filesystem::remove(dir / "Vask" / "settings.json");
        if (c.body)
            put("settings.json", *c.body);
        EXPECT_EQ(load_settings(), c.expected);
    }
}

TEST_F(RecordFiles, PerfBodies)
{
    Perf sized;
    sized.resolution = Resolution { 1920, 1080 };
    // fpsCap stays unset here because null is a legal value for it: the row with a null cap still
    // keeps its preset, whereas a null accent costs the whole settings record.
    Perf uncapped;
    uncapped.preset = "max";

    Perf no_cap_of_its_own;
    no_cap_of_its_own.fpsCap = 60;
    // The text "-1" is kept as text beside a cap of 60; the same value written as a JSON number
    // makes the whole record fall back.
    no_cap_of_its_own.fpsOriginalText = "-1";

    Perf potato;
    potato.potato = true;
    // The last member is the resolution. The body leaves it out, and an absent optional member
    // reads as no value.
    potato.potatoPrev = PotatoPrev { { { "A", "1" } }, true, std::nullopt };

    struct Case {
        char const* name;
        std::string body;
        Perf expected;
    };
    // The large cap is 4294967296, which is 2^32 and so one past what 32 bits can hold. A
    // resolution is accepted as exactly two numbers; one or three are refused.
    Case const cases[] = {
        { "number among the flags", R"({"flags":{"A":"1","B":2}})", Perf {} },
        { "cap past 32 bits", R"({"fpsCap":4294967296})", Perf {} },
        { "cap null", R"({"fpsCap":null,"preset":"max"})", uncapped },
        { "resolution of one", R"({"resolution":[1920]})", Perf {} },
        { "resolution of three", R"({"resolution":[1920,1080,60]})", Perf {} },
        { "resolution pair", R"({"resolution":[1920,1080]})", sized },
        { "potato previous", R"({"potato":true,"potatoPrev":{"flags":{"A":"1"},"smooth":true}})", potato },
        { "potato previous null", R"({"potatoPrev":null})", Perf {} },
        { "potato previous broken", R"({"potatoPrev":{"smooth":1}})", Perf {} },
        { "closeApps not texts", R"({"closeApps":["a.exe",3]})", Perf {} },
        { "client's own value as text", R"({"fpsCap":60,"fpsOriginalText":"-1"})", no_cap_of_its_own },
        { "client's own value as a number", R"({"fpsCap":60,"fpsOriginalText":-1})", Perf {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        put("perf.json", c.body);
        EXPECT_EQ(load_perf(), c.expected);
    }
}

TEST_F(RecordFiles, FlagsStaySortedAndARepeatedFlagKeepsItsLastValue)
{
    // Three entries give two flags: b is first 1 and then 3, and the later value wins. A repeated
    // member of the record itself, such as accent, is refused instead.
    put("perf.json", R"({"flags":{"b":"1","a":"2","b":"3"}})");
    auto perf = load_perf();
    ASSERT_EQ(perf.flags.size(), 2u);
    EXPECT_EQ(perf.flags.begin()->first, "a");
    EXPECT_EQ(perf.flags.at("b"), "3");
}

TEST_F(RecordFiles, OverlayKeepsCrosshairValuesAndDropsUnknownMembersOnSave)
{
    put("overlay.json",
        R"({"hotkey":"Alt+X","mystery":1,"crosshair":{"size":4,"color":"#fff","gap":-2,"alpha":0.5},)"
        R"("saved":[{"crosshair":[1,{"z":true,"a":null}]}]})");
    // The crosshair is carried as free-form JSON, so its members need no matching fields, while
    // the unknown top-level member has nowhere to go and is lost.
    auto overlay = load_overlay();
    EXPECT_FALSE(overlay.enabled);
    EXPECT_EQ(overlay.hotkey, "Alt+X");
    ASSERT_EQ(overlay.saved.size(), 1u);
    EXPECT_EQ(overlay.saved[0].name, "");
    // The top-level order is fixed by the serializer, not by the input: hotkey came first and is
    // written after saved. Inside a crosshair the keys come out sorted, so z before a turns into a
    // before z.
    EXPECT_EQ(serialize_overlay_compact(overlay),
        R"({"enabled":false,"crosshair":{"alpha":0.5,"color":"#fff","gap":-2,"size":4},)"
        R"("saved":[{"name":"","crosshair":[1,{"a":null,"z":true}]}],"hotkey":"Alt+X","notes":""})");

    ASSERT_TRUE(save_overlay(overlay));
    EXPECT_EQ(test::read_file(dir / "Vask" / "overlay.json").find("mystery"), std::string::npos);
}

TEST_F(RecordFiles, OverlayBreachesGiveTheDefaults)
{
    // Each body breaks one rule: a null text, a wrong type inside a list, an object where a list
    // belongs, a text for a flag, and a repeated member.
    char const* bodies[] = {
        R"({"hotkey":null})",
        R"({"saved":[{"name":5}]})",
        R"({"saved":{}})",
        R"({"enabled":"yes"})",
        R"({"notes":"a","notes":"b"})",
    };
    for (auto body : bodies) {
        SCOPED_TRACE(body);
        put("overlay.json", body);
        EXPECT_EQ(load_overlay(), default_overlay());
    }
}

TEST(RecordWriters, IndentedSettingsGolden)
{
    Settings settings;
    settings.favourites = { 1, 2 };
    settings.protocolBackup = { { "roblox", "a \"b\"\n\x01\xC3\xA9" } };
    EXPECT_EQ(serialize_settings(settings),
        "{\n"
        "  \"accent\": \"#8B5CF6\",\n"
        "  \"favourites\": [\n"
        "    1,\n"
        "    2\n"
        "  ],\n"
        "  \"handlerWanted\": false,\n"
        "  \"protocolBackup\": {\n"
        "    \"roblox\": \"a \\\"b\\\"\\n\\u0001\xC3\xA9\"\n"
        "  }\n"
        "}");
    // Empty containers stay on one line as [] and {}, whereas a filled list takes a line per
    // element.
    EXPECT_EQ(serialize_settings(default_settings()),
        "{\n  \"accent\": \"#8B5CF6\",\n  \"favourites\": [],\n  \"handlerWanted\": false,\n  \"protocolBackup\": "
        "{}\n}");
}

TEST(RecordWriters, PerfGoldenWithAndWithoutPotatoPrevious)
{
    Perf perf;
    // Unset optional members are written as null, except potatoPrev, which is left out altogether.
    EXPECT_EQ(compact(perf_json(perf)),
        R"({"flags":{},"preset":"","fpsCap":null,"fpsOriginal":null,"fpsOriginalText":null,"priority":"",)"
        R"("powerBoost":false,"closeApps":[],"resolution":null,"colour":"","potato":false,"flagsOwner":""})");

    // B is given before A to show that the output order comes from sorting.
    perf.flags = { { "B", "2" }, { "A", "1" } };
    perf.fpsCap = 144;
    perf.fpsOriginalText = "-1";
    perf.resolution = Resolution { 1920, 1080 };
    perf.potatoPrev = PotatoPrev { { { "Z", "0" } }, false, Resolution { 800, 600 } };
    EXPECT_EQ(compact(perf_json(perf)),
        R"({"flags":{"A":"1","B":"2"},"preset":"","fpsCap":144,"fpsOriginal":null,"fpsOriginalText":"-1",)"
        R"("priority":"","powerBoost":false,)"
        R"("closeApps":[],"resolution":[1920,1080],"colour":"","potato":false,)"
        R"("potatoPrev":{"flags":{"Z":"0"},"smooth":false,"resolution":[800,600]},"flagsOwner":""})");
    // Eighteen characters reach one space into the second member's indentation, enough to show the
    // two-space layout.
    EXPECT_EQ(serialize_perf(Perf {}).substr(0, 18), "{\n  \"flags\": {},\n ");
}

TEST(RecordWriters, CompactMembersForReplies)
{
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    // An ordered_json object keeps insertion order, so the order of these two calls decides the
    // order of the members. The favourites stay 3, 1 as given; the flags are sorted by name.
    serialize_favourites_compact(reply, { 3, 1 });
    serialize_flags_compact(reply, { { "b", "x" }, { "a", "y" } });
    EXPECT_EQ(compact(reply), R"({"favourites":[3,1],"flags":{"a":"y","b":"x"}})");
}

TEST(RecordReaders, NameTheRecordInTheirMessages)
{
    auto wrong = json::parse_strict(R"("x")");
    ASSERT_TRUE(wrong);
    EXPECT_EQ(read_overlay(*wrong).error(), "invalid type: string \"x\", expected struct Overlay");
    auto saved = json::parse_strict(R"({"saved":[3]})");
    EXPECT_EQ(read_overlay(*saved).error(), "invalid type: integer `3`, expected struct Saved");
    // The repeated member has to survive parsing, because it is read_overlay that reports it.
    auto twice = json::parse_strict(R"({"hotkey":"a","hotkey":"b"})");
    EXPECT_EQ(read_overlay(*twice).error(), "duplicate field `hotkey`");
}

TEST(RecordReaders, ManifestOverlayIsStrictButFillsMissingFields)
{
    auto value = json::parse_strict(R"({"notes":"n","saved":[{"name":"a"}]})");
    ASSERT_TRUE(value);
    auto overlay = parse_manifest_overlay(*value);
    ASSERT_TRUE(overlay);
    EXPECT_EQ(overlay->hotkey, "Ctrl+Shift+B");
    EXPECT_EQ(overlay->notes, "n");
    auto saved = parse_manifest_saved_crosshairs(*value);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->size(), 1u);
    // A saved entry without a crosshair reads as JSON null and is not an error.
    EXPECT_TRUE((*saved)[0].crosshair.is_null());

    // Here a wrong type comes back as a failure, where load_overlay would answer with the
    // defaults.
    auto broken = json::parse_strict(R"({"enabled":1})");
    EXPECT_FALSE(parse_manifest_overlay(*broken));
}

TEST_F(RecordFiles, SaveThenLoadRoundTrips)
{
    Perf perf;
    perf.flags = { { "DFIntTaskSchedulerTargetFps", "240" } };
    perf.priority = "high";
    perf.closeApps = { "a.exe", "b.exe" };
    perf.fpsOriginal = 60;
    // An engaged but empty value has to come back as engaged, distinct from no value at all.
    perf.potatoPrev = PotatoPrev {};
    ASSERT_TRUE(save_perf(perf));
    EXPECT_EQ(load_perf(), perf);

    Overlay overlay;
    // 1.25 is exact in binary, so comparing after the round trip needs no tolerance.
    overlay.crosshair = nlohmann::json::parse(R"({"b":[1.25,-3,"x"],"a":{"d":1,"c":2}})");
    overlay.saved = { Saved { "one", nlohmann::json(4) } };
    overlay.notes = "line\nbreak";
    ASSERT_TRUE(save_overlay(overlay));
    EXPECT_EQ(load_overlay(), overlay);
}

} // namespace
