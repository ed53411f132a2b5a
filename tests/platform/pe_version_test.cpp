/*
 * Builds PE files in memory, writes them to a temporary folder and checks which file version text
 * is read from their version resource. The version is taken from the string block named by the
 * first translation, and a missing piece on the way there gives no value instead of an error. The
 * last test feeds in damaged and shortened files, where only the reader's survival counts.
 */
#include "platform/pe_version.h"
#include "support/pe_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

std::optional<std::u16string> version_of(test::TempDir const& temp, std::string const& bytes)
{
    // Each call overwrites the same file, so a test can go through many contents with one
    // temporary folder.
    auto const file = temp / "RobloxPlayerBeta.exe";
    test::write_file(file, bytes);
    return platform::pe_file_version(file);
}

TEST(PeFileVersion, ReadsTheFileVersionOfTheFirstTranslation)
{
    test::TempDir temp;
    // The NUL is part of the expected text: the reader returns it and does not trim it.
    auto const text = std::u16string(u"0, 693, 0, 6930618") + u'\0';
    EXPECT_EQ(version_of(temp, test::build_pe_with_file_version(text)), text);
}

TEST(PeFileVersion, FindsNothingWithoutAVersionResourceOrPeFile)
{
    test::TempDir temp;
    EXPECT_EQ(version_of(temp, test::build_pe()), std::nullopt);
    EXPECT_EQ(version_of(temp, "MZ"), std::nullopt);
    EXPECT_EQ(version_of(temp,
                  "\x7f"
                  "ELF and more bytes"),
        std::nullopt);
    EXPECT_EQ(version_of(temp, ""), std::nullopt);
    EXPECT_EQ(platform::pe_file_version(temp / "missing.exe"), std::nullopt);
}

TEST(PeFileVersion, UsesOnlyTheFirstTranslation)
{
    test::TempDir temp;
    // A translation's language and code page, written as eight hex digits, name its block: 0x0409
    // and 0x04B0 give 040904b0. That block has no FileVersion here, and the one in the second
    // translation's block must not stand in for it.
    test::VersionResource resource {
        { { 0x0409, 0x04B0 }, { 0x0407, 0x04B0 } },
        {
            { u"040904b0", { { u"ProductVersion", u"1, 2" } } },
            { u"040704b0", { { u"FileVersion", u"9, 9" } } },
        },
    };
    EXPECT_EQ(version_of(temp, test::build_pe(resource)), std::nullopt);
}

TEST(PeFileVersion, MatchesBlockNamesWithoutRegardToCase)
{
    test::TempDir temp;
    test::VersionResource resource { { { 0x0409, 0x04B0 } }, { { u"040904B0", { { u"fileversion", u"1.2" } } } } };
    EXPECT_EQ(version_of(temp, test::build_pe(resource)), u"1.2");
}

TEST(PeFileVersion, NeedsATranslationAndAText)
{
    test::TempDir temp;
    test::VersionResource no_translation { {}, { { u"040904b0", { { u"FileVersion", u"1.2" } } } } };
    EXPECT_EQ(version_of(temp, test::build_pe(no_translation)), std::nullopt);
    // An entry that is present but empty counts as no version.
    test::VersionResource empty_text { { { 0x0409, 0x04B0 } }, { { u"040904b0", { { u"FileVersion", u"" } } } } };
    EXPECT_EQ(version_of(temp, test::build_pe(empty_text)), std::nullopt);
}

TEST(PeFileVersion, SurvivesDamagedFiles)
{
    test::TempDir temp;
    auto const good = test::build_pe_with_file_version(u"1, 2, 3, 4");
    // Every byte of the headers and the resource tree, set to values that break offsets and
    // lengths: the reader must neither crash nor read out of bounds (the sanitizers watch).
    for (std::size_t at = 0; at < good.size(); ++at) {
        // Three values for each byte, one byte at a time, always starting from the good file. What
        // is read does not matter, so the result is dropped.
        for (unsigned char value : { 0x00, 0x7F, 0xFF }) {
            auto damaged = good;
            damaged[at] = static_cast<char>(value);
            (void)version_of(temp, damaged);
        }
    }
    for (std::size_t size = 0; size < good.size(); size += 7)
        (void)version_of(temp, good.substr(0, size));
}

} // namespace
