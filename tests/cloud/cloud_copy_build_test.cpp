/*
 * Builds cloud copies from a real temporary data folder and checks the archive bytes that come
 * back. Each test lays out files under the mods folder, calls cloud::build_cloud_copy, and either
 * reads the result with the raw zip parser or compares the error with the limit's message. APPDATA
 * points into the test's own folder, so files written through data() and mod() are the ones the
 * build walks. The last tests cover the lock shared with a load, and the folder walk called
 * directly.
 */
#include "cloud/cloud_copy_build.h"
#include "cloud/cloud_manifest.h"
#include "cloud/sync_lock.h"
#include "core/records.h"

#include "support/env_guard.h"
#include "support/raw_zip.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class CloudCopyBuild : public ::testing::Test {
protected:
    // The members are constructed before this body runs, so m_folder already exists when its path
    // goes into APPDATA.
    CloudCopyBuild() { m_env.set("APPDATA", (m_folder / "appdata").string()); }

    [[nodiscard]] fs::path data() const { return m_folder / "appdata" / "Vask"; }
    [[nodiscard]] fs::path mod(std::string_view id) const { return data() / "mods" / std::string(id); }
    [[nodiscard]] fs::path outside() const { return m_folder / "outside"; }

    // A file of `size` zero bytes that takes no room on disk.
    static void write_sparse(fs::path const& path, std::uint64_t size)
    {
        // open with O_CREAT makes the file but not its parent folders.
        fs::create_directories(path.parent_path());
        // O_TRUNC lets a test call this again on the same path with another size, larger or
        // smaller.
        int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        // Growing a file this way writes no data, and the added range reads back as zeros.
        EXPECT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0);
        ::close(fd);
    }

    static std::vector<std::string> names(test::StoredArchive const& archive)
    {
        std::vector<std::string> list;
        for (auto const& entry : archive.entries)
            list.push_back(entry.name);
        return list;
    }

    // Returns a value, so it can't use the fatal ASSERT macros. A failed build is recorded and
    // then parsed as an empty string, and the caller gets an empty archive instead of an
    // exception.
    static test::StoredArchive parsed(std::expected<std::string, std::string> const& built)
    {
        EXPECT_TRUE(built) << (built ? "" : built.error());
        auto archive = test::parse_raw_zip(built.value_or(""));
        EXPECT_TRUE(archive);
        return archive.value_or(test::StoredArchive {});
    }

private:
    test::TempDir m_folder;
    test::EnvGuard m_env;
};

TEST_F(CloudCopyBuild, WithoutModsHoldsOnlyTheManifestAndWritesNothing)
{
    // The order matters: the first pass needs the mods folder to be absent, and the second creates
    // it. Both must give the same archive, since no mods folder means the same as an empty one.
    for (bool empty_mods_folder : { false, true }) {
        SCOPED_TRACE(empty_mods_folder);
        if (empty_mods_folder)
            fs::create_directories(data() / "mods");
        auto const archive = parsed(cloud::build_cloud_copy());
        ASSERT_EQ(names(archive), std::vector<std::string> { "manifest.json" });
        EXPECT_EQ(archive.entries[0].data,
            cloud::serialize_manifest(cloud::manifest_of(core::default_settings(), core::Perf {}, core::default_overlay())));
        EXPECT_EQ(fs::exists(data() / "mods"), empty_mods_folder) << "building creates no folder";
        for (auto const& item : fs::directory_iterator(data()))
            EXPECT_EQ(item.path().filename(), "mods") << "building leaves no file behind";
    }
}

TEST_F(CloudCopyBuild, PacksTheRecordsAndOnlyEachModsRecordAndAllowedFiles)
{
    core::Settings settings;
    settings.accent = "#123456";
    settings.favourites = { 42 };
    ASSERT_TRUE(core::save_settings(settings));
    core::Perf perf;
    perf.flags = { { "FIntX", "1" } };
    perf.preset = "custom";
    ASSERT_TRUE(core::save_perf(perf));
    core::Overlay overlay;
    overlay.hotkey = "Ctrl+F1";
    ASSERT_TRUE(core::save_overlay(overlay));

    // The line breaks and indentation are deliberate: a build that parsed the record and wrote it
    // again in another layout would fail the byte comparison below.
    std::string const record = "{\n  \"id\": \"font-1\",\n  \"name\": \"Font\"\n}";
    test::write_file(mod("font-1") / "mod.json", record);
    test::write_file(mod("font-1") / "files" / "content" / "fonts" / "x.ttf", std::string(3000, 'x'));
    // The two escaped bytes are one non-ASCII letter in UTF-8, which makes this the one entry
    // whose name needs the zip UTF-8 flag.
    test::write_file(mod("font-1") / "files" / "content" / "fonts" / "caf\xC3\xA9.otf", "cafe");
    test::write_file(mod("font-1") / "files" / "readme.txt", "not a client file");
    test::write_file(mod("font-1") / "files" / "content" / "run.lua", "blocked type");
    test::write_file(mod("font-1") / "unzip" / "content" / "a.png", "import leftovers");
    test::write_file(mod("font-1") / "notes.txt", "stray");
    // A folder whose name is not accepted as a mod id is left out even though it holds a mod.json,
    // and so is the loose file beside the mod folders.
    test::write_file(mod("bad_id") / "mod.json", "{}");
    test::write_file(data() / "mods" / "loose.json", "{}");
    // Links lead out of the mod store: their targets must not travel.
    test::write_file(outside() / "content" / "secret.png", "elsewhere");
    fs::create_directory_symlink(outside() / "content", mod("font-1") / "files" / "content" / "linked");
    fs::create_symlink(outside() / "content" / "secret.png", mod("font-1") / "files" / "content" / "secret.png");
    test::write_file(mod("sky-2") / "mod.json", "{\"id\":\"sky-2\"}");

    auto const built = cloud::build_cloud_copy();
    auto const archive = parsed(built);
    // The names are in byte order, with "files/" before "mod.json" and "manifest.json" before
    // "mods/". The indexes used below rely on it: 0 is the manifest, 2 is x.ttf and 3 is font-1's
    // record.
    EXPECT_EQ(names(archive),
        (std::vector<std::string> { "manifest.json", "mods/font-1/files/content/fonts/caf\xC3\xA9.otf",
            "mods/font-1/files/content/fonts/x.ttf", "mods/font-1/mod.json", "mods/sky-2/mod.json" }));
    EXPECT_EQ(archive.comment_length, 0);
    for (auto const& entry : archive.entries) {
        SCOPED_TRACE(entry.name);
        // Method 8 is deflate.
        EXPECT_EQ(entry.method, 8);
        // A DOS date packs years since 1980, month and day as year * 512 + month * 32 + day, so
        // 0x0021 is 0 + 32 + 1: 1 January 1980, the earliest date the format can hold.
        EXPECT_EQ(entry.dos_date, 0x0021);
        EXPECT_EQ(entry.dos_time, 0);
        EXPECT_EQ(entry.local.dos_date, 0x0021);
        EXPECT_EQ(entry.local.dos_time, 0);
        // The high byte 3 stands for Unix, and the low byte 0x2D is 45, read as version 4.5.
        EXPECT_EQ(entry.made_by, 0x032D) << "4.5 on Unix";
        // The upper 16 bits hold the Unix mode: 0x81A4 is octal 100644, a regular file that its
        // owner can write and others can read.
        EXPECT_EQ(entry.external_attributes, 0x81A40000u);
        EXPECT_EQ(entry.flags & 0x0001, 0) << "never encrypted";
        // Bit 11 marks a name as UTF-8. It is expected just on the name with the 0xC3 byte and
        // must stay clear on the plain ASCII names.
        EXPECT_EQ(entry.flags & 0x0800, entry.name.find('\xC3') != std::string::npos ? 0x0800 : 0);
    }
    auto const manifest = cloud::parse_manifest(archive.entries[0].data);
    ASSERT_TRUE(manifest) << manifest.error();
    EXPECT_EQ(*manifest, cloud::manifest_of(settings, perf, overlay));
    EXPECT_EQ(archive.entries[2].data, std::string(3000, 'x'));
    // 3,000 equal bytes shrink to almost nothing, which shows that the data is really compressed
    // and not only labelled so.
    EXPECT_LT(archive.entries[2].compressed_size, 100u);
    EXPECT_EQ(archive.entries[3].data, record) << "the record travels byte for byte";

    // Entries carry no time of their own, so the same setup always makes the same bytes.
    fs::last_write_time(mod("font-1") / "mod.json", fs::file_time_type::clock::now() - std::chrono::hours(50));
    EXPECT_EQ(cloud::build_cloud_copy(), built);
}

TEST_F(CloudCopyBuild, CountsOnlyFilesThatTravelTowardsTheFileLimit)
{
    test::write_file(mod("many-1") / "mod.json", R"({"id":"many-1"})");
    // 2,499 files and mod.json make 2,500, the most that is accepted. Dividing by 100 spreads them
    // over the folders d0 to d24.
    for (int i = 0; i < 2499; ++i)
        test::write_file(mod("many-1") / "files" / "content" / ("d" + std::to_string(i / 100)) / (std::to_string(i) + ".png"), "");
    // These lie outside "content", so they don't travel. If the walk counted them, the total would
    // be 2,550 and the build would be refused.
    for (int i = 0; i < 50; ++i)
        test::write_file(mod("many-1") / "files" / ("skipped" + std::to_string(i) + ".txt"), "");
    auto const full = cloud::build_cloud_copy();
    ASSERT_TRUE(full) << full.error();
    EXPECT_EQ(parsed(full).entries.size(), 2501u) << "2,500 mod files and the manifest";

    // The 2,501st mod file. It is empty, so it is the count that refuses it and not the size.
    test::write_file(mod("many-1") / "files" / "content" / "one-more.png", "");
    EXPECT_EQ(cloud::build_cloud_copy(), std::unexpected(std::string(cloud::TOO_MANY_FILES_MESSAGE)));
}

TEST_F(CloudCopyBuild, RefusesAModFileOrALibraryOverTheLimits)
{
    constexpr std::uint64_t MIB = 1024 * 1024;
    std::string const record = R"({"id":"big-1"})";
    test::write_file(mod("big-1") / "mod.json", record);
    auto const big = mod("big-1") / "files" / "content" / "big.png";
    write_sparse(big, 16 * MIB);
    EXPECT_TRUE(cloud::build_cloud_copy()) << "a file of exactly 16 MiB";
    // One byte over the limit for a single file gives the same message as a library that is too
    // large in total.
    write_sparse(big, 16 * MIB + 1);
    EXPECT_EQ(cloud::build_cloud_copy(), std::unexpected(std::string(cloud::LIBRARY_TOO_LARGE_MESSAGE)));

    // Six files of 16 MiB, the record, the manifest (a load counts every entry it unpacks) and one
    // file of the rest make exactly 100 MiB.
    auto const manifest = cloud::serialize_manifest(
        cloud::manifest_of(core::default_settings(), core::Perf {}, core::default_overlay()));
    // The sum is 6 * 16 MiB + 4 MiB = 100 MiB, with the record and the manifest taken out of the
    // last 4 MiB. No records are saved in this test, so the manifest of the defaults has the
    // length the build will produce.
    auto const rest = 4 * MIB - record.size() - manifest.size();
    write_sparse(big, rest);
    for (int i = 0; i < 6; ++i)
        write_sparse(mod("big-1") / "files" / "content" / ("part" + std::to_string(i) + ".png"), 16 * MIB);
    auto const exact = cloud::build_cloud_copy();
    ASSERT_TRUE(exact) << exact.error();
    // The manifest, mod.json, big.png and the six parts.
    EXPECT_EQ(parsed(exact).entries.size(), 9u);
    // The file is still far below 16 MiB, so this refusal can only come from the total.
    write_sparse(big, rest + 1);
    EXPECT_EQ(cloud::build_cloud_copy(), std::unexpected(std::string(cloud::LIBRARY_TOO_LARGE_MESSAGE)));
}

TEST_F(CloudCopyBuild, ReturnsAnArchiveOfExactlyTheLimitAndRefusesOneByteMore)
{
    // Random bytes do not compress, so the archive is larger than the file it holds.
    std::string noise(200'000, '\0');
    // A fixed seed gives the same noise, and so the same archive size, on every run.
    std::uint32_t state = 1;
    for (auto& byte : noise) {
        // Unsigned arithmetic wraps at 32 bits, which is what keeps the sequence going.
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // cycles.
        byte = static_cast<char>(state >> 24);
    }
    test::write_file(mod("noise-1") / "mod.json", R"({"id":"noise-1"})");
    test::write_file(mod("noise-1") / "files" / "content" / "noise.png", noise);
    cloud::CopyLimits limits;
    auto const unlimited = cloud::build_cloud_copy(limits);
    ASSERT_TRUE(unlimited);
    // The limit is taken from a first build of the same setup. This works because equal setups
    // give equal bytes, and it shows that the limit itself is still allowed.
    limits.archive_bytes = unlimited->size();
    EXPECT_EQ(cloud::build_cloud_copy(limits), unlimited);
    limits.archive_bytes = unlimited->size() - 1;
    EXPECT_EQ(cloud::build_cloud_copy(limits), std::unexpected(std::string(cloud::COPY_TOO_LARGE_MESSAGE)));
    EXPECT_GT(unlimited->size(), noise.size());
    // The default is 25 * 1,024 * 1,024 bytes, or 25 MiB.
    EXPECT_EQ(cloud::CopyLimits {}.archive_bytes, 26'214'400u);
}

TEST_F(CloudCopyBuild, WaitsWhileACloudLoadHoldsTheLock)
{
    std::atomic<bool> built = false;
    // Declared outside the block so that it can be joined after the lock is released. Joining
    // while the lock is held would wait forever.
    std::thread builder;
    {
        auto held = cloud::lock_sync();
        // This has to come before the thread starts: a fatal failure returns at once, and
        // destroying a thread that is still joinable ends the process.
        ASSERT_TRUE(held);
        builder = std::thread([&built] {
            EXPECT_TRUE(cloud::build_cloud_copy());
            built = true;
        });
        // Gives the builder time to reach the lock. A slow thread can only make the next check
        // pass too easily, never fail wrongly.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(built.load());
    }
    builder.join();
    EXPECT_TRUE(built.load());
}

TEST_F(CloudCopyBuild, AFolderThatCannotBeListedFailsTheBuild)
{
    test::write_file(mod("font-1") / "files" / "content" / "a.ttf", "a");
    // A file where a folder is listed: what a mods folder that cannot be opened looks like to the
    // walk, without needing rights that root would ignore.
    std::vector<cloud::CopyFile> files;
    auto const walked = cloud::collect_mod_files(data(), data() / "mods" / "font-1" / "files" / "content" / "a.ttf", files);
    ASSERT_FALSE(walked);
    EXPECT_NE(walked.error().find("os error"), std::string::npos) << walked.error();

    // A folder that doesn't exist counts as having no files, unlike one that can't be listed.
    EXPECT_TRUE(cloud::collect_mod_files(data(), data() / "nothing-here", files));
    // Also shows that the failed walk above added nothing to the list.
    EXPECT_TRUE(files.empty());
    ASSERT_TRUE(cloud::collect_mod_files(data(), data() / "mods", files));
    // The archive name is the path relative to the first argument, with forward slashes. The mod
    // has no mod.json here, so the walk itself doesn't require one.
    EXPECT_EQ(files, (std::vector<cloud::CopyFile> { { "mods/font-1/files/content/a.ttf", mod("font-1") / "files" / "content" / "a.ttf" } }));
}

} // namespace
