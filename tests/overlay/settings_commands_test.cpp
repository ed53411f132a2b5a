/*
 * Checks the commands that read and store the overlay's settings and start a preview. Most tests
 * run overlay_set against a temporary settings directory and an app that records hotkey calls and
 * events, then compare the file, the shared crosshair switch, the hotkeys and the events. Together
 * they pin the order of its work: size limits first, then the hotkey, then the file, and the
 * switch and the event only once the file is written. A failure at one stage must leave the later
 * ones untouched.
 */
#include "overlay/settings_commands.h"
#include "overlay/values.h"

#include "core/json_read.h"
#include "support/env_guard.h"
#include "support/fake_clock.h"
#include "support/fake_hotkey_service.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>

namespace {

// Expected hotkey calls are written in the platform's own spelling, so a test doesn't depend on
// how a setting was typed. The text must be one that parse_hotkey accepts.
std::string canonical(char const* text)
{
    return platform::hotkey_text(*platform::parse_hotkey(text));
}

// Keeps events in the order they were sent. Hotkey calls made through the pointer it hands out
// land in keys, where the tests set refusals and read back what was registered.
struct RecordingSettingsApp final : shell::AppHandle {
    test::FakeHotkeys keys;
    std::vector<std::pair<std::string, std::string>> events;
    std::string version() const override { return "0.2.0"; }
    void emit(std::string_view event, std::string payload) override
    {
        events.emplace_back(std::string(event), std::move(payload));
    }
    platform::HotkeyService* hotkeys() override { return &keys; }
};

// Turns JSON into a record by the same reader the program uses, so defaults for absent fields take
// part in the tests. Text that can't be read marks the test as failed and yields a default record,
// which lets the test run on.
core::Overlay read_argument(std::string_view text)
{
    auto value = core::json::parse_strict(text);
    EXPECT_TRUE(value) << text;
    auto record = core::read_overlay(*value);
    EXPECT_TRUE(record) << text;
    return record ? *record : core::Overlay {};
}

class OverlaySettings : public ::testing::Test {
protected:
    test::TempDir dir;
    test::EnvGuard env;
    RecordingSettingsApp app;

    void SetUp() override
    {
        // The settings file is looked for under APPDATA, so this points loading and saving at the
        // temporary directory. It has to come before the first load or save of a test.
        env.set("APPDATA", dir.path().string());
        // The switch is shared by the whole process. Starting from off lets a later check for off
        // show that a refused change didn't reach it.
        overlay::crosshair_enabled = false;
    }

    std::filesystem::path file() const { return dir / "Vask" / "overlay.json"; }

    // Writes the record straight to the file, with no hotkey call and no event, so what a test
    // records comes from the command alone. A failed assertion here ends only this helper and
    // marks the test as failed.
    void store(std::string_view hotkey)
    {
        core::Overlay record;
        record.hotkey = std::string(hotkey);
        record.notes = "old";
        ASSERT_TRUE(core::save_overlay(record));
    }
};

TEST_F(OverlaySettings, GetRepliesTheStoredRecordOrTheDefaults)
{
    // There is no file yet, so these are the defaults.
    EXPECT_EQ(overlay::overlay_get()->dump(),
        R"({"enabled":false,"crosshair":null,"saved":[],"hotkey":"Ctrl+Shift+B","notes":""})");
    // The file leaves out the hotkey, has the crosshair's keys out of order and gives a saved
    // crosshair as a bare list. The reply fills in the default, sorts the keys and turns the list
    // into an object with a null crosshair.
    test::write_file(file(), R"({"enabled":true,"crosshair":{"b":1,"a":[2]},"saved":[["x"]],"notes":"n"})");
    EXPECT_EQ(overlay::overlay_get()->dump(),
        R"({"enabled":true,"crosshair":{"a":[2],"b":1},"saved":[{"name":"x","crosshair":null}],)"
        R"("hotkey":"Ctrl+Shift+B","notes":"n"})");
}

TEST_F(OverlaySettings, SetStoresTheRecordAndRegistersOnlyAChangedHotkey)
{
    struct Case {
        char const* name;
        char const* stored_hotkey;
        char const* argument;
        char const* stored_after; // the hotkey in "overlay.json" afterwards
        std::vector<std::string> hotkey_calls;
    };
    // Hotkeys are compared as text: a leading space makes a change even though the same keys are
    // registered again. Text of white space alone counts as no choice and keeps the stored hotkey,
    // while an absent hotkey means the default and can replace the stored one.
    Case const cases[] = {
        { "white space keeps the stored hotkey", "Ctrl+Alt+K", R"({"enabled":true,"hotkey":"   "})", "Ctrl+Alt+K", {} },
        { "a leading space is a change", "Ctrl+Shift+B", R"({"hotkey":" Ctrl+Shift+B"})", " Ctrl+Shift+B",
            { "unregister all", "register " + canonical("Ctrl+Shift+B") } },
        { "an empty object gives the defaults", "Ctrl+Alt+K", "{}", "Ctrl+Shift+B",
            { "unregister all", "register " + canonical("Ctrl+Shift+B") } },
        { "the same hotkey is left alone", "Ctrl+Alt+K", R"({"hotkey":"Ctrl+Alt+K"})", "Ctrl+Alt+K", {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one app and one file, so both are put back before each.
        store(c.stored_hotkey);
        app.keys.calls.clear();
        app.events.clear();
        auto record = read_argument(c.argument);
        auto reply = overlay::overlay_set(app, record);
        ASSERT_TRUE(reply) << reply.error();

        auto stored = core::load_overlay();
        EXPECT_EQ(stored.hotkey, c.stored_after);
        EXPECT_EQ(stored.notes, record.notes); // the whole record is replaced, not merged
        EXPECT_EQ(app.keys.calls, c.hotkey_calls);
        // The reply and the event carry what was stored, not what was asked for. The two differ in
        // the white space case, where the kept hotkey takes the place of the blanks.
        EXPECT_EQ(reply->dump(), core::serialize_overlay_compact(stored));
        EXPECT_EQ(overlay::crosshair_enabled.load(), record.enabled);
        ASSERT_EQ(app.events.size(), 1u);
        EXPECT_EQ(app.events[0].first, "overlay-config");
        EXPECT_EQ(app.events[0].second, core::serialize_overlay_compact(stored));
    }
}

TEST_F(OverlaySettings, SwitchingTheCrosshairOnWakesTheRestingOverlay)
{
    // Any wake left from before is taken first.
    overlay::rest_overlay(std::chrono::milliseconds(0));
    ASSERT_TRUE(overlay::overlay_set(app, read_argument(R"({"enabled":true})")));
    auto const start = std::chrono::steady_clock::now();
    overlay::rest_overlay(std::chrono::seconds(60));
    // The limit is half the full rest, so a slow machine doesn't fail the test but a missing wake
    // does.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

TEST_F(OverlaySettings, RefusedHotkeyGetsTheOldOneBackAndChangesNothing)
{
    store("Ctrl+Alt+K");
    auto const before = test::read_file(file());
    // The refusal is entered in the canonical spelling, the form in which the calls are recorded.
    app.keys.refused.insert(canonical("Ctrl+Alt+R"));

    auto reply = overlay::overlay_set(app, read_argument(R"({"enabled":true,"hotkey":"Ctrl+Alt+R"})"));
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "The desktop refused \"Ctrl+Alt+R\" as a hotkey: another program holds it");
    // The old hotkey is given up before the new one is tried, so after a refusal it has to be
    // registered again, or the user would be left with none.
    EXPECT_EQ(app.keys.calls,
        (std::vector<std::string> { "unregister all", "register " + canonical("Ctrl+Alt+R"), "unregister all",
            "register " + canonical("Ctrl+Alt+K") }));
    EXPECT_EQ(app.keys.registered, (std::vector<std::string> { canonical("Ctrl+Alt+K") }));
    EXPECT_EQ(test::read_file(file()), before);
    EXPECT_FALSE(overlay::crosshair_enabled);
    EXPECT_TRUE(app.events.empty());

    // A text that is no hotkey at all is refused the same way.
    reply = overlay::overlay_set(app, read_argument(R"({"hotkey":"Ctrl+Nonsense"})"));
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().starts_with("The desktop refused \"Ctrl+Nonsense\" as a hotkey: ")) << reply.error();
    EXPECT_EQ(test::read_file(file()), before);
}

TEST_F(OverlaySettings, FailedWriteIsReportedAndNothingIsSent)
{
    store("Ctrl+Shift+B");
    auto const before = test::read_file(file());
    // The limit lives only inside this function, so it no longer stands in the way when the file
    // is read back below.
    auto const reply = [&] {
        // A disk that takes nothing more: the save fails.
        test::FileSizeLimit full(4);
        return overlay::overlay_set(app, read_argument(R"({"enabled":true,"hotkey":"Ctrl+Alt+K"})"));
    }();
    ASSERT_FALSE(reply);
    // This is the Linux text and number for EFBIG.
    EXPECT_EQ(reply.error(), "File too large (os error 27)");
    EXPECT_EQ(test::read_file(file()), before);
    EXPECT_FALSE(overlay::crosshair_enabled);
    EXPECT_TRUE(app.events.empty());
    // The new hotkey took effect for this run.
    EXPECT_EQ(app.keys.registered, (std::vector<std::string> { canonical("Ctrl+Alt+K") }));
}

// Saved crosshairs made from the user's own photos: each a 256 by 256 PNG data URL of some 240 KB.
TEST_F(OverlaySettings, ARecordTooLargeToReadBackIsRefusedAndChangesNothing)
{
    store("Ctrl+Alt+K");
    static constexpr std::string_view BASE64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // The fixed seed gives the same noise on each run, so the record's size doesn't vary.
    std::mt19937 random(7);
    std::string noise(240'000, 'A');
    for (auto& c : noise)
        c = BASE64[random() % BASE64.size()];
    int made = 0;
    // The running number makes each picture different from the others.
    auto photo = [&] { return "data:image/png;base64," + std::to_string(made++) + noise; };
    core::Overlay record;
    record.hotkey = "Ctrl+Alt+K";
    record.notes = "kept";
    // Seventeen pictures come to a little over 17 * 240,000 = 4,080,000 bytes and fit. An
    // eighteenth brings them past 4,320,000, so the limit lies between the two, as 4 * 1048576 =
    // 4,194,304 does.
    for (int i = 0; i < 17; ++i)
        record.saved.push_back({ "Photo " + std::to_string(i), nlohmann::json { { "image", photo() } } });
    ASSERT_TRUE(overlay::overlay_set(app, record));
    EXPECT_EQ(core::load_overlay(), record);

    auto const before = test::read_file(file());
    app.keys.calls.clear();
    app.events.clear();
    // The switch and the hotkey change along with the list, so the checks below can show that
    // neither was acted on.
    auto larger = record;
    larger.enabled = true;
    larger.hotkey = "Ctrl+Alt+R";
    larger.saved.push_back({ "Photo 17", nlohmann::json { { "image", photo() } } });
    auto reply = overlay::overlay_set(app, larger);
    ASSERT_FALSE(reply);
    EXPECT_TRUE(reply.error().starts_with("The overlay settings would take 4.")) << reply.error();
    EXPECT_TRUE(reply.error().ends_with(", more than the 4 MB Vask can read back, so nothing was saved. Remove a "
                                        "saved crosshair, or use a smaller picture."))
        << reply.error();
    // Compared as a plain truth value, so that a failure doesn't print two files of some 4 MB.
    EXPECT_TRUE(test::read_file(file()) == before);
    EXPECT_TRUE(app.keys.calls.empty());
    EXPECT_TRUE(app.events.empty());
    EXPECT_FALSE(overlay::crosshair_enabled);
    EXPECT_EQ(overlay::overlay_get()->at("saved").size(), 17u);
}

// What a cloud copy of the setup may carry: 100 saved crosshairs, notes of 100,000 bytes, a hotkey
// of 80 bytes. One more is refused with what to change, before the hotkey or anything else changes.
TEST_F(OverlaySettings, KeepsTheOverlayWithinWhatASetupHolds)
{
    store("Ctrl+Alt+K");
    // Each of the three limits is met exactly, which must still be accepted. The hotkey has 4 + 74
    // + 2 = 80 bytes, and the spaces inside it don't keep it from being registered.
    core::Overlay full;
    full.saved.assign(100, core::Saved { "dot", nlohmann::json { { "size", 2 } } });
    full.notes = std::string(100'000, 'n');
    full.hotkey = "Ctrl" + std::string(74, ' ') + "+B";
    ASSERT_TRUE(overlay::overlay_set(app, full));
    EXPECT_EQ(core::load_overlay(), full);

    auto const before = test::read_file(file());
    app.keys.calls.clear();
    app.events.clear();
    struct Case {
        char const* what;
        void (*change)(core::Overlay&);
        std::string message;
    };
    Case const cases[] = {
        { "101 saved crosshairs", [](core::Overlay& o) { o.saved.push_back({ "one more", nullptr }); },
            "Vask keeps at most 100 saved crosshairs, not 101: delete 1 of them on the Overlay page." },
        { "notes of 100,001 bytes", [](core::Overlay& o) { o.notes += "n"; },
            "Vask keeps panel notes of at most 100,000 bytes, not 100,001: shorten them by 1 byte." },
        { "hotkey of 81 bytes", [](core::Overlay& o) { o.hotkey = "Ctrl " + std::string(74, ' ') + "+K"; },
            "Vask keeps a panel hotkey of at most 80 bytes, not 81: choose a shorter one on the Overlay page." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Starting again from the full record means that each case goes over one limit only, by
        // one. The hotkey case has 5 + 74 + 2 = 81 bytes.
        auto next = full;
        next.enabled = true;
        c.change(next);
        auto const reply = overlay::overlay_set(app, next);
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), c.message);
        EXPECT_TRUE(test::read_file(file()) == before);
        EXPECT_TRUE(app.keys.calls.empty());
        EXPECT_TRUE(app.events.empty());
        EXPECT_FALSE(overlay::crosshair_enabled);
    }
}

TEST_F(OverlaySettings, SavedCrosshairsAreStoredAsSent)
{
    // Three ways to give a saved crosshair: an object, a pair of name and crosshair, and an object
    // without a name. They are stored in one form, with null or an empty name for what is absent,
    // and the unknown key is dropped.
    auto reply = overlay::overlay_set(app,
        read_argument(R"({"saved":[{"name":"only a name"},["pair",{"size":3}],{"crosshair":[1],"extra":0}],)"
                      R"("crosshair":{"colour":"#fff"},"notes":"hi"})"));
    ASSERT_TRUE(reply) << reply.error();
    // Writing the loaded record again gives the same bytes, so nothing is lost between file and
    // record.
    EXPECT_EQ(test::read_file(file()), core::serialize_overlay(core::load_overlay()));
    EXPECT_EQ(reply->dump(),
        R"({"enabled":false,"crosshair":{"colour":"#fff"},"saved":[{"name":"only a name","crosshair":null},)"
        R"({"name":"pair","crosshair":{"size":3}},{"name":"","crosshair":[1]}],"hotkey":"Ctrl+Shift+B","notes":"hi"})");
}

TEST(OverlayTest, PreviewsTheCrosshairAloneForSixSeconds)
{
    test::FakeClock clock;
    // Set beforehand, as a demo that shows the panel would leave it, so the test can see the
    // command clear it.
    overlay::preview_panel = true;
    ASSERT_EQ(overlay::overlay_test(clock)->dump(), "null");
    EXPECT_FALSE(overlay::preview_panel);
    EXPECT_EQ(overlay::preview_until, static_cast<std::int64_t>(clock.unix_seconds) + 6);
    // A second test moves the end, counted from now.
    clock.unix_seconds += 4;
    (void)overlay::overlay_test(clock);
    // From a start at s, the first preview ends at s + 6. The second, asked for at s + 4, ends at
    // s + 10: the remaining two seconds are not added on top.
    EXPECT_EQ(overlay::preview_until, static_cast<std::int64_t>(clock.unix_seconds) + 6);
    // The end time is shared with the other tests, so it is cleared here.
    overlay::preview_until = 0;
}

} // namespace
