#include "perf/flag_file.h"

#include "perf_fixture.h"

#include <gtest/gtest.h>

using perf::FlagMap;

namespace {

class FlagFile : public test::PerfFixture { };

TEST_F(FlagFile, WritesTheClientsLayoutByteForByte)
{
    auto const folder = install_client();
    FlagMap const flags {
        { "FFlagDebugSkyGray", "true" },
        { "DFIntTextureQualityOverride", "3" },
        { "FStringName", "Grüße \"quoted\"\tand \\ slash" },
        { "FIntEmpty", "" },
    };
    ASSERT_TRUE(perf::perf_set_flags(flags, environment));

    EXPECT_EQ(test::read_file(flag_file(folder)),
        "{\n"
        "  \"DFIntTextureQualityOverride\": \"3\",\n"
        "  \"FFlagDebugSkyGray\": \"true\",\n"
        "  \"FIntEmpty\": \"\",\n"
        "  \"FStringName\": \"Grüße \\\"quoted\\\"\\tand \\\\ slash\"\n"
        "}");
    auto const stored = core::load_perf();
    EXPECT_EQ(stored.flags, flags);
    EXPECT_EQ(stored.flagsOwner, "version-1");
}

TEST_F(FlagFile, RefusesBadNamesAndValuesBeforeStoringAnything)
{
    auto const folder = install_client();
    core::Perf before;
    before.flags = { { "FFlagOld", "1" } };
    before.preset = "max";
    before.flagsOwner = "version-1";
    save(before);
    ASSERT_TRUE(perf::write_client_app_settings(environment));
    auto const file_before = test::read_file(flag_file(folder));

    auto const euros = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += "€";
        return text;
    };
    struct Case {
        std::string name;
        std::string value;
        bool accepted;
    };
    Case const cases[] = {
        { std::string(119, 'F'), "1", true },
        { std::string(120, 'F'), "1", false },
        { "", "1", false },
        { "FFlag-Hyphen", "1", false },
        { "FFlagÄ", "1", false },
        { "FFlag Space", "1", false },
        { "FFlag_Under_9", "1", true },
        { "FStringLong", std::string(199, 'v'), true },
        { "FStringLong", std::string(200, 'v'), false },
        // Counted in bytes: 66 three-byte characters fit, 67 do not.
        { "FStringWide", euros(66), true },
        { "FStringWide", euros(67), false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 20) + " = " + std::to_string(c.value.size()) + " bytes");
        auto const result = perf::perf_set_flags({ { "AFirst", "ok" }, { c.name, c.value } }, environment);
        if (c.accepted) {
            EXPECT_TRUE(result);
            EXPECT_EQ(core::load_perf().flags.at(c.name), c.value);
            save(before);
            ASSERT_TRUE(perf::write_client_app_settings(environment));
        } else {
            ASSERT_FALSE(result);
            // The name is given, not the value, even when only the value is too long.
            EXPECT_EQ(result.error(), "\"" + c.name + "\" isn't a valid flag name or value.");
            EXPECT_EQ(core::load_perf(), before);
            EXPECT_EQ(test::read_file(flag_file(folder)), file_before);
        }
    }
}

TEST_F(FlagFile, NamesTheFirstBadFlagInNameOrder)
{
    install_client();
    auto const result = perf::perf_set_flags({ { "b!", "1" }, { "a!", "1" }, { "Fine", "x" } }, environment);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "\"a!\" isn't a valid flag name or value.");
}

TEST_F(FlagFile, EmptyMapRemovesTheFileAndAnEmptyFolderOnly)
{
    auto const folder = install_client();
    ASSERT_TRUE(perf::perf_set_flags({ { "FFlagA", "true" } }, environment));
    ASSERT_TRUE(std::filesystem::exists(flag_file(folder)));
    auto perf = core::load_perf();
    perf.preset = "balanced";
    save(perf);

    ASSERT_TRUE(perf::perf_set_flags({}, environment));
    EXPECT_FALSE(std::filesystem::exists(flag_file(folder)));
    EXPECT_FALSE(std::filesystem::exists(folder / "ClientSettings"));
    EXPECT_TRUE(core::load_perf().flags.empty());
    EXPECT_EQ(core::load_perf().preset, "");

    // A folder that holds something else stays, with that file.
    ASSERT_TRUE(perf::perf_set_flags({ { "FFlagA", "true" } }, environment));
    test::write_file(folder / "ClientSettings" / "notes.txt", "mine");
    ASSERT_TRUE(perf::perf_set_flags({}, environment));
    EXPECT_FALSE(std::filesystem::exists(flag_file(folder)));
    EXPECT_EQ(test::read_file(folder / "ClientSettings" / "notes.txt"), "mine");

    // Nothing to remove is no failure either.
    EXPECT_TRUE(perf::perf_set_flags({}, environment));
}

TEST_F(FlagFile, TakesOverEachClientVersionsOwnFileOnce)
{
    auto const first = install_client("version-1");
    test::write_file(flag_file(first),
        R"({"FFlagA": true, "DFIntB": 5, "FStrNull": null, "FList": [1, "two"], "FObj": {"z": 1, "a": "é"}})");
    core::Perf stored;
    stored.flags = { { "DFIntB", "7" } };
    save(stored);

    ASSERT_TRUE(perf::write_client_app_settings(environment));
    auto perf = core::load_perf();
    EXPECT_EQ(perf.flags,
        (FlagMap { { "DFIntB", "7" }, { "FFlagA", "true" }, { "FList", "[1,\"two\"]" }, { "FObj", "{\"a\":\"é\",\"z\":1}" },
            { "FStrNull", "null" } }));
    EXPECT_EQ(perf.flagsOwner, "version-1");
    EXPECT_EQ(test::read_file(flag_file(first)), perf::flag_file_text(perf.flags));

    // The same version is not read again: a flag added by hand meanwhile is overwritten.
    test::write_file(flag_file(first), R"({"FFlagByHand": "1"})");
    ASSERT_TRUE(perf::write_client_app_settings(environment));
    EXPECT_EQ(core::load_perf().flags.count("FFlagByHand"), 0u);
    EXPECT_EQ(test::read_file(flag_file(first)), perf::flag_file_text(perf.flags));

    // A new client version brings its own file, taken over once more.
    auto const second = install_client("version-2");
    test::write_file(flag_file(second), R"({"FFlagNew": "on", "FFlagNew": "last", "DFIntB": "1"})");
    ASSERT_TRUE(perf::write_client_app_settings(environment));
    perf = core::load_perf();
    EXPECT_EQ(perf.flagsOwner, "version-2");
    EXPECT_EQ(perf.flags.at("FFlagNew"), "last");
    EXPECT_EQ(perf.flags.at("DFIntB"), "7");
}

// Flags that no cloud copy could carry, nor the Performance page save again, stay in the client's
// file, where someone else put them, and never reach perf.json; the page is told why.
TEST_F(FlagFile, FlagsTheRulesRefuseAreLeftInTheClientsFileAndNotTakenOver)
{
    auto const folder = install_client("version-1");
    std::string const long_value(300, 'v');
    test::write_file(flag_file(folder),
        R"({"FFlagGood": "1", "Bad Name!": [1, 2], "FStringLong": ")" + long_value + R"(", "FIntObj": {"a": 1}})");
    save_flags({ { "DFIntB", "7" } });

    ASSERT_TRUE(perf::write_client_app_settings(environment));
    EXPECT_EQ(
        core::load_perf().flags, (FlagMap { { "DFIntB", "7" }, { "FFlagGood", "1" }, { "FIntObj", "{\"a\":1}" } }));
    auto const left = [&](std::string const& stored) {
        return "  \"Bad Name!\": [\n    1,\n    2\n  ],\n" + stored + "  \"FStringLong\": \"" + long_value + "\"\n";
    };
    EXPECT_EQ(test::read_file(flag_file(folder)),
        "{\n" + left("  \"DFIntB\": \"7\",\n  \"FFlagGood\": \"1\",\n  \"FIntObj\": \"{\\\"a\\\":1}\",\n") + "}");
    auto found = perf::flags_left_in_client(environment);
    EXPECT_EQ(found.file, flag_file(folder));
    EXPECT_EQ(found.flags,
        (std::vector<perf::LeftFlag> { { "Bad Name!", "its name isn't 1 to 119 letters, digits or \"_\"" },
            { "FStringLong", "its value is 300 bytes long, more than 199" } }));
    EXPECT_EQ(perf::flags_left_notice(found),
        "Roblox's flag file " + flag_file(folder).string()
            + " still holds Bad Name!, FStringLong, which Vask doesn't keep and leaves to you: remove those lines "
              "there "
              "to run Roblox without them.");

    // They stay through later writes, also when no flag of Vask's is left.
    ASSERT_TRUE(perf::perf_set_flags({}, environment));
    EXPECT_EQ(test::read_file(flag_file(folder)), "{\n" + left("") + "}");
    EXPECT_EQ(perf::flags_left_in_client(environment).flags.size(), 2u);

    // A flag that Vask sets under the same name replaces the one left there.
    ASSERT_TRUE(perf::perf_set_flags({ { "FStringLong", "short" } }, environment));
    EXPECT_EQ(perf::flags_left_in_client(environment).flags,
        (std::vector<perf::LeftFlag> { { "Bad Name!", "its name isn't 1 to 119 letters, digits or \"_\"" } }));
    EXPECT_NE(test::read_file(flag_file(folder)).find("\"FStringLong\": \"short\""), std::string::npos);
}

// The page tells the player which lines of the client's file the next start of the game (or flag
// change) writes over: they are the player's to keep by adding them to the stored flags.
TEST_F(FlagFile, NamesTheLinesTheNextWriteReplaces)
{
    EXPECT_TRUE(perf::flags_foreign_in_client(environment).empty()) << "no client, no file";
    auto const folder = install_client("version-1");
    test::write_file(flag_file(folder), R"({"FFlagTheirs": "1", "DFIntB": 5})");
    save_flags({ { "DFIntB", "7" } });
    // Not yet taken over: their flag joins the stored ones at the next write, only the other value goes.
    EXPECT_EQ(perf::flags_foreign_in_client(environment), (std::vector<perf::ForeignFlag> { { "DFIntB", "5", "7" } }));
    ASSERT_TRUE(perf::write_client_app_settings(environment));
    EXPECT_TRUE(perf::flags_foreign_in_client(environment).empty());

    // Another tool writes into the file Vask has taken over.
    auto stored = core::load_perf();
    stored.flags["FStringLong"] = "short";
    stored.flags["FIntMissing"] = "2";
    save(stored);
    std::string const long_value(300, 'v');
    test::write_file(flag_file(folder),
        R"({"DFIntB": "7", "FFlagTheirs": 1, "DFIntTaskSchedulerTargetFps": 240, "FFlagDebugGraphicsPreferVulkan": )"
        R"("true", "Bad Name!": "1", "FStringLong": ")"
            + long_value + R"("})");
    EXPECT_EQ(perf::flags_foreign_in_client(environment),
        (std::vector<perf::ForeignFlag> {
            { "DFIntTaskSchedulerTargetFps", "240", std::nullopt },
            { "FFlagDebugGraphicsPreferVulkan", "true", std::nullopt },
            // Refused by the rules, yet replaced by the stored flag of its name: not left to the player.
            { "FStringLong", long_value, "short" },
        }));
    EXPECT_EQ(perf::flags_left_in_client(environment).flags,
        (std::vector<perf::LeftFlag> { { "Bad Name!", "its name isn't 1 to 119 letters, digits or \"_\"" } }));

    // What was named is what the next write replaces, and nothing else.
    ASSERT_TRUE(perf::write_client_app_settings(environment));
    EXPECT_TRUE(perf::flags_foreign_in_client(environment).empty());
    auto const text = test::read_file(flag_file(folder));
    EXPECT_EQ(text.find("DFIntTaskSchedulerTargetFps"), std::string::npos) << text;
    EXPECT_EQ(text.find("FFlagDebugGraphicsPreferVulkan"), std::string::npos) << text;
    EXPECT_NE(text.find("\"FStringLong\": \"short\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"Bad Name!\": \"1\""), std::string::npos) << text;
}

// perf.json written before the rules may hold a flag they refuse: the page sends it back with
// every change, and only a change of that flag itself is held to them.
TEST_F(FlagFile, AFlagStoredBeforeTheRulesDoesNotStopOtherChanges)
{
    install_client();
    save_flags({ { "Bad Name!", "1" }, { "FFlagA", "1" } });
    EXPECT_TRUE(perf::perf_set_flags({ { "Bad Name!", "1" }, { "FFlagA", "2" } }, environment));
    EXPECT_EQ(core::load_perf().flags.at("FFlagA"), "2");
    auto const changed = perf::perf_set_flags({ { "Bad Name!", "2" }, { "FFlagA", "3" } }, environment);
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error(), "\"Bad Name!\" isn't a valid flag name or value.");
    EXPECT_EQ(core::load_perf().flags.at("FFlagA"), "2");
    EXPECT_TRUE(perf::perf_set_flags({ { "FFlagA", "3" } }, environment));
    EXPECT_EQ(core::load_perf().flags, (FlagMap { { "FFlagA", "3" } }));
}

// A flag file far larger than perf.json may be would leave a perf.json that reads as the defaults,
// the session options gone with it, and the take-over repeated on every call.
TEST_F(FlagFile, AFlagFileTooLargeToKeepIsLeftAsItIsAndNothingIsTakenOver)
{
    auto const folder = install_client("version-1");
    std::string flags = "{";
    for (int i = 0; flags.size() < 5 * 1024 * 1024; ++i)
        flags += (i ? ",\n  \"FStringFlag" : "\n  \"FStringFlag") + std::to_string(i) + "\": \"" + std::string(180, 'v') + "\"";
    flags += "\n}";
    test::write_file(flag_file(folder), flags);
    core::Perf stored;
    stored.flags = { { "DFIntB", "7" } };
    stored.powerBoost = true;
    stored.closeApps = { "Discord.exe" };
    save(stored);
    auto const before = test::read_file(perf_file);

    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        auto result = perf::write_client_app_settings(environment);
        ASSERT_FALSE(result);
        EXPECT_TRUE(result.error().starts_with("Roblox's flag file " + flag_file(folder).string()
            + " holds more flags than Vask can keep. The performance settings would take "))
            << result.error();
        EXPECT_TRUE(result.error().ends_with("Roblox's file was left as it is.")) << result.error();
        EXPECT_EQ(test::read_file(perf_file), before);
        EXPECT_EQ(core::load_perf(), stored);
        EXPECT_TRUE(test::read_file(flag_file(folder)) == flags);
    }
}

TEST_F(FlagFile, ForeignFilesThatHoldNoObjectAreReplaced)
{
    std::string const contents[] = { "[1, 2]", "not json", "", "\xEF\xBB\xBF{\"FFlagBom\": \"1\"}", "{\"a\": \"\xFF\"}" };
    int version = 0;
    for (auto const& content : contents) {
        SCOPED_TRACE(content);
        auto const folder = install_client("version-" + std::to_string(++version));
        test::write_file(flag_file(folder), content);
        save_flags({ { "FFlagMine", "1" } });

        ASSERT_TRUE(perf::write_client_app_settings(environment));
        EXPECT_EQ(core::load_perf().flags, (FlagMap { { "FFlagMine", "1" } }));
        EXPECT_EQ(core::load_perf().flagsOwner, folder.filename().string());
        EXPECT_EQ(test::read_file(flag_file(folder)), "{\n  \"FFlagMine\": \"1\"\n}");
    }
}

TEST_F(FlagFile, WithoutAClientTheFlagsAreStoredAndTheCallFails)
{
    auto const result = perf::perf_set_flags({ { "FFlagA", "true" } }, environment);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Roblox isn't installed.");
    EXPECT_EQ(core::load_perf().flags, (FlagMap { { "FFlagA", "true" } }));
    EXPECT_EQ(core::load_perf().flagsOwner, "");
}

TEST_F(FlagFile, FindsTheClientsFolderAndFileWhateverTheirCase)
{
    auto const folder = install_client();
    test::write_file(folder / "clientsettings" / "clientappsettings.json", R"({"FFlagTheirs": "1"})");

    // The client's file is the one taken over and written; no second folder appears.
    ASSERT_TRUE(perf::perf_set_flags({ { "FFlagMine", "2" } }, environment));
    EXPECT_FALSE(std::filesystem::exists(folder / "ClientSettings"));
    EXPECT_EQ(test::read_file(folder / "clientsettings" / "clientappsettings.json"),
        "{\n  \"FFlagMine\": \"2\",\n  \"FFlagTheirs\": \"1\"\n}");

    ASSERT_TRUE(perf::perf_set_flags({}, environment));
    EXPECT_FALSE(std::filesystem::exists(folder / "clientsettings"));
}

TEST_F(FlagFile, AFailedWriteIsReportedAfterTheFlagsWereSaved)
{
    auto const folder = install_client();
    // A file where the folder should be: the folder cannot be made.
    test::write_file(folder / "ClientSettings", "in the way");
    auto const result = perf::perf_set_flags({ { "FFlagA", "true" } }, environment);
    ASSERT_FALSE(result);
    EXPECT_NE(result.error().find("os error"), std::string::npos) << result.error();
    EXPECT_EQ(core::load_perf().flags, (FlagMap { { "FFlagA", "true" } }));
    EXPECT_EQ(test::read_file(folder / "ClientSettings"), "in the way");
}

} // namespace
