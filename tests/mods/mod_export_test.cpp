/*
 * Exports mods to a zip through mods::mod_export and checks both the reply and what lands on disk.
 * One test reads the archive back at the level of raw zip fields, then imports it again and
 * compares the contents. Others cover refused ids and destinations, a machine without the client,
 * and the file-count and size limits. The tests share a fixture that supplies the temporary
 * folders and a destination lying outside the data folder.
 */
#include "mods/mod_export.h"
#include "mods/pack_import.h"

#include "mods_fixture.h"
#include "support/raw_zip.h"

#include <gtest/gtest.h>

namespace {

using test::read_file;
using test::write_file;

class ModExport : public test::ModsFixture {
protected:
    // The file name matters: the import test expects the new mod to be called "mod", as this file
    // is without its extension.
    std::filesystem::path const target = temp / "Exports" / "mod.zip";

    void SetUp() override
    {
        // Overriding hides the base SetUp, so it has to be called here, before the export folder
        // is added.
        ModsFixture::SetUp();
        std::filesystem::create_directories(target.parent_path());
    }
};

TEST_F(ModExport, EntriesCarryTheFixedFieldsAndImportAsTheSameMod)
{
    // The map sorts by bytes, which puts "PlatformContent" ahead of "content"; the archive order
    // checked below is different. One name is not ASCII and one file is longer than 64 KiB.
    std::map<std::string, std::string> const files {
        { "content/sounds/ouch.ogg", "OggS" + std::string(3000, 's') },
        { "PlatformContent/pc/textures/sky/sky512_bk.tex", std::string(70000, 'k') },
        { "content/fonts/caf\xC3\xA9.ttf", "font" },
    };
    auto const mod = add_mod("pack-1", files);
    // Written outside "content", so it must be missing from both the archive and the imported
    // copy.
    write_file(data / "mods" / "pack-1" / "files" / "readme.txt", "never exported");
    // An old modification time, 400 days back, shows that the entry dates are not taken from the
    // file.
    std::filesystem::last_write_time(data / "mods" / "pack-1" / "files" / "content" / "sounds" / "ouch.ogg",
        std::filesystem::file_time_type::clock::now() - std::chrono::hours(24 * 400));

    auto const reply = mods::mod_export("pack-1", target.string());
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_TRUE(reply->is_null());

    auto const bytes = read_file(target);
    auto const parsed = test::parse_raw_zip(bytes);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->comment_length, 0);
    // The vector keeps order and repeated names, both of which the map of contents would lose.
    std::vector<std::string> names;
    std::map<std::string, std::string> contents;
    for (auto const& entry : parsed->entries) {
        SCOPED_TRACE(entry.name);
        names.push_back(entry.name);
        contents[entry.name] = entry.data;
        EXPECT_EQ(entry.method, 8);
        // A DOS date packs day, month and years since 1980 from the low bits up: 0x0021 is 1 * 32
        // + 1, so 1 January 1980.
        EXPECT_EQ(entry.dos_date, 0x0021);
        EXPECT_EQ(entry.dos_time, 0);
        EXPECT_EQ(entry.local.dos_date, 0x0021);
        EXPECT_EQ(entry.local.dos_time, 0);
        EXPECT_EQ(entry.external_attributes, 0u);
        EXPECT_EQ(entry.made_by >> 8, 0) << "an MS-DOS host records no permissions";
        // Bit 11 marks a UTF-8 name and may be set or clear; another flag bit fails the test.
        EXPECT_EQ(entry.flags & ~0x0800, 0);
    }
    // In the order of the mod's file listing, which sorts names without regard to case.
    EXPECT_EQ(names, (std::vector<std::string> { "content/fonts/caf\xC3\xA9.ttf", "content/sounds/ouch.ogg",
                         "PlatformContent/pc/textures/sky/sky512_bk.tex" }));
    EXPECT_EQ(contents, files);

    // Level 6 exactly: what zlib makes of the same bytes at that level.
    std::vector<mods::ModFile> again;
    for (auto const& file : mods::mod_files("pack-1"))
        again.push_back(file);
    auto const rebuilt = mods::export_archive(again, mods::export_size(again));
    ASSERT_TRUE(rebuilt);
    EXPECT_EQ(*rebuilt, bytes);

    auto const imported = mods::import_pack(target);
    ASSERT_TRUE(imported) << imported.error();
    auto const all = mods::list_mods();
    ASSERT_EQ(all.size(), 2u);
    // Picked by id, so the test does not depend on which of the two mods is listed first.
    auto const& copy = all[0].id == mod.id ? all[1] : all[0];
    EXPECT_EQ(copy.name, "mod");
    std::map<std::string, std::string> reimported;
    for (auto const& file : mods::mod_files(copy.id))
        reimported[file.relative] = read_file(file.path);
    EXPECT_EQ(reimported, files);
}

TEST_F(ModExport, RefusalsLeaveTheTargetUntouched)
{
    add_mod("pack-1", { { "content/a.png", "a" } });
    add_mod("pack-2", {});
    // Under "content" but of a type that is not listed, so the mod exists and still has nothing to
    // export.
    write_file(data / "mods" / "pack-2" / "files" / "content" / "run.exe", "MZ");
    struct Case {
        char const* what;
        std::string id;
        std::filesystem::path path;
        std::string message;
    };
    std::string const inside = "Choose an export outside the Vask data and Roblox folders.";
    Case const cases[] = {
        { "unknown id", "pack-9", target, "Mod not found." },
        { "id differing in case", "PACK-1", target, "Mod not found." },
        { "only disallowed files", "pack-2", target, "This mod has no exportable files." },
        { "in the data folder", "pack-1", data / "mod.zip", inside },
        { "the data folder itself", "pack-1", data, inside },
        { "deep in the data folder", "pack-1", data / "mods" / "pack-1" / "files" / "x.zip", inside },
        { "in the client's version folder", "pack-1", version / "content" / "mod.zip", inside },
        // By the path as written: ".." is not resolved.
        { "inside by the leading components", "pack-1", data / ".." / "elsewhere.zip", inside },
    };
    // The first three cases aim at this file, so an early truncation or write would show as lost
    // text.
    write_file(target, "earlier");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const reply = mods::mod_export(c.id, c.path.string());
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), c.message);
        EXPECT_EQ(read_file(target), "earlier");
    }
    // The folder cases aim elsewhere, where the file above cannot reveal a write, so these paths
    // are looked up themselves.
    EXPECT_FALSE(std::filesystem::exists(version / "content" / "mod.zip"));
    EXPECT_FALSE(std::filesystem::exists(data / "mod.zip"));
}

TEST_F(ModExport, WithoutAClientOnlyTheDataFolderIsRefused)
{
    add_mod("pack-1", { { "content/a.png", "a" } });
    std::filesystem::remove_all(local / "Roblox");
    auto const former_version = version / "mod.zip";
    // With the client removed, a plain directory at this path must be accepted as a destination.
    std::filesystem::create_directories(version);
    EXPECT_TRUE(mods::mod_export("pack-1", former_version.string()));
    EXPECT_TRUE(test::parse_raw_zip(read_file(former_version)));
}

TEST_F(ModExport, LimitsAreCountedBeforeAnyFileIsRead)
{
    struct Case {
        char const* what;
        std::uint64_t files;
        std::uint64_t extra_bytes; // added to one file of 100 MiB less the other files' bytes
        bool fits;
    };
    Case const cases[] = {
        { "2,500 files", mods::EXPORT_FILE_LIMIT, 0, true },
        { "2,501 files", mods::EXPORT_FILE_LIMIT + 1, 0, false },
        { "exactly 100 MiB", 2, 0, true },
        { "100 MiB and a byte", 2, 1, false },
    };
    int n = 0;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh mod for each case keeps earlier files out of the count.
        auto const id = "pack-" + std::to_string(++n);
        add_mod(id, {});
        auto const files = data / "mods" / id / "files" / "content";
        // Writes one file fewer than asked, all empty; the last is added below. For 2,500 that is
        // 2,499 here plus "last.png".
        for (std::uint64_t i = 0; i + 1 < c.files; ++i)
            write_file(files / (std::to_string(i) + ".png"), "");
        if (c.files == 2 || c.extra_bytes) {
            write_file(files / "big.bin", "");
            // Growing the file sets its length without writing the data out. The other file is
            // empty, so the total is the limit plus extra_bytes: 104,857,600 fits and 104,857,601
            // does not.
            std::filesystem::resize_file(files / "big.bin", mods::EXPORT_SIZE_LIMIT + c.extra_bytes);
        } else {
            write_file(files / "last.png", "");
        }
        // The target is shared by the rounds, so the third case must also replace the archive left
        // by the first.
        auto const reply = mods::mod_export(id, target.string());
        if (c.fits) {
            EXPECT_TRUE(reply) << reply.error();
        } else {
            EXPECT_EQ(reply.error(), "This mod exceeds the portable export limit.");
        }
    }
}

} // namespace
