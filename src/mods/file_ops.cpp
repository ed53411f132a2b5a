/*
 * Carries out the engine's file steps on the real disk by handing each to the platform layer, or,
 * for the ledger, to the core's file replacement. The object has no fields, so one instance can
 * serve all callers and threads.
 */
#include "mods/file_ops.h"

#include "core/data_folder.h"
#include "core/state_files.h"
#include "mods/applied.h"

namespace mods {

namespace {

class SystemFileOps final : public FileOps {
public:
    std::expected<platform::HeldFile, std::error_code> stage_copy(platform::TreePath const& from,
        platform::TreePath const& target, platform::NameSource const& names, platform::Durability durability) override
    {
        // Only stages the copy: the target keeps its old content until the returned file is passed
        // to `move_over`.
        return platform::stage_beside(target, names, platform::copy_of(from), { .durability = durability });
    }

    std::expected<void, std::error_code> move_over(platform::HeldFile& staged, platform::TreePath const& target) override
    {
        return staged.move_over(target);
    }

    std::expected<void, std::error_code> remove_file(platform::TreePath const& path) override
    {
        return platform::remove_file(path);
    }

    std::expected<void, std::error_code> create_folders(platform::TreePath const& path) override
    {
        return platform::create_folders(path);
    }


    std::expected<void, std::error_code> sync_folder(platform::TreePath const& folder) override
    {
        return platform::sync_folder(folder);
    }

    std::expected<void, std::string> replace_ledger(std::string_view bytes) override
    {
        return core::replace_file(core::data_file(APPLIED_FILE), bytes, applied_record());
    }
};

} // namespace

FileOps& system_file_ops()
{
    // Built on the first call, once even if several threads arrive together, and kept until the
    // program exits.
    static SystemFileOps ops;
    return ops;
}

} // namespace mods
