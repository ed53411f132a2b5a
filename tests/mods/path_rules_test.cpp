/*
 * Checks three path and id rules against tables of inputs and expected answers. Each test walks
 * its table with a non-fatal EXPECT_EQ, so one wrong row does not hide the rows after it. The
 * tables share no state, but the rules overlap: a cloud entry name carries a mod id and a mod file
 * path, so a change to either rule can show up in the last test too.
 */
#include "mods/path_rules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PathRules, AllowedModFiles)
{
    struct Case {
        std::string path;
        bool allowed;
    };
    // Many rows sit in pairs on either side of a limit. Only a whole folder name counts, so
    // luapackages is refused and luapackagesx passes. U+0085 (C2 85) is the last C1 control
    // character and is refused, while U+00A0 right after it passes. Device names are matched up to
    // the dot, so "Con.txt" fails but "con .txt" passes.
    Case const cases[] = {
        { "Content/Textures/X.PNG", true },
        { "platformcontent/pc/textures/studs.dds", true },
        { "extracontent/textures/ui/cursor.png", true },
        { "textures/x.png", false },
        { "ExtraContent/LuaPackages/a.json", false },
        { "extracontent/luapackagesx/a.json", true },
        { "content/run.LUA", false },
        { "content/x/.lua", false },
        { "content/a.jsx", true },
        { "content/a.js", false },
        { "content/a.b/file", true },
        { "content//a.png", false },
        { "content/a.png.", false },
        { "content/a.png ", false },
        { "content\\a.png", false },
        { "content/c:a.png", false },
        { "content/a\tb.png", false },
        { "content/a\x7F.png", false },
        { "content/a\xC2\x85.png", false },
        { "content/\xC2\xA0.png", true },
        { "content/caf\xC3\xA9.png", true },
        { "content/\xFF.png", false },
        { "content/aux/a.png", false },
        { "content/Con.txt", false },
        { "content/con .txt", true },
        { "content/console.txt", true },
        { "content/lpt10.txt", true },
        { "content/COM0.txt", true },
        { "content/com9", false },
        { "/content/a.png", false },
        { "content/", false },
        { "", false },
        { "content/../a.png", false },
    };
    for (auto const& c : cases) {
        // Puts the input in the failure message, as every row fails at the same EXPECT_EQ.
        SCOPED_TRACE(c.path);
        EXPECT_EQ(mods::is_allowed_mod_file(c.path), c.allowed);
    }
}

TEST(PathRules, ModIds)
{
    struct Case {
        std::string id;
        bool valid;
    };
    Case const cases[] = {
        { "sound-1712345678901234567", true },
        { "", false },
        { std::string(100, 'a'), true },
        { std::string(101, 'a'), false },
        { "a_b", false },
        { "a.b", false },
        { "\xC3\xA9", false },
        { "a b", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(mods::is_valid_mod_id(c.id), c.valid);
    }
    // The character check has no limit at 100: 200 letters pass here, though 101 fail as an id.
    EXPECT_TRUE(mods::is_mod_id_text(std::string(200, 'a')));
}

TEST(PathRules, CloudEntries)
{
    struct Case {
        std::string name;
        bool accepted;
    };
    // Unlike mod file paths, the fixed parts are case-sensitive.
    Case const cases[] = {
        { "manifest.json", true },
        { "Manifest.json", false },
        { "mods/font-1/mod.json", true },
        { "mods/font-1/files/content/fonts/x.ttf", true },
        { "Mods/font-1/mod.json", false },
        { "mods/font-1/mod.json/x", false },
        { "mods/font-1/files", false },
        { "mods/font-1/files/", false },
        { "mods/font-1/files/readme.txt", false },
        { "mods/font_1/mod.json", false },
        { "mods/font-1/other/content/a.png", false },
        { "mods/font-1/files/content/a.exe", false },
        { "mods/font-1", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(mods::is_cloud_entry_path(c.name), c.accepted);
    }
}

} // namespace
