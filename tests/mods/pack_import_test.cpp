/*
 * Checks the import of mod packs from ZIP archives and from folders, against a store and a fake
 * client in a temporary folder. A test builds a pack under the downloads folder, hands it to the
 * import, then reads back the store, the client's files and the reported message. Refusals are
 * checked by listing paths before and after, so that a leftover shows up by name. The tests that
 * kill the import or fail its disk steps run it in other processes on copied homes, do the
 * start-up recovery, and then accept only a whole mod or none.
 */
#include "core/file_change.h"
#include "core/leftovers.h"
#include "mods/mod_create.h"
#include "mods/mod_operations.h"
#include "mods/pack_import.h"

#include "mods_fixture.h"
#include "support/fifo.h"
#include "support/kill_steps.h"
#include "support/raw_zip.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <set>
#include <unistd.h>

namespace {

using test::raw_file;
using test::read_file;
using test::write_file;

// Every path below a folder, links marked, so that a test can show that nothing appeared.
std::set<std::string> tree(std::filesystem::path const& root)
{
    // Only names are collected, not bytes. The iterator doesn't go into linked folders by default,
    // so a link shows up as itself and its target stays unlisted. A missing root throws.
    std::set<std::string> paths;
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != std::filesystem::recursive_directory_iterator(); ++it)
        paths.insert(it->path().lexically_relative(root).string() + (it->is_symlink() ? " (link)" : ""));
    return paths;
}

// The inherited SetUp has already pointed the environment at the temporary folders and installed
// the stock client "version-1" before a test body runs.
class PackImport : public test::ModsFixture {
protected:
    // This only forms the path; the folder appears when a test first writes into it. It lies
    // outside the data folder, so packs waiting here are never part of the store.
    std::filesystem::path const downloads = temp / "Downloads";

    std::filesystem::path zip(std::string const& name, std::vector<test::RawZipEntry> const& entries)
    {
        auto const path = downloads / name;
        write_file(path, test::build_raw_zip(entries));
        return path;
    }

    // The one installed mod with its files and their bytes.
    std::map<std::string, std::string> only_mod_files(mods::Mod* record = nullptr)
    {
        // The count is checked with EXPECT, since a fatal ASSERT can't be used in a function that
        // returns a value. The empty check below then keeps front() from being called on an empty
        // list.
        auto const mods = mods::list_mods();
        EXPECT_EQ(mods.size(), 1u);
        if (mods.empty())
            return {};
        // The caller's record is left as it was when no mod is found, so the checks that follow on
        // its name and kind fail as well.
        if (record)
            *record = mods.front();
        std::map<std::string, std::string> files;
        for (auto const& file : mods::mod_files(mods.front().id))
            files[file.relative] = read_file(file.path);
        return files;
    }

    // Lists whatever lies in the store's folder, with a readable record or without one. A
    // half-made mod that list_mods() might pass over still shows here.
    std::set<std::string> mod_folders()
    {
        std::set<std::string> names;
        // A refusal can come before the store's folder exists, and a directory iterator throws on
        // a missing folder. No folder counts as no mods.
        if (std::filesystem::exists(data / "mods")) {
            for (auto const& entry : std::filesystem::directory_iterator(data / "mods"))
                names.insert(entry.path().filename().string());
        }
        return names;
    }
};

TEST_F(PackImport, ArchiveBecomesAnEnabledAppliedModOfItsAllowedFiles)
{
    // Two entries must be dropped for different reasons: readme.txt lies beside the content
    // folder, and x.lua lies inside it but is of a kind that isn't applied. The wrapping "Retro/"
    // must vanish from the stored paths.
    auto const archive = zip("Retro.zip",
        { raw_file("Retro/", ""), raw_file("Retro/content/textures/a.png", "png bytes"),
            raw_file("Retro/readme.txt", "read me"), raw_file("Retro/content/scripts/x.lua", "print()") });
    auto const report = mods::import_pack(archive);
    ASSERT_TRUE(report) << report.error();
    // The import also applies the mod. The count covers the one allowed file, not the four entries
    // of the archive.
    EXPECT_EQ(report->applied, 1u);

    mods::Mod mod;
    EXPECT_EQ(only_mod_files(&mod), (std::map<std::string, std::string> { { "content/textures/a.png", "png bytes" } }));
    EXPECT_EQ(mod.name, "Retro");
    EXPECT_EQ(mod.kind, "pack");
    EXPECT_EQ(mod.preset, "");
    EXPECT_TRUE(mod.enabled);
    EXPECT_EQ(client_file("content/textures/a.png"), "png bytes");
    // Only the record and the files stay: the staging folder is gone.
    EXPECT_EQ(tree(data / "mods" / mod.id),
        (std::set<std::string> { "mod.json", "files", "files/content", "files/content/textures",
            "files/content/textures/a.png" }));
}

TEST_F(PackImport, FolderPackIsNamedByItsStemAndFoundInAnyCase)
{
    // The dot in the folder's name matters: a path's stem ends at the last dot even for a folder,
    // so "Retro Pack 1.2" becomes "Retro Pack 1".
    auto const pack = downloads / "Retro Pack 1.2";
    write_file(pack / "inner" / "Content" / "Sounds" / "ouch.ogg", "OggS retro");
    write_file(pack / "inner" / "notes.md", "notes");
    auto const report = mods::import_pack(pack);
    ASSERT_TRUE(report) << report.error();

    mods::Mod mod;
    // The store keeps the pack's own spelling, "Content/Sounds", and notes.md is dropped because
    // it lies beside the root.
    EXPECT_EQ(only_mod_files(&mod), (std::map<std::string, std::string> { { "Content/Sounds/ouch.ogg", "OggS retro" } }));
    EXPECT_EQ(mod.name, "Retro Pack 1");
    // The user's folder is copied from, never changed.
    EXPECT_EQ(read_file(pack / "inner" / "Content" / "Sounds" / "ouch.ogg"), "OggS retro");
    // The client's folder is spelled in lower case and held "stock ouch" at this path. The mod's
    // file must land on that file, not in a second folder that differs only in case.
    EXPECT_EQ(client_file("content/sounds/ouch.ogg"), "OggS retro");
}

TEST_F(PackImport, NamesInCodePage437AndUtf8)
{
    // The literal is split because a hex escape takes in all the hex digits after it: without the
    // break, the "be" of "ber" would be read as part of \xBC.
    auto utf8 = raw_file("content/\xC3\xBC" "ber.png", "u");
    // This flag bit marks an entry's name as UTF-8. The other entry leaves it unset, so its byte
    // 0x82 is read in code page 437, where it is é, stored as C3 A9.
    utf8.flags = 0x0800;
    // The extension is in capitals on purpose: the archive must be recognised in any case.
    auto const archive = zip("names.ZIP", { raw_file("content/caf\x82.png", "e"), utf8 });
    ASSERT_TRUE(mods::import_pack(archive));
    EXPECT_EQ(only_mod_files(), (std::map<std::string, std::string> {
                                    { "content/caf\xC3\xA9.png", "e" }, { "content/\xC3\xBC" "ber.png", "u" } }));
}

TEST_F(PackImport, HostileArchivesAreRefusedBeforeAnythingIsWritten)
{
    // A harmless entry goes along with most of the bad ones, so an import that kept the good part
    // and skipped the rest would fail the test.
    auto const legit = raw_file("content/a.png", "a");
    // For a link entry the stored data is the link's target. The mode is what marks it as a link;
    // its name alone would be accepted.
    auto link = raw_file("content/b.png", "../../../../etc/passwd");
    link.unix_mode = test::SYMLINK_MODE;
    // The 20 MiB of zeros are declared as 10 bytes, so the check of declared sizes lets them by.
    // The excess can be noticed only while the data is being unpacked, which is why this case has
    // a message of its own.
    auto bomb = raw_file("content/bomb.png", std::string(20 << 20, '\0'));
    bomb.declared_size = 10;
    auto encrypted = raw_file("content/secret.png", "0123456789abcdef");
    encrypted.flags = test::ENCRYPTED_FLAG;
    // The sizes agree here, so nothing but the comparison of checksums can refuse this entry.
    auto bad_crc = raw_file("content/c.png", "c");
    bad_crc.crc = 7;
    // One byte is stored and two are declared, the reverse of the bomb.
    auto short_data = raw_file("content/d.png", "d");
    short_data.declared_size = 2;
    // Only one byte is really there, so the refusal must come from the declared size alone.
    auto over_one = raw_file("content/e.png", "e");
    over_one.declared_size = mods::PACK_ENTRY_SIZE_LIMIT + 1;
    // Seven entries of 16 MiB declare 112 MiB, over the total of 100 MiB, while six would declare
    // 96 and fit. Each one stays exactly at the limit for a file, so that rule can't be the one
    // that refuses.
    std::vector<test::RawZipEntry> over_total;
    for (int i = 0; i < 7; ++i) {
        over_total.push_back(raw_file("content/" + std::to_string(i), "x"));
        over_total.back().declared_size = mods::PACK_ENTRY_SIZE_LIMIT;
    }
    // The limit's worth of folder entries and one file make one entry too many. Folder entries
    // count, and repeating the same folder is not what is refused: the edge test below imports an
    // archive built the same way.
    std::vector<test::RawZipEntry> too_many(mods::PACK_ENTRY_LIMIT, raw_file("content/", ""));
    too_many.push_back(legit);

    std::string const unsafe = "Archive has an unsafe, linked or duplicate path.";
    std::string const too_large = "Archive is too large (16 MB per file, 100 MB total).";
    struct Case {
        char const* what;
        std::vector<test::RawZipEntry> entries;
        std::string message; // empty: the reader's own message
    };
    // The names with a NUL are built with an explicit length, 18 and 14 bytes, since a string made
    // from a plain literal would end at the NUL. In the message for the long name, 60 characters
    // are kept at each end: "content/" with 52 letters, an ellipsis, then 56 letters with ".png".
    std::vector<Case> const cases {
        { "parent folder", { legit, raw_file("../evil.dll", "x") }, unsafe },
        { "parent inside", { legit, raw_file("content/../../../escape.png", "x") }, unsafe },
        { "absolute", { legit, raw_file("/tmp/vask-absolute.png", "x") }, unsafe },
        { "drive letter", { legit, raw_file("C:/x", "x") }, unsafe },
        { "backslash", { legit, raw_file("a\\b.png", "x") }, unsafe },
        { "empty name", { legit, raw_file("", "x") }, unsafe },
        { "link entry", { legit, link }, unsafe },
        { "names equal but for case", { legit, raw_file("Content/A.PNG", "x") }, unsafe },
        { "names equal beyond ASCII", { raw_file("content/\xC3\x89t\xC3\xA9.png", "x"), raw_file("content/\xC3\xA9t\xC3\xA9.png", "x") }, unsafe },
        { "one entry declared over 16 MiB", { legit, over_one }, too_large },
        { "declared total over 100 MiB", over_total, too_large },
        { "too many entries", too_many, "That archive contains too many files." },
        { "more data than declared", { legit, bomb }, "An archive file exceeded the size limit: content/bomb.png." },
        // The reader of the archive's names turns a NUL into a space: the stored bytes are checked.
        { "a NUL in a name", { legit, raw_file(std::string("content/a.png\0.exe", 18), "x") }, unsafe },
        { "a NUL ending a name", { legit, raw_file(std::string("content/b.png\0", 14), "x") }, unsafe },
        { "a file and a folder of one name", { raw_file("content/a", "file"), raw_file("content/a/b.png", "x") },
            "The pack holds content/a/b.png inside a folder that it also holds as a file, so it can't be unpacked." },
        { "a name too long for the system", { legit, raw_file("content/" + std::string(300, 'n') + ".png", "x") },
            "The pack holds a file whose name is too long for this system: content/" + std::string(52, 'n')
                + "\u2026" + std::string(56, 'n') + ".png." },
        { "less data than declared", { legit, short_data }, "" },
        { "checksum", { legit, bad_crc }, "" },
        { "encrypted", { legit, encrypted }, "" },
    };
    (void)mods::mods_dir();
    // Taken after the call to mods_dir(), so that whatever that call creates belongs to the
    // starting state and isn't counted as a trace of an import.
    auto const before = tree(temp.path());
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const archive = zip("hostile.zip", c.entries);
        // Listed once the archive is written, so that the archive itself isn't seen as a change
        // made by the import.
        auto const after_write = tree(temp.path());
        auto const report = mods::import_pack(archive);
        ASSERT_FALSE(report);
        if (c.message.empty()) {
            EXPECT_FALSE(report.error().empty());
        } else {
            EXPECT_EQ(report.error(), c.message);
        }
        // The mod's folder, staging included, is gone, and nothing appeared anywhere else.
        EXPECT_EQ(tree(temp.path()), after_write);
        // The absolute path leads out of the temporary folder, where the listing above can't see
        // it, so it is looked up directly.
        EXPECT_FALSE(std::filesystem::exists("/tmp/vask-absolute.png"));
        std::filesystem::remove(archive);
        expect_stock_client();
    }
    // This removes a folder only when it is empty and throws otherwise, so it also shows that no
    // refused import left a file beside the archive.
    std::filesystem::remove(downloads);
    EXPECT_EQ(tree(temp.path()), before);
}

TEST_F(PackImport, LimitsHoldAtTheirEdges)
{
    // One less than the limit in folder entries, plus one file: 4,999 and 1 make exactly the 5,000
    // allowed.
    std::vector<test::RawZipEntry> most_entries(mods::PACK_ENTRY_LIMIT - 1, raw_file("content/", ""));
    most_entries.push_back(raw_file("content/a.png", "a"));
    // The data really has this length, so both the declared size and the unpacked size sit on the
    // limit.
    auto largest = raw_file("content/large.bin", std::string(mods::PACK_ENTRY_SIZE_LIMIT, 'L'));
    struct Case {
        char const* what;
        std::vector<test::RawZipEntry> entries;
    };
    std::vector<Case> const cases {
        { "5,000 entries, folders included", most_entries },
        { "an entry of exactly 16 MiB", { largest } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const report = mods::import_pack(zip("edge.zip", c.entries));
        EXPECT_TRUE(report) << report.error();
    }
    // Both archives have the same file name, and still each import makes a mod of its own.
    EXPECT_EQ(mods::list_mods().size(), 2u);
}

// A file deeper than every walk of a mod's files goes is refused before anything is unpacked: a
// pack 2,000 folders deep leaves nothing, then or after the next start.
TEST_F(PackImport, FilesDeeperThanVaskGoesAreRefusedBeforeAnythingIsWritten)
{
    // The content folder counts as the first level, so the loop adds one "d" fewer than asked: 1
    // gives "content/a.png" and 2,000 gives 1,999 folders "d" below content.
    auto const below_content = [](std::uint64_t folders) {
        std::string name = "content/";
        for (std::uint64_t i = 1; i < folders; ++i)
            name += "d/";
        return name + "a.png";
    };
    (void)mods::mods_dir();
    // The shallow b.png could be imported by itself. It must not be: one file that lies too deep
    // refuses the whole pack.
    auto const deep = zip("Deep.zip", { raw_file("content/b.png", "b"), raw_file(below_content(2000), "a") });
    auto const before = tree(temp.path());
    auto const refused = mods::import_pack(deep);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("The pack's file content/d/d/")) << refused.error();
    EXPECT_TRUE(
        refused.error().ends_with("d/a.png lies 2,000 folders deep; Vask unpacks files at most 32 folders deep."))
        << refused.error();
    EXPECT_EQ(tree(temp.path()), before);
    // What the next start does.
    core::finish_cut_off_changes();
    core::remove_left_temporaries({ data, "" });
    // The recovery finds nothing to finish or remove, and takes nothing away that was there
    // before.
    EXPECT_EQ(tree(temp.path()), before);
    expect_stock_client();

    // The limit is 32 folders: a file exactly that deep is imported, and one level more is
    // refused.
    auto const edge = mods::import_pack(zip("Edge.zip", { raw_file(below_content(mods::PACK_DEPTH_LIMIT), "a") }));
    ASSERT_TRUE(edge) << edge.error();
    auto const over = mods::import_pack(zip("Over.zip", { raw_file(below_content(mods::PACK_DEPTH_LIMIT + 1), "a") }));
    ASSERT_FALSE(over);
    EXPECT_TRUE(over.error().ends_with(" lies 33 folders deep; Vask unpacks files at most 32 folders deep."))
        << over.error();
    EXPECT_EQ(mods::list_mods().size(), 1u);
}

// "content/", then `folders - 1` folders "d", then "a.png": a file `folders` folders deep.
std::string deep_file(std::uint64_t folders)
{
    // For example, 3 gives "content/d/d/a.png". Both 0 and 1 give "content/a.png", since the loop
    // starts at 1.
    std::string name = "content/";
    for (std::uint64_t i = 1; i < folders; ++i)
        name += "d/";
    return name + "a.png";
}

// A tree of `levels` folders "d" below `base` with a file "a.png" at its bottom, made and removed a
// folder at a time: its path is longer than a path may be.
class DeepTree {
public:
    // Works through folder descriptors: each call gets a single name relative to the folder
    // already open, so the system never sees the whole path. With 2,000 levels the "d/" parts
    // alone take 4,000 bytes.
    DeepTree(std::filesystem::path const& base, int levels)
        : m_base(base)
        , m_levels(levels)
    {
        // The base may already exist and hold other files; it is then used as it is.
        std::filesystem::create_directories(base);
        int folder = ::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        for (int i = 0; i < levels && folder >= 0; ++i) {
            (void)::mkdirat(folder, "d", 0755);
            int const next = ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::close(folder);
            // The parent is closed as soon as its child is open, so the number of open descriptors
            // doesn't grow with the depth. If the child couldn't be opened, the negative value
            // ends the loop.
            folder = next;
        }
        // A negative descriptor means that some level failed, and then no file is made.
        if (folder >= 0) {
            int const file = ::openat(folder, "a.png", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
            if (file >= 0)
                ::close(file);
            ::close(folder);
        }
    }
    // A copy would remove the same tree a second time when it is destroyed.
    DeepTree(DeepTree const&) = delete;
    DeepTree& operator=(DeepTree const&) = delete;
    ~DeepTree()
    {
        // Each time down to the deepest folder left, and that one out.
        for (int left = m_levels; left >= 0; --left) {
            int folder = ::open(m_base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            for (int i = 0; i < left && folder >= 0; ++i) {
                int const next = ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                ::close(folder);
                folder = next;
            }
            if (folder < 0)
                return;
            (void)::unlinkat(folder, left == m_levels ? "a.png" : "d", left == m_levels ? 0 : AT_REMOVEDIR);
            ::close(folder);
        }
    }

private:
    std::filesystem::path m_base;
    int m_levels;
};

// A folder pack keeps to an archive's depth rule: what a ZIP of it is refused for, it is refused
// for, and a tree far deeper than any walk goes is refused for that, not for holding nothing.
TEST_F(PackImport, AFolderPackKeepsToTheArchivesDepthRule)
{
    struct Case {
        std::uint64_t folders;
        std::string refusal; // empty: imported
    };
    Case const cases[] = {
        { mods::PACK_DEPTH_LIMIT, "" },
        { mods::PACK_DEPTH_LIMIT + 1, " lies 33 folders deep; Vask imports files at most 32 folders deep." },
        { 40, " lies 40 folders deep; Vask imports files at most 32 folders deep." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.folders);
        // The previous round left both a folder and an archive here, and the folder's deep file
        // would otherwise join this round's pack.
        std::filesystem::remove_all(downloads);
        // The root is found one folder down: the depth counts from the folder chosen.
        write_file(downloads / "Deep" / "pack" / "content" / "b.png", "b");
        // "pack/" is itself one level, so one less is asked for below it: for 32, that is pack,
        // content and 30 folders "d".
        write_file(downloads / "Deep" / "pack" / deep_file(c.folders - 1), "a");
        auto const report = mods::import_pack(downloads / "Deep");
        // The same layout goes in as an archive, to show that both ways accept and refuse at the
        // same depth. Only the verb differs: a folder "imports", an archive "unpacks".
        auto const zipped = mods::import_pack(zip(
            "Deep.zip", { raw_file("pack/content/b.png", "b"), raw_file("pack/" + deep_file(c.folders - 1), "a") }));
        if (c.refusal.empty()) {
            EXPECT_TRUE(report) << report.error();
            EXPECT_TRUE(zipped) << zipped.error();
            continue;
        }
        ASSERT_FALSE(report);
        EXPECT_TRUE(report.error().starts_with("The pack's file pack/content/d/")) << report.error();
        EXPECT_TRUE(report.error().ends_with(c.refusal)) << report.error();
        ASSERT_FALSE(zipped);
        EXPECT_TRUE(zipped.error().ends_with(" folders deep; Vask unpacks files at most 32 folders deep."));
    }
    // The one accepted depth was imported twice, as a folder and as an archive; the refused depths
    // added nothing.
    EXPECT_EQ(mods::list_mods().size(), 2u);

    std::filesystem::remove_all(downloads);
    write_file(downloads / "Deepest" / "content" / "b.png", "b");
    // Being local to the test, the tree is taken down before the fixture's temporary folder is
    // destroyed.
    DeepTree const deepest(downloads / "Deepest" / "content", 2000);
    auto const refused = mods::import_pack(downloads / "Deepest");
    ASSERT_FALSE(refused);
    // The walk gives up after 64 levels, long before the 2,000th, so it never sees the a.png at
    // the bottom. The message therefore names a folder where the others name a file.
    EXPECT_TRUE(refused.error().starts_with("The pack's folders go on more than 64 deep, at content/d/d/"))
        << refused.error();
    EXPECT_TRUE(refused.error().ends_with("d/d; Vask imports files at most 32 folders deep.")) << refused.error();
    EXPECT_EQ(mods::list_mods().size(), 2u);
}

TEST_F(PackImport, PackRootIsTheFirstFolderFoundDepthFirstWithinTwoLevels)
{
    struct Case {
        char const* what;
        std::vector<char const*> folders;
        char const* root; // nullptr: none
    };
    // The fourth case settles the order: A/x lies deeper than B, yet it wins, because the first
    // folder is searched to its end before the next one is looked at. An empty root means the
    // start folder itself, which differs from finding none.
    Case const cases[] = {
        { "at the start", { "content" }, "" },
        { "two levels down", { "a/b/content" }, "a/b" },
        { "three levels down", { "a/b/c/content" }, nullptr },
        { "deep in the first folder wins", { "A/x/content", "B/content" }, "A/x" },
        { "in any case", { "pack/EXTRACONTENT" }, "pack" },
        { "a file is not a folder", { "pack/content.txt" }, nullptr },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a folder of its own, so that a root made for one can't be found by the
        // next.
        test::TempDir start;
        for (auto const* folder : c.folders) {
            if (std::string_view(folder).ends_with(".txt"))
                write_file(start / folder, "");
            else
                std::filesystem::create_directories(start / folder);
        }
        auto const root = mods::find_pack_root(start.path(), 2);
        // Joining a path with an empty string adds a trailing separator, and the result doesn't
        // compare equal to the start folder. The empty root is therefore compared with the start
        // path itself.
        if (c.root) {
            EXPECT_EQ(root, std::string_view(c.root).empty() ? start.path() : start / c.root);
        } else {
            EXPECT_FALSE(root);
        }
    }
}

TEST_F(PackImport, PacksOverTheFileLimitAreRefusedCountingEveryFile)
{
    // The a.png and 2,499 files in docs make exactly 2,500. The files in docs would never be
    // applied, but they count all the same, and the later "one more" brings the count to 2,501.
    auto const pack = downloads / "Big";
    write_file(pack / "content" / "a.png", "a");
    for (std::uint64_t i = 1; i < mods::PACK_FILE_LIMIT; ++i)
        write_file(pack / "docs" / std::to_string(i), "");
    // Files beside the root are not the pack's.
    write_file(downloads / "Big.txt", "");
    ASSERT_TRUE(mods::import_pack(pack));

    write_file(pack / "docs" / "one more", "");
    auto const refused = mods::import_pack(pack);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Packs are limited to 2,500 files and 100 MB.");
    // The one folder left is that of the first import, which stood exactly at the limit.
    EXPECT_EQ(mod_folders().size(), 1u);
}

TEST_F(PackImport, OtherFailuresSayWhatWentWrongAndLeaveNothing)
{
    write_file(downloads / "pack.rar", "Rar!");
    write_file(downloads / "Empty" / "readme.txt", "nothing to apply");
    write_file(downloads / "Scripts" / "content" / "x.lua", "print()");
    write_file(downloads / "not.zip", "not an archive");
    // A folder with the archive extension, and with a content folder inside that would make it a
    // valid pack under another name.
    std::filesystem::create_directories(downloads / "Folder.zip" / "content");
    struct Case {
        char const* what;
        std::filesystem::path path;
        std::string message;
    };
    // The extension alone decides the way in: pack.rar is looked through as a folder and has no
    // root, while Folder.zip is opened as an archive and fails there. A pack without a root and a
    // pack whose root holds nothing usable get different messages.
    Case const cases[] = {
        { "a RAR file is taken as a folder", downloads / "pack.rar", "That pack has no content, PlatformContent or ExtraContent folder." },
        { "no root", downloads / "Empty", "That pack has no content, PlatformContent or ExtraContent folder." },
        { "nothing allowed", downloads / "Scripts", "Nothing in there can be applied to Roblox." },
        { "not an archive", downloads / "not.zip", "" },
        { "missing archive", downloads / "missing.zip", "Couldn't open missing.zip: No such file or directory (os error 2)" },
        { "a folder named .zip", downloads / "Folder.zip", "Couldn't open Folder.zip: Is a directory (os error 21)" },
    };
    // The cases share one store that starts empty, so a trace left by one of them also fails the
    // cases after it.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const report = mods::import_pack(c.path);
        ASSERT_FALSE(report);
        if (c.message.empty()) {
            EXPECT_FALSE(report.error().empty());
        } else {
            EXPECT_EQ(report.error(), c.message);
        }
        EXPECT_TRUE(mod_folders().empty());
        EXPECT_TRUE(mods::list_mods().empty());
    }
}

// What an archive is refused for, a folder is refused for too, and a file that cannot be copied is
// named, with what to do, in place of the system's words.
TEST_F(PackImport, AFolderPackIsRefusedForNamesOneToRobloxAndNamesTooLongToCopy)
{
    std::string const long_name = std::string(246, 'a') + ".png";
    // The shortened form keeps 60 characters at each end: "content/textures/" is 17 and 43 letters
    // follow, then after the ellipsis come 56 letters and ".png".
    std::string const long_shown
        = "content/textures/" + std::string(43, 'a') + "\u2026" + std::string(56, 'a') + ".png";
    std::string const too_long = "The pack's file " + long_shown
        + " has a name too long for Vask to copy (at most 221 bytes). Shorten it and import the pack again.";
    // One byte over what every copy of the program can copy, whatever its process id and count.
    std::string const over_name = std::string(218, 'b') + ".png";
    std::string const over_shown
        = "content/textures/" + std::string(43, 'b') + "\u2026" + std::string(56, 'b') + ".png";
    std::string const over = "The pack's file " + over_shown
        + " has a name too long for Vask to copy (at most 221 bytes). Shorten it and import the pack again.";
    struct Case {
        char const* what;
        std::vector<std::string> files; // below the pack's folder
        bool zipped;
        std::string message;
    };
    // The pairs that differ only in case are tried as folders alone, since an archive with such
    // names is refused with the message for paths, tested above. The long names go both ways and
    // must give the same words.
    std::vector<Case> const cases {
        { "names equal but for case", { "content/textures/A.png", "content/textures/a.png" }, false,
            "The pack holds both content/textures/A.png and content/textures/a.png, whose names differ only in case: "
            "Roblox takes them for one file. Keep one of them and import the pack again." },
        { "names equal beyond ASCII", { "content/\xC3\x89t\xC3\xA9.png", "content/\xC3\xA9t\xC3\xA9.png" }, false,
            "The pack holds both content/\xC3\x89t\xC3\xA9.png and content/\xC3\xA9t\xC3\xA9.png, whose names differ "
            "only in case: Roblox takes them for one file. Keep one of them and import the pack again." },
        { "a name of 250 bytes in a folder", { "content/textures/" + long_name }, false, too_long },
        { "a name of 250 bytes in an archive", { "content/textures/" + long_name }, true, too_long },
        { "a name of 222 bytes in a folder", { "content/textures/" + over_name }, false, over },
        { "a name of 222 bytes in an archive", { "content/textures/" + over_name }, true, over },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const pack = downloads / "Pack";
        // Files of the previous case would otherwise still be in the pack's folder and be refused
        // again in place of this case's own.
        std::filesystem::remove_all(downloads);
        std::vector<test::RawZipEntry> entries;
        for (auto const& file : c.files) {
            // The pairs need a file system that tells case apart; on another one, the second write
            // would land on the first file.
            write_file(pack / file, "x");
            entries.push_back(raw_file(file, "x"));
        }
        auto const report = mods::import_pack(c.zipped ? zip("Pack.zip", entries) : pack);
        ASSERT_FALSE(report);
        EXPECT_EQ(report.error(), c.message);
        EXPECT_TRUE(mod_folders().empty());
        expect_stock_client();
    }
}

TEST_F(PackImport, ANameAsLongAsEveryCopyCanCopyIsImported)
{
    // 217 letters and ".png" make 221 bytes, the longest name allowed, one byte less than the case
    // refused above.
    auto const relative = "content/textures/" + std::string(217, 'c') + ".png";
    auto const pack = downloads / "Long";
    write_file(pack / relative, "x");
    auto const report = mods::import_pack(pack);
    ASSERT_TRUE(report) << report.error();
    auto const installed = mods::list_mods();
    ASSERT_EQ(installed.size(), 1u);
    // The name has to survive two copies, into the store and from there into the client.
    EXPECT_EQ(client_file(relative), "x");
}

TEST_F(PackImport, AFifoNamedZipIsRefusedAtOnce)
{
    auto const fifo = downloads / "Pipe.zip";
    test::make_fifo(fifo);
    // Opening a FIFO to read can block until a writer comes, so the import runs under a helper.
    // Two results come back, one inside the other: the outer belongs to the helper and the inner
    // to the import, and each is checked.
    auto const report = test::without_waiting_on(fifo, [&] { return mods::import_pack(fifo); });
    ASSERT_TRUE(report);
    ASSERT_FALSE(*report);
    EXPECT_EQ(report->error(), "Couldn't open Pipe.zip: Not a regular file");
    EXPECT_TRUE(mod_folders().empty());
}

TEST_F(PackImport, AFolderPackPassesOverFifosAndKeepsItsFiles)
{
    auto const pack = downloads / "Piped";
    write_file(pack / "content" / "textures" / "a.png", "a");
    // The name has an allowed extension and lies inside the content folder, so the entry can be
    // passed over only for what it is, not for its name.
    test::make_fifo(pack / "content" / "sounds.ogg");
    write_file(pack / "content" / "textures" / "z.png", "z");
    auto const report = test::without_waiting_on(pack / "content" / "sounds.ogg", [&] { return mods::import_pack(pack); });
    ASSERT_TRUE(report);
    ASSERT_TRUE(*report) << report->error();
    EXPECT_EQ((*report)->applied, 2u);
    EXPECT_EQ(only_mod_files(),
        (std::map<std::string, std::string> { { "content/textures/a.png", "a" }, { "content/textures/z.png", "z" } }));
    EXPECT_FALSE(client_has("content/sounds.ogg"));
}

// The real file system, except that the copy after the first fails as a full disk would.
class DiskFullAfterOneCopy final : public test::SystemFileOps {
public:
    // Counts the attempts, the failed one included.
    int copies = 0;

    std::expected<platform::HeldFile, std::error_code> stage_copy(platform::TreePath const& from,
        platform::TreePath const& target, platform::NameSource const& names, platform::Durability durability) override
    {
        // Counted before the test, so the first call has 1 and goes through to the real copy,
        // while the second has 2 and fails without touching the disk.
        if (++copies > 1)
            return std::unexpected(std::make_error_code(std::errc::no_space_on_device));
        return test::SystemFileOps::stage_copy(from, target, names, durability);
    }
};

TEST_F(PackImport, ACopyThatFailsHalfWayLeavesNoModFolder)
{
    auto const pack = downloads / "P";
    write_file(pack / "content" / "a.png", "a");
    write_file(pack / "content" / "sounds" / "b.ogg", "b");
    DiskFullAfterOneCopy files;

    auto const report = mods::import_pack(pack, files);
    ASSERT_FALSE(report);
    // Two attempts mean that the import stopped at the first failure and didn't go on to try
    // further copies.
    EXPECT_EQ(files.copies, 2);
    EXPECT_EQ(report.error(),
        "The pack's file content/sounds/b.ogg couldn't be copied into Vask's mods folder: the disk "
        "is full. Free some space on it and try again.");
    EXPECT_TRUE(mod_folders().empty());
    // The first file had been copied when the second failed. It must not have reached the client,
    // since nothing is applied before the whole pack is in the store.
    EXPECT_FALSE(client_has("content/a.png"));
    EXPECT_FALSE(client_has("content/sounds/b.ogg"));
}

// An import killed just before each of its file-system steps, then a start: the pack is installed
// whole, with its record and every file, or not at all, and nothing of the import is left.
TEST_F(PackImport, AKillAtAnyStepLeavesTheModWholeOrNothing)
{
    // An earlier mod, already applied, makes the starting state more than an empty store, so
    // recovery must also leave that mod as it was.
    add_mod("pack-1", { { "content/p.png", "p" } }, true, 1);
    apply();
    auto const archive = zip("Retro.zip",
        { raw_file("Retro/content/textures/a.png", "a"), raw_file("Retro/content/textures/b.png", "b"),
            raw_file("Retro/content/sounds/s.ogg", "s"), raw_file("Retro/readme.txt", "dropped") });
    std::map<std::string, std::string> const retro { { "content/textures/a.png", "a" }, { "content/textures/b.png", "b" },
        { "content/sounds/s.ogg", "s" } };
    // The mods of the store by name, each with its files, and anything in "mods" that is no mod.
    auto const store = [](std::filesystem::path const& data) {
        // Although it takes a data folder, list_mods() and mod_files() look where the process
        // environment points, so the result holds together only while the environment leads to
        // that same home.
        std::map<std::string, std::map<std::string, std::string>> found;
        for (auto const& mod : mods::list_mods()) {
            auto& files = found[mod.name];
            for (auto const& file : mods::mod_files(mod.id))
                files[file.relative] = read_file(file.path);
        }
        for (auto const& entry : std::filesystem::directory_iterator(data / "mods")) {
            // Naming the key is enough to insert it with an empty list of files. A leftover folder
            // or a mod without its record thus makes the result differ from both expected states.
            if (!mods::read_mod_json(entry.path()))
                found["not a mod: " + entry.path().filename().string()];
        }
        return found;
    };
    std::map<std::string, std::map<std::string, std::string>> const before { { "pack-1 name", { { "content/p.png", "p" } } } };
    auto after = before;
    after["Retro"] = retro;
    int without = 0;
    int with = 0;
    // Three callbacks take part: the first fills a fresh home, the second expects the finished
    // import, and the third judges what a killed run left.
    auto const steps = test::kill_at_every_step({ "pack-import", archive.string() },
        [&](std::filesystem::path const& home) {
            // The runs work on copies, so that each starts from the same state and the fixture's
            // own folders stay unchanged.
            std::filesystem::copy(temp / "AppData", home / "AppData", std::filesystem::copy_options::recursive);
            std::filesystem::copy(local, home / "Local", std::filesystem::copy_options::recursive);
        },
        [&](std::filesystem::path const& home) { EXPECT_EQ(store(home / "AppData" / "Vask"), after); },
        [&](long, std::filesystem::path const& home) {
            auto const data = home / "AppData" / "Vask";
            // What the next start does.
            core::finish_cut_off_changes();
            core::remove_left_temporaries({ data, "" });
            auto const found = store(data);
            // There are just two accepted outcomes. Anything in between, such as a record without
            // one of its files, isn't equal to the start and so fails the comparison with the
            // finished state.
            if (found == before) {
                ++without;
            } else {
                ++with;
                EXPECT_EQ(found, after);
            }
            // The store comparison looks at mods only, so temporary names are searched for through
            // the whole data folder.
            for (auto const& entry : std::filesystem::recursive_directory_iterator(data)) {
                auto const name = entry.path().filename().string();
                EXPECT_FALSE(name.starts_with("change-") || name.ends_with(".tmp") || name == "unzip") << entry.path();
            }
        });
    ASSERT_TRUE(steps);
    RecordProperty("steps", static_cast<int>(*steps));
    // Both outcomes have to occur. If all kills fell on one side, the test would say nothing about
    // the step at which the mod comes into being.
    EXPECT_GT(without, 0);
    EXPECT_GT(with, 0);
}

// An import on a disk that fails any one of its steps with a read or write error: a pack installed
// is the pack and nothing more (no unpacked copy of the archive moves in with it), and a refusal
// says in the player's words what failed; when the mod stands but Roblox's files do not have it yet,
// it says so, and what brings it there.
// Vask follows no link inside its data folder: a "mods" folder that is one refuses the import with
// what to do, and nothing of the pack is left anywhere.
TEST_F(PackImport, AModsFolderThatIsALinkRefusesTheImportInThePlayersWords)
{
    // An existing, empty folder is the link's target, so writing through the link would succeed if
    // it were followed.
    std::filesystem::create_directories(temp / "elsewhere");
    std::filesystem::create_directories(data);
    std::filesystem::create_symlink(temp / "elsewhere", data / "mods");
    write_file(downloads / "Pack" / "content" / "a.png", "a");
    auto const refused = mods::import_pack(downloads / "Pack");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(
        refused.error().starts_with("Vask couldn't install the new mod in its data folder " + data.string() + ": "))
        << refused.error();
    EXPECT_TRUE(refused.error().ends_with("is a link, which Vask doesn't follow there. Put the folder that the link "
                                          "points to in the link's place and try again."))
        << refused.error();
    // The reason must be told in words, without the system's error number.
    EXPECT_EQ(refused.error().find("os error"), std::string::npos) << refused.error();
    // Nothing was written through the link to the place it leads to.
    EXPECT_TRUE(std::filesystem::is_empty(temp / "elsewhere"));
    expect_stock_client();
}

// Runs of the import in processes of their own, each failing at one step: a suite of its own, for
// the time it takes.
class PackImportOnAFailingDisk : public PackImport { };

// Each run has one step fail with EIO. The outcome is sorted by exit code and message, and the
// store is looked at whatever the run reported.
TEST_F(PackImportOnAFailingDisk, ADiskErrorAtAnyStepIsToldInThePlayersWords)
{
    add_mod("pack-1", { { "content/p.png", "p" } }, true, 1);
    apply();
    auto const archive = zip("Retro.zip",
        { raw_file("Retro/content/textures/a.png", "a"), raw_file("Retro/content/sounds/s.ogg", "s"),
            raw_file("Retro/readme.txt", "dropped") });
    // The complete listing of the mod's folder, so an "unzip" folder or the dropped readme.txt
    // moved in with it would count as a difference.
    std::set<std::string> const retro { "mod.json", "files", "files/content", "files/content/textures",
        "files/content/textures/a.png", "files/content/sounds", "files/content/sounds/s.ogg" };
    int refused = 0;
    // Counts a subset of the refused runs: those that failed only after the mod was already in the
    // store.
    int standing = 0;
    auto const steps = test::fail_at_every_step(
        { "pack-import", archive.string() }, EIO,
        [&](std::filesystem::path const& home) {
            std::filesystem::copy(temp / "AppData", home / "AppData", std::filesystem::copy_options::recursive);
            std::filesystem::copy(local, home / "Local", std::filesystem::copy_options::recursive);
        },
        [&](long, std::filesystem::path const& home, test::StepRun const& run) {
            auto const data = home / "AppData" / "Vask";
            core::finish_cut_off_changes();
            // Stays empty when the import never got as far as the store, which is a valid outcome
            // here.
            std::optional<mods::Mod> imported;
            for (auto const& mod : mods::list_mods()) {
                if (mod.name == "Retro")
                    imported = mod;
            }
            // Checked before the early return below, so a run that reports success and one that
            // reports a failure are held to the same rule: a mod that is there is whole.
            if (imported) {
                EXPECT_EQ(tree(data / "mods" / imported->id), retro);
            }
            // A lock that cannot be taken tells of itself in words of its own.
            if (run.exit_code == 0 || run.message.find(" lock") != std::string::npos)
                return;
            ++refused;
            // The exit code must be that of a reported failure, so a run that crashed doesn't pass
            // as a refusal.
            EXPECT_EQ(run.exit_code, 1);
            EXPECT_EQ(run.message.find("os error"), std::string::npos) << run.message;
            EXPECT_NE(run.message.find("the disk reported a read or write error. Check the disk and try again."),
                std::string::npos)
                << run.message;
            // Here the install was done and only the apply failed. The message must not claim that
            // nothing happened, so the mod has to be in the store, and the text has to end with
            // what brings it to the client.
            if (run.message.starts_with(
                    "The new mod is installed and switched on. Roblox's files don't follow yet: ")) {
                ++standing;
                EXPECT_TRUE(imported) << run.message;
                EXPECT_TRUE(run.message.ends_with(mods::NEXT_APPLY_MESSAGE)) << run.message;
            }
        });
    ASSERT_TRUE(steps);
    // Without both kinds of failure, the checks of their messages would never have run.
    EXPECT_GT(refused, 0);
    EXPECT_GT(standing, 0);
}

TEST_F(PackImport, ModCreateHandsPacksOnAndRefusesUnknownKinds)
{
    write_file(downloads / "Mine" / "content" / "a.png", "a");
    auto const reply = mods::mod_create("pack", std::nullopt, (downloads / "Mine").string(), std::nullopt, std::nullopt);
    ASSERT_TRUE(reply) << reply.error();
    // The reply is compared as text, which fixes the names, the order and the types of its fields.
    EXPECT_EQ(reply->dump(), R"({"applied":1,"restored":0,"errors":[]})");

    // The kind is compared exactly: a capital letter or a trailing space makes it unknown.
    EXPECT_EQ(mods::mod_create("Pack", {}, {}, {}, {}).error(), "Unknown mod type");
    EXPECT_EQ(mods::mod_create("font ", {}, {}, {}, {}).error(), "Unknown mod type");
    // A pack without a path isn't an error of its own kind: it gets the same answer as a folder in
    // which no root is found.
    EXPECT_EQ(mods::mod_create("pack", {}, std::nullopt, {}, {}).error(),
        "That pack has no content, PlatformContent or ExtraContent folder.");
}

} // namespace
