/*
 * Checks signature verification against fixture files: verify_minisign takes a package, a
 * signature file and a key and gives back the trusted comment, which check_signed_version then
 * compares with the version the feed announced. One table of verdicts drives two tests, the first
 * comparing our result with the expected message and the second comparing it with the minisign
 * program. The remaining tests cover malformed signature files, malformed key settings and the
 * version rule by itself. The fixtures are only read, never written.
 */
#include "update/minisign.h"

#include "update_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

using update_test::fixture;
using update_test::fixture_path;

// Returns a value, so it cannot use the ASSERT macros, which need a void function. A key that
// fails to read is reported here, and the caller goes on with an empty key instead of reading a
// result that holds none.
update::MinisignKey test_key()
{
    auto key = update::read_public_key(update_test::test_public_key());
    EXPECT_TRUE(key) << key.error();
    return key.value_or(update::MinisignKey {});
}

// One row pairs a package with a signature, both as names of fixture files and not as their
// contents.
struct Verdict {
    std::string_view package;
    std::string_view signature;
    // The message when the signature or its version is refused; empty when the release is accepted.
    std::string_view refusal;
};

// Shared by two rows: a signature that names only another version, and one with two version
// fields, where the message names the one that differs.
constexpr std::string_view OTHER_VERSION_MESSAGE
    = "The update was signed for version 0.4.0 but the update endpoint announced version 0.3.0. The endpoint "
      "response may have been tampered with to force installing a different release.";

// Every fixture against the release "0.3.0" of the feed.
constexpr Verdict VERDICTS[] = {
    { "installer.sh", "prehashed-0.3.0.minisig", "" },
    { "installer.sh", "legacy-0.3.0.minisig", "" },
    { "installer.sh", "no-version.minisig",
        "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
        "requires. Re-sign and re-publish this release, or disable `requireSignedVersion`." },
    { "installer.sh", "version-0.4.0.minisig", OTHER_VERSION_MESSAGE },
    { "installer.sh", "two-versions.minisig", OTHER_VERSION_MESSAGE },
    { "installer.sh", "prehashed-0.1.0.minisig",
        "The update was signed for version 0.1.0 but the update endpoint announced version 0.3.0. The endpoint "
        "response may have been tampered with to force installing a different release." },
    { "installer.sh", "other-key-0.3.0.minisig", "The update was signed with a key that this version does not trust." },
    { "installer-flipped.sh", "prehashed-0.3.0.minisig", "The update signature does not match the downloaded package." },
    { "installer-flipped.sh", "legacy-0.3.0.minisig", "The update signature does not match the downloaded package." },
    { "installer.sh", "edited-comment.minisig", "The trusted comment of the update signature was altered." },
    { "installer.sh", "unknown-algorithm.minisig", "The update signature uses an algorithm this version does not know." },
};

// Goes through the same two steps in order: the signature first, then the version inside the
// comment it vouches for. The first step that fails supplies the message, so a row whose signature
// is bad never reaches the version rule. The announced version is fixed at 0.3.0 and a signed
// version is required.
std::expected<void, std::string> verdict(Verdict const& c)
{
    auto comment = update::verify_minisign(fixture(c.package), fixture(c.signature), test_key());
    if (!comment)
        return std::unexpected(comment.error());
    return update::check_signed_version(*comment, "0.3.0", update::SignedVersion::Required);
}

TEST(Minisign, FixturesMadeByMinisignGetTheirVerdicts)
{
    for (auto const& c : VERDICTS) {
        SCOPED_TRACE(std::string(c.package) + " with " + std::string(c.signature));
        auto result = verdict(c);
        // An accepted row has no message to compare. For a refused one, an unexpected success is
        // turned into the text "accepted", so that the failure output shows it beside the expected
        // message.
        if (c.refusal.empty())
            EXPECT_TRUE(result) << result.error();
        else
            EXPECT_EQ(result ? std::string("accepted") : result.error(), c.refusal);
    }
}

TEST(Minisign, MinisignItselfAgreesOnTheSignatures)
{
    // The shell's own lookup ends with 0 only when it finds the program. Without it there is
    // nothing to compare with, and the test skips.
    if (std::system("command -v minisign >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "minisign is not installed";
    for (auto const& c : VERDICTS) {
        SCOPED_TRACE(std::string(c.package) + " with " + std::string(c.signature));
        // minisign checks the signature and its trusted comment, not the version inside it.
        auto const comment = update::verify_minisign(fixture(c.package), fixture(c.signature), test_key());
        // The paths stand in single quotes so that spaces in them survive the shell.
        auto const command = "minisign -V -q -p '" + fixture_path("test.pub").string() + "' -m '"
            + fixture_path(c.package).string() + "' -x '" + fixture_path(c.signature).string() + "' >/dev/null 2>&1";
        // Only agreement is checked, not the reason. The version-0.4.0 row, for one, must be
        // accepted by both sides, since its refusal in the table comes from the later version
        // step.
        EXPECT_EQ(std::system(command.c_str()) == 0, comment.has_value());
    }
}

TEST(Minisign, TrustedCommentComesBackOnlyWhenVerified)
{
    // The comment comes back without its "trusted comment: " label and with its tabs kept, which
    // is the form check_signed_version takes.
    auto comment = update::verify_minisign(fixture("installer.sh"), fixture("legacy-0.3.0.minisig"), test_key());
    ASSERT_TRUE(comment) << comment.error();
    EXPECT_EQ(*comment, "timestamp:1700000000\tfile:installer.sh\tversion:0.3.0");
}

TEST(Minisign, SignatureFilesInOtherShapesAreRefused)
{
    auto const good = fixture("prehashed-0.3.0.minisig");
    // The same file with each line break turned into CR LF. This shape and the one without the
    // last line break must still verify, unlike the cases further down.
    auto const with_crlf = [&] {
        std::string text;
        for (char c : good)
            text += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return text;
    }();
    // Cuts one character, the line break that ends the file.
    auto const without_final_break = good.substr(0, good.size() - 1);
    EXPECT_TRUE(update::verify_minisign(fixture("installer.sh"), with_crlf, test_key()));
    EXPECT_TRUE(update::verify_minisign(fixture("installer.sh"), without_final_break, test_key()));

    struct Case {
        std::string name;
        std::string file;
    };
    // The end of the first line, so first_break + 1 is where the signature line starts. The cases
    // use it to cut the file after its second line, to replace the first line by "x", and to put a
    // "!" in front of the signature.
    auto const first_break = good.find('\n');
    std::vector<Case> const cases {
        { "empty", "" },
        { "lines missing", good.substr(0, good.find('\n', first_break + 1)) },
        { "no untrusted comment", "x" + good.substr(first_break) },
        { "no trusted comment", [&] {
             auto text = good;
             text.replace(text.find("trusted comment: "), 17, "comment: ");
             return text;
         }() },
        { "signature line not Base64", [&] {
             auto text = good;
             text.insert(first_break + 1, "!");
             return text;
         }() },
        { "an extra line", good + "more\n" },
    };
    // The cases differ in what is broken but share one message: a file of the wrong shape is
    // refused as such, apart from the verdicts on well-formed files in the table.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = update::verify_minisign(fixture("installer.sh"), c.file, test_key());
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "The update signature is not a minisign signature.");
    }
}

TEST(Minisign, PublicKeySettingMustBeAMinisignKeyFile)
{
    auto const key = test_key();
    // The fixture is the readable key file, while test_key() reads the setting. Comparing the two
    // shows that both carry the same key.
    auto const file = fixture("test.pub");
    EXPECT_EQ(file.substr(0, 38), "untrusted comment: minisign public key");
    // The key id of the file's comment is the one read from the key line (byte order reversed).
    char id[17] {};
    // Each byte gives two digits, so the 16 digits plus the terminator fill the array. The loop
    // starts from the last byte: a key id that ends in 0xAB prints as "AB...". Every call also
    // writes a terminator, which the next one overwrites.
    for (std::size_t i = 0; i < key.key_id.size(); ++i)
        std::snprintf(id + 2 * i, 3, "%02X", key.key_id[key.key_id.size() - 1 - i]);
    // Position 39 skips the 38 characters compared above and the space after them.
    EXPECT_EQ(file.substr(39, 16), id);

    struct Case {
        std::string name;
        std::string setting;
    };
    std::vector<Case> const cases {
        { "empty", "" },
        { "not Base64", "not base64!" },
        { "the key line alone", "UldR" },
        // The Base64 of "untrusted comment: x\nAAAA\n": a key line of the wrong length.
        { "short key line", "dW50cnVzdGVkIGNvbW1lbnQ6IHgKQUFBQQo=" },
    };
    // Wherever the reading fails, the caller gets the same message, so it need not tell the cases
    // apart.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto read = update::read_public_key(c.setting);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), "The updater's public key is not a minisign public key.");
    }
}

TEST(SignedVersion, EveryVersionFieldMustNameTheAnnouncedVersion)
{
    struct Case {
        std::string_view comment;
        std::string_view announced;
        // Decides what a comment without a version field means: refused when Required, accepted
        // when Optional.
        update::SignedVersion rule;
        bool accepted;
    };
    // One matching field does not make up for another that differs, as 0.3.0 beside 0.3.1 shows.
    // Build metadata counts, so 0.3.0+b is not 0.3.0, and a space after the colon spoils the
    // match. Optional only forgives a missing field: a field that names 0.4.0 is refused under
    // either rule.
    constexpr Case cases[] = {
        { "timestamp:1\tversion:0.3.0", "0.3.0", update::SignedVersion::Required, true },
        { "version:0.3.0", "0.3.0", update::SignedVersion::Required, true },
        { "version:0.3.0\tversion:0.3.0", "0.3.0", update::SignedVersion::Required, true },
        { "version:0.3.0\tversion:0.3.1", "0.3.0", update::SignedVersion::Required, false },
        { "version:0.3.0+b", "0.3.0", update::SignedVersion::Required, false },
        { "version: 0.3.0", "0.3.0", update::SignedVersion::Required, false },
        { "version:release-3", "release-3", update::SignedVersion::Required, true }, // not semantic: as text
        { "timestamp:1", "0.3.0", update::SignedVersion::Required, false },
        { "timestamp:1", "0.3.0", update::SignedVersion::Optional, true },
        { "Version:0.4.0", "0.3.0", update::SignedVersion::Optional, true }, // field names are exact
        { "version:0.4.0", "0.3.0", update::SignedVersion::Optional, false },
        { "", "0.3.0", update::SignedVersion::Required, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.comment) + " / " + std::string(c.announced));
        EXPECT_EQ(update::check_signed_version(c.comment, c.announced, c.rule).has_value(), c.accepted);
    }
}

} // namespace
