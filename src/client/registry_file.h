#pragma once

#include "platform/environment.h"
#include "platform/registry.h"

#include <filesystem>
#include <mutex>

namespace client {

// The registry facility where the system has none: the current user's "Software\Classes" keys
// in one JSON file, read anew for every operation and replaced whole by an atomic write, so that
// a second copy of the program sees each change at once. A damaged file is never overwritten:
// writes fail with a message naming it, and reads find nothing. Keys outside
// "Software\Classes" are refused. Any thread; writes within this process are serialised.
class FileRegistry final : public platform::Registry {
public:
    explicit FileRegistry(std::filesystem::path file);

    std::expected<platform::RegistryValue, std::string> read(
        std::string_view key, std::string_view name) const override;
    std::expected<void, std::string> create_key(std::string_view key) override;
    std::expected<void, std::string> write_string(
        std::string_view key, std::string_view name, std::string_view text) override;
    std::expected<void, std::string> delete_tree(std::string_view key) override;

    std::filesystem::path const& file() const { return m_file; }

private:
    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
};

// VASK_REGISTRY_FILE when set; else "vask/registry.json" in the XDG config home. Kept out of
// the data folder, whose files a cloud copy carries to other machines.
[[nodiscard]] std::filesystem::path default_registry_file(
    platform::Environment const& = platform::process_environment());

// The current user's registry of this system.
[[nodiscard]] platform::Registry& user_registry();

} // namespace client
