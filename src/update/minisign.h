#pragma once

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

// minisign signatures over update packages, checked with libsodium. Both signature kinds that
// minisign writes are accepted: "ED" (Ed25519 over the BLAKE2b-512 hash of the file, the default)
// and the legacy "Ed" (Ed25519 over the file itself). Any thread.
namespace update {

struct MinisignKey {
    std::array<unsigned char, 8> key_id {};
    std::array<unsigned char, 32> public_key {};
};

// Standard, padded Base64 to bytes; none for anything else (white space included).
[[nodiscard]] std::optional<std::string> decode_base64(std::string_view text);

// Reads the updater's public key setting: the Base64 text of the key file that minisign writes
// (an "untrusted comment:" line and the key line).
[[nodiscard]] std::expected<MinisignKey, std::string> read_public_key(std::string_view setting);

// Checks `signature_file` (the text of a ".minisig" file) over `data`: the key id, the signature
// of the data and the global signature that binds the trusted comment to it. Returns the trusted
// comment, which can be relied on only after this succeeded.
[[nodiscard]] std::expected<std::string, std::string> verify_minisign(
    std::string_view data, std::string_view signature_file, MinisignKey const&);

enum class SignedVersion { Required, Optional };

// The version that a verified trusted comment states: it is split at tab characters, and every
// field "version:<v>" must name `announced` (compared as semantic versions when both read as
// such, else as text). Without such a field the signature is refused when one is required.
[[nodiscard]] std::expected<void, std::string> check_signed_version(
    std::string_view trusted_comment, std::string_view announced, SignedVersion);

} // namespace update
