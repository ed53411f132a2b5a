// Every record the program keeps in its data folder, under the one rule that ties its writer to its
// reader: what a save leaves behind always reads back, and what does not read is kept before it
// is replaced.
#include "cloud/cloud_config.h"
#include "core/data_folder.h"
#include "core/records.h"
#include "core/state_files.h"
#include "library/discover.h"
#include "library/games_cache.h"
#include "library/profile.h"
#include "mods/applied.h"
#include "net/net_info.h"
#include "session/live_session.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// One row of the table both tests loop over: a file name in the data folder, the rule its saves go
// through, a sample that reads, and a check through the real reader.
struct Kind {
    char const* file;
    // Held by reference, so the rule has to outlive the row.
    core::RecordRule const& rule;
    // A small record that its reader takes, and whether the reader read it.
    std::string record;
    // Looks for the one value that the sample sets and that the reader does not give for a damaged
    // file. A sample made of default values would pass even when nothing was read.
    std::function<bool()> loaded;
};

// Points APPDATA at a temporary folder, so that core::data_dir() resolves inside it. The tests
// delete that whole folder for each row, which must never reach a player's own records.
class RecordFiles : public ::testing::Test {
protected:
    test::TempDir dir { test::memory_temp_base() };
    test::EnvGuard env;
    void SetUp() override { env.set("APPDATA", dir.path().string()); }

    // A new kind of record needs one row here to go through both tests. Its sample has to be
    // smaller than the rule's limit, since the tests pad it up to that size.
    std::vector<Kind> kinds() const
    {
        // These two rules are built here, and the rows keep only references to them: as plain
        // locals they would be gone once the function returns.
        static core::RecordRule const seen = core::string_record_rule("seen-version.json");
        static core::RecordRule const undo = core::string_record_rule("cloud-undo.json");
        return {
            { "settings.json", core::settings_record(), R"({"accent":"#123456"})",
                [] { return core::load_settings().accent == "#123456"; } },
            { "perf.json", core::perf_record(), R"({"preset":"max","closeApps":["Discord.exe"]})",
                [] { return core::load_perf().closeApps == std::vector<std::string> { "Discord.exe" }; } },
            { "overlay.json", core::overlay_record(), R"({"notes":"n"})", [] { return core::load_overlay().notes == "n"; } },
            { "seen-version.json", seen, R"("0.3.0")", [] { return core::read_data_string("seen-version.json") == "0.3.0"; } },
            { "cloud-undo.json", undo, R"("20250101")", [] { return core::read_data_string("cloud-undo.json") == "20250101"; } },
            { "cloud.json", cloud::config_record(), R"({"endpoint":"https://mine.example"})",
                [] { return cloud::load_cloud_config("https://built-in.example") == "https://mine.example"; } },
            { "session.json", session::live_session_record(), R"({"powerPrev":null,"resolution":true,"colourPrev":null})",
                [] { return session::read_live_session().resolution; } },
            { "regions.json", net::regions_record(), R"({"10.0.0.1":{"city":"Oslo"}})",
                [] {
                    // contains() comes before at(), which throws on a missing key: for a damaged
                    // file the check has to give false and not end the test with an exception.
                    auto const regions = net::read_regions(core::data_dir() / "regions.json");
                    return regions.contains("10.0.0.1") && regions.at("10.0.0.1").city == "Oslo";
                } },
            { "applied.json", mods::applied_record(), R"({"version":"version-9","files":{}})",
                [] {
                    // The ledger can come back without a value, so it is tested before its version
                    // is looked at.
                    auto const ledger = mods::load_applied();
                    return ledger && ledger->version == "version-9";
                } },
            { "games.json", library::games_cache_record(), R"({"5":{"name":"Kart"}})",
                [] {
                    auto const games = library::read_games_cache();
                    return games.contains(5) && games.at(5).name == "Kart";
                } },
            { "discover.json", library::discover_record(), R"({"fetched":77,"rows":[]})",
                [] { return library::read_discover_cache().fetched == 77; } },
            { "profile.json", library::profile_record(), R"({"userId":7})",
                [] { return library::read_profile_cache().userId == 7; } },
        };
    }

    std::filesystem::path path(Kind const& kind) const { return core::data_dir() / kind.file; }
    // The name a damaged record is kept under, such as settings.json.unreadable beside
    // settings.json.
    std::filesystem::path aside(Kind const& kind) const { return path(kind).string() + ".unreadable"; }

    // Counts every entry directly in the data folder, so a temporary file or a needless copy left
    // by a save shows up in the number. The folder has to exist, or the iterator throws.
    std::size_t files() const
    {
        return static_cast<std::size_t>(std::distance(
            std::filesystem::directory_iterator(core::data_dir()), std::filesystem::directory_iterator()));
    }
};

// Padding with spaces changes the size of a JSON text but not its meaning, so the limit alone
// decides. With a limit of 100 bytes and a sample of 20, 81 spaces make 101 bytes, which is
// refused, and 80 make exactly 100, which is saved.
TEST_F(RecordFiles, ASaveThatWouldNotReadBackIsRefusedAndChangesNothing)
{
    for (auto const& kind : kinds()) {
        SCOPED_TRACE(kind.file);
        // Each kind starts without a data folder, or the file counts below would include the
        // records of the kinds before it.
        std::filesystem::remove_all(core::data_dir());
        ASSERT_TRUE(core::replace_file(core::data_file(kind.file), kind.record, kind.rule));
        // Proves the sample itself first: if its reader did not take it, the size checks below
        // would say nothing about the limit.
        ASSERT_TRUE(kind.loaded());

        // One byte over the limit: the reader would take the file for the defaults.
        auto const over = kind.record + std::string(kind.rule.max_bytes + 1 - kind.record.size(), ' ');
        auto refused = core::replace_file(core::data_file(kind.file), over, kind.rule);
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().starts_with(kind.rule.what + " would take ")) << refused.error();
        EXPECT_TRUE(refused.error().ends_with(" Vask can read back, so nothing was saved.")) << refused.error();
        EXPECT_EQ(test::read_file(path(kind)), kind.record);
        // The record alone is left: the refused save leaves neither a partly written file nor an
        // .unreadable copy.
        EXPECT_EQ(files(), 1u);

        // At the limit it is saved, and its reader reads it.
        auto const at = kind.record + std::string(kind.rule.max_bytes - kind.record.size(), ' ');
        ASSERT_TRUE(core::replace_file(core::data_file(kind.file), at, kind.rule));
        EXPECT_EQ(std::filesystem::file_size(path(kind)), kind.rule.max_bytes);
        EXPECT_TRUE(kind.loaded());
    }
}

// The save itself looks at the file it is about to replace and sets it aside when it does not
// read; the caller does nothing extra for that.
TEST_F(RecordFiles, ARecordThatDoesNotReadIsKeptOnceThenReplaced)
{
    for (auto const& kind : kinds()) {
        // Three ways not to read: JSON that is cut off, whole JSON of a shape no record here has,
        // and a text that is over the limit and also ends in a stray character.
        for (std::string const& damaged :
            { std::string("{\"version\":"), std::string("[1, 2]"), kind.record + std::string(kind.rule.max_bytes, ' ') + "x" }) {
            // The start of the text is enough to tell the cases apart; the third one is longer
            // than the record's limit.
            SCOPED_TRACE(std::string(kind.file) + " " + damaged.substr(0, 12));
            std::filesystem::remove_all(core::data_dir());
            test::write_file(path(kind), damaged);
            EXPECT_FALSE(kind.loaded());

            ASSERT_TRUE(core::replace_file(core::data_file(kind.file), kind.record, kind.rule));
            EXPECT_TRUE(kind.loaded());
            // Compared inside EXPECT_TRUE, so a mismatch does not print the oversized text.
            EXPECT_TRUE(test::read_file(aside(kind)) == damaged);
            // What replaced it reads: the next save keeps nothing more.
            test::write_file(aside(kind), "first copy");
            ASSERT_TRUE(core::replace_file(core::data_file(kind.file), kind.record, kind.rule));
            // The marker would be gone if the second save had set the readable record aside as
            // well.
            EXPECT_EQ(test::read_file(aside(kind)), "first copy");
            // The record and its one kept copy.
            EXPECT_EQ(files(), 2u);
        }
    }
}

} // namespace
