#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RegistryKind { String, ExpandString, MultiString, Other };

struct RegistryValue {
    RegistryKind kind = RegistryKind::String;
    std::string text; // String and ExpandString (never expanded)
    std::vector<std::string> items; // MultiString
    bool operator==(RegistryValue const&) const = default;
};

// The current user's part of the registry, as far as the program uses it: keys under
// "Software\Classes". Key paths are relative to the user's hive ("Software\Classes\roblox") and
// compared without regard to ASCII case; the empty value name is a key's default value. Failures
// carry the system's error text.
class Registry {
public:
    virtual ~Registry() = default;
    // A missing key or value is an error.
    [[nodiscard]] virtual std::expected<RegistryValue, std::string> read(
        std::string_view key, std::string_view name) const = 0;
    // Creates the key and any missing parents; an existing key is left as it is.
    [[nodiscard]] virtual std::expected<void, std::string> create_key(std::string_view key) = 0;
    // Writes a string value into an existing key.
    [[nodiscard]] virtual std::expected<void, std::string> write_string(
        std::string_view key, std::string_view name, std::string_view text)
        = 0;
    // Removes the key with all its subkeys and values.
    [[nodiscard]] virtual std::expected<void, std::string> delete_tree(std::string_view key) = 0;
};

} // namespace platform
