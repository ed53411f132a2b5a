#include "archive/zip_writer.h"
#include "mods/pack_import.h"

#include "support/raw_zip.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Real archives to start from: one of our own writer's and one made on a Unix host with stored
// entries, a folder entry and a name in code page 437.
std::vector<std::string> seed_archives()
{
    archive::ZipWriter writer;
    EXPECT_TRUE(writer.add("content/textures/a.png", std::string(3000, 'a') + "tail"));
    EXPECT_TRUE(writer.add("content/sounds/ouch.ogg", "OggS and some sound"));
    EXPECT_TRUE(writer.add("PlatformContent/pc/textures/sky/sky512_bk.tex", std::string(20000, '\x7f')));
    auto own = writer.finish();

    auto stored = test::raw_file("Pack/content/b.png", "stored bytes");
    stored.deflate = false;
    auto const unix_archive = test::build_raw_zip(
        { test::raw_file("Pack/", ""), stored, test::raw_file("Pack/content/caf\x82.png", std::string(5000, 'c')) });
    return { own.value_or(""), unix_archive };
}

// Flips bits, overwrites fields with sizes that lie, cuts the archive short or repeats a piece.
std::string mutate(std::string archive, std::mt19937& random)
{
    auto const pick = [&](std::size_t bound) { return bound == 0 ? 0 : std::uniform_int_distribution<std::size_t>(0, bound - 1)(random); };
    constexpr std::uint32_t LIES[] = { 0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 16 << 20, (16 << 20) + 1, 100 << 20, 0xA1FF0000 };
    int const edits = 1 + static_cast<int>(pick(4));
    for (int i = 0; i < edits && !archive.empty(); ++i) {
        switch (pick(4)) {
        case 0:
            archive[pick(archive.size())] ^= static_cast<char>(1 << pick(8));
            break;
        case 1: {
            auto const at = pick(archive.size() > 4 ? archive.size() - 4 : 1);
            auto const value = LIES[pick(std::size(LIES))];
            for (int b = 0; b < 4 && at + b < archive.size(); ++b)
                archive[at + b] = static_cast<char>(value >> (8 * b));
            break;
        }
        case 2:
            archive.resize(pick(archive.size()));
            break;
        default: {
            auto const from = pick(archive.size());
            auto const length = pick(std::min<std::size_t>(64, archive.size() - from) + 1);
            archive.insert(pick(archive.size()), archive.substr(from, length));
        }
        }
    }
    return archive;
}

TEST(PackImportFuzz, MutatedArchivesNeverWriteOutsideStagingOrAnythingButFiles)
{
    auto const seeds = seed_archives();
    test::TempDir temp(test::memory_temp_base());
    auto const archive_path = temp / "pack.zip";
    auto const staging = temp / "unzip";
    // A fixed seed and count rather than a time budget: the same archives are tried however busy
    // the machine is, and a failure names a run that comes again.
    std::mt19937 random(20261214);
    int unpacked = 0;
    for (int runs = 0; runs < 4000; ++runs) {
        auto const bytes = mutate(seeds[static_cast<std::size_t>(runs) % seeds.size()], random);
        test::write_file(archive_path, bytes);
        auto const result = mods::unpack_pack_archive(archive_path, staging);
        if (result) {
            ++unpacked;
        } else {
            EXPECT_FALSE(result.error().empty());
        }
        for (auto const& entry : std::filesystem::recursive_directory_iterator(temp.path())) {
            auto const relative = entry.path().lexically_relative(temp.path()).string();
            ASSERT_TRUE(relative == "pack.zip" || relative == "unzip" || relative.starts_with("unzip/"))
                << relative << " after run " << runs;
            ASSERT_TRUE(entry.is_directory() || entry.is_regular_file()) << relative;
            ASSERT_FALSE(entry.is_symlink()) << relative;
        }
        std::filesystem::remove_all(staging);
    }
    RecordProperty("unpacked", unpacked);
    // The mutations must leave some archives readable, or the pass tests only the refusals.
    EXPECT_GT(unpacked, 0);
}

} // namespace
