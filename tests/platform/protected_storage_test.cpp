/*
 * Drives the key-file storage through real files in a temporary folder, sealing text with protect
 * and opening it with unprotect. No key exists beforehand: the first protect writes it, so tests
 * seal something first when they need a key to spoil, remove or share. The lasting flag of a
 * failed unprotect separates sealed bytes that are lost for good from a refusal that ends once the
 * folder is put right. The last test touches no files and checks the default key path against a
 * fake environment.
 */
#include "platform/protected_storage.h"

#include "support/fake_environment.h"
#include "support/file_mode.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

// m_folder must stay declared before storage: members are initialised in order, and storage's
// initialiser calls key_file(), which reads m_folder. GoogleTest builds a new fixture for each
// test, so no key carries over.
class KeyFileStorage : public ::testing::Test {
private:
    test::TempDir m_folder;

protected:
    std::filesystem::path key_file() const { return m_folder / "config" / "vask" / "key"; }
    std::filesystem::path root() const { return m_folder.path(); }

    std::shared_ptr<platform::ProtectedStorage> storage = platform::key_file_protected_storage(key_file());
};

using test::mode_of;

TEST_F(KeyFileStorage, SealsForItsOwnKeyOnly)
{
    std::string const plain = R"({"token":"secret"})";
    auto sealed = storage->protect(plain);
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_EQ(sealed->find("secret"), std::string::npos);
    auto opened = storage->unprotect(*sealed);
    ASSERT_TRUE(opened) << opened.error().reason;
    EXPECT_EQ(*opened, plain);
    // A fresh nonce each time: the same text never seals to the same bytes.
    EXPECT_NE(*storage->protect(plain), *sealed);
    // Empty text round-trips too.
    EXPECT_EQ(storage->unprotect(*storage->protect("")), "");

    // This storage has to protect something first so that it owns a key; otherwise the refusal
    // below would only show that its key was missing.
    auto other_user = platform::key_file_protected_storage(root() / "other" / "key");
    ASSERT_TRUE(other_user->protect("x"));
    EXPECT_FALSE(other_user->unprotect(*sealed));

    // XOR with 0x20 flips a single bit, in turn at the first byte, further in and at the last
    // byte; one changed bit must be enough for a refusal.
    for (std::size_t at : { std::size_t { 0 }, std::size_t { 30 }, sealed->size() - 1 }) {
        SCOPED_TRACE(at);
        auto damaged = *sealed;
        damaged[at] ^= 0x20;
        EXPECT_FALSE(storage->unprotect(damaged));
    }
    EXPECT_FALSE(storage->unprotect(sealed->substr(0, 39)));
    EXPECT_FALSE(storage->unprotect(""));
}

TEST_F(KeyFileStorage, KeyIsMadeOnFirstProtectReadableByItsOwnerAlone)
{
    // Opening never makes a key: without one there is nothing it could open.
    EXPECT_FALSE(storage->unprotect(std::string(64, 'x')));
    EXPECT_FALSE(std::filesystem::exists(key_file()));

    // With a mask of 0 the file gets exactly the mode its creator asks for, so a key created as
    // 0666 would show here, while a mask of 077 would hide it. The mask belongs to the whole
    // process and is put back before the ASSERT, which can leave the test early.
    auto const old_mask = ::umask(0);
    auto sealed = storage->protect("x");
    ::umask(old_mask);
    ASSERT_TRUE(sealed) << sealed.error();
    EXPECT_EQ(mode_of(key_file()), 0600u);
    EXPECT_EQ(std::filesystem::file_size(key_file()), 32u);
    // Only the key is left in its folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(key_file().parent_path()),
                  std::filesystem::directory_iterator()),
        1);

    // A second storage on the same file uses the same key.
    EXPECT_EQ(platform::key_file_protected_storage(key_file())->unprotect(*sealed), "x");
}

TEST_F(KeyFileStorage, AKeyFolderOthersCouldWriteToIsRefused)
{
    auto sealed = storage->protect("x");
    ASSERT_TRUE(sealed);
    auto const folder = key_file().parent_path();
    std::filesystem::permissions(folder, std::filesystem::perms::others_write, std::filesystem::perm_options::add);
    auto refused = storage->unprotect(*sealed);
    ASSERT_FALSE(refused);
    // Nothing is wrong with the key or the sealed bytes: they open again once the folder is safe.
    EXPECT_FALSE(refused.error().lasting);
    // Protecting is refused too, and must not replace the key: the old sealed bytes have to open
    // again below.
    EXPECT_FALSE(storage->protect("y"));
    std::filesystem::permissions(folder, std::filesystem::perms::others_write, std::filesystem::perm_options::remove);
    EXPECT_TRUE(storage->unprotect(*sealed));

    // The user's own group may share the folder: the key itself stays private.
    std::filesystem::permissions(folder, std::filesystem::perms::group_write, std::filesystem::perm_options::add);
    EXPECT_TRUE(storage->unprotect(*sealed));
}

// A key that is not fit to use never seals or opens anything; the next protect sets it aside and
// makes a new one, after which what the old key sealed never opens again.
TEST_F(KeyFileStorage, AKeyNotFitToUseIsSetAsideAndReplaced)
{
    // Target of the link case. It lies outside the key's folder, which is deleted every round, and
    // holds 32 bytes, the length of a real key, so its size cannot be what gets it refused.
    auto const planted = root() / "planted-key";
    struct Case {
        char const* name;
        std::function<void(std::filesystem::path const&)> spoil;
    };
    Case const cases[] = {
        { "31 bytes", [](auto const& key) { test::write_file(key, std::string(31, 'k')); } },
        { "33 bytes", [](auto const& key) { test::write_file(key, std::string(33, 'k')); } },
        { "readable by the group",
            [](auto const& key) {
                // 0600 becomes 0640 while the 32 bytes stay as they were, so the mode alone makes
                // the key unfit.
                std::filesystem::permissions(key, std::filesystem::perms::group_read, std::filesystem::perm_options::add);
            } },
        { "readable by anybody",
            [](auto const& key) {
                std::filesystem::permissions(key, std::filesystem::perms::others_read, std::filesystem::perm_options::add);
            } },
        { "a link",
            [&](auto const& key) {
                // The name has to be free first, as create_symlink fails on a path that exists.
                std::filesystem::remove(key);
                std::filesystem::create_symlink(planted, key);
            } },
        { "a folder",
            [](auto const& key) {
                std::filesystem::remove(key);
                std::filesystem::create_directory(key);
            } },
    };
    auto const aside = std::filesystem::path(key_file().string() + ".unusable");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous round's key and whatever was set aside next to it, so that protect
        // makes a new key and the checks on aside cannot pass on a leftover.
        std::filesystem::remove_all(key_file().parent_path());
        test::write_file(planted, std::string(32, 'p'));
        auto const old = storage->protect("sealed with the old key");
        ASSERT_TRUE(old) << old.error();
        c.spoil(key_file());

        auto refused = storage->unprotect(*old);
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().lasting) << refused.error().reason;

        auto fresh = storage->protect("sealed with the new key");
        ASSERT_TRUE(fresh) << fresh.error();
        EXPECT_EQ(storage->unprotect(*fresh), "sealed with the new key");
        EXPECT_EQ(mode_of(key_file()), 0600u);
        EXPECT_EQ(std::filesystem::file_size(key_file()), 32u);
        auto const gone = storage->unprotect(*old);
        ASSERT_FALSE(gone);
        EXPECT_TRUE(gone.error().lasting);

        // symlink_status looks at the entry itself, so a link set aside counts as a link and not
        // as the planted file. The mode is checked for regular files only: a key spoiled to 0640
        // must be 0600 again once aside.
        auto const kept = std::filesystem::symlink_status(aside);
        EXPECT_TRUE(std::filesystem::exists(kept));
        if (std::filesystem::is_regular_file(kept)) {
            EXPECT_EQ(mode_of(aside), 0600u);
        }
        // Nothing was written through a link.
        EXPECT_EQ(test::read_file(planted), std::string(32, 'p'));
    }
}

TEST_F(KeyFileStorage, WithoutItsKeySealedBytesNeverOpen)
{
    auto sealed = storage->protect("x");
    ASSERT_TRUE(sealed);
    std::filesystem::remove(key_file());
    auto missing = storage->unprotect(*sealed);
    ASSERT_FALSE(missing);
    EXPECT_TRUE(missing.error().lasting);
    std::filesystem::remove_all(key_file().parent_path());
    // A missing folder must count as a missing key, not as an unfit folder that could be put right
    // later.
    auto without_folder = storage->unprotect(*sealed);
    ASSERT_FALSE(without_folder);
    EXPECT_TRUE(without_folder.error().lasting);
}

TEST_F(KeyFileStorage, LinkedKeyFolderIsNeverFollowed)
{
    auto const real_folder = root() / "real";
    std::filesystem::create_directories(real_folder);
    std::filesystem::create_symlink(real_folder, root() / "linked");
    auto linked = platform::key_file_protected_storage(root() / "linked" / "key");
    EXPECT_FALSE(linked->protect("x"));
    EXPECT_FALSE(std::filesystem::exists(real_folder / "key"));
}

TEST_F(KeyFileStorage, CopiesRacingToMakeTheKeyAgreeOnOne)
{
    // Sized before the threads start, so each one writes its own element without a lock. A failed
    // protect leaves "", which cannot open as the expected text below.
    std::vector<std::string> sealed(8);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        threads.emplace_back([&, i] {
            auto own = platform::key_file_protected_storage(key_file());
            sealed[i] = own->protect("race " + std::to_string(i)).value_or("");
        });
    }
    for (auto& thread : threads)
        thread.join();
    for (std::size_t i = 0; i < sealed.size(); ++i) {
        SCOPED_TRACE(i);
        // A single storage opens all eight results, so a thread that had sealed with a key of its
        // own, later overwritten by another's, would fail here.
        EXPECT_EQ(storage->unprotect(sealed[i]), "race " + std::to_string(i));
    }
}

TEST(ProtectionKeyFile, LivesInTheUserConfigFolder)
{
    test::FakeEnvironment environment;
    environment.variables["XDG_CONFIG_HOME"] = "/cfg";
    environment.variables["HOME"] = "/home/me";
    EXPECT_EQ(platform::default_protection_key_file(environment), "/cfg/vask/protected-storage.key");
    environment.variables.erase("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::default_protection_key_file(environment), "/home/me/.config/vask/protected-storage.key");
}

} // namespace
