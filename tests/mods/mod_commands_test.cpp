/*
 * Runs the mod commands against a store and a client folder on disk, then compares their replies,
 * the stored records and the client's files. A typical test adds records, brings the client in
 * line with apply_mod_state, issues a command and checks the counts of files applied and restored.
 * Three states have to agree: the enabled flags in the store, the ledger of replaced files and the
 * client itself. A change made without a client is stored and reaches it with a later apply,
 * whereas an unreadable ledger or an unfinished change of the data folder has to refuse a command
 * before anything is stored.
 */
#include "mods/mod_commands.h"
#include "mods/mod_operations.h"

#include "mods_fixture.h"
#include "platform/files.h"
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace {

using test::read_file;
using test::write_file;

class ModCommands : public test::ModsFixture {
protected:
    // A failed call is reported here and gives a JSON null, so the helper itself doesn't stop the
    // test. The ordered type keeps the members in the order they were added, which lets callers
    // compare the whole dump as text.
    nlohmann::ordered_json overview()
    {
        auto reply = mods::mods_overview();
        EXPECT_TRUE(reply);
        return reply.value_or(nullptr);
    }

    // The map is sorted by id, so comparisons don't depend on the order in which list_mods returns
    // the mods.
    std::map<std::string, bool> states()
    {
        std::map<std::string, bool> enabled;
        for (auto const& mod : mods::list_mods())
            enabled[mod.id] = mod.enabled;
        return enabled;
    }

    // The hours are added to the present time, so a path is made older with a negative number: -1
    // means one hour ago.
    void set_time(std::filesystem::path const& path, std::chrono::hours age)
    {
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() + age);
    }
};

TEST_F(ModCommands, UnknownIdsAreRefusedWithTheirOwnMessages)
{
    // The texts are compared in full, down to the full stop that the message for switching lacks
    // and the other two have.
    EXPECT_EQ(mods::mod_toggle("none", true).error(), "Mod not found");
    EXPECT_EQ(mods::mod_delete("none").error(), "Mod not found.");
    EXPECT_EQ(mods::mod_rename("none", "Name").error(), "Mod not found.");
}

TEST_F(ModCommands, SwitchingOnAnExclusiveKindSwitchesOffOnlyItsOwnKind)
{
    // Nothing is applied before the command, so its reply counts the whole set: two cursors that
    // want the same file, one skybox, and two packs of which one is off.
    add_mod("cursor-1", { { "content/textures/Cursors/a.png", "1" } }, true, 1, "cursor");
    add_mod("skybox-2", { { "content/sky/sky.tex", "s" } }, true, 2, "skybox");
    add_mod("cursor-3", { { "content/textures/Cursors/a.png", "3" } }, false, 3, "cursor");
    add_mod("pack-4", { { "content/p4.png", "4" } }, true, 4);
    add_mod("pack-5", { { "content/p5.png", "5" } }, false, 5);

    auto reply = mods::mod_toggle("cursor-3", true);
    ASSERT_TRUE(reply);
    // Three mods are on after the switch, skybox-2, cursor-3 and pack-4, with one file each, which
    // gives 3 applied. No file of cursor-1 was ever in the client, so none is restored.
    EXPECT_EQ(reply->dump(), R"({"applied":3,"restored":0,"errors":[]})");
    EXPECT_EQ(states(), (std::map<std::string, bool> {
                            { "cursor-1", false }, { "skybox-2", true }, { "cursor-3", true }, { "pack-4", true },
                            { "pack-5", false } }));
    // A folder the client does not have is made as the mod spells it.
    EXPECT_EQ(client_file("content/textures/Cursors/a.png"), "3");

    // Packs aren't an exclusive kind: a second one goes on and the first stays on.
    ASSERT_TRUE(mods::mod_toggle("pack-5", true));
    EXPECT_TRUE(states()["pack-4"]);
}

TEST_F(ModCommands, OverviewListsFilesConflictsAndCounts)
{
    // The .exe can't be applied, so pack-1 counts 2 files and not 3. pack-2 spells the path with
    // other capitals and still conflicts, because paths are matched without regard to case. pack-3
    // has the same path too but is off, so it neither has a conflict nor causes one.
    add_mod("pack-1", { { "content/a.png", "1" }, { "content/b.exe", "x" }, { "content/one.png", "1" } }, true, 1);
    add_mod("pack-2", { { "Content/A.png", "2" } }, true, 2);
    add_mod("pack-3", { { "content/a.png", "3" } }, false, 3);
    // The apply is what fills the "replaced" count. The enabled packs have three applicable files
    // between them, but two of these are the same client file, so the count is 2.
    ASSERT_TRUE(mods::apply_mod_state());
    // A removed folder counts only if it holds a mod.json, so gone-1 is counted and gone-2 is not.
    write_file(data / "removed-mods" / "gone-1" / "mod.json", "{}");
    write_file(data / "removed-mods" / "gone-2" / "other.json", "{}");

    EXPECT_EQ(overview().dump(),
        R"({"mods":[)"
        R"({"id":"pack-1","name":"pack-1 name","kind":"pack","enabled":true,"preset":"","created":1,"files":2,"conflicts":["pack-2 name"]},)"
        R"({"id":"pack-2","name":"pack-2 name","kind":"pack","enabled":true,"preset":"","created":2,"files":1,"conflicts":["pack-1 name"]},)"
        R"({"id":"pack-3","name":"pack-3 name","kind":"pack","enabled":false,"preset":"","created":3,"files":1,"conflicts":[]}],)"
        R"("replaced":2,"version":"version-1","removed":1,"ledgerError":null,"pending":false})");
    // The mod created later is the one in the client, under its spelling of the new name.
    EXPECT_EQ(client_file("content/A.png"), "2");

    // The store lies outside this folder and keeps its mods. Only the client's part of the
    // overview falls back, to an empty version and a count of 0.
    std::filesystem::remove_all(local);
    auto const without_client = overview();
    EXPECT_EQ(without_client["version"], "");
    EXPECT_EQ(without_client["replaced"], 0);
}

TEST_F(ModCommands, RenameTrimsAndRefusesBadNames)
{
    add_mod("sky-1", {});
    struct Case {
        std::string name;
        std::optional<std::string> stored; // nothing: refused
    };
    // Trimming covers Unicode white space such as the em space (E2 80 83) as well as blanks and
    // tabs. The limit counts characters, not bytes: 59 times x and one é are 60 characters in 61
    // bytes and pass, while 61 times x is refused. Control characters inside a name are refused
    // too, including DEL and those from U+0080 to U+009F, of which U+009F is tried here.
    Case const cases[] = {
        { "  My sky  ", "My sky" },
        { "\xE2\x80\x83Sky\t", "Sky" },
        { std::string(60, 'x'), std::string(60, 'x') },
        { std::string(59, 'x') + "\xC3\xA9", std::string(59, 'x') + "\xC3\xA9" },
        { std::string(61, 'x'), std::nullopt },
        { "   ", std::nullopt },
        { "", std::nullopt },
        { "two\nlines", std::nullopt },
        { "bell\x7F", std::nullopt },
        { "c1\xC2\x9F", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto reply = mods::mod_rename("sky-1", c.name);
        if (c.stored) {
            ASSERT_TRUE(reply);
            // A rename has nothing to report, so success is a JSON null and not an apply report.
            EXPECT_TRUE(reply->is_null());
            EXPECT_EQ(record("sky-1").name, *c.stored);
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error(), "Use a name between 1 and 60 characters.");
        }
    }
    // The name is tested before the mod is looked up.
    EXPECT_EQ(mods::mod_rename("missing", "   ").error(), "Use a name between 1 and 60 characters.");
}

TEST_F(ModCommands, DeleteMovesTheModOutOnlyWhenEveryFileWentBack)
{
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } });
    add_mod("pack-2", { { "content/p.png", "p" } }, true, 2);
    ASSERT_TRUE(mods::apply_mod_state());
    // The stock sound can now no longer be put back, since its backup was the only copy of it.
    std::filesystem::remove(backup("content/sounds/ouch.ogg"));

    auto reply = mods::mod_delete("sound-1");
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["errors"].size(), 1u);
    // The mod was switched off before its files were put back, and that stays stored although the
    // deletion went no further.
    EXPECT_FALSE(record("sound-1").enabled);
    EXPECT_FALSE(std::filesystem::exists(data / "removed-mods" / "sound-1"));

    // Any file that failed keeps the mod in place, switched off.
    reply = mods::mod_delete("pack-2");
    ASSERT_TRUE(reply);
    // The 1 restored is pack-2's own file, which went back without trouble. The error is about the
    // file of sound-1, which is tried again in this pass; an error that belongs to another mod is
    // enough to keep pack-2 from being moved.
    EXPECT_EQ(reply->dump(), R"({"applied":0,"restored":1,"errors":["Original backup is missing for content/sounds/ouch.ogg. Reinstall Roblox to recover this file."]})");
    EXPECT_FALSE(std::filesystem::exists(data / "removed-mods" / "pack-2"));
}

TEST_F(ModCommands, DeleteAndUndoBringBackTheModRemovedLast)
{
    EXPECT_EQ(mods::mod_undo_delete().error(), "No removed mods to restore.");
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } }, true, 1, "sound");
    add_mod("pack-2", { { "content/p.png", "p" } }, true, 2);
    ASSERT_TRUE(mods::apply_mod_state());

    // Moving a folder can keep its old time, and undo chooses by that time. A folder that looks a
    // year old shows whether the deletion sets a new one.
    set_time(data / "mods" / "sound-1", std::chrono::hours(-24 * 365));
    // The two seconds of slack allow for file times that are coarser than the clock.
    auto const before = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(2);
    auto reply = mods::mod_delete("sound-1");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->dump(), R"({"applied":0,"restored":1,"errors":[]})");
    expect_stock_client();
    EXPECT_TRUE(std::filesystem::exists(data / "removed-mods" / "sound-1" / "files"));
    EXPECT_FALSE(std::filesystem::exists(data / "mods" / "sound-1"));
    // Marked as removed now, whatever the folder's own time was.
    EXPECT_GT(std::filesystem::last_write_time(data / "removed-mods" / "sound-1"), before);

    ASSERT_TRUE(mods::mod_delete("pack-2"));
    // pack-2 was deleted last, but its folder now looks an hour older than that of sound-1. The
    // undo below therefore brings back sound-1, which shows that folder times decide and not a
    // remembered order of commands.
    set_time(data / "removed-mods" / "pack-2", std::chrono::hours(-1));
    EXPECT_EQ(overview()["removed"], 2);

    reply = mods::mod_undo_delete();
    ASSERT_TRUE(reply);
    // The mod comes back switched off, so the undo changes no file in the client and both counts
    // are 0.
    EXPECT_EQ(reply->dump(), R"({"applied":0,"restored":0,"errors":[]})");
    EXPECT_FALSE(record("sound-1").enabled);
    EXPECT_EQ(record("sound-1").name, "sound-1 name");
    EXPECT_TRUE(std::filesystem::exists(data / "removed-mods" / "pack-2"));

    // The chosen record's id is installed again: both folders stay where they are.
    std::filesystem::copy(data / "removed-mods" / "pack-2", data / "mods" / "pack-2", std::filesystem::copy_options::recursive);
    // With sound-1 back in the store, pack-2 is the only removed record left. The copy made above
    // holds its id, so undo refuses instead of writing over the installed mod.
    EXPECT_EQ(mods::mod_undo_delete().error(), "A mod with this id is already installed.");
    EXPECT_TRUE(std::filesystem::exists(data / "removed-mods" / "pack-2" / "mod.json"));
}

// Cloud copies keep mod ids, so a mod removed here can come back with a load and be removed again:
// each removal is kept, and undo brings back the one removed last.
TEST_F(ModCommands, AModRemovedAgainIsKeptBesideTheEarlierRemoval)
{
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "first" } }, true, 1, "sound");
    ASSERT_TRUE(mods::apply_mod_state());
    ASSERT_TRUE(mods::mod_delete("sound-1"));
    // Puts an hour between the two removals, so the later one is clearly the newest even where
    // both would otherwise get the same file time.
    set_time(data / "removed-mods" / "sound-1", std::chrono::hours(-1));

    // What a cloud load brings back.
    auto again = add_mod("sound-1", { { "content/sounds/ouch.ogg", "from the cloud" } }, true, 1, "sound");
    again.name = "Cloud oof";
    // add_mod has already written the record under its default name; saving it again stores the
    // new name, by which the two removals are told apart further down.
    ASSERT_TRUE(mods::save_mod(again));
    ASSERT_TRUE(mods::apply_mod_state());
    auto const removed = mods::mod_delete("sound-1");
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(removed->dump(), R"({"applied":0,"restored":1,"errors":[]})");
    expect_stock_client();
    EXPECT_FALSE(std::filesystem::exists(data / "mods" / "sound-1"));
    // The earlier removal keeps its folder name and its contents, and the later one gets the next
    // free name, here with "-2" added. Reading both files shows that neither was overwritten or
    // merged into the other.
    EXPECT_EQ(read_file(data / "removed-mods" / "sound-1" / "files" / "content" / "sounds" / "ouch.ogg"), "first");
    EXPECT_EQ(
        read_file(data / "removed-mods" / "sound-1-2" / "files" / "content" / "sounds" / "ouch.ogg"), "from the cloud");
    EXPECT_EQ(overview()["removed"], 2);

    // Undo picks the folder sound-1-2 because it is newer, yet the mod returns under the id
    // sound-1. The suffix belongs to the removed folder's name alone and never becomes part of the
    // id.
    ASSERT_TRUE(mods::mod_undo_delete());
    EXPECT_EQ(record("sound-1").name, "Cloud oof");
    EXPECT_FALSE(std::filesystem::exists(data / "removed-mods" / "sound-1-2"));
    // The earlier removal has the same id as the mod now installed.
    EXPECT_EQ(mods::mod_undo_delete().error(), "A mod with this id is already installed.");
    EXPECT_TRUE(std::filesystem::exists(data / "removed-mods" / "sound-1" / "mod.json"));
}

TEST_F(ModCommands, DisableAllAndRestoreStock)
{
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } }, true, 1);
    add_mod("pack-2", { { "content/p.png", "p" } }, true, 2);
    ASSERT_TRUE(mods::apply_mod_state());

    // The caller's step runs before any mod is switched off. When it fails, its error is passed on
    // as it is and both mods stay on, so a restore isn't left half done.
    auto refused = mods::mods_restore_stock([]() -> std::expected<void, std::string> {
        return std::unexpected("Couldn't write the flag file.");
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Couldn't write the flag file.");
    EXPECT_EQ(states(), (std::map<std::string, bool> { { "sound-1", true }, { "pack-2", true } }));

    bool reverted = false;
    auto reply = mods::mods_restore_stock([&]() -> std::expected<void, std::string> {
        reverted = true;
        return {};
    });
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reverted);
    // Each of the two mods had one file in the client, and both files went back.
    EXPECT_EQ(reply->dump(), R"({"applied":0,"restored":2,"errors":[]})");
    EXPECT_EQ(states(), (std::map<std::string, bool> { { "sound-1", false }, { "pack-2", false } }));
    expect_stock_client();

    // Switches one mod on again so that mods_disable_all has something to put back; its count of 1
    // below is the file of pack-2.
    ASSERT_TRUE(mods::mod_toggle("pack-2", true));
    reply = mods::mods_disable_all();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->dump(), R"({"applied":0,"restored":1,"errors":[]})");
}

TEST_F(ModCommands, InstallingReplacesTwinsAndSwitchesOffItsKind)
{
    // This one has the kind and the preset of the mod made below, which makes it a twin, to be
    // replaced even though it is off. skybox-2 shares only the kind, so it is kept and switched
    // off.
    add_mod("skybox-1", { { "content/sky/a.tex", "void" } }, false, 1, "skybox", "void");
    add_mod("skybox-2", { { "content/sky/a.tex", "day" } }, true, 2, "skybox", "day");
    add_mod("pack-3", { { "content/p.png", "p" } }, true, 3);

    auto made = mods::new_mod("Void sky", "skybox", "void");
    ASSERT_TRUE(made);
    ASSERT_TRUE(mods::write_mod_file(made->files, "content/sky/a.tex", "void 2"));
    // The id is copied first because the next call takes the made mod over by move, after which
    // its fields can't be relied on.
    auto const id = made->mod.id;
    auto report = mods::install_new_mod(std::move(*made));
    ASSERT_TRUE(report);
    EXPECT_FALSE(std::filesystem::exists(data / "mods" / "skybox-1"));
    EXPECT_FALSE(record("skybox-2").enabled);
    EXPECT_TRUE(record("pack-3").enabled);
    EXPECT_TRUE(record(id).enabled);
    EXPECT_EQ(client_file("content/sky/a.tex"), "void 2");

    // An empty preset makes no twins. pack-3 has the same kind and also no preset, but it is a
    // different mod and has to stay, switched on.
    auto pack = mods::new_mod("Pack", "pack", "");
    ASSERT_TRUE(pack);
    ASSERT_TRUE(mods::write_mod_file(pack->files, "content/q.png", "q"));
    ASSERT_TRUE(mods::install_new_mod(std::move(*pack)));
    EXPECT_TRUE(record("pack-3").enabled);
    EXPECT_TRUE(record(id).enabled);
}

TEST_F(ModCommands, InstallingNothingApplicableRemovesTheNewFolder)
{
    add_mod("pack-1", { { "content/p.png", "p" } });
    auto made = mods::new_mod("Scripts", "pack", "");
    ASSERT_TRUE(made);
    // Two reasons for leaving a file out: a script is no kind of file that is applied, although it
    // lies under content, and the text file lies outside the folders of the client. With nothing
    // else in the mod there is nothing to install.
    ASSERT_TRUE(mods::write_mod_file(made->files, "content/run.lua", "x"));
    ASSERT_TRUE(mods::write_mod_file(made->files, "readme.txt", "x"));
    auto const id = made->mod.id;
    auto report = mods::install_new_mod(std::move(*made));
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), "Nothing in there can be applied to Roblox.");
    EXPECT_FALSE(std::filesystem::exists(data / "mods" / id));
    // Nor anything it was built in.
    for (auto const& entry : std::filesystem::directory_iterator(data))
        EXPECT_FALSE(entry.path().filename().string().starts_with("change-")) << entry.path();
    // The failed installation must not touch the mods that were there before.
    EXPECT_TRUE(record("pack-1").enabled);
}

TEST_F(ModCommands, AModInstalledWithoutAClientIsKeptEnabled)
{
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "1" } }, true, 1, "sound");
    // Only the client goes; the store with sound-1 stays.
    std::filesystem::remove_all(local);
    auto made = mods::new_mod("Oof", "sound", "");
    ASSERT_TRUE(made);
    ASSERT_TRUE(mods::write_mod_file(made->files, "content/sounds/ouch.ogg", "oof"));
    auto const id = made->mod.id;
    auto report = mods::install_new_mod(std::move(*made));
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), "Roblox isn't installed.");
    // The error tells of the apply, not of the installation. The new sound is stored and on, and
    // the old one is off as the rule of one sound at a time demands, so a later apply has a clear
    // state to work from.
    EXPECT_TRUE(record(id).enabled);
    EXPECT_FALSE(record("sound-1").enabled);
}

// A player without Roblox can change the mods as with it: every change is stored, and the Mods page
// says that it waits. Once the client is back, one apply brings it in line, and only once.
TEST_F(ModCommands, WithoutAClientChangesAreStoredAndReachTheClientWhenItIsBack)
{
    // The set has one mod for each change made below: a pack to switch off, a sound to delete and
    // two cursors to swap. It is applied first, so the client holds modded files when it goes.
    add_mod("pack-1", { { "content/a.png", "1" } }, true, 1);
    add_mod("sound-2", { { "content/sounds/ouch.ogg", "2" } }, true, 2, "sound");
    add_mod("cursor-3", { { "content/textures/Cursors/a.png", "3" } }, false, 3, "cursor");
    add_mod("cursor-4", { { "content/textures/Cursors/a.png", "4" } }, true, 4, "cursor");
    ASSERT_TRUE(mods::apply_mod_state());
    EXPECT_EQ(overview()["pending"], false);
    auto const away = local.string() + ".away";
    // The client is moved aside and not deleted. Its modded files come back with it later, so the
    // ledger still describes them rightly.
    std::filesystem::rename(local, away);
    EXPECT_EQ(overview()["pending"], false) << "nothing changed yet";
    // The result is false when there is nothing to do, which also holds while no client is there.
    EXPECT_FALSE(mods::apply_pending_change());
    (void)mods::take_change_stored_without_client(); // what other tests of this process left

    auto const on = mods::mod_toggle("cursor-3", true);
    // Switching on answers with an error, because the wanted file can't be put in place, but the
    // change is stored all the same. Switching off and deleting ask for nothing to be put in the
    // client, so below they succeed with counts of 0.
    ASSERT_FALSE(on);
    EXPECT_EQ(on.error(), "Roblox isn't installed.");
    EXPECT_TRUE(record("cursor-3").enabled);
    EXPECT_FALSE(record("cursor-4").enabled);

    auto const empty = R"({"applied":0,"restored":0,"errors":[]})";
    auto off = mods::mod_toggle("pack-1", false);
    ASSERT_TRUE(off) << off.error();
    EXPECT_EQ(off->dump(), empty);
    auto removed = mods::mod_delete("sound-2");
    ASSERT_TRUE(removed) << removed.error();
    EXPECT_EQ(removed->dump(), empty);
    EXPECT_TRUE(std::filesystem::exists(data / "removed-mods" / "sound-2" / "mod.json"));
    // Names are no business of the client's.
    EXPECT_TRUE(mods::mod_rename("pack-1", "Renamed"));
    auto const waiting = overview();
    EXPECT_EQ(waiting["pending"], true);
    EXPECT_EQ(waiting["replaced"], 0);
    // Noted, for a client found again before any look saw it gone.
    EXPECT_TRUE(mods::take_change_stored_without_client());
    EXPECT_FALSE(mods::take_change_stored_without_client());

    std::filesystem::rename(away, local);
    // The client's return alone changes no file: the deleted mod's sound is still in it until the
    // apply below.
    EXPECT_EQ(overview()["pending"], true);
    EXPECT_EQ(client_file("content/sounds/ouch.ogg"), "2");
    // One apply carries out the three stored changes together: cursor-3 takes over the cursor
    // file, the pack's file goes and the stock sound returns.
    EXPECT_TRUE(mods::apply_pending_change());
    EXPECT_EQ(client_file("content/textures/Cursors/a.png"), "3");
    EXPECT_FALSE(client_has("content/a.png"));
    expect_stock_client();
    EXPECT_EQ(overview()["pending"], false);
    EXPECT_FALSE(mods::apply_pending_change()) << "the change reached the client once";

    // Switched all off while away: the client is all stock again once it is back.
    std::filesystem::rename(local, away);
    // Unlike switching one on, this succeeds without a client, because after it no mod wants a
    // file there.
    ASSERT_TRUE(mods::mods_disable_all());
    EXPECT_EQ(states(), (std::map<std::string, bool> { { "pack-1", false }, { "cursor-3", false }, { "cursor-4", false } }));
    std::filesystem::rename(away, local);
    EXPECT_TRUE(mods::apply_pending_change());
    EXPECT_FALSE(client_has("content/textures/Cursors/a.png"));
    expect_stock_client();
}

// What a change waits for: the enabled mods against what the ledger says is in the client.
TEST_F(ModCommands, AChangeIsPendingWhileTheClientLacksWhatTheModsWant)
{
    add_mod("pack-1", { { "content/a.png", "1" } }, true, 1);
    add_mod("pack-2", { { "content/a.png", "2" }, { "content/b.png", "2" } }, false, 2);
    ASSERT_TRUE(mods::apply_mod_state());
    // The ledger is loaded once and then kept as it is while the mods in the store change, so each
    // call below compares the same ledger with a different set of wanted files.
    auto const applied = mods::load_applied();
    ASSERT_TRUE(applied);
    auto const pending = [&](mods::Applied const& ledger, std::string_view version) {
        return mods::change_pending(ledger, version);
    };
    EXPECT_FALSE(pending(*applied, "version-1"));
    EXPECT_FALSE(pending(*applied, "")) << "without a client the ledger is taken as it stands";
    EXPECT_TRUE(pending(*applied, "version-2")) << "a new version has none of the mods' files yet";
    auto cut_short = *applied;
    // An empty stamp marks an entry whose copy was begun but not finished, so the file can't be
    // counted as in place although the ledger lists it.
    cut_short.files.begin()->second.stamp = "";
    EXPECT_TRUE(pending(cut_short, "version-1")) << "a copy that a killed run left under way";

    // With both packs on, the later pack-2 wins a.png, which the ledger has down for pack-1, and
    // b.png isn't in the ledger at all. Either would be enough for a pending change.
    set_enabled("pack-2", true);
    EXPECT_TRUE(pending(*applied, "version-1")) << "another mod's file and a new one are wanted";
    set_enabled("pack-1", false);
    set_enabled("pack-2", false);
    EXPECT_TRUE(pending(*applied, "version-1")) << "the ledger's file is no longer wanted";
    // Nothing is enabled and the ledger lists no files, so there is nothing to add or to take
    // back. A different version alone doesn't make a change pending.
    EXPECT_FALSE(pending(mods::Applied { "version-2", {} }, "version-1"));
}

// A change is refused before anything is stored when the ledger cannot be read: stored, the Mods
// page would show a mod off whose files stay in the client.
TEST_F(ModCommands, AnUnreadableLedgerRefusesAChangeBeforeItIsStored)
{
    add_mod("pack-1", { { "content/a.png", "1" } }, true, 1);
    add_mod("sound-2", { { "content/sounds/ouch.ogg", "2" } }, true, 2, "sound");
    add_mod("sound-3", { { "content/sounds/ouch.ogg", "3" } }, false, 3, "sound");
    ASSERT_TRUE(mods::apply_mod_state());
    // This is well-formed JSON but no ledger, so a successful parse isn't enough for it to be
    // accepted.
    write_file(data / "applied.json", "{}");
    using Command = std::function<mods::CommandResult()>;
    // The commands are brought to one result type so that a single loop can check them. Installing
    // returns a report of its own type, so the last entry turns it into JSON and gives any failure
    // a text that the loop would not mistake for the expected one.
    std::pair<char const*, Command> const commands[] = {
        { "switch off", [] { return mods::mod_toggle("pack-1", false); } },
        { "switch on", [] { return mods::mod_toggle("sound-3", true); } },
        { "remove", [] { return mods::mod_delete("pack-1"); } },
        { "switch all off", [] { return mods::mods_disable_all(); } },
        { "a new mod", []() -> mods::CommandResult {
             auto made = mods::new_mod("Oof", "sound", "");
             if (!made || !mods::write_mod_file(made->files, "content/sounds/ouch.ogg", "oof"))
                 return std::unexpected("not made");
             auto report = mods::install_new_mod(std::move(*made));
             if (!report)
                 return std::unexpected(report.error());
             return mods::apply_report_json(*report);
         } },
    };
    for (auto const& [what, command] : commands) {
        SCOPED_TRACE(what);
        auto const reply = command();
        ASSERT_FALSE(reply);
        EXPECT_TRUE(reply.error().starts_with("Vask's record of the Roblox files that mods replaced")) << reply.error();
        // The map covers the whole store, so this shows both that no flag changed and that the
        // refused new mod left no record. It also means that the commands can run one after
        // another from the same state.
        EXPECT_EQ(states(), (std::map<std::string, bool> { { "pack-1", true }, { "sound-2", true }, { "sound-3", false } }));
    }
    auto const overview = mods::mods_overview();
    ASSERT_TRUE(overview);
    // The overview still answers when the ledger can't be read, so the page can be shown: it
    // counts 0 replaced files and gives the reason in its own member.
    EXPECT_EQ((*overview)["replaced"], 0);
    EXPECT_EQ((*overview)["ledgerError"], mods::LEDGER_UNREADABLE);
}

} // namespace

namespace {

// While a change of the data folder that may hold the mods waits to be finished (here one whose
// list of moves can't be read), every change of the mods and every apply waits for it, saying where
// it is kept and what to do, and neither the mods nor the client's files change; once the player has
// put its folder away, they go on.
TEST_F(ModCommands, EveryChangeWaitsForAnUnfinishedChangeThatMayHoldTheMods)
{
    add_mod("pack-1", { { "content/a.png", "1" } }, true, 1);
    add_mod("pack-2", { { "content/b.png", "2" } }, false, 2);
    apply();
    // Puts a record among the removed mods, so that undo has something to bring back. Without it,
    // undo could fail for that reason and not because of the waiting change.
    ASSERT_TRUE(mods::mod_delete("pack-2"));
    // The folder's name ends with the id of a process that is gone, and its journal breaks off
    // inside the list of moves, so the list can't be read. Only the player can settle such a
    // change.
    auto const folder = data / ("change-1-" + std::to_string(test::gone_process_id()));
    write_file(folder / "journal.json", R"({"moves": [)");
    write_file(folder / "taken-1", "a record of the player's");
    auto const before = states();

    using Result = std::expected<void, std::string>;
    // Drops the value of a successful result and keeps the error, so that commands with different
    // reply types fit one signature.
    auto const failure = [](auto const& result) { return result ? Result {} : Result(std::unexpected(result.error())); };
    struct Case {
        char const* name;
        std::function<Result()> run;
        // The words that end the message, naming what has to wait. An apply has its own, because
        // it changes the client's files and not the mods.
        char const* waits;
    };
    Case const cases[] = {
        { "switching one off", [&] { return failure(mods::mod_toggle("pack-1", false)); }, "change your mods" },
        { "deleting one", [&] { return failure(mods::mod_delete("pack-1")); }, "change your mods" },
        { "bringing one back", [&] { return failure(mods::mod_undo_delete()); }, "change your mods" },
        { "renaming one", [&] { return failure(mods::mod_rename("pack-1", "New name")); }, "change your mods" },
        { "switching all off", [&] { return failure(mods::mods_disable_all()); }, "change your mods" },
        { "an apply", [&] { return failure(mods::apply_mod_state()); },
            "bring Roblox's files in line with your mods" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const refused = c.run();
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().starts_with("An earlier change of Vask's files was left unfinished")) << refused.error();
        EXPECT_NE(refused.error().find(folder.string() + ": whatever is missing"), std::string::npos) << refused.error();
        EXPECT_TRUE(refused.error().ends_with(" Until then, Vask can't " + std::string(c.waits) + ".")) << refused.error();
        // The states, the name and the client's file are checked after each case, so a command
        // that did part of its work before refusing is caught at once and can't blur the next
        // case.
        EXPECT_EQ(states(), before);
        EXPECT_EQ(record("pack-1").name, "pack-1 name");
        EXPECT_EQ(client_file("content/a.png"), "1");
    }

    // Removing the folder is all it takes: the next command goes through and takes the pack's file
    // out of the client, with no restart or reset between.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(mods::mod_toggle("pack-1", false));
    EXPECT_FALSE(client_has("content/a.png"));
}

} // namespace
