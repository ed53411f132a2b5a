#pragma once

#include "platform/environment.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Why sealed bytes did not open.
struct OpenFailure {
    std::string reason;
    // They never will as things stand: there is no key, the key is not fit to use, or the bytes
    // were not sealed with this key (or were damaged since). Otherwise the key could not be had
    // just now.
    bool lasting = false;
};

// Bytes sealed so that only the current user of this machine can open them again, as the user's
// data protection does on Windows. A sealed blob opens only with the key it was sealed with; a
// damaged or foreign blob fails to open. Failures carry a short reason; what the user reads is
// `protection_failure_message`. Any thread may call either operation.
class ProtectedStorage {
public:
    virtual ~ProtectedStorage() = default;
    [[nodiscard]] virtual std::expected<std::string, std::string> protect(std::string_view plain) = 0;
    [[nodiscard]] virtual std::expected<std::string, OpenFailure> unprotect(std::string_view sealed) = 0;
};

// What the user reads when this system's protected storage cannot seal or open the saved sign-in,
// with the storage's reason.
[[nodiscard]] std::string protection_failure_message(std::string_view reason);

// The current user's protected storage on this system.
[[nodiscard]] std::shared_ptr<ProtectedStorage> user_protected_storage();

// Protected storage whose secret key is kept in `key_file`: made on the first protect (never on
// an unprotect), readable by its owner alone. A key that is not fit to use (a link, not a plain
// file, not 32 bytes, another user's, or open to anybody else) never seals or opens anything: a
// protect sets it aside as "<key_file>.unusable", readable by its owner alone, and makes a new one,
// so what was sealed with it no longer opens.
[[nodiscard]] std::shared_ptr<ProtectedStorage> key_file_protected_storage(std::filesystem::path key_file);

// Where the current user's key is kept: "vask/protected-storage.key" in the XDG config home,
// outside the data folder, so that a copy of that folder never carries the key beside what it
// sealed.
// Empty when the user's config folder cannot be worked out; protecting then fails.
[[nodiscard]] std::filesystem::path default_protection_key_file(Environment const& = process_environment());

} // namespace platform
