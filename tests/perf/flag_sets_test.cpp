/*
 * Checks sharing flags through a JSON file: export writes the stored flags out, and import makes
 * the content of such a file the stored flags and rewrites the client's own file. The tests
 * compare three places that have to agree: the shared file, the stored settings and the client's
 * flag file. An import replaces the flags instead of merging them, and a refused one must leave
 * the stored settings and the client's file byte for byte as they were.
 */
#include "perf/flag_file.h"
#include "perf/flag_sets.h"

#include "perf_fixture.h"

#include <gtest/gtest.h>

using perf::FlagMap;

namespace {

class FlagSets : public test::PerfFixture { };

TEST_F(FlagSets, AnExportImportsBackToTheSameFlags)
{
    auto const folder = install_client();
    auto const file = temp / "shared.json";
    // With no flags stored an export still succeeds and writes an empty object, which an import
    // accepts again.
    ASSERT_TRUE(perf::perf_export(file));
    EXPECT_EQ(test::read_file(file), "{}");

    FlagMap const flags { { "DFIntB", "5" }, { "FFlagA", "true" }, { "FStringC", "naïve \"text\"" } };
    ASSERT_TRUE(perf::perf_set_flags(flags, environment));
    ASSERT_TRUE(perf::perf_export(file));
    // Export and client file share one layout, so they can be compared byte for byte.
    EXPECT_EQ(test::read_file(file), test::read_file(flag_file(folder)));

    // Puts a different flag in place first, so the import has to bring the three back and also
    // drop FFlagOther.
    ASSERT_TRUE(perf::perf_set_flags({ { "FFlagOther", "1" } }, environment));
    auto const imported = perf::perf_import(file, environment);
    ASSERT_TRUE(imported);
    EXPECT_EQ(*imported, 3);
    EXPECT_EQ(core::load_perf().flags, flags);
    EXPECT_EQ(test::read_file(flag_file(folder)), test::read_file(file));
}

TEST_F(FlagSets, AnyObjectImportsWithItsValuesAsText)
{
    auto const folder = install_client();
    // The old flag and the preset name are there to be lost: imported flags are no longer those of
    // a preset.
    save_flags({ { "FFlagGone", "1" } }, "max");
    auto const file = temp / "any.json";
    test::write_file(file, R"({"c": "x", "a": 3, "b": true, "d": null, "e": [1, 2.5], "b": false})");

    auto imported = perf::perf_import(file, environment);
    ASSERT_TRUE(imported);
    // A name given twice counts once, with its last value.
    EXPECT_EQ(*imported, 5);
    EXPECT_EQ(core::load_perf().flags,
        (FlagMap { { "a", "3" }, { "b", "false" }, { "c", "x" }, { "d", "null" }, { "e", "[1,2.5]" } }));
    EXPECT_EQ(core::load_perf().preset, "");

    // An empty object is a valid import that clears the flags, and with none left the client's
    // file is removed.
    test::write_file(file, "{}");
    imported = perf::perf_import(file, environment);
    ASSERT_TRUE(imported);
    EXPECT_EQ(*imported, 0);
    EXPECT_TRUE(core::load_perf().flags.empty());
    EXPECT_FALSE(std::filesystem::exists(flag_file(folder)));
}

TEST_F(FlagSets, RefusedFilesChangeNothing)
{
    auto const folder = install_client();
    FlagMap const flags { { "FFlagKept", "1" } };
    ASSERT_TRUE(perf::perf_set_flags(flags, environment));
    auto const perf_before = test::read_file(perf_file);

    // As compact text the value is 40 numbers of 4 digits, 39 commas and 11 bytes around them: 160
    // + 39 + 11 = 210 bytes, over the limit of 199.
    std::string nested = "{\"FFlagBig\": {\"list\": [";
    for (int i = 0; i < 40; ++i)
        nested += (i ? ", " : "") + std::to_string(1000 + i);
    nested += "]}}";

    struct Case {
        std::string name;
        std::optional<std::string> content;
        std::string message;
    };
    Case const cases[] = {
        { "array", "[{\"FFlagA\": \"1\"}]", "That file isn't a flags JSON object." },
        { "number", "5", "That file isn't a flags JSON object." },
        { "empty", "", "That file isn't a flags JSON object." },
        { "broken", "{\"FFlagA\": \"1\",}", "That file isn't a flags JSON object." },
        { "not UTF-8", "{\"FFlagA\": \"\xC3\"}", "That file isn't UTF-8 text." },
        { "missing", std::nullopt, "No such file or directory (os error 2)" },
        { "nested value of 200 bytes or more", nested, "\"FFlagBig\" isn't a valid flag name or value." },
        { "bad name", "{\"FFlag A\": \"1\"}", "\"FFlag A\" isn't a valid flag name or value." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const file = temp / "import.json";
        // Clears the file of the previous case, or the "missing" case would import that one.
        std::filesystem::remove(file);
        if (c.content)
            test::write_file(file, *c.content);
        auto const result = perf::perf_import(file, environment);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), c.message);
        EXPECT_EQ(test::read_file(perf_file), perf_before);
        EXPECT_EQ(test::read_file(flag_file(folder)), perf::flag_file_text(flags));
    }
}

TEST_F(FlagSets, AnExportThatCannotBeWrittenSaysWhy)
{
    auto const result = perf::perf_export(temp / "no such folder" / "flags.json");
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "No such file or directory (os error 2)");
}

} // namespace
