#include "core/data_folder.h"
#include "core/file_change.h"
#include "core/records.h"
#include "core/state_files.h"
#include "core/unfinished_changes.h"

#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/kill_steps.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

class UnfinishedChanges : public ::testing::Test {
protected:
    test::TempDir temp;
    test::EnvGuard env;
    fs::path const data = temp / "AppData" / "Vask";
    core::RecordRule const rule { "A record", core::MAX_STATE_FILE_BYTES, [](std::string_view) { return true; } };

    void SetUp() override
    {
        env.set("APPDATA", (temp / "AppData").string());
        test::write_file(data / "a.json", "{old a}");
        test::write_file(data / "other.json", "{other}");
    }

    std::vector<fs::path> changes() const
    {
        std::vector<fs::path> found;
        for (auto const& entry : fs::directory_iterator(data)) {
            if (entry.path().filename().string().starts_with("change-"))
                found.push_back(entry.path());
        }
        return found;
    }
};

// Moves that fail with EIO from the call numbered `from` (from 1) on, as on a disk that has failed.
core::Mover failing_from(int from)
{
    return [from, calls = std::make_shared<int>(0)](fs::path const& root, fs::path const& source, fs::path const& to) {
        if (++*calls >= from)
            return std::expected<void, std::error_code>(std::unexpected(std::make_error_code(std::errc::io_error)));
        return platform::move_to_free_name(root, source, to);
    };
}

constexpr char const* A_JSON[] = { "a.json" };
constexpr char const* OTHER_JSON[] = { "other.json" };

// A change kept after its moves failed holds what it reaches: what would read or replace that waits
// for it, saying where it is kept and what to do; what it does not reach goes on. Once the disk
// works again, the next such look finishes it, and nothing waits any more.
TEST_F(UnfinishedChanges, AKeptChangeHoldsBackWhatReachesItsEntriesUntilItIsFinished)
{
    {
        // Taken away, then the mark that ends the taking fails, and so does the mark to go back.
        auto change = core::FileChange::begin(failing_from(2));
        ASSERT_TRUE(change);
        ASSERT_TRUE(change->replace(core::data_file("a.json"), "{new a}", rule));
        ASSERT_FALSE(change->commit());
        ASSERT_EQ(change->kept(), core::FileChange::Kept::ToMake);
    }
    ASSERT_EQ(changes().size(), 1u);
    auto const kept = changes().front();
    EXPECT_FALSE(fs::exists(data / "a.json"));

    EXPECT_TRUE(core::check_no_change_waits("read the other record", OTHER_JSON, failing_from(1)));
    auto const refused = core::check_no_change_waits("load a record", A_JSON, failing_from(1));
    ASSERT_FALSE(refused);
    auto const problem = "An earlier change of Vask's files was left unfinished, and finishing it failed: the disk "
                         "reported a read or write error. Check the disk and try again. Nothing of it was removed: it "
                         "is kept in "
        + kept.string() + ", and Vask tries again at its next start.";
    EXPECT_EQ(refused.error(), problem + " Until then, Vask can't load a record.");
    EXPECT_EQ(core::unfinished_change_problems(), std::vector<std::string> { problem });

    // The disk works again.
    EXPECT_TRUE(core::check_no_change_waits("load a record", A_JSON));
    EXPECT_EQ(test::read_file(data / "a.json"), "{new a}");
    EXPECT_EQ(test::read_file(data / "other.json"), "{other}");
    EXPECT_TRUE(changes().empty());
    EXPECT_EQ(core::unfinished_change_problems(), std::vector<std::string> {});
}

// A setup record that a kept change has taken away is not saved in its place meanwhile: made from
// the defaults that the missing record reads as, it would stand in the change's way at every start.
TEST_F(UnfinishedChanges, ARecordAKeptChangeHoldsIsNotSavedUntilTheChangeIsFinished)
{
    test::write_file(data / "settings.json", R"({"accent": "#112233"})");
    {
        auto change = core::FileChange::begin(failing_from(2));
        ASSERT_TRUE(change);
        ASSERT_TRUE(change->replace(
            core::data_file(core::SETTINGS_FILE), core::serialize_settings(core::Settings {}), core::settings_record()));
        ASSERT_FALSE(change->commit());
        ASSERT_EQ(change->kept(), core::FileChange::Kept::ToMake);
    }
    ASSERT_EQ(changes().size(), 1u);
    ASSERT_FALSE(fs::exists(data / "settings.json"));

    // Another copy saves while the kept change's own moves still fail.
    auto const kept_folder = changes().front();
    auto const refused = test::run_change({ "save-settings", "#445566" }, 0, temp.path(),
        { .at = 1, .error = EIO, .for_good = true, .call = "rename", .path = "change-" });
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(refused.message.ends_with(" Until then, Vask can't save your settings.")) << refused.message;
    EXPECT_NE(refused.message.find(kept_folder.string()), std::string::npos) << refused.message;
    EXPECT_FALSE(fs::exists(data / "settings.json"));
    EXPECT_TRUE(core::save_perf(core::Perf {}));

    // Once the change can be finished, the save finishes it first and then stands.
    auto settings = core::load_settings();
    settings.accent = "#445566";
    ASSERT_TRUE(core::save_settings(settings));
    EXPECT_TRUE(changes().empty());
    EXPECT_EQ(core::load_settings().accent, "#445566");
}

// A change whose list of moves can't be read may hold anything: everything waits for it, and what is
// said of it is noted by every look, a change's own start included, until the player has put its
// folder away. Another data folder knows nothing of it.
TEST_F(UnfinishedChanges, AChangeWhoseMovesCannotBeReadHoldsBackEverythingAndIsNotedByEveryLook)
{
    auto const folder = data / ("change-1-" + std::to_string(test::gone_process_id()));
    test::write_file(folder / "journal.json", R"({"moves": [)");
    test::write_file(folder / "taken-1", "{old b}");
    auto const problem = "An earlier change of Vask's files was left unfinished, and its list of moves can't be read, "
                         "so it is left as it is in "
        + folder.string() + ": whatever is missing from the data folder is in there. Move what you miss from there "
        + "back into " + data.string() + ", then delete that folder.";

    {
        auto const started = core::FileChange::begin();
        ASSERT_TRUE(started) << started.error();
    }
    EXPECT_EQ(core::unfinished_change_problems(), std::vector<std::string> { problem });
    for (auto const& entries : { std::span<char const* const>(A_JSON), std::span<char const* const>(OTHER_JSON) }) {
        auto const refused = core::check_no_change_waits("change your mods", entries);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), problem + " Until then, Vask can't change your mods.");
    }
    {
        test::EnvGuard elsewhere;
        elsewhere.set("APPDATA", (temp / "Elsewhere").string());
        EXPECT_EQ(core::unfinished_change_problems(), std::vector<std::string> {});
    }

    fs::remove_all(folder);
    EXPECT_EQ(core::unfinished_change_problems(), std::vector<std::string> {});
    EXPECT_TRUE(core::check_no_change_waits("change your mods", A_JSON));
}

} // namespace
