#pragma once

#include "platform/files.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace mods {

// Every step by which the apply engine changes files, in one place, so that tests can make any
// one of them fail and check that no stock file is lost.
class FileOps {
public:
    virtual ~FileOps() = default;
    [[nodiscard]] virtual std::expected<void, platform::CopyError> copy(
        std::filesystem::path const& from, std::filesystem::path const& to)
        = 0;
    [[nodiscard]] virtual std::expected<void, std::error_code> rename(
        std::filesystem::path const& from, std::filesystem::path const& to)
        = 0;
    [[nodiscard]] virtual std::expected<void, std::error_code> remove_file(std::filesystem::path const&) = 0;
    [[nodiscard]] virtual std::expected<void, std::error_code> create_folders(std::filesystem::path const&) = 0;
    // Everything written so far on the file system that holds the path reaches the disk.
    [[nodiscard]] virtual std::expected<void, std::error_code> sync_file_system(std::filesystem::path const&) = 0;
    // The atomic replacement of a data-folder file; the message is the failed step's.
    [[nodiscard]] virtual std::expected<void, std::string> replace_file(
        std::filesystem::path const&, std::string_view bytes)
        = 0;
};

// The real file system.
[[nodiscard]] FileOps& system_file_ops();

} // namespace mods
