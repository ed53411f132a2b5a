/*
 * Checks how a scheme's open command is read from a JSON file of registry values, and where that
 * file lies by default. A command that is absent, of the wrong type or in a damaged file comes
 * back as no value, just as for a missing file.
 */
#include "client/registry_file.h"
#include "support/fake_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(RegistryFile, ReadsTheOpenCommandOfAScheme)
{
    test::TempDir temp;
    auto const file = temp / "registry.json";
    struct Case {
        std::string name;
        std::string text;
        std::optional<std::string> player;
    };
    // The command is the value with the empty name, and key paths match in any letter case. The
    // JSON inside the raw strings doubles each backslash of the path.
    Case const cases[] = {
        { "as written", R"({"Software\\Classes\\roblox-player\\shell\\open\\command": {"": {"type": "REG_SZ", "data": "\"/opt/vask\" --uri \"%1\""}}})",
            "\"/opt/vask\" --uri \"%1\"" },
        { "other letter case", R"({"software\\CLASSES\\Roblox-Player\\shell\\open\\command": {"": {"type": "REG_EXPAND_SZ", "data": "x"}}})",
            "x" },
        { "another scheme only", R"({"Software\\Classes\\roblox\\shell\\open\\command": {"": {"type": "REG_SZ", "data": "x"}}})",
            std::nullopt },
        { "a named value only", R"({"Software\\Classes\\roblox-player\\shell\\open\\command": {"x": {"type": "REG_SZ", "data": "x"}}})",
            std::nullopt },
        { "not text", R"({"Software\\Classes\\roblox-player\\shell\\open\\command": {"": {"type": "REG_DWORD", "data": 1}}})",
            std::nullopt },
        { "damaged", R"({"Software\\Classes\\roblox-player\\shell\\open\\command": )", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(file, c.text);
        EXPECT_EQ(client::registry_file_command(file, "roblox-player"), c.player);
    }
    EXPECT_FALSE(client::registry_file_command(temp / "missing.json", "roblox-player"));
}

TEST(DefaultRegistryFile, LivesInTheConfigHomeUnlessSet)
{
    test::FakeEnvironment environment;
    // The variables are added from weakest to strongest and none is removed, so each step shows
    // the new one winning: XDG_CONFIG_HOME replaces the .config folder, and VASK_REGISTRY_FILE
    // gives the whole path.
    environment.variables["HOME"] = "/home/u";
    EXPECT_EQ(client::default_registry_file(environment), "/home/u/.config/vask/registry.json");
    environment.variables["XDG_CONFIG_HOME"] = "/cfg";
    EXPECT_EQ(client::default_registry_file(environment), "/cfg/vask/registry.json");
    environment.variables["VASK_REGISTRY_FILE"] = "/tmp/r.json";
    EXPECT_EQ(client::default_registry_file(environment), "/tmp/r.json");
}

} // namespace
