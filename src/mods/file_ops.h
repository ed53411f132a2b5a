#pragma once

#include "platform/folder_tree.h"

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace mods {

// Every step by which the apply engine changes files, in one place, so that tests can make any
// one of them fail and check that no stock file is lost. Places below a root are reached without
// following a link (platform/folder_tree.h). A run over many files calls the steps from several
// threads at once, each thread on files of its own.
class FileOps {
public:
    virtual ~FileOps() = default;
    // Copies `from` into a new file at `to`; anything already there fails with EEXIST.
    [[nodiscard]] virtual std::expected<void, std::error_code> copy(
        platform::TreePath const& from, platform::TreePath const& to)
        = 0;
    // Within one root, replacing a file at `to`.
    [[nodiscard]] virtual std::expected<void, std::error_code> rename(
        platform::TreePath const& from, platform::TreePath const& to)
        = 0;
    [[nodiscard]] virtual std::expected<void, std::error_code> remove_file(platform::TreePath const&) = 0;
    [[nodiscard]] virtual std::expected<void, std::error_code> create_folders(platform::TreePath const&) = 0;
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
