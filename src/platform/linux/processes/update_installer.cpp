#include "platform/update_installer.h"

#include "platform/folder_tree.h"
#include "platform/process_list.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The package is an executable that installs the update; this argument asks it to show its
// progress only and to ask nothing.
constexpr char const* PASSIVE_ARGUMENT = "--passive";
constexpr char const* PACKAGE_NAME = "vask-update";
// The installer's folder: this prefix, the time in nanoseconds and the process id, and "-<n>"
// should that be taken. Nothing else under the temporary folder is ever the program's.
constexpr std::string_view FOLDER_PREFIX = "vask-update-";

// A number as the program writes one: decimal, without a leading zero.
bool is_written_number(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos
        && (text == "0" || text[0] != '0');
}

// The time stamp of a folder's name: the nanoseconds since the epoch, which have had 19 digits
// since 2001 and keep them until 2286.
constexpr std::size_t STAMP_DIGITS = 19;

// Exactly the names `installer_folder_names` gives: the prefix, the stamp, the process id, and a
// number from 1 on should that be taken. A player's "vask-update-2024-05" is none of them.
bool is_installer_folder_name(std::string_view name)
{
    if (!name.starts_with(FOLDER_PREFIX))
        return false;
    name.remove_prefix(FOLDER_PREFIX.size());
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        auto const dash = name.find('-', start);
        parts.push_back(name.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos)
            break;
        start = dash + 1;
    }
    if (parts.size() != 2 && parts.size() != 3)
        return false;
    if (!std::ranges::all_of(parts, is_written_number) || parts[0].size() != STAMP_DIGITS || parts[1] == "0")
        return false;
    return parts.size() == 2 || parts[2] != "0";
}

// Whether a folder, held by this process, is as an install leaves one: readable by its owner alone,
// holding nothing but the package (or nothing, when the install was cut off before writing it).
// Anything else in it is not the program's to remove.
bool is_as_an_install_leaves_it(TreePath const& folder)
{
    struct stat facts {};
    if (::lstat(folder.full().c_str(), &facts) != 0 || !S_ISDIR(facts.st_mode) || (facts.st_mode & 077) != 0)
        return false;
    auto entries = list_tree_folder(folder);
    if (!entries || entries->size() > 1)
        return false;
    return entries->empty() || (entries->front().name == PACKAGE_NAME && entries->front().kind == EntryKind::File);
}

NameSource installer_folder_names()
{
    auto const now = std::chrono::system_clock::now().time_since_epoch();
    auto base = std::string(FOLDER_PREFIX) + std::to_string(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count())
        + "-" + std::to_string(::getpid());
    return [base = std::move(base), tries = 0]() mutable {
        auto const n = tries++;
        return n == 0 ? base : base + "-" + std::to_string(n);
    };
}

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
        // A folder that did not exist before, with mode 0700: nobody else can have placed or can
        // replace anything in it. Held while this process lives, so that a copy of the program
        // starting meanwhile leaves it alone; the installer itself, once it runs from it, keeps it.
        auto held = make_held_folder({ m_temp_root, "" }, installer_folder_names(), 0700);
        if (!held)
            return std::unexpected("The installer's folder could not be made: " + held.error().message());
        auto const folder = held->place().full();
        auto const program = folder / PACKAGE_NAME;
        if (auto written = write_new_executable(program, package); !written) {
            (void)remove_tree(held->place());
            return written;
        }
        auto started = m_starter.start(StartRequest { program, folder, std::string(PASSIVE_ARGUMENT) });
        if (!started) {
            (void)remove_tree(held->place());
            return std::unexpected("The installer could not be started: " + started.error().message());
        }
        m_held = std::move(*held);
        return {};
    }

private:
    ProcessStarter& m_starter;
    std::filesystem::path m_temp_root;
    std::optional<HeldFolder> m_held;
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
    auto entries = list_tree_folder({ temp_root, "" });
    if (!entries)
        return;
    for (auto const& entry : *entries) {
        if (entry.kind != EntryKind::Folder || !is_installer_folder_name(entry.name)
            || process_runs_from(temp_root / entry.name))
            continue;
        // Held while it is looked at and removed: a copy of the program that starts an install
        // meanwhile makes a folder of its own, and one writing into this folder holds it already.
        if (auto held = hold_if_unheld({ temp_root, entry.name }); held && is_as_an_install_leaves_it(held->place()))
            (void)remove_tree(held->place());
    }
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
