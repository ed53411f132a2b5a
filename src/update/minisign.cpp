/*
 * Decodes minisign keys and signature files, checks the two Ed25519 signatures of a package and
 * then the version named in its trusted comment. Text passes through `decode_base64` and
 * `file_lines` before its bytes are compared, and `read_public_key` yields the key that
 * `verify_minisign` takes. `check_signed_version` checks no signature itself, so it must be given
 * the comment that `verify_minisign` returned. Calls share nothing but the one-time start of
 * libsodium.
 */
#include "update/minisign.h"

#include "update/version_rule.h"

#include <sodium.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace update {

namespace {

constexpr std::size_t SIGNATURE_BYTES = crypto_sign_BYTES; // 64
// 2 + 8 + 32 = 42 bytes, so the key id starts at offset 2 and the key at offset 10. A signature
// line has the same head, followed by 64 signature bytes: 74 in all.
constexpr std::size_t KEY_LINE_BYTES = 2 + 8 + crypto_sign_PUBLICKEYBYTES; // algorithm, key id, key
constexpr std::size_t SIGNATURE_LINE_BYTES = 2 + 8 + SIGNATURE_BYTES;
constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment:";
// The closing space belongs to the prefix, because the global signature covers the comment text
// that starts right after it.
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

void init_sodium()
{
    // Threads that arrive during the first call wait here until it ends, so none uses libsodium
    // half initialised.
    static std::once_flag once;
    // sodium_init only fails when the system offers no randomness, which verification never needs.
    std::call_once(once, [] { [[maybe_unused]] int const ready = sodium_init(); });
}

// The lines of a key or signature file; a final line break is optional and "\r\n" counts as one.
std::vector<std::string_view> file_lines(std::string_view text)
{
    // The lines are views into `text`, so the caller must keep the decoded file alive while using
    // them.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        lines.push_back(line);
        // "a\nb\n" gives two lines, since nothing is left after the last break, but "a\n\n" gives
        // "a" and an empty line. Empty text gives no lines, which the callers' line counts then
        // refuse.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

unsigned char const* bytes_of(std::string_view text)
{
    return reinterpret_cast<unsigned char const*>(text.data());
}

} // namespace

std::optional<std::string> decode_base64(std::string_view text)
{
    init_sodium();
    // Four characters carry three bytes, and the extra 3 covers a cut-off group. The 88 characters
    // of a 64-byte signature get a buffer of 69 bytes, trimmed to the real length below.
    std::string bytes(text.size() / 4 * 3 + 3, '\0');
    std::size_t length = 0;
    char const* end = nullptr;
    // No characters are set to be skipped, and because `end` is passed, libsodium reports success
    // even when it stops early at a foreign character. Comparing `end` with the end of the text is
    // what refuses "QUJD\n".
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
            nullptr, &length, &end, sodium_base64_VARIANT_ORIGINAL)
            != 0
        || end != text.data() + text.size())
        return std::nullopt;
    bytes.resize(length);
    return bytes;
}

std::expected<MinisignKey, std::string> read_public_key(std::string_view setting)
{
    std::string const invalid = "The updater's public key is not a minisign public key.";
    // The setting is Base64 twice over: the outer layer wraps the whole file, and the second line
    // inside it is Base64 again.
    auto file = decode_base64(setting);
    if (!file)
        return std::unexpected(invalid);
    auto const lines = file_lines(*file);
    if (lines.size() != 2 || !lines[0].starts_with(UNTRUSTED_PREFIX))
        return std::unexpected(invalid);
    auto key_line = decode_base64(lines[1]);
    // The exact size is checked first, which keeps the fixed-offset copies below within the 42
    // bytes.
    if (!key_line || key_line->size() != KEY_LINE_BYTES || key_line->substr(0, 2) != "Ed")
        return std::unexpected(invalid);
    MinisignKey key;
    std::memcpy(key.key_id.data(), key_line->data() + 2, key.key_id.size());
    std::memcpy(key.public_key.data(), key_line->data() + 10, key.public_key.size());
    return key;
}

std::expected<std::string, std::string> verify_minisign(
    std::string_view data, std::string_view signature_file, MinisignKey const& key)
{
    init_sodium();
    auto const lines = file_lines(signature_file);
    // The four lines are the untrusted comment, the signature line, the trusted comment and the
    // global signature. No signature covers the first, so only its prefix is looked at.
    if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) || !lines[2].starts_with(TRUSTED_PREFIX))
        return std::unexpected(std::string("The update signature is not a minisign signature."));
    auto signature_line = decode_base64(lines[1]);
    auto global_signature = decode_base64(lines[3]);
    if (!signature_line || signature_line->size() != SIGNATURE_LINE_BYTES || !global_signature
        || global_signature->size() != SIGNATURE_BYTES)
        return std::unexpected(std::string("The update signature is not a minisign signature."));

    auto const algorithm = std::string_view(*signature_line).substr(0, 2);
    if (algorithm != "ED" && algorithm != "Ed")
        return std::unexpected(std::string("The update signature uses an algorithm this version does not know."));
    // The key id only says which key was used and gives a mismatch its own message. The proof is
    // the signature check below.
    if (std::memcmp(signature_line->data() + 2, key.key_id.data(), key.key_id.size()) != 0)
        return std::unexpected(std::string("The update was signed with a key that this version does not trust."));
    auto const signature = std::string_view(*signature_line).substr(10);

    // Declared outside the branch because `signed_bytes` may point into it until the signature has
    // been checked.
    std::array<unsigned char, crypto_generichash_BYTES_MAX> digest {};
    std::string_view signed_bytes = data;
    if (algorithm == "ED") {
        crypto_generichash(digest.data(), digest.size(), bytes_of(data), data.size(), nullptr, 0);
        signed_bytes = std::string_view(reinterpret_cast<char const*>(digest.data()), digest.size());
    }
    if (crypto_sign_verify_detached(bytes_of(signature), bytes_of(signed_bytes), signed_bytes.size(),
            key.public_key.data())
        != 0)
        return std::unexpected(std::string("The update signature does not match the downloaded package."));

    auto const trusted_comment = lines[2].substr(TRUSTED_PREFIX.size());
    // The global signature covers the 64 raw signature bytes followed by the comment without its
    // prefix or line break, so a 20-character comment makes an 84-byte message. This stops a
    // comment from being moved to another signature.
    std::string global_message(signature);
    global_message += trusted_comment;
    if (crypto_sign_verify_detached(bytes_of(*global_signature), bytes_of(global_message), global_message.size(),
            key.public_key.data())
        != 0)
        return std::unexpected(std::string("The trusted comment of the update signature was altered."));
    return std::string(trusted_comment);
}

std::expected<void, std::string> check_signed_version(
    std::string_view trusted_comment, std::string_view announced, SignedVersion rule)
{
    constexpr std::string_view FIELD = "version:";
    auto const announced_version = parse_semantic_version(announced);
    bool stated = false;
    while (true) {
        auto const tab = trusted_comment.find('\t');
        auto const field = trusted_comment.substr(0, tab);
        if (field.starts_with(FIELD)) {
            stated = true;
            auto const signed_text = field.substr(FIELD.size());
            auto const signed_version = parse_semantic_version(signed_text);
            // When only one side reads as a semantic version, the raw texts are compared, and they
            // must match exactly.
            bool const same = signed_version && announced_version ? *signed_version == *announced_version
                                                                  : signed_text == announced;
            // One mismatch ends the check, so a comment naming two different versions cannot pass.
            if (!same)
                return std::unexpected("The update was signed for version " + std::string(signed_text)
                    + " but the update endpoint announced version " + std::string(announced)
                    + ". The endpoint response may have been tampered with to force installing a different release.");
        }
        if (tab == std::string_view::npos)
            break;
        trusted_comment.remove_prefix(tab + 1);
    }
    // `rule` matters only when no version field was found; a wrong version is refused above under
    // either setting.
    if (!stated && rule == SignedVersion::Required)
        return std::unexpected(std::string(
            "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
            "requires. Re-sign and re-publish this release, or disable `requireSignedVersion`."));
    return {};
}

} // namespace update
