#pragma once

#include "platform/environment.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// Bytes sealed so that only the current user of this machine can open them again, as the user's
// data protection does on Windows. A sealed blob opens only with the key it was sealed with; a
// damaged or foreign blob fails to open. Failures carry a short reason for tests and logs; what
// the user reads is the caller's business. Any thread may call either operation.
class ProtectedStorage {
public:
    virtual ~ProtectedStorage() = default;
    [[nodiscard]] virtual std::expected<std::string, std::string> protect(std::string_view plain) = 0;
    [[nodiscard]] virtual std::expected<std::string, std::string> unprotect(std::string_view sealed) = 0;
};

// The current user's protected storage on this system.
[[nodiscard]] std::shared_ptr<ProtectedStorage> user_protected_storage();

// Protected storage whose secret key is kept in `key_file`: made on the first protect (never on
// an unprotect), readable by its owner alone, and refused when it is a link, belongs to another
// user or can be read by anybody else.
[[nodiscard]] std::shared_ptr<ProtectedStorage> key_file_protected_storage(std::filesystem::path key_file);

// Where the current user's key is kept: "vask/protected-storage.key" in the XDG config home,
// outside the data folder, so that a copy of that folder never carries the key beside what it
// sealed.
// Empty when the user's config folder cannot be worked out; protecting then fails.
[[nodiscard]] std::filesystem::path default_protection_key_file(Environment const& = process_environment());

} // namespace platform
