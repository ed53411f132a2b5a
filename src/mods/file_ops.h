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
    // A copy of `from` in a new file beside `target`, held until it is moved (platform::stage_beside).
    [[nodiscard]] virtual std::expected<platform::HeldFile, std::error_code> stage_copy(platform::TreePath const& from,
        platform::TreePath const& target, platform::NameSource const& names, platform::Durability)
        = 0;
    // Moves a staged copy over `target`, replacing a file there.
    [[nodiscard]] virtual std::expected<void, std::error_code> move_over(platform::HeldFile&, platform::TreePath const& target)
        = 0;
    [[nodiscard]] virtual std::expected<void, std::error_code> remove_file(platform::TreePath const&) = 0;
    [[nodiscard]] virtual std::expected<void, std::error_code> create_folders(platform::TreePath const&) = 0;
    // What the folder holds (its entries' names) reaches the disk.
    [[nodiscard]] virtual std::expected<void, std::error_code> sync_folder(platform::TreePath const&) = 0;
    // The ledger's replacement (core::replace_file); the message is the failed step's.
    [[nodiscard]] virtual std::expected<void, std::string> replace_ledger(std::string_view bytes) = 0;
};

// The real file system.
[[nodiscard]] FileOps& system_file_ops();

} // namespace mods
