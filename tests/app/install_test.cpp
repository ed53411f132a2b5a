#include "gfx/image_codecs.h"
#include "support/build_paths.h"
#include "support/fake_client.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// An install of this build into a folder of the test's own, whose program then runs on a data
// folder and desktop of the test's own, and its removal.
class Install : public ::testing::Test {
protected:
    test::TempDir temp;
    // A space in the prefix: the menu entry must quote the program's path.
    std::filesystem::path const prefix = temp / "pre fix";
    std::filesystem::path const local = temp / "Local";
    std::filesystem::path const mimeapps = temp / "config" / "mimeapps.list";
    pid_t client = -1; // the test's own child

    void TearDown() override { stop_client(); }

    void stop_client()
    {
        if (client > 0) {
            ::kill(client, SIGTERM);
            test::finish(client, 10s);
        }
        client = -1;
    }

    std::map<std::string, std::string> sandbox()
    {
        auto variables = test::environment_with({
            { "APPDATA", (temp / "AppData").string() },
            { "LOCALAPPDATA", local.string() },
            { "ProgramFiles(x86)", (temp / "Program Files (x86)").string() },
            { "HOME", (temp / "home").string() },
            { "VASK_FAKE_CLIENT_RECORD", (temp / "client.json").string() },
            { "VASK_FAKE_CLIENT_LIFETIME", "60" },
        });
        std::erase_if(variables, [](auto const& variable) { return variable.first.starts_with("XDG_"); });
        variables["XDG_CONFIG_HOME"] = (temp / "config").string();
        variables["XDG_DATA_HOME"] = (temp / "data").string();
        variables["XDG_DATA_DIRS"] = (temp / "system-data").string();
        variables["XDG_CONFIG_DIRS"] = (temp / "system-config").string();
        variables["XDG_RUNTIME_DIR"] = temp.path().string();
        return variables;
    }

    test::ProgramResult uninstall(std::filesystem::path const& manifest)
    {
        auto const script = test::tests_source_dir().parent_path() / "scripts" / "uninstall";
        return test::run_program({ "/bin/sh", "-c", "\"$0\" \"$1\" 2>&1", script.string(), manifest.string() }, sandbox());
    }
};

TEST_F(Install, PutsTheProgramItsMenuEntryAndIconsInPlaceAndTakesThemAway)
{
    // The desktop's list of default applications as the player had it before Vask came.
    std::string const players_own = "[Added Associations]\ntext/plain=editor.desktop;\n";
    test::write_file(mimeapps, players_own);
    // As `make install` does it, with a prefix that does not exist yet.
    auto const script = test::tests_source_dir().parent_path() / "scripts" / "install";
    auto const installed = test::run_program(
        { "/bin/sh", "-c", "\"$0\" \"$1\" \"$2\" 2>&1", script.string(), prefix.string(), test::build_dir().string() },
        sandbox(), 120s);
    ASSERT_EQ(installed.exit_code, 0) << installed.output;
    // Kept at once: the build's own records are replaced by the next install from it.
    auto const manifest = temp / "install_manifest.txt";
    std::filesystem::copy_file(test::build_dir() / "install_manifest.txt", manifest);
    std::filesystem::copy_file(test::build_dir() / "install_folders.txt", temp / "install_folders.txt");

    auto const program = prefix / "bin" / "vask";
    auto const entry = prefix / "share" / "applications" / "app.vask.launcher.desktop";
    std::set<std::filesystem::path> expected { program, entry };
    for (int size : { 48, 128, 256 }) {
        auto const square = std::to_string(size) + "x" + std::to_string(size);
        auto const icon = prefix / "share" / "icons" / "hicolor" / square / "apps" / "app.vask.launcher.png";
        expected.insert(icon);
        SCOPED_TRACE(icon.string());
        auto image = gfx::decode_image(test::read_file(icon), gfx::ImageFormat::Png);
        ASSERT_TRUE(image) << image.error();
        EXPECT_EQ(image->width, static_cast<std::uint32_t>(size));
        EXPECT_EQ(image->height, static_cast<std::uint32_t>(size));
        // The tile left of the "V" is the accent colour, as in the window icon.
        auto const* pixel = image->at(static_cast<std::uint32_t>(size / 4), static_cast<std::uint32_t>(size / 2));
        EXPECT_EQ(std::vector<std::uint8_t>(pixel, pixel + 4), (std::vector<std::uint8_t> { 0x8B, 0x5C, 0xF6, 0xFF }));
    }
    std::set<std::filesystem::path> listed;
    std::istringstream lines(test::read_file(manifest));
    for (std::string line; std::getline(lines, line);)
        listed.insert(line);
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(std::filesystem::file_size(program), std::filesystem::file_size(test::vask_binary()));
    EXPECT_TRUE((std::filesystem::status(program).permissions() & std::filesystem::perms::owner_exec) != std::filesystem::perms::none);

    EXPECT_EQ(test::read_file(entry),
        "[Desktop Entry]\nType=Application\nName=Vask\nComment=Vask - a Roblox launcher\nExec=\"" + program.string()
            + "\"\nIcon=app.vask.launcher\nTerminal=false\nCategories=Game;\nStartupWMClass=Vask\n");
    auto const validated = test::run_program({ "desktop-file-validate", entry.string() }, sandbox());
    EXPECT_EQ(validated.exit_code, 0) << validated.output;

    // The installed program takes the game's links; the uninstall gives them back first, and
    // refuses while the game runs.
    ASSERT_EQ(test::run_program({ program.string(), "--register-protocol" }, sandbox()).exit_code, 0);
    ASSERT_NE(test::read_file(mimeapps).find("=vask-game-links.desktop"), std::string::npos);
    client = test::start_program({ test::install_fake_client(local, "version-1").string() }, sandbox());
    ASSERT_TRUE(test::wait_for_record(temp / "client.json"));
    auto refused = uninstall(manifest);
    EXPECT_EQ(refused.exit_code, 2);
    EXPECT_NE(refused.output.find("Roblox is running. Close it, then uninstall again; nothing was removed."), std::string::npos)
        << refused.output;
    for (auto const& file : expected)
        EXPECT_TRUE(std::filesystem::exists(file)) << file;
    EXPECT_NE(test::read_file(mimeapps).find("=vask-game-links.desktop"), std::string::npos);

    stop_client();
    // Fake clients of other tests on this machine refuse it as well: try again until none runs.
    auto removed = uninstall(manifest);
    for (auto const until = std::chrono::steady_clock::now() + 60s; removed.exit_code == 2 && std::chrono::steady_clock::now() < until;) {
        std::this_thread::sleep_for(500ms);
        removed = uninstall(manifest);
    }
    ASSERT_EQ(removed.exit_code, 0) << removed.output;
    for (auto const& file : expected)
        EXPECT_FALSE(std::filesystem::exists(file)) << file;
    // Nothing Vask made stays: not its lines nor the group it added them in, nor the folders the
    // install made for its files.
    EXPECT_EQ(test::read_file(mimeapps), players_own);
    EXPECT_FALSE(std::filesystem::exists(temp / "data" / "applications" / "vask-game-links.desktop"));
    EXPECT_FALSE(std::filesystem::exists(prefix)) << removed.output;
    EXPECT_TRUE(std::filesystem::exists(temp / "AppData" / "Vask" / "settings.json"));
}

} // namespace
