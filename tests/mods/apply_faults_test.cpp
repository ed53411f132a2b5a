/*
 * Puts whole apply runs through failed steps, kills, a recorded order of steps and a held lock,
 * then checks what is left on disk. Two wrappers round the real file operations are handed to the
 * run: one counts steps and fails a chosen one, the other lists them so their order can be
 * replayed afterwards. The fixture rebuilds the client and tells whether stock bytes survive in it
 * or in a backup. The failure and kill tests share a pattern: disturb a run, check that no stock
 * is lost, run again undisturbed, then compare the client with the mods switched on.
 */
#include "core/leftovers.h"
#include "mods/apply_engine.h"
#include "mods/apply_lock.h"

#include "mods_fixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using test::read_file;
using test::write_file;

// The real file system, except that the N-th step fails. A failed copy leaves the new file as a
// real failure can: half written, or untouched.
class FaultyFileOps final : public test::SystemFileOps {
public:
    enum class Copies { HalfWritten, Untouched };

    // Steps are numbered from 1, so a fail_at of 0 never matches: the run goes through undisturbed
    // and is only counted. The kind of copy failure matters only when the failing step is a copy.
    FaultyFileOps(int fail_at, Copies copies)
        : m_fail_at(fail_at)
        , m_copies(copies)
    { }

    int steps() const { return m_step; }
    std::vector<int> const& copy_steps() const { return m_copy_steps; }

    std::expected<platform::HeldFile, std::error_code> stage_copy(platform::TreePath const& from,
        platform::TreePath const& target, platform::NameSource const& names, platform::Durability durability) override
    {
        // fails() has not counted this call yet, so its number is one ahead: with 4 steps behind
        // it, 5 is noted here and fails() then moves m_step to 5.
        m_copy_steps.push_back(m_step + 1);
        if (!fails())
            return SystemFileOps::stage_copy(from, target, names, durability);
        if (m_copies == Copies::Untouched)
            return std::unexpected(std::make_error_code(std::errc::io_error));
        auto const bytes = read_file(from.full());
        // The error is returned from inside the writer, after bytes have gone to the descriptor,
        // so stage_beside has a file already begun to deal with. "pack plastic" is 12 bytes, so
        // "pack p" is written; a one-byte source gives an empty half.
        return platform::stage_beside(target, names, [half = bytes.substr(0, bytes.size() / 2)](int fd) -> std::expected<void, std::error_code> {
            (void)platform::write_all(fd, half);
            return std::unexpected(std::make_error_code(std::errc::no_space_on_device));
        });
    }

    std::expected<void, std::error_code> move_over(platform::HeldFile& staged, platform::TreePath const& target) override
    {
        if (fails())
            return std::unexpected(std::make_error_code(std::errc::permission_denied));
        return SystemFileOps::move_over(staged, target);
    }

    std::expected<void, std::error_code> remove_file(platform::TreePath const& path) override
    {
        if (fails())
            return std::unexpected(std::make_error_code(std::errc::device_or_resource_busy));
        return SystemFileOps::remove_file(path);
    }

    std::expected<void, std::error_code> create_folders(platform::TreePath const& path) override
    {
        if (fails())
            return std::unexpected(std::make_error_code(std::errc::read_only_file_system));
        return SystemFileOps::create_folders(path);
    }


    std::expected<void, std::error_code> sync_folder(platform::TreePath const& folder) override
    {
        if (fails())
            return std::unexpected(std::make_error_code(std::errc::io_error));
        return SystemFileOps::sync_folder(folder);
    }

    std::expected<void, std::string> replace_ledger(std::string_view bytes) override
    {
        // Failing before the real call leaves the ledger on disk as it was, even where client
        // files have already changed in this run.
        if (fails())
            return std::unexpected("No space left on device (os error 28)");
        return SystemFileOps::replace_ledger(bytes);
    }

private:
    // Counts and decides in one go, so each operation must call it exactly once. As the test is
    // for equality, just one step fails and later ones work again, which leaves the run free to
    // react to the failure on the real disk.
    bool fails() { return ++m_step == m_fail_at; }

    int m_step = 0;
    std::vector<int> m_copy_steps;
    int m_fail_at;
    Copies m_copies;
};

class ApplyFaults : public test::ModsFixture {
protected:
    // Adds to a copy of the shared table, so the expectations follow the argument of the last
    // reset(): with 80, files t0 to t79 holding "stock 0" to "stock 79" are expected as well.
    std::map<std::string, std::string> stock() const
    {
        auto files = test::STOCK_FILES;
        for (int i = 0; i < m_extra_stock; ++i)
            files["PlatformContent/pc/textures/Big/t" + std::to_string(i) + ".dds"] = "stock " + std::to_string(i);
        return files;
    }

    void reset(int extra_stock = 0)
    {
        std::filesystem::remove_all(temp / "AppData");
        std::filesystem::remove_all(local);
        // Set before the loop below, because stock() reads it to decide which files to write.
        m_extra_stock = extra_stock;
        version = install_client("version-1", std::chrono::hours(-2));
        for (auto const& [path, bytes] : stock())
            write_file(version / path, bytes);
    }

    // Every stock file is somewhere, unchanged: in the client or in its backup.
    void expect_no_stock_lost()
    {
        for (auto const& [path, bytes] : stock()) {
            // Backups are looked up under the lower-cased path:
            // "PlatformContent/pc/textures/Big/t7.dds" is sought as
            // "platformcontent/pc/textures/big/t7.dds".
            auto const backup_file = backup(platform_lower(path));
            // Bytes are compared, not just names: a mod's file or half a file in the stock file's
            // place counts as lost unless the backup is whole.
            bool const in_place = client_has(path) && client_file(path) == bytes;
            bool const kept = std::filesystem::exists(backup_file) && read_file(backup_file) == bytes;
            EXPECT_TRUE(in_place || kept) << path;
        }
    }

    // Stricter than expect_no_stock_lost(): a good backup is not enough, the bytes must be back in
    // the client.
    void expect_stock_restored()
    {
        for (auto const& [path, bytes] : stock())
            EXPECT_EQ(client_file(path), bytes) << path;
    }

    // Changes only the letters A to Z, whatever the locale: 'B' (66) becomes 'b' (98), and the
    // bytes of a non-ASCII character pass unchanged.
    static std::string platform_lower(std::string text)
    {
        for (char& c : text)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
        return text;
    }

private:
    int m_extra_stock = 0;
};

// What the faulty run is asked to do: switch one mod off (two restores) and two on (stock files
// in mixed-case folders, new files, a path the two share).
std::map<std::string, std::string> const OLD_FILES { { "content/fonts/arial.ttf", "old font" },
    { "content/old/new.png", "old new" } };
// Spelled in other cases than the client's folders on purpose:
// "PlatformContent/PC/Textures/studs.dds" has to turn up at
// "PlatformContent/pc/textures/studs.dds".
std::map<std::string, std::string> const PACK_FILES { { "platformcontent/pc/textures/plastic/diffuse.dds", "pack plastic" },
    { "PlatformContent/PC/Textures/studs.dds", "pack studs" }, { "extracontent/textures/ui/cursor.png", "pack cursor" },
    { "content/pack/a.png", "pack a" }, { "content/sounds/ouch.ogg", "pack ouch" } };
// ouch.ogg is in the pack too. The failure test adds this mod with 3 and the pack with 2 and
// expects "sound ouch", so the higher number wins.
std::map<std::string, std::string> const SOUND_FILES { { "content/sounds/ouch.ogg", "sound ouch" },
    { "content/sounds/extra.ogg", "sound extra" } };

TEST_F(ApplyFaults, AFailedStepAnywhereLosesNoStockFileAndTheNextRunRepairs)
{
    reset();
    add_mod("old-1", OLD_FILES, true, 1);
    ASSERT_TRUE(mods::apply_mod_state());
    // Switched off with no apply after it, so that undoing this mod is still to be done by the run
    // under test, together with adding the two below.
    set_enabled("old-1", false);
    add_mod("pack-2", PACK_FILES, true, 2);
    add_mod("sound-3", SOUND_FILES, true, 3);
    // Each round starts from a copy of this state rather than building it again.
    auto const saved = temp / "saved";
    std::filesystem::create_directories(saved);
    std::filesystem::copy(temp / "AppData", saved / "AppData", std::filesystem::copy_options::recursive);
    std::filesystem::copy(local, saved / "Local", std::filesystem::copy_options::recursive);
    auto prepare = [&] {
        // The trees are emptied first because a plain recursive copy neither removes files an
        // earlier round added nor overwrites those present: it reports an error for them.
        std::filesystem::remove_all(temp / "AppData");
        std::filesystem::remove_all(local);
        std::filesystem::copy(saved / "AppData", temp / "AppData", std::filesystem::copy_options::recursive);
        std::filesystem::copy(saved / "Local", local, std::filesystem::copy_options::recursive);
    };
    // Learns how many steps the run takes and which are copies. It changes the live trees, which
    // does not matter since prepare() comes before each round.
    FaultyFileOps counting(0, FaultyFileOps::Copies::Untouched);
    ASSERT_TRUE(mods::apply_mod_state(platform::process_environment(), counting));
    // Guards against a hollow pass: a run with next to nothing to do would give hardly any steps
    // to fail.
    ASSERT_GT(counting.steps(), 20);

    struct Round {
        int fail_at;
        FaultyFileOps::Copies copies;
    };
    std::vector<Round> rounds;
    // The counted numbers fit the rounds because each starts from the same saved state. With 30
    // steps, of which 4 and 9 are copies, this loop gives 30 rounds and the next adds 2.
    for (int step = 1; step <= counting.steps(); ++step)
        rounds.push_back({ step, FaultyFileOps::Copies::Untouched });
    for (int step : counting.copy_steps())
        rounds.push_back({ step, FaultyFileOps::Copies::HalfWritten });

    for (auto const& round : rounds) {
        bool const half = round.copies == FaultyFileOps::Copies::HalfWritten;
        SCOPED_TRACE("step " + std::to_string(round.fail_at) + (half ? ", copy half written" : ""));
        prepare();
        FaultyFileOps faulty(round.fail_at, round.copies);
        (void)mods::apply_mod_state(platform::process_environment(), faulty);
        expect_no_stock_lost();

        // Runs with the default file operations, so no fault is planned here: whatever the failed
        // run left behind must be put right without an error.
        auto repaired = mods::apply_mod_state();
        ASSERT_TRUE(repaired);
        EXPECT_TRUE(repaired->errors.empty());
        EXPECT_EQ(client_file("content/sounds/ouch.ogg"), "sound ouch");
        EXPECT_EQ(client_file("PlatformContent/pc/textures/studs.dds"), "pack studs");
        EXPECT_EQ(client_file("content/fonts/Arial.ttf"), "stock arial");
        EXPECT_FALSE(client_has("content/old/new.png"));

        // Switching the rest off tries the backups: had a mod's file been taken for stock in
        // either run before, its bytes would come back here.
        set_enabled("pack-2", false);
        set_enabled("sound-3", false);
        ASSERT_TRUE(mods::apply_mod_state());
        expect_stock_restored();
        EXPECT_FALSE(client_has("content/pack/a.png"));
        EXPECT_FALSE(client_has("content/sounds/extra.ogg"));
        // A failed EXPECT does not end the test, so this stops at the first bad round instead of
        // repeating its failure through the others.
        if (HasFailure())
            return;
    }
}

// A killed process cannot react as it can to a failed step, so stock must be recoverable from the
// disk as it stands at whatever moment the run stops.
TEST_F(ApplyFaults, AKilledApplyLosesNoStockFileAndTheNextRunRepairs)
{
    constexpr int STOCK = 80;
    reset(STOCK);
    // Names like ours that are not ours: no run may touch them.
    std::map<std::filesystem::path, std::string> const strangers {
        { version / "content" / "large" / "notes.tmp", "the client's" },
        { version / "content" / "large" / "n1.png.tmp", "the client's" },
        { version / "content" / "large" / "n2.png.1-2.tmp", "not a copy of ours" },
        { data / "backup" / "version-1" / "readme.txt", "the player's" },
    };
    for (auto const& [path, bytes] : strangers)
        write_file(path, bytes);
    // Anything a run cut short can leave: copies on their way to client files or backups, and the
    // ledger's temporaries.
    auto const leftovers = [&] {
        std::vector<std::string> found;
        for (auto const& folder : { version, data }) {
            for (auto const& entry : std::filesystem::recursive_directory_iterator(folder)) {
                auto const name = entry.path().filename().string();
                // The dot at the end marks the copies: "n1.png.tmp" and "n2.png.1-2.tmp" above
                // lack it and do not match. The ledger's temporaries have none, so they go by both
                // ends of the name, which leaves out "applied.json" itself.
                if (name.ends_with(".tmp.") || (name.starts_with("applied.") && name.ends_with(".tmp")))
                    found.push_back(entry.path().string());
            }
        }
        return found;
    };
    // 80 files that replace stock and 80 new ones, each 32 KiB or a little more, make about 5 MiB
    // to copy, which gives a kill time to land inside the run. The number added to the first 80
    // makes a mix-up between them visible.
    std::map<std::string, std::string> large;
    std::string const block(32 * 1024, 'm');
    for (int i = 0; i < STOCK; ++i)
        large["platformcontent/pc/textures/big/t" + std::to_string(i) + ".dds"] = block + std::to_string(i);
    for (int i = 0; i < 80; ++i)
        large["content/large/n" + std::to_string(i) + ".png"] = block;
    add_mod("pack-1", large, false, 1);

    auto run_child = [] {
        pid_t const child = ::fork();
        // _exit skips the exit handlers and the flushing of output buffers inherited from the
        // parent, so the test runner's own ending happens in the parent alone.
        if (child == 0)
            ::_exit(mods::apply_mod_state() ? 0 : 1);
        return child;
    };
    // How long one whole run takes here, so that the kills land all over it.
    set_enabled("pack-1", true);
    auto const start = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(run_child(), &status, 0);
    ASSERT_EQ(status, 0);
    auto const whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

    // The fixed seed repeats the same random series, but the delays still stretch with the time
    // measured on this machine. Both ends of the range can be drawn, so a kill may come at once or
    // about when the run ends.
    std::mt19937 random(20240611);
    std::uniform_int_distribution<long> delay(0, whole.count());
    // The timed run left the mod on, so the first round switches it off. Flipping it after each
    // round gives every run real work: five removals and five installs.
    bool enabled = false;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        set_enabled("pack-1", enabled);
        // The child is reaped only after the kill, so its id cannot pass to another process in
        // between, even if the run had already finished. Once waitpid returns, nothing is writing
        // while the checks read.
        pid_t const child = run_child();
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        expect_no_stock_lost();

        auto repaired = mods::apply_mod_state();
        ASSERT_TRUE(repaired);
        EXPECT_TRUE(repaired->errors.empty());
        // The ledger's own temporary, should the kill have come while it was being written, goes
        // with the next start of the program.
        core::remove_left_temporaries({ data, "" });
        EXPECT_EQ(leftovers(), std::vector<std::string> {});
        for (auto const& [path, bytes] : strangers)
            EXPECT_EQ(read_file(path), bytes) << path;
        if (enabled) {
            EXPECT_EQ(client_file("PlatformContent/pc/textures/Big/t7.dds"), block + "7");
            EXPECT_EQ(client_file("content/large/n79.png"), block);
        } else {
            expect_stock_restored();
            EXPECT_FALSE(client_has("content/large/n0.png"));
        }
        if (HasFailure())
            return;
        enabled = !enabled;
    }
}

// The real file system, with every step written down in order.
class RecordingFileOps final : public test::SystemFileOps {
public:
    enum class Step { Copy, Rename, Remove, Folders, Sync, Replace };
    struct Entry {
        Step step;
        std::filesystem::path path; // the destination, or the place acted on
        bool synced = false;         // for a copy: whether its bytes reached the disk before it was given back
    };
    std::vector<Entry> steps;

    std::expected<platform::HeldFile, std::error_code> stage_copy(platform::TreePath const& from,
        platform::TreePath const& target, platform::NameSource const& names, platform::Durability durability) override
    {
        // Noted after the call, unlike the other steps, because the staged file's own place is
        // known only once it exists. A copy that fails is therefore not listed.
        auto staged = SystemFileOps::stage_copy(from, target, names, durability);
        if (staged)
            steps.push_back({ Step::Copy, staged->place().full(), durability == platform::Durability::Synced });
        return staged;
    }
    std::expected<void, std::error_code> move_over(platform::HeldFile& staged, platform::TreePath const& target) override
    {
        steps.push_back({ Step::Rename, target.full() });
        return SystemFileOps::move_over(staged, target);
    }
    std::expected<void, std::error_code> remove_file(platform::TreePath const& path) override
    {
        steps.push_back({ Step::Remove, path.full() });
        return SystemFileOps::remove_file(path);
    }
    std::expected<void, std::error_code> create_folders(platform::TreePath const& path) override
    {
        steps.push_back({ Step::Folders, path.full() });
        return SystemFileOps::create_folders(path);
    }
    std::expected<void, std::error_code> sync_folder(platform::TreePath const& folder) override
    {
        auto full = folder.full();
        // A path ending in a slash has an empty filename, and "a/b/" and "a/b" are different keys
        // in a set. Taking the parent drops the slash, so the replay can match this folder with
        // the one it holds as unflushed.
        if (full.filename().empty())
            full = full.parent_path();
        steps.push_back({ Step::Sync, full });
        return SystemFileOps::sync_folder(folder);
    }
    std::expected<void, std::string> replace_ledger(std::string_view bytes) override
    {
        steps.push_back({ Step::Replace, data / "applied.json" });
        return SystemFileOps::replace_ledger(bytes);
    }
    // Must be set before the run: replace_ledger() is given only bytes, so the ledger's path in
    // the list is built from this.
    std::filesystem::path data;
};

// A power cut keeps only what was flushed. Whenever the ledger is written, every client file that
// it stops listing or lists as copied must have been flushed before: otherwise the next run could
// take a mod's file for stock, or trust a copy that never reached the disk.
TEST_F(ApplyFaults, TheLedgerIsWrittenOnlyAfterTheClientsChangesAreFlushed)
{
    struct Case {
        char const* what;
        std::vector<std::pair<std::string, bool>> before; // mods on before the measured run
        std::vector<std::pair<std::string, bool>> after;
    };
    std::vector<Case> const cases {
        { "new files removed", { { "old-1", true } }, { { "old-1", false } } },
        { "stock files put back", { { "sound-3", true } }, { { "sound-3", false } } },
        { "mod files copied in", {}, { { "pack-2", true } } },
        { "one off and one on in one run", { { "old-1", true }, { "sound-3", true } },
            { { "old-1", false }, { "sound-3", false }, { "pack-2", true } } },
    };
    // A path in the client gives something like "content/sounds/ouch.ogg", while one outside
    // begins with "..", as backups and the ledger do.
    auto const in_client = [&](std::filesystem::path const& path) {
        auto const relative = path.lexically_relative(version);
        return !relative.empty() && *relative.begin() != "..";
    };
    for (auto const& round : cases) {
        SCOPED_TRACE(round.what);
        reset();
        // All three mods are added switched off, so the lists of the case alone decide what is on
        // in each run.
        add_mod("old-1", OLD_FILES, false, 1);
        add_mod("pack-2", PACK_FILES, false, 2);
        add_mod("sound-3", SOUND_FILES, false, 3);
        for (auto const& [id, on] : round.before)
            set_enabled(id, on);
        ASSERT_TRUE(mods::apply_mod_state());
        for (auto const& [id, on] : round.after)
            set_enabled(id, on);

        // Only the second run is recorded; the one before it just sets the scene.
        RecordingFileOps recording;
        recording.data = data;
        auto report = mods::apply_mod_state(platform::process_environment(), recording);
        ASSERT_TRUE(report) << report.error();
        ASSERT_TRUE(report->errors.empty());
        ASSERT_GT(report->applied + report->restored, 0u);

        // The client's folders whose names changed since they were last flushed, each with every
        // folder above it (a folder made for a file is a new name of its parent's).
        std::set<std::filesystem::path> unflushed;
        int ledger_writes = 0;
        // Replays the list in order, keeping the set of folders with changes not yet flushed. A
        // rename or removal adds folders, a sync takes one out, and a ledger write demands that
        // none are left.
        for (auto const& [step, path, synced] : recording.steps) {
            using Step = RecordingFileOps::Step;
            if (step == Step::Copy && in_client(path)) {
                EXPECT_TRUE(synced) << "a copy into the client given its name before its bytes reached the disk: " << path;
            }
            // Copies on their way in are not yet anything the ledger speaks of.
            bool const settles = (step == Step::Rename || step == Step::Remove) && in_client(path)
                && !path.filename().string().ends_with(".tmp.");
            if (settles) {
                // For content/sounds/ouch.ogg this adds sounds, content and the version folder
                // itself, then stops at the parent of that. The walk ends only because in_client()
                // has shown the path to lie below the version folder.
                for (auto folder = path.parent_path(); folder != version.parent_path(); folder = folder.parent_path())
                    unflushed.insert(folder);
            } else if (step == Step::Sync) {
                // Clears this one folder, not those above it, and a later change in it puts it
                // back.
                unflushed.erase(path);
            } else if (step == Step::Replace && path == data / "applied.json") {
                ++ledger_writes;
                EXPECT_EQ(unflushed, std::set<std::filesystem::path> {}) << "ledger write " << ledger_writes;
            }
        }
        // Catches changes made after the last ledger write, which the check in the loop would not
        // see.
        EXPECT_EQ(unflushed, std::set<std::filesystem::path> {}) << "client changes left unflushed at the end of the run";
        EXPECT_GE(ledger_writes, 1);
    }
}

TEST_F(ApplyFaults, AnotherProcessWaitsForTheLock)
{
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } });
    // The child is started before the lock is taken: a child forked while it is held would share it.
    int go[2];
    // The pipe holds the child back until the parent has the lock, so the order does not depend on
    // which process is scheduled first.
    ASSERT_EQ(::pipe(go), 0);
    pid_t const child = ::fork();
    if (child == 0) {
        char byte;
        ::close(go[1]);
        // Having closed its own write end, the child reads 0 bytes if the parent goes away without
        // sending, and leaves with 2 instead of waiting for ever.
        if (::read(go[0], &byte, 1) != 1)
            ::_exit(2);
        ::_exit(mods::apply_mod_state() ? 0 : 1);
    }
    ::close(go[0]);
    auto lock = mods::lock_apply();
    ASSERT_TRUE(lock);
    // Held in an optional so that reset() can let go of the lock in the middle of the test.
    std::optional<platform::LockFile> held(std::move(*lock));
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);

    ::usleep(300'000);
    int status = 0;
    // With WNOHANG a result of 0 means the child is still running: 0.3 seconds after the signal it
    // has neither finished nor given up.
    EXPECT_EQ(::waitpid(child, &status, WNOHANG), 0);
    EXPECT_EQ(client_file("content/sounds/ouch.ogg"), "stock ouch");
    EXPECT_FALSE(std::filesystem::exists(data / "applied.json"));

    held.reset();
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(client_file("content/sounds/ouch.ogg"), "oof");
}

} // namespace
