#include "client/uri_handler.h"
#include "client_fixture.h"
#include "platform/scheme_handlers.h"
#include "support/build_paths.h"
#include "support/child_process.h"
#include "support/file_mode.h"
#include "support/kill_steps.h"
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <map>

namespace {

namespace fs = std::filesystem;

// Everything below a folder: each file's bytes and each entry's permission bits.
std::map<std::string, std::string> snapshot(fs::path const& root)
{
    std::map<std::string, std::string> found;
    for (auto const& entry : fs::recursive_directory_iterator(root)) {
        auto const name = entry.path().lexically_relative(root).generic_string();
        auto const mode = std::to_string(test::mode_of(entry.path()));
        found[name] = (entry.is_directory() ? std::string("folder") : test::read_file(entry.path())) + " mode " + mode;
    }
    return found;
}

std::vector<std::string> temporaries_below(fs::path const& root)
{
    std::vector<std::string> found;
    for (auto const& entry : fs::recursive_directory_iterator(root)) {
        if (entry.path().extension() == ".tmp")
            found.push_back(entry.path().lexically_relative(root).generic_string());
    }
    return found;
}

std::string const OWN_LINES = "x-scheme-handler/roblox-player=vask-game-links.desktop;\n"
                              "x-scheme-handler/roblox=vask-game-links.desktop;\n";

// The real handlers of a desktop whose home and system folders are the test's own; the user's
// folders are the home's defaults (".config", ".local/share").
class DesktopFolders : public test::ClientFixture {
protected:
    fs::path const home = temp / "home";
    fs::path const config = home / ".config";
    fs::path const applications = home / ".local" / "share" / "applications";
    std::unique_ptr<platform::SchemeHandlers> desktop;

    void SetUp() override
    {
        ClientFixture::SetUp();
        environment.variables["HOME"] = home.string();
        environment.variables["XDG_DATA_DIRS"] = (temp / "system").string();
        environment.variables["XDG_CONFIG_DIRS"] = (temp / "system").string();
        environment.variables["XDG_CURRENT_DESKTOP"] = "X-Generic";
        own_exe = test::vask_binary().string();
        desktop = platform::desktop_scheme_handlers(environment, own_exe);
        fs::create_directories(home);
    }

    client::Platform desktop_platform() { return { environment, processes, starter, *desktop, own_exe }; }

    void install_entry(std::string const& name, std::string const& types)
    {
        test::write_file(applications / name,
            "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true %u\nMimeType=" + types + "\n");
    }
};

// Taking the links and giving them back leaves the player's folders as they were: no list, cache
// or folder that was not there, and every file that was there with its bytes and its mode.
TEST_F(DesktopFolders, TakingAndGivingBackLeavesTheFoldersAsFound)
{
    struct Case {
        char const* what;
        std::function<void()> prepare;
    };
    Case const cases[] = {
        { "an empty home", [] {} },
        { "folders of other programs, no list and no cache",
            [&] {
                test::write_file(config / "other.conf", "kept");
                install_entry("other.desktop", "text/plain;");
            } },
        { "an empty list", [&] { test::write_file(config / "mimeapps.list", ""); } },
        { "a list of other groups, of CR LF lines, its last one unended",
            [&] {
                test::write_file(
                    config / "mimeapps.list", "# mine\r\n[Added Associations]\r\ntext/html=other.desktop;");
            } },
        { "a private list of other defaults",
            [&] {
                test::write_file(config / "mimeapps.list", "[Default Applications]\ntext/html=other.desktop\n");
                fs::permissions(config / "mimeapps.list", fs::perms::owner_read | fs::perms::owner_write);
            } },
        { "a cache that was there",
            [&] {
                install_entry("other.desktop", "x-scheme-handler/roblox;");
                ASSERT_EQ(test::run_program({ "update-desktop-database", "--quiet", applications.string() },
                              test::environment_with({}))
                              .exit_code,
                    0);
            } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(home);
        fs::remove_all(data);
        fs::create_directories(home);
        c.prepare();
        auto const before = snapshot(home);
        auto const list_mode = fs::exists(config / "mimeapps.list") ? test::mode_of(config / "mimeapps.list") : 0644u;

        ASSERT_TRUE(client::register_protocol(desktop_platform()));
        EXPECT_TRUE(client::protocol_registered(desktop_platform()));
        EXPECT_NE(test::read_file(config / "mimeapps.list").find(OWN_LINES), std::string::npos);
        EXPECT_EQ(test::mode_of(config / "mimeapps.list"), list_mode);
        // Taken twice, as every start does while the links are wanted: still found as they were.
        ASSERT_TRUE(client::register_protocol(desktop_platform()));

        ASSERT_TRUE(client::unregister_protocol(desktop_platform()));
        EXPECT_FALSE(client::protocol_registered(desktop_platform()));
        EXPECT_EQ(snapshot(home), before);
    }
}

// What else came into a list or a folder the links made stays, and keeps them.
TEST_F(DesktopFolders, WhatOthersPutInWhatTheLinksMadeStays)
{
    ASSERT_TRUE(client::register_protocol(desktop_platform()));
    install_entry("other.desktop", "text/plain;");
    auto list = test::read_file(config / "mimeapps.list");
    test::write_file(config / "mimeapps.list", list + "text/plain=other.desktop;\n");

    ASSERT_TRUE(client::unregister_protocol(desktop_platform()));
    EXPECT_EQ(test::read_file(config / "mimeapps.list"), "[Default Applications]\ntext/plain=other.desktop;\n");
    EXPECT_TRUE(fs::exists(applications / "other.desktop"));
    EXPECT_FALSE(fs::exists(applications / "vask-game-links.desktop"));
    EXPECT_FALSE(fs::exists(applications / "mimeinfo.cache"));
}

// The temporaries of killed writers beside a list or the entry go at the next write there; one a
// live writer holds, and those of other files, stay.
TEST_F(DesktopFolders, TemporariesOfKilledWritersGoAtTheNextWriteThere)
{
    auto const gone = std::to_string(test::gone_process_id());
    std::vector<fs::path> const leftovers {
        config / (".mimeapps.list." + gone + "-3.tmp"),
        applications / (".vask-game-links.desktop." + gone + "-4.tmp"),
    };
    std::vector<fs::path> const others {
        config / (".mimeapps.list.held-5.tmp"),
        config / (".other.list." + gone + "-6.tmp"),
        config / ("mimeapps.list." + gone + "-7.tmp"),
        config / (".mimeapps.list." + gone + "-8.tmp.bak"),
    };
    for (auto const& file : leftovers)
        test::write_file(file, "cut short");
    for (auto const& file : others)
        test::write_file(file, "not a leftover");
    auto const held = config / (".mimeapps.list." + gone + "-9.tmp");
    test::write_file(held, "being written");
    test::WaitingChild writer({}, held);

    ASSERT_TRUE(client::register_protocol(desktop_platform()));
    for (auto const& file : leftovers)
        EXPECT_FALSE(fs::exists(file)) << file;
    for (auto const& file : others)
        EXPECT_TRUE(fs::exists(file)) << file;
    EXPECT_EQ(test::read_file(held), "being written");
}

// A registration killed just before any of its file-system steps leaves nothing of itself in the
// desktop's folders once the next registration has run.
TEST_F(DesktopFolders, KilledRegistrationsLeaveNothingAfterTheNextOne)
{
    std::string const others = "[Default Applications]\ntext/html=other.desktop\n";
    auto const registered = [&](fs::path const& run) {
        auto const list = test::read_file(run / "home" / ".config" / "mimeapps.list");
        EXPECT_EQ(list, others + OWN_LINES);
        EXPECT_TRUE(temporaries_below(run / "home").empty()) << testing::PrintToString(temporaries_below(run / "home"));
    };
    int left = 0;
    auto const steps = test::kill_at_every_step(
        { "register-protocol", "-" },
        [&](fs::path const& run) { test::write_file(run / "home" / ".config" / "mimeapps.list", others); }, registered,
        [&](long, fs::path const& run) {
            if (!temporaries_below(run / "home").empty())
                ++left;
            auto const next = test::run_change({ "register-protocol", "-" }, 0, run);
            EXPECT_EQ(next.exit_code, 0);
            registered(run);
        });
    ASSERT_TRUE(steps);
    RecordProperty("steps", static_cast<int>(*steps));
    // Some kills did leave a temporary for the next registration to remove.
    EXPECT_GT(left, 0);
}

} // namespace
