/*
 * Runs the folder tree operations on real files and checks both what they return and what they
 * leave on disk. A test starts from a fresh temporary folder with `root`, the tree worked on, and
 * `outside`, a sibling whose files say "theirs", so that links from the first into the second show
 * whether a step strayed. Places are given as a root and a path relative to it. Replacing a file
 * takes two calls: `stage_beside` fills a file under another name in the target's folder, and
 * `move_over` then puts it in the target's place.
 */
#include "platform/folder_tree.h"

#include "support/file_mode.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

// Error codes are equal only if number and category both match, so an ELOOP reported under another
// category than the system's would fail the comparison.
std::error_code const LINK { ELOOP, std::system_category() };

// GoogleTest builds a new fixture for each test, so no test sees another's files. `temp` has to
// stay declared first: `root` and `outside` are initialised from it, in order of declaration.
class FolderTree : public ::testing::Test {
protected:
    test::TempDir temp;
    fs::path const root = temp / "root";
    fs::path const outside = temp / "outside";

    // `outside` repeats the lower part of the tree, b/file.txt, so that a/b/file.txt still names
    // an existing file when `a` or `a/b` is a link. A step that followed the link would then find
    // something to work on instead of failing for want of a file.
    void SetUp() override
    {
        test::write_file(root / "a" / "b" / "file.txt", "mine");
        test::write_file(temp / "source.txt", "source");
        test::write_file(outside / "b" / "file.txt", "theirs");
        test::write_file(outside / "file.txt", "theirs");
    }

    // Everything below `outside`, names and bytes.
    std::map<std::string, std::string> outside_files() const
    {
        std::map<std::string, std::string> files;
        // The iterator does not descend into linked folders by default, so the walk stays below
        // `outside`.
        for (auto const& entry : fs::recursive_directory_iterator(outside)) {
            auto const name = entry.path().lexically_relative(outside).string();
            // A folder has no bytes to compare and is noted as "/", so one that appears or
            // vanishes shows up in the map too.
            files[name] = entry.is_regular_file() ? test::read_file(entry.path()) : "/";
        }
        return files;
    }
};

// With a folder on the way swapped for a link to elsewhere, every step fails with ELOOP and
// nothing elsewhere changes; the root itself may be a link.
TEST_F(FolderTree, NoStepFollowsALinkBelowTheRoot)
{
    using Step = std::function<std::error_code()>;
    // Reduces results of different value types to one error code, with the zero code for success,
    // so that they all fit `Step`.
    auto const error_of = [](auto const& result) { return result ? std::error_code() : result.error(); };
    struct Case {
        char const* what;
        Step step;
    };
    // The steps only hold references and act when called, so the same table serves both positions
    // of the link, on a tree rebuilt before each call.
    Case const cases[] = {
        { "create_folders", [&] { return error_of(platform::create_folders({ root, "a/b/c/d" })); } },
        { "create_folder", [&] { return error_of(platform::create_folder({ root, "a/b/c" })); } },
        { "write_new_file", [&] { return error_of(platform::write_new_file({ root, "a/b/new.txt" }, "x")); } },
        { "stage_beside",
            [&] {
                // The target lies behind the link while the source is a plain file, so the error
                // has to come from reaching the target's folder.
                return error_of(platform::stage_beside({ root, "a/b/new.txt" }, [] { return std::string("new.txt.tmp"); },
                    platform::copy_of(platform::tree_path_of(temp / "source.txt"))));
            } },
        { "copy_of a file there",
            [&] {
                // The other way round: top.txt lies directly in the root and can be staged beside,
                // so the error has to come from opening the source behind the link.
                return error_of(platform::stage_beside({ root, "top.txt" }, [] { return std::string("new.txt"); },
                    platform::copy_of({ root, "a/b/file.txt" })));
            } },
        { "read_tree_file", [&] { return error_of(platform::read_tree_file({ root, "a/b/file.txt" }, 100)); } },
        { "sync_folder", [&] { return error_of(platform::sync_folder({ root, "a/b" })); } },
        { "make_held_folder", [&] { return error_of(platform::make_held_folder({ root, "a/b" }, [] { return std::string("w"); })); } },
        { "rename_in_tree", [&] { return error_of(platform::rename_in_tree(root, "a/b/file.txt", "a/b/moved.txt")); } },
        { "rename_in_tree into it", [&] { return error_of(platform::rename_in_tree(root, "top.txt", "a/b/file.txt")); } },
        { "remove_file", [&] { return error_of(platform::remove_file({ root, "a/b/file.txt" })); } },
        { "remove_tree", [&] { return error_of(platform::remove_tree({ root, "a/b" })); } },
        { "remove_empty_folder", [&] { return error_of(platform::remove_empty_folder({ root, "a/b/c" })); } },
        { "list_tree_folder", [&] { return error_of(platform::list_tree_folder({ root, "a/b" })); } },
    };
    // Taken once and not renewed: `outside` is not rebuilt between steps, so a change made by one
    // step also fails the checks of those after it.
    auto const before = outside_files();
    for (auto const* linked : { "a", "a/b" }) {
        for (auto const& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " with a link at " + linked);
            // `remove_all` deletes a link and not what it points to, so clearing the last round's
            // tree leaves `outside` whole.
            fs::remove_all(root);
            test::write_file(root / "a" / "b" / "file.txt", "mine");
            test::write_file(root / "top.txt", "top");
            fs::remove_all(root / linked);
            // Either link makes a/b/file.txt lead to outside/b/file.txt: through `a` it is
            // `outside` plus b/file.txt, through `a/b` it is outside/b plus file.txt.
            fs::create_directory_symlink(std::string(linked) == "a" ? outside : outside / "b", root / linked);
            auto const error = c.step();
            // The case names are compared here, so renaming "remove_tree" in the table would send
            // it to the wrong branch. With the link at `a`, the same step has to pass through it
            // and fails like the others.
            if (std::string(c.what) == "remove_tree" && std::string(linked) == "a/b") {
                // The link itself is the place removed: it goes, what it points to stays.
                EXPECT_FALSE(error);
                // `symlink_status` looks at the link itself, where `exists` on the path would ask
                // about its target.
                EXPECT_FALSE(fs::exists(fs::symlink_status(root / linked)));
            } else {
                EXPECT_EQ(error, LINK);
            }
            EXPECT_EQ(outside_files(), before);
            // Holds in both branches: either the link still bars the way or, after `remove_tree`,
            // nothing is there.
            EXPECT_FALSE(platform::entry_kind({ root, "a/b/file.txt" }));
        }
    }

    // The root is the program's to trust, links included.
    fs::remove_all(root);
    // With the root itself a link to `outside`, b/file.txt is found and a new file is written
    // right through it.
    fs::create_directory_symlink(outside, root);
    EXPECT_EQ(platform::entry_kind({ root, "b/file.txt" }), platform::EntryKind::File);
    ASSERT_TRUE(platform::write_new_file({ root, "b/new.txt" }, "new"));
    EXPECT_EQ(test::read_file(outside / "b" / "new.txt"), "new");
}

// Tries each kind of entry that can occupy a name, first for a direct write and then for staging,
// and afterwards checks that staging moves on to the next name it is offered.
TEST_F(FolderTree, NewFilesAreMadeOnlyWhereNothingIs)
{
    fs::create_symlink(outside / "file.txt", root / "a" / "link.txt");
    // A dangling link counts as absent for `exists`, yet its name is taken. A creating open that
    // followed it would make outside/none.txt.
    fs::create_symlink(outside / "none.txt", root / "a" / "dangling.txt");
    // A hard link is a regular file sharing its bytes with outside/file.txt, so writing into it in
    // place would change that file as well.
    fs::create_hard_link(outside / "file.txt", root / "a" / "shared.txt");
    for (auto const* name : { "a/b/file.txt", "a/link.txt", "a/dangling.txt", "a/shared.txt", "a/b" }) {
        SCOPED_TRACE(name);
        auto const written = platform::write_new_file({ root, name }, "new");
        ASSERT_FALSE(written);
        EXPECT_EQ(written.error(), std::errc::file_exists);
        // The name offered is the taken one itself, however often it is asked for, so staging has
        // to give up with an error and not go on asking forever.
        auto const staged = platform::stage_beside({ root, name }, [name] { return fs::path(name).filename().string(); },
            platform::copy_of(platform::tree_path_of(temp / "source.txt")));
        ASSERT_FALSE(staged);
        EXPECT_EQ(staged.error(), std::errc::file_exists);
    }
    EXPECT_EQ(test::read_file(root / "a" / "b" / "file.txt"), "mine");
    EXPECT_EQ(test::read_file(outside / "file.txt"), "theirs");
    EXPECT_FALSE(fs::exists(outside / "none.txt"));

    // A taken name costs one more: the first free one is used. Dropped, the file goes again; moved,
    // it takes the target's place.
    int asked = 0;
    // The first staging uses up four names, three taken and then free.txt. The second starts at
    // the fifth, free.txt again, which works only if the dropped file is really gone.
    std::vector<std::string> const names { "link.txt", "shared.txt", "dangling.txt", "free.txt", "free.txt", "other.txt" };
    // `at` throws when more names are asked for than the list holds, so endless asking ends the
    // test.
    auto const next = [&] { return names.at(static_cast<std::size_t>(asked++)); };
    auto write_new = [](int fd) { return platform::write_all(fd, "new"); };
    {
        // The inner scope ends the staged file's life without a move, which is what deletes
        // free.txt.
        auto staged = platform::stage_beside({ root, "a/target.txt" }, next, write_new);
        ASSERT_TRUE(staged);
        EXPECT_EQ(staged->place().relative, fs::path("a/free.txt"));
        EXPECT_EQ(test::read_file(root / "a" / "free.txt"), "new");
    }
    EXPECT_FALSE(fs::exists(root / "a" / "free.txt"));
    auto staged = platform::stage_beside({ root, "a/target.txt" }, next, write_new);
    ASSERT_TRUE(staged);
    // The move gives the file its new name, so nothing is left under free.txt although `staged` is
    // still alive.
    ASSERT_TRUE(staged->move_over({ root, "a/target.txt" }));
    EXPECT_EQ(test::read_file(root / "a" / "target.txt"), "new");
    EXPECT_FALSE(fs::exists(root / "a" / "free.txt"));
    EXPECT_EQ(test::read_file(outside / "file.txt"), "theirs");
}

// A file made to replace another has the permissions of the one it replaces, whatever the umask,
// but never more than its maker allows and always readable by its owner; a file that replaces
// nothing has its maker's.
TEST_F(FolderTree, AReplacementKeepsTheModeOfWhatItReplaces)
{
    struct Case {
        char const* what;
        std::optional<unsigned> before; // none: nothing there
        unsigned allowed;
        unsigned after;
    };
    // Over an existing file the result is its mode cut to what the maker allows, plus read for the
    // owner: 0755 with 0666 gives 0644, and 0200 with 0666 gives 0200, raised to 0600. With
    // nothing there the umask counts instead: 0666 less 022 is 0644. The 0664 case shows that the
    // umask leaves a kept mode alone, as 022 would take away the group's write bit.
    Case const cases[] = {
        { "private", 0600, 0666, 0600 },
        { "shared with the group", 0664, 0666, 0664 },
        { "read-only", 0444, 0666, 0444 },
        { "unreadable even by its owner", 0200, 0666, 0600 },
        { "runnable, beyond what the maker allows", 0755, 0666, 0644 },
        { "open to all, for a private maker", 0644, 0600, 0600 },
        { "nothing there", std::nullopt, 0666, 0644 },
        { "nothing there, for a private maker", std::nullopt, 0600, 0600 },
    };
    // The umask belongs to the whole process, and the results for new files depend on it, so it is
    // fixed here and the old value kept for restoring.
    mode_t const umask_before = ::umask(022);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the file moved into place by the round before, or the cases with nothing there
        // would find one.
        fs::remove(root / "target.txt");
        if (c.before) {
            test::write_file(root / "target.txt", "old");
            // Set after writing, because `chmod` is not cut by the umask and because a 0444 file
            // could not ordinarily be opened for writing.
            ASSERT_EQ(::chmod((root / "target.txt").c_str(), *c.before), 0);
        }
        auto staged = platform::stage_beside(
            { root, "target.txt" }, [] { return std::string("target.1-1.tmp"); },
            [](int fd) { return platform::write_all(fd, "new"); }, { .mode = c.allowed });
        ASSERT_TRUE(staged);
        // Checked before the move as well: the mode has to be right while the file still has its
        // temporary name, not put right afterwards.
        EXPECT_EQ(test::mode_of(root / "target.1-1.tmp"), c.after);
        ASSERT_TRUE(staged->move_over({ root, "target.txt" }));
        EXPECT_EQ(test::mode_of(root / "target.txt"), c.after);
        EXPECT_EQ(test::read_file(root / "target.txt"), "new");
    }
    ::umask(umask_before);
}

// One link leads to a folder and one to a file, at different depths, since a walk that descended
// into the first would empty `outside`.
TEST_F(FolderTree, RemovingATreeRemovesLinksNeverWhatTheyPointTo)
{
    fs::create_directory_symlink(outside, root / "a" / "b" / "elsewhere");
    fs::create_symlink(outside / "file.txt", root / "a" / "file-link.txt");
    auto const before = outside_files();
    ASSERT_TRUE(platform::remove_tree({ root, "a" }));
    EXPECT_FALSE(fs::exists(root / "a"));
    EXPECT_EQ(outside_files(), before);
    // Nothing there is nothing to do.
    EXPECT_TRUE(platform::remove_tree({ root, "a" }));
}

// Trees are gone through whole whatever their depth: pruned to what the rule keeps far below where
// a walk used to stop, and removed when deeper than the descriptors a process may hold open.
TEST_F(FolderTree, TreesOfAnyDepthArePrunedAndRemoved)
{
    // Builds a relative path of that many nested folders, so 3 gives d/d/d.
    auto const deep = [](int levels) {
        std::filesystem::path path;
        for (int i = 0; i < levels; ++i)
            path /= "d";
        return path;
    };
    ASSERT_TRUE(platform::create_folders({ root, "tree" / deep(200) }));
    ASSERT_TRUE(platform::write_new_file({ root, "tree" / deep(200) / "bottom.txt" }, "x"));
    ASSERT_TRUE(platform::write_new_file({ root, "tree/d/keep.txt" }, "kept"));
    ASSERT_TRUE(platform::write_new_file({ root, "tree/top.txt" }, "x"));
    std::set<std::string> offered;
    // The rule returns true for what may go. It gets paths relative to the pruned folder, "d/d"
    // and not "tree/d/d". It says true for folders too, yet tree/d has to stay because keep.txt is
    // still in it.
    platform::prune_tree({ root, "tree" }, [&](fs::path const& relative, platform::EntryKind) {
        offered.insert(relative.generic_string());
        return relative.filename() != "keep.txt";
    });
    // The deepest file must have been offered to the rule, which shows that the walk got to the
    // bottom and did not merely drop a branch.
    EXPECT_TRUE(offered.contains(deep(200).generic_string() + "/bottom.txt"));
    EXPECT_TRUE(offered.contains("d/d"));
    EXPECT_EQ(test::read_file(root / "tree" / "d" / "keep.txt"), "kept");
    EXPECT_FALSE(platform::entry_kind({ root, "tree/top.txt" }));
    EXPECT_FALSE(platform::entry_kind({ root, "tree/d/d" }));

    // The pruned tree is still there, so this also needs `create_folders` to accept folders that
    // exist. At 2000 levels, one open descriptor a level would pass the common limit of 1024.
    ASSERT_TRUE(platform::create_folders({ root, "tree" / deep(2000) }));
    ASSERT_TRUE(platform::write_new_file({ root, "tree" / deep(2000) / "bottom.txt" }, "x"));
    ASSERT_TRUE(platform::remove_tree({ root, "tree" }));
    EXPECT_FALSE(fs::exists(root / "tree"));
    // The sibling tree `a` under the same root is left alone.
    EXPECT_EQ(test::read_file(root / "a" / "b" / "file.txt"), "mine");
}

// Only two regular files with equal bytes count as the same; links, folders, FIFOs and missing
// files give false and not an error.
TEST_F(FolderTree, SameContentsComparesBytesOfRegularFilesOnly)
{
    // The changed copy has the same size and differs in its last byte only, so neither the size
    // nor the first part read can settle the answer.
    std::string const big(200'000, 'x');
    auto big_changed_at_end = big;
    big_changed_at_end.back() = 'y';
    test::write_file(root / "big", big);
    test::write_file(root / "big same", big);
    test::write_file(root / "big other end", big_changed_at_end);
    test::write_file(root / "short", "abc");
    test::write_file(root / "short other", "abd");
    test::write_file(root / "longer", "abcd");
    test::write_file(root / "empty", "");
    test::write_file(root / "empty too", "");
    // Followed, the link would give exactly the bytes of `big`, so a false answer shows that it is
    // not followed.
    fs::create_symlink(root / "big", root / "link to big");
    // Opening a FIFO for reading normally waits for a writer, and none comes here, so a blocking
    // open would hang the test.
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    struct Case {
        char const* first;
        char const* second;
        bool same;
    };
    // The last two rows name one place twice: being the same entry is not enough where it is no
    // regular file.
    Case const cases[] = {
        { "big", "big same", true },
        { "empty", "empty too", true },
        { "big", "big other end", false },
        { "short", "short other", false },
        { "short", "longer", false },
        { "short", "missing", false },
        { "big", "link to big", false },
        { "fifo", "fifo", false },
        { "a", "a", false }, // a folder
    };
    // Asked in both orders, so that a missing file, a link or a shorter file is met as the first
    // and as the second argument.
    for (auto const& [first, second, same] : cases) {
        SCOPED_TRACE(std::string(first) + " / " + second);
        EXPECT_EQ(platform::same_contents({ root, first }, { root, second }), same);
        EXPECT_EQ(platform::same_contents({ root, second }, { root, first }), same);
    }
}

} // namespace
