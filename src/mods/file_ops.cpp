#include "mods/file_ops.h"

#include "core/state_files.h"

namespace mods {

namespace {

class SystemFileOps final : public FileOps {
public:
    std::expected<void, platform::CopyError> copy(
        std::filesystem::path const& from, std::filesystem::path const& to) override
    {
        return platform::copy_file(from, to);
    }

    std::expected<void, std::error_code> rename(
        std::filesystem::path const& from, std::filesystem::path const& to) override
    {
        return core::rename_file(from, to);
    }

    std::expected<void, std::error_code> remove_file(std::filesystem::path const& path) override
    {
        return platform::remove_file(path);
    }

    std::expected<void, std::error_code> create_folders(std::filesystem::path const& path) override
    {
        std::error_code error;
        std::filesystem::create_directories(path, error);
        if (error)
            return std::unexpected(error);
        return {};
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
