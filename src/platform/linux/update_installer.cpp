#include "platform/update_installer.h"

#include "platform/folder_tree.h"
#include "platform/process_list.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <string_view>
#include <unistd.h>

namespace platform {

namespace {

// The package is an executable that installs the update; this argument asks it to show its
// progress only and to ask nothing.
constexpr char const* PASSIVE_ARGUMENT = "--passive";
constexpr char const* PACKAGE_NAME = "vask-update";
// The installer's folder: this prefix and the six characters mkdtemp puts in place of "XXXXXX".
constexpr std::string_view FOLDER_PREFIX = "vask-update-";
constexpr std::size_t FOLDER_NAME_SIZE = FOLDER_PREFIX.size() + 6;

std::string system_error_text(int code)
{
    return std::strerror(code);
}

// Writes all of `bytes` to a file that must not exist yet, readable and runnable by its owner only.
std::expected<void, std::string> write_new_executable(std::filesystem::path const& file, std::string_view bytes)
{
    int const fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRWXU);
    if (fd < 0)
        return std::unexpected("The installer could not be written: " + system_error_text(errno));
    auto fail = [fd](int code) {
        ::close(fd);
        return std::unexpected("The installer could not be written: " + system_error_text(code));
    };
    while (!bytes.empty()) {
        ssize_t const written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // The creation mode is narrowed by the umask; the owner must be able to run it whatever that is.
    if (::fchmod(fd, S_IRWXU) != 0 || ::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0)
        return std::unexpected("The installer could not be written: " + system_error_text(errno));
    return {};
}

class LinuxUpdateInstaller final : public UpdateInstaller {
public:
    LinuxUpdateInstaller(ProcessStarter& starter, std::filesystem::path temp_root)
        : m_starter(starter)
        , m_temp_root(std::move(temp_root))
    {
    }

    std::expected<void, std::string> start(std::string_view package) override
    {
        // mkdtemp makes a folder that did not exist before, with mode 0700: nobody else can
        // have placed or can replace anything in it.
        std::string pattern = (m_temp_root / (std::string(FOLDER_PREFIX) + "XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return std::unexpected("The installer's folder could not be made: " + system_error_text(errno));
        std::filesystem::path const folder = pattern;
        auto const program = folder / PACKAGE_NAME;
        if (auto written = write_new_executable(program, package); !written) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            return written;
        }
        auto started = m_starter.start(StartRequest { program, folder, std::string(PASSIVE_ARGUMENT) });
        if (!started) {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
            return std::unexpected("The installer could not be started: " + started.error().message());
        }
        return {};
    }

private:
    ProcessStarter& m_starter;
    std::filesystem::path m_temp_root;
};

} // namespace

std::filesystem::path system_temp_folder()
{
    std::error_code error;
    auto root = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : root;
}

void remove_earlier_update_folders(std::filesystem::path const& temp_root)
{
    remove_own_entries({ temp_root, "" }, EntryKind::Folder, [&temp_root](std::string_view name) {
        return name.size() == FOLDER_NAME_SIZE && name.starts_with(FOLDER_PREFIX)
            && !process_runs_from(temp_root / std::string(name));
    });
}

std::string update_platform_key()
{
#if defined(__x86_64__)
    return "linux-x86_64";
#elif defined(__aarch64__)
    return "linux-aarch64";
#elif defined(__i386__)
    return "linux-i686";
#elif defined(__arm__)
    return "linux-armv7";
#else
    return "linux-unknown";
#endif
}

std::unique_ptr<UpdateInstaller> make_update_installer(ProcessStarter& starter, std::filesystem::path temp_root)
{
    return std::make_unique<LinuxUpdateInstaller>(starter, std::move(temp_root));
}

UpdateInstaller& system_update_installer()
{
    static auto installer = make_update_installer(system_process_starter(), system_temp_folder());
    return *installer;
}

} // namespace platform
