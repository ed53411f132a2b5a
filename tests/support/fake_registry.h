#pragma once

#include "platform/registry.h"

#include <map>
#include <optional>
#include <set>
#include <string>

namespace test {

// An in-memory registry with the system's rules: keys and value names without regard to ASCII
// case, parents created with their keys, writes only into existing keys. Writes into a key in
// `refused_keys` (or every write when `refuse_writes`) fail with `refusal`.
struct FakeRegistry final : platform::Registry {
    bool refuse_writes = false;
    std::set<std::string> refused_keys; // lower case
    std::string refusal = "Access is denied. (os error 5)";

    // Lower-case key path → lower-case value name → value.
    std::map<std::string, std::map<std::string, platform::RegistryValue>> keys;

    // Test helpers: put a value in place (creating its key), look one up.
    void put(std::string const& key, std::string const& name, platform::RegistryValue value);
    void put_text(std::string const& key, std::string const& name, std::string const& text);
    std::optional<platform::RegistryValue> get(std::string const& key, std::string const& name) const;
    bool has_key(std::string const& key) const;

    std::expected<platform::RegistryValue, std::string> read(
        std::string_view key, std::string_view name) const override;
    std::expected<void, std::string> create_key(std::string_view key) override;
    std::expected<void, std::string> write_string(
        std::string_view key, std::string_view name, std::string_view text) override;
    std::expected<void, std::string> delete_tree(std::string_view key) override;

private:
    bool refused(std::string const& key) const;
};

} // namespace test
