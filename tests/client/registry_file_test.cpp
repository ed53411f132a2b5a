#include "client/registry_file.h"
#include "client/uri_handler.h"
#include "support/fake_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using platform::RegistryKind;

class FileRegistryTest : public ::testing::Test {
protected:
    test::TempDir temp;
    std::filesystem::path const file = temp / "config" / "vask" / "registry.json";
    client::FileRegistry registry { file };
};

TEST_F(FileRegistryTest, KeepsValuesAcrossInstancesWithoutRegardToCase)
{
    ASSERT_TRUE(registry.create_key("Software\\Classes\\roblox\\shell\\open\\command"));
    ASSERT_TRUE(registry.write_string("Software\\Classes\\roblox\\shell\\open\\command", "", "\"/x\" %1"));
    ASSERT_TRUE(registry.write_string("Software\\Classes\\roblox", "URL Protocol", ""));
    client::FileRegistry again(file);
    EXPECT_EQ(again.read("SOFTWARE\\classes\\Roblox\\Shell\\Open\\Command", ""),
        (platform::RegistryValue { RegistryKind::String, "\"/x\" %1", {} }));
    EXPECT_EQ(again.read("Software\\Classes\\roblox", "url protocol")->text, "");
    EXPECT_FALSE(again.read("Software\\Classes\\roblox\\shell", "x"));
    EXPECT_TRUE(again.write_string("Software\\Classes\\roblox\\shell", "x", "y")); // parents were created
    EXPECT_FALSE(again.read("Software\\Classes\\other", ""));
}

TEST_F(FileRegistryTest, WritesOnlyIntoExistingKeys)
{
    auto written = registry.write_string("Software\\Classes\\roblox", "", "x");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "No such file or directory (os error 2)");
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(FileRegistryTest, DeletesAWholeTreeAndNothingBeside)
{
    ASSERT_TRUE(registry.create_key("Software\\Classes\\roblox\\shell\\open\\command"));
    ASSERT_TRUE(registry.create_key("Software\\Classes\\roblox-player\\shell\\open\\command"));
    ASSERT_TRUE(registry.delete_tree("software\\classes\\ROBLOX"));
    EXPECT_FALSE(registry.read("Software\\Classes\\roblox\\shell\\open\\command", ""));
    EXPECT_FALSE(registry.delete_tree("Software\\Classes\\roblox"));
    EXPECT_TRUE(registry.create_key("Software\\Classes\\roblox-player\\shell\\open\\command"));
    auto const text = test::read_file(file);
    EXPECT_NE(text.find("roblox-player"), std::string::npos);
    EXPECT_EQ(text.find("\"Software\\\\Classes\\\\roblox\""), std::string::npos);
}

TEST_F(FileRegistryTest, ReadsEveryValueTypeAndKeepsUnknownOnes)
{
    test::write_file(file, R"({
  "Software\\Classes\\a": {
    "s": { "type": "REG_SZ", "data": "text" },
    "e": { "type": "REG_EXPAND_SZ", "data": "%HOME%" },
    "m": { "type": "REG_MULTI_SZ", "data": ["one", "two"] },
    "n": { "type": "REG_DWORD", "data": 7 }
  }
})");
    EXPECT_EQ(
        registry.read("Software\\Classes\\a", "s"), (platform::RegistryValue { RegistryKind::String, "text", {} }));
    EXPECT_EQ(registry.read("Software\\Classes\\a", "e"),
        (platform::RegistryValue { RegistryKind::ExpandString, "%HOME%", {} }));
    EXPECT_EQ(registry.read("Software\\Classes\\a", "m"),
        (platform::RegistryValue { RegistryKind::MultiString, "", { "one", "two" } }));
    EXPECT_EQ(registry.read("Software\\Classes\\a", "n")->kind, RegistryKind::Other);
    EXPECT_FALSE(client::read_value_text(registry, "Software\\Classes\\a", "n"));
    ASSERT_TRUE(registry.write_string("Software\\Classes\\a", "s", "new"));
    auto const text = test::read_file(file);
    EXPECT_NE(text.find(R"("type": "REG_DWORD")"), std::string::npos);
    EXPECT_NE(text.find(R"("data": 7)"), std::string::npos);
    EXPECT_EQ(registry.read("Software\\Classes\\a", "s")->text, "new");
}

TEST_F(FileRegistryTest, NeverOverwritesADamagedFile)
{
    struct Case {
        std::string name;
        std::string text;
    };
    Case const cases[] = {
        { "not JSON", "{" },
        { "not an object", "[]" },
        { "byte-order mark", "\xef\xbb\xbf{}" },
        { "key outside Software\\Classes", R"({"Software\\Other": {}})" },
        { "key given twice", R"({"Software\\Classes\\a": {}, "software\\classes\\A": {}})" },
        { "value without type", R"({"Software\\Classes\\a": {"x": {"data": ""}}})" },
        { "string of the wrong kind", R"({"Software\\Classes\\a": {"x": {"type": "REG_SZ", "data": 1}}})" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(file, c.text);
        auto created = registry.create_key("Software\\Classes\\roblox");
        ASSERT_FALSE(created);
        EXPECT_NE(created.error().find("damaged"), std::string::npos) << created.error();
        EXPECT_FALSE(registry.read("Software\\Classes\\a", "x"));
        EXPECT_EQ(test::read_file(file), c.text);
    }
}

TEST_F(FileRegistryTest, RefusesKeysOutsideTheClasses)
{
    EXPECT_FALSE(registry.create_key("Software\\Microsoft\\Windows"));
    EXPECT_FALSE(registry.create_key("Software\\ClassesX\\a"));
    EXPECT_FALSE(registry.delete_tree("Software\\Classes"));
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(DefaultRegistryFile, LivesInTheConfigHomeUnlessSet)
{
    test::FakeEnvironment environment;
    environment.variables["HOME"] = "/home/u";
    EXPECT_EQ(client::default_registry_file(environment), "/home/u/.config/vask/registry.json");
    environment.variables["XDG_CONFIG_HOME"] = "/cfg";
    EXPECT_EQ(client::default_registry_file(environment), "/cfg/vask/registry.json");
    environment.variables["VASK_REGISTRY_FILE"] = "/tmp/r.json";
    EXPECT_EQ(client::default_registry_file(environment), "/tmp/r.json");
}

} // namespace
