#include "mods/file_ops.h"

#include "core/state_files.h"

namespace mods {

namespace {

class SystemFileOps final : public FileOps {
public:
    std::expected<void, std::error_code> copy(platform::TreePath const& from, platform::TreePath const& to) override
    {
        return platform::copy_to_new_file(from, to);
    }

    std::expected<void, std::error_code> rename(platform::TreePath const& from, platform::TreePath const& to) override
    {
        if (from.root != to.root)
            return std::unexpected(std::make_error_code(std::errc::cross_device_link));
        return platform::rename_in_tree(from.root, from.relative, to.relative);
    }

    std::expected<void, std::error_code> remove_file(platform::TreePath const& path) override
    {
        return platform::remove_file(path);
    }

    std::expected<void, std::error_code> create_folders(platform::TreePath const& path) override
    {
        return platform::create_folders(path);
    }

    std::expected<void, std::error_code> sync_file_system(std::filesystem::path const& path) override
    {
        return platform::sync_file_system(path);
    }

    std::expected<void, std::string> replace_file(std::filesystem::path const& path, std::string_view bytes) override
    {
        return core::write_file_atomic(path, bytes);
    }
};

} // namespace

FileOps& system_file_ops()
{
    static SystemFileOps ops;
    return ops;
}

} // namespace mods
