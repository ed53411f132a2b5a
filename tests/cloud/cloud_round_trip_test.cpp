/*
 * Runs whole setups through the cloud copy, from saved records and mod files on one PC to the same
 * state on another, and checks what an upload refuses. The first fixture builds a copy and loads
 * it directly; the other two go through cloud_upload and cloud_download with the fixture's service
 * between them. The other PC is a second folder tree, reached by pointing environment variables at
 * it, so whatever belongs to the first PC has to be written before the switch. Refusals are
 * checked by their full message and by the service having received no request.
 */
#include "cloud/cloud_copy_build.h"
#include "cloud/cloud_load.h"
#include "cloud/cloud_manifest.h"
#include "cloud/cloud_upload.h"
#include "cloud/load_commands.h"
#include "core/record_rules.h"
#include "mods/apply_engine.h"
#include "mods/mod_store.h"
#include "overlay/settings_commands.h"
#include "perf/flag_file.h"

#include "setup_fixture.h"
#include "support/fake_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using test::read_file;
using test::write_file;

// A setup built into a copy on one PC and loaded on another is the same setup there, and the next
// launch's apply engine puts its mods into that PC's client.
class CloudRoundTrip : public test::SetupTest {
protected:
    test::EnvGuard env;
    // The second PC lives inside the test's own folder, beside the first one's data.
    std::filesystem::path const other_pc = folder() / "other-pc";
    std::filesystem::path const version = other_pc / "Local" / "Roblox" / "Versions" / "version-9";

    // From this call on, the core save and load functions work on the other PC's records. It also
    // gives that PC a client whose stock files differ in content from the modded ones, so reading
    // a file tells which of the two is in place.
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
    // This mod is recorded with false where font-1 takes the default. Its files must travel all
    // the same, but the apply engine must not put them into the client.
    write_file(data("mods/sound-2/mod.json"), test::mod_json("sound-2", false));
    write_file(data("mods/sound-2/files/content/sounds/ouch.ogg"), "quiet oof");
    // Taken before the switch, so it records the first PC's mods as they were when the copy was
    // built.
    auto const mods_here = test::snapshot(data("mods"));

    // The build takes no arguments: it works from what was saved to disk above, which is why each
    // save is asserted first.
    auto const copy = cloud::build_cloud_copy();
    ASSERT_TRUE(copy) << copy.error();

    switch_to_other_pc();
    core::Settings there;
    // Set on the other PC before the load and not in the setup that travels. It has to survive,
    // which shows that a load changes the travelling fields of the settings and keeps the rest of
    // that PC's record.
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
    // Two mods arrived but one is applied: font-1 replaces the stock font, while sound-2 leaves
    // the stock sound as it was.
    EXPECT_EQ(report->applied, 1u);
    EXPECT_EQ(read_file(version / "content/fonts/Arial.ttf"), "comic arial");
    EXPECT_EQ(read_file(version / "content/sounds/ouch.ogg"), "stock ouch");
}

// Each record filled to the limits of what a setup keeps, entered as the player enters it (the
// flags partly taken over from the client's own file), is uploaded to the service and loads back
// the same; what the rules refuse never reaches the copy.
class RecordsAtTheirLimits : public test::SetupTest {
protected:
    test::RecordingApp app;
    // Handed to perf_set_flags, which finds the client, and so the client's own flag file, through
    // the variables set here.
    test::FakeEnvironment environment;
    std::filesystem::path const client = folder() / "Local" / "Roblox" / "Versions" / "version-1";

    void SetUp() override
    {
        // Must be the parent of the Roblox folder in the client path above; otherwise the flags in
        // that client's file would not be found and taken over.
        environment.variables["LOCALAPPDATA"] = (folder() / "Local").string();
        write_file(client / "RobloxPlayerBeta.exe", "MZ");
        (void)sign_in();
    }
};

TEST_F(RecordsAtTheirLimits, LoadBackAsTheyWereSaved)
{
    core::Settings settings;
    // Mixed case on purpose: the accent has to come back letter for letter, not normalised.
    settings.accent = "#a1B2c3";
    // The factor makes the ids distinct and pushes the later ones past 32 bits: 4,295 * 1,000,003
    // is 4,295,012,885, more than 2^32.
    for (std::uint64_t id = 1; id <= core::MAX_FAVOURITES; ++id)
        settings.favourites.push_back(id * 1'000'003);
    ASSERT_TRUE(core::save_settings(settings));

    std::string const name_119(119, 'F');
    // Limits count bytes, not characters: 197 letters plus the two UTF-8 bytes of "é" make 199,
    // the longest value kept, though it is only 198 characters.
    std::string value_199(197, 'v');
    value_199 += "é";
    // One flag here can be kept and two can't: "Bad Name!" has characters a name may not have, and
    // the last value is 300 bytes long. The good one is a JSON boolean, which is taken over as the
    // text "true".
    write_file(client / "ClientSettings" / "ClientAppSettings.json",
        R"({"FFlagTheirs": true, "Bad Name!": "1", "FStringLong": ")" + std::string(300, 'v') + "\"}");
    ASSERT_TRUE(perf::perf_set_flags({ { name_119, value_199 }, { "FIntEmpty", "" } }, environment));
    // Read back from disk because the saved map differs from the one passed in: it also holds what
    // was taken over from the client. This is the map the loaded copy is compared with later.
    auto const flags = core::load_perf().flags;
    EXPECT_EQ(flags, (perf::FlagMap { { name_119, value_199 }, { "FFlagTheirs", "true" }, { "FIntEmpty", "" } }));

    core::Overlay overlay;
    overlay.enabled = true;
    overlay.crosshair = { { "size", 4 } };
    for (std::size_t i = 0; i < core::MAX_SAVED_CROSSHAIRS; ++i)
        overlay.saved.push_back({ "saved " + std::to_string(i), { { "size", i } } });
    // 4 + 74 + 2 bytes make exactly 80, the longest hotkey kept. The spaces must come back too,
    // since the whole overlay is compared at the end.
    overlay.hotkey = "Ctrl" + std::string(74, ' ') + "+B";
    // 99,998 letters plus the two bytes of "é" reach the limit exactly; the assertion below keeps
    // this sum in step with the constant.
    overlay.notes = std::string(99'998, 'n') + "é";
    ASSERT_EQ(overlay.notes.size(), core::MAX_NOTES_BYTES);
    ASSERT_TRUE(overlay::overlay_set(app, overlay));

    auto const uploaded = cloud::cloud_upload(context, 0);
    ASSERT_TRUE(uploaded) << uploaded.error();

    // Another setup in their place, then the copy loaded over it.
    ASSERT_TRUE(core::save_settings({}));
    ASSERT_TRUE(core::save_perf({}));
    ASSERT_TRUE(core::save_overlay({}));
    auto const loaded = cloud::cloud_download(context, app, steps());
    ASSERT_TRUE(loaded) << loaded.error();
    // The records were emptied just before, so these values can only have come from the downloaded
    // copy.
    EXPECT_EQ(core::load_settings().accent, settings.accent);
    EXPECT_EQ(core::load_settings().favourites, settings.favourites);
    EXPECT_EQ(core::load_perf().flags, flags);
    EXPECT_EQ(core::load_overlay(), overlay);
}

// A record saved before these rules, or edited by hand, is stopped at the upload with what to
// change, and nothing is sent.
TEST_F(RecordsAtTheirLimits, OnePastALimitIsRefusedBeforeAnythingIsSent)
{
    struct Case {
        char const* what;
        // A plain function pointer is enough, as none of the lambdas below captures anything. Each
        // one changes a single thing in otherwise default records, so the message can be about
        // that alone.
        void (*make)(core::Settings&, core::Perf&, core::Overlay&);
        std::string message;
    };
    // Each case goes just past one rule: 5,001 favourites, a name of 120 bytes, a value of 200,
    // 101 crosshairs, 100,001 bytes of notes, and a hotkey of 4 + 75 + 2 = 81 bytes. The
    // favourites are all the same id, so repeats count towards the limit. The message shows an
    // overlong flag name cut to its first 60 characters and an ellipsis.
    Case const cases[] = {
        { "5,001 favourites", [](core::Settings& s, core::Perf&, core::Overlay&) { s.favourites.assign(5'001, 7); },
            "Vask keeps at most 5,000 favourite games, not 5,001: remove 1 of them from your favourites." },
        { "an accent of another form", [](core::Settings& s, core::Perf&, core::Overlay&) { s.accent = "red"; },
            "The accent colour isn't \"#\" and six hex digits: pick one on the Settings page." },
        { "a flag name of 120 bytes",
            [](core::Settings&, core::Perf& p, core::Overlay&) { p.flags[std::string(120, 'F')] = "1"; },
            "Vask can't keep the flag \"" + std::string(60, 'F')
                + "…\": its name isn't 1 to 119 letters, digits or \"_\". Rename or remove it on the Performance page." },
        { "a flag taken over before the rules",
            [](core::Settings&, core::Perf& p, core::Overlay&) { p.flags["Bad Name!"] = "1"; },
            "Vask can't keep the flag \"Bad Name!\": its name isn't 1 to 119 letters, digits or \"_\". Rename or "
            "remove it on the Performance page." },
        { "a flag value of 200 bytes",
            [](core::Settings&, core::Perf& p, core::Overlay&) { p.flags["FStringA"] = std::string(200, 'v'); },
            "Vask can't keep the flag \"FStringA\": its value is 200 bytes long, more than 199. Shorten or remove it "
            "on the Performance page." },
        { "101 saved crosshairs", [](core::Settings&, core::Perf&, core::Overlay& o) { o.saved.resize(101); },
            "Vask keeps at most 100 saved crosshairs, not 101: delete 1 of them on the Overlay page." },
        { "notes of 100,001 bytes",
            [](core::Settings&, core::Perf&, core::Overlay& o) { o.notes = std::string(100'001, 'n'); },
            "Vask keeps panel notes of at most 100,000 bytes, not 100,001: shorten them by 1 byte." },
        { "a hotkey of 81 bytes",
            [](core::Settings&, core::Perf&, core::Overlay& o) { o.hotkey = "Ctrl" + std::string(75, ' ') + "+B"; },
            "Vask keeps a panel hotkey of at most 80 bytes, not 81: choose a shorter one on the Overlay page." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh records in each round, so that one case's breach isn't still there when the next
        // is checked.
        core::Settings settings;
        core::Perf perf;
        core::Overlay overlay;
        c.make(settings, perf, overlay);
        // The core save functions accept these records, past the limits as they are. The refusal
        // therefore has to come from the upload, which reads them back from disk.
        ASSERT_TRUE(core::save_settings(settings));
        ASSERT_TRUE(core::save_perf(perf));
        ASSERT_TRUE(core::save_overlay(overlay));
        // Drops the requests of signing in and of earlier rounds, so the check for an empty list
        // speaks for this upload alone.
        service.clear_requests();
        auto const uploaded = cloud::cloud_upload(context, 0);
        ASSERT_FALSE(uploaded);
        EXPECT_EQ(uploaded.error(), cloud::UNFIT_SETUP_MESSAGE + c.message);
        EXPECT_TRUE(service.requests().empty());
    }
}

// An upload takes the mods the store lists, by the rules a load applies to them: what it sends
// loads back on another PC, and what a load would refuse is refused before anything is sent.
class UploadLoadsBack : public test::SetupTest {
protected:
    test::RecordingApp app;
    test::EnvGuard env;
    std::filesystem::path const other_pc = folder() / "other-pc";
    std::filesystem::path const other_mods = other_pc / "AppData" / "Vask" / "mods";

    void SetUp() override { (void)sign_in(); }

    // Signs in on another PC as the same account and loads the stored copy there.
    std::expected<nlohmann::ordered_json, std::string> load_on_other_pc()
    {
        // Only APPDATA moves, which is where the records and mods are kept. It stays moved for the
        // rest of the test, so a test does all its work on the first PC before calling this.
        env.set("APPDATA", (other_pc / "AppData").string());
        (void)sign_in();
        return cloud::cloud_download(context, app, steps());
    }

    // Lists one level, not the folders below it. Directory iteration has no set order, hence the
    // sort before names are compared. A folder that doesn't exist makes the iterator throw, which
    // fails the test.
    static std::vector<std::string> names_in(std::filesystem::path const& folder)
    {
        std::vector<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(folder))
            names.push_back(entry.path().filename().string());
        std::ranges::sort(names);
        return names;
    }
};

TEST_F(UploadLoadsBack, FoldersTheStoreDoesNotListStayBehind)
{
    write_file(data("mods/font-1/mod.json"), test::mod_json("font-1"));
    write_file(data("mods/font-1/files/content/fonts/Arial.ttf"), "font");
    // The JSON stops after the comma, so this record can't be parsed.
    write_file(data("mods/sky-2/mod.json"), R"({"id":"sky-2",)");
    write_file(data("mods/sky-2/files/content/sky/sky512_up.tex"), "damaged record");
    write_file(folder() / "elsewhere" / "mod.json", test::mod_json("cursor-3"));
    std::filesystem::create_directories(data("mods/cursor-3"));
    // The link leads to a well-formed record with the right id, so being a link is the one thing
    // that keeps this mod off the list. The folder is made first because creating a link doesn't
    // create its parent.
    std::filesystem::create_symlink(folder() / "elsewhere" / "mod.json", data("mods/cursor-3/mod.json"));
    write_file(data("mods/cursor-3/files/content/textures/Cursors/a.png"), "linked record");
    write_file(data("mods/sound-4/files/content/sounds/ouch.ogg"), "no record");
    // Settles the premise before the upload: of the four mod folders, the store lists just font-1.
    ASSERT_EQ(mods::list_mods().size(), 1u);

    auto const uploaded = cloud::cloud_upload(context, 0);
    ASSERT_TRUE(uploaded) << uploaded.error();
    auto const loaded = load_on_other_pc();
    ASSERT_TRUE(loaded) << loaded.error();
    // The names show that no other folder came along; the snapshots then compare what is inside
    // the one that did.
    EXPECT_EQ(names_in(other_mods), std::vector<std::string> { "font-1" });
    EXPECT_EQ(test::snapshot(other_mods / "font-1"), test::snapshot(data("mods/font-1")));
}

// "d/" 32 times: a file below it lies 33 folders deep inside "content/".
std::string thirty_two_folders()
{
    std::string folders;
    for (int i = 0; i < 32; ++i)
        folders += "d/";
    return folders;
}

TEST_F(UploadLoadsBack, AModALoadWouldRefuseIsRefusedBeforeAnythingIsSent)
{
    auto const unfit = std::string(cloud::UNFIT_SETUP_MESSAGE);
    struct Case {
        char const* what;
        // Paths are relative to the mods folder and the contents are raw bytes, so a case can lay
        // out several mods, or names that no import would have let in.
        std::map<std::string, std::string> files; // below "mods"
        std::string message;
    };
    // Several cases need a file system that tells case apart and takes any bytes as a name;
    // elsewhere "A.png" and "a.png" would be one file. Where two names clash, the message puts the
    // capital first, the lower in byte order. The lone byte E9 isn't valid UTF-8 and is shown as
    // the replacement character, EF BF BD. The depth of 33 is "content" plus 32 folders, and the
    // long name is 218 + 4 = 222 bytes, one over the limit.
    std::vector<Case> const cases {
        { "names that differ only in case, as a folder pack brought them",
            { { "pack-1/mod.json", test::mod_json("pack-1") }, { "pack-1/files/content/textures/A.png", "A" },
                { "pack-1/files/content/textures/a.png", "a" } },
            unfit
                + "The mod \"pack-1 name\" holds both content/textures/A.png and content/textures/a.png, whose names "
                  "differ only in case: Roblox takes them for one file. Delete the mod on the Mods page, and import "
                  "its "
                  "pack again with only one of them." },
        { "mod folders whose names differ only in case",
            { { "pack-1/mod.json", test::mod_json("pack-1") }, { "Pack-1/mod.json", test::mod_json("Pack-1") } },
            unfit
                + "The mods \"Pack-1 name\" and \"pack-1 name\" are kept in folders whose names differ only in case "
                  "(Pack-1 and pack-1), which a cloud copy can't tell apart. Delete one of them on the Mods page." },
        { "a file named as a mod's record",
            { { "pack-1/mod.json", test::mod_json("pack-1") }, { "pack-1/files/content/a/mod.json", "{}" } },
            unfit
                + "The mod \"pack-1 name\" holds content/a/mod.json, a file that a cloud copy would take for a mod's "
                  "record. Delete the mod on the Mods page, and import its pack again without that file." },
        // What a pack's import refuses, a copy refuses too.
        { "names equal beyond ASCII case",
            { { "pack-1/mod.json", test::mod_json("pack-1") }, { "pack-1/files/content/\xC3\x89.png", "E" },
                { "pack-1/files/content/\xC3\xA9.png", "e" } },
            unfit
                + "The mod \"pack-1 name\" holds both content/\xC3\x89.png and content/\xC3\xA9.png, whose names "
                  "differ only in case: Roblox takes them for one file. Delete the mod on the Mods page, and import "
                  "its pack again with only one of them." },
        { "a name that isn't UTF-8",
            { { "pack-1/mod.json", test::mod_json("pack-1") }, { "pack-1/files/content/caf\xE9.png", "e" } },
            unfit
                + "The mod \"pack-1 name\" holds a file whose name isn't UTF-8 text (content/caf\xEF\xBF\xBD.png), so "
                  "it "
                  "would reach another computer under another name. Rename it in "
                + data("mods/pack-1/files").string() + " and try again." },
        { "a file deeper than an import takes",
            { { "pack-1/mod.json", test::mod_json("pack-1") },
                { "pack-1/files/content/" + thirty_two_folders() + "a.png", "a" } },
            unfit + "The mod \"pack-1 name\" holds content/" + thirty_two_folders()
                + "a.png, which lies 33 folders deep; Vask imports files at most 32 folders deep. Delete the mod on "
                  "the Mods page, and import its pack again without that file." },
        { "a file name longer than an import copies",
            { { "pack-1/mod.json", test::mod_json("pack-1") },
                { "pack-1/files/content/" + std::string(218, 'n') + ".png", "n" } },
            unfit + "The mod \"pack-1 name\" holds content/" + std::string(218, 'n')
                + ".png, whose name is longer than the 221 bytes Vask copies, so it couldn't be loaded on another "
                  "computer. Shorten it in "
                + data("mods/pack-1/files").string() + " and try again." },
        { "the record of another mod", { { "pack-1/mod.json", test::mod_json("pack-2") } },
            unfit + "The folder " + data("mods/pack-1").string()
                + " holds the record of the mod \"pack-2 name\", whose id (pack-2) isn't the folder's name. Move that "
                  "folder out of Vask's mods folder and try again." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Without this, mods of earlier cases would stay in the folder, and the upload could
        // refuse one of those instead of the one under test.
        std::filesystem::remove_all(data("mods"));
        for (auto const& [path, bytes] : c.files)
            write_file(data("mods") / path, bytes);
        service.clear_requests();
        // The full text is compared because it has to tell the player which mod is meant and what
        // to do about it.
        EXPECT_EQ(test::failure(cloud::cloud_upload(context, 0)), c.message);
        EXPECT_TRUE(service.requests().empty());
    }
}

// A load counts every entry it unpacks, the manifest too; so does the upload.
TEST_F(UploadLoadsBack, ModFilesUpToTheLimitWithTheManifestLoadBackAndOneByteMoreIsRefused)
{
    constexpr std::uint64_t MIB = 1024 * 1024;
    auto const record = test::mod_json("big-1");
    write_file(data("mods/big-1/mod.json"), record);
    // Makes a file of a given size without writing its bytes: resize_file extends the empty file,
    // and the added part reads as zeros. Calling it again with the same name empties the file and
    // sizes it anew, as happens with rest.png below.
    auto const sparse = [&](std::string const& name, std::uint64_t size) {
        auto const path = data("mods/big-1/files/content") / name;
        write_file(path, "");
        std::filesystem::resize_file(path, size);
    };
    // Six files of 16 MiB make 96 MiB, which leaves 4 MiB of the 100 MiB limit for everything
    // else.
    for (int i = 0; i < 6; ++i)
        sparse("part" + std::to_string(i) + ".png", 16 * MIB);
    // Built from the same saved records the upload reads, so its length is that of the manifest
    // that will be sent.
    auto const manifest
        = cloud::serialize_manifest(cloud::manifest_of(core::load_settings(), core::load_perf(), core::load_overlay()));
    // Fills the copy to exactly 100 MiB. With a record of 100 bytes and a manifest of 150, say,
    // rest would be 4,194,304 - 250 = 4,194,054. The sum is unsigned, so record and manifest
    // together must stay below 4 MiB.
    auto const rest = 4 * MIB - record.size() - manifest.size();

    // One byte over in total, 104,857,601, while no single file is larger than the others already
    // laid out. A count that left out the manifest or the record would let this through.
    sparse("rest.png", rest + 1);
    service.clear_requests();
    EXPECT_EQ(test::failure(cloud::cloud_upload(context, 0)), cloud::LIBRARY_TOO_LARGE_MESSAGE);
    EXPECT_TRUE(service.requests().empty());

    // Taking that one byte away is the only change, so the size alone decides between refusal and
    // success.
    sparse("rest.png", rest);
    auto const uploaded = cloud::cloud_upload(context, 0);
    ASSERT_TRUE(uploaded) << uploaded.error();
    auto const loaded = load_on_other_pc();
    ASSERT_TRUE(loaded) << loaded.error();
    // Sizes are enough here, as the files hold nothing but zeros.
    EXPECT_EQ(std::filesystem::file_size(other_mods / "big-1/files/content/rest.png"), rest);
    EXPECT_EQ(std::filesystem::file_size(other_mods / "big-1/files/content/part5.png"), 16 * MIB);
}

} // namespace
