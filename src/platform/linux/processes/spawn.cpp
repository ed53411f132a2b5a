/*
 * Starts other programs through posix_spawn and looks programs up along PATH. A detached spawn
 * gets a thread of its own, which prepares the attributes, file actions and arguments, creates the
 * child, hands the result back through a promise and then waits for the child to end. The caller
 * blocks only on that promise, so it learns of a failed start but hears of the child's end only
 * through the callback.
 */
#include "platform/linux/processes/spawn.h"

#include "platform/environment.h"
#include "platform/web_process_settings.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace platform::detail {

namespace {

// Owns the two posix_spawn objects of one spawn; a copy would destroy the same objects a second
// time, so copying is deleted.
class SpawnSetup {
public:
    SpawnSetup()
    {
        m_ok = ::posix_spawnattr_init(&m_attributes) == 0;
        // The call stands left of `&&` so that it runs even when the first one failed.
        m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0 && m_ok;
    }
    SpawnSetup(SpawnSetup const&) = delete;
    SpawnSetup& operator=(SpawnSetup const&) = delete;
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&m_actions);
        ::posix_spawnattr_destroy(&m_attributes);
    }

    int prepare(Spawn const& request)
    {
        // The constructor has no way to return an error, so a failed init surfaces here.
        if (!m_ok)
            return ENOMEM;
        // A new session keeps the child running when this program's terminal goes away.
        if (int error = reset_child_signals(m_attributes, POSIX_SPAWN_SETSID))
            return error;
        // The child performs these opens before it runs the program: 0 for reading, 1 and 2 for
        // writing.
        if (request.streams == StandardStreams::Discarded) {
            for (int fd = 0; fd < 3; ++fd) {
                if (int error = ::posix_spawn_file_actions_addopen(
                        &m_actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0))
                    return error;
            }
        }
        if (request.working_folder) {
            if (int error = ::posix_spawn_file_actions_addchdir_np(&m_actions, request.working_folder->c_str()))
                return error;
        }
        // Descriptors opened by libraries without close-on-exec must not reach the child.
        return ::posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
    }

    posix_spawnattr_t const* attributes() const { return &m_attributes; }
    posix_spawn_file_actions_t const* actions() const { return &m_actions; }

private:
    bool m_ok = false;
    posix_spawnattr_t m_attributes;
    posix_spawn_file_actions_t m_actions;
};

std::expected<pid_t, std::error_code> spawn_now(Spawn const& request)
{
    // posix_spawn takes pointers to mutable characters, so they point into a copy of the request's
    // strings; the copy must not change once the pointers are taken.
    std::vector<std::string> arguments = request.argv;
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    SpawnSetup setup;
    if (int error = setup.prepare(request))
        return std::unexpected(std::error_code(error, std::system_category()));
    auto environment = child_environment();
    pid_t pid = 0;
    if (int error = ::posix_spawn(
            &pid, request.program.c_str(), setup.actions(), setup.attributes(), argv.data(), environment.data()))
        return std::unexpected(std::error_code(error, std::system_category()));
    return pid;
}

} // namespace

int reset_child_signals(posix_spawnattr_t& attributes, short flags)
{
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    // The action of these two signals cannot be changed.
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    // Each setflags call replaces the flags set before, so the caller's go in together with these
    // two, without which posix_spawn would ignore the mask and the default set given below.
    auto const all_flags = static_cast<short>(flags | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    if (int error = ::posix_spawnattr_setflags(&attributes, all_flags))
        return error;
    if (int error = ::posix_spawnattr_setsigmask(&attributes, &none))
        return error;
    return ::posix_spawnattr_setsigdefault(&attributes, &all);
}

std::expected<void, std::error_code> spawn_detached(Spawn const& request, ChildEnded ended)
{
    std::promise<std::expected<pid_t, std::error_code>> started;
    auto outcome = started.get_future();
    try {
        // The child takes its nice value from the thread that creates it, so a thread of its own
        // sets it without touching the rest of this program; the same thread then reaps the child.
        std::thread([request, started = std::move(started), ended = std::move(ended)]() mutable {
            if (request.nice != 0)
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), request.nice); // best effort
            auto pid = spawn_now(request);
            bool const running = pid.has_value();
            pid_t const child = running ? *pid : 0;
            // Fulfilled before the wait below, so the caller goes on while the child still runs.
            started.set_value(std::move(pid));
            if (!running)
                return;
            int status = 0;
            pid_t reaped = 0;
            while ((reaped = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) { }
            // Without a reaped child `status` holds nothing to report, so a failed wait leaves
            // `ended` uncalled.
            if (ended && reaped == child)
                ended(status);
        }).detach();
    } catch (std::system_error const& error) {
        // The thread itself could not be created, so no child exists and the promise must not be
        // waited for.
        return std::unexpected(error.code());
    }
    auto pid = outcome.get();
    if (!pid)
        return std::unexpected(pid.error());
    return {};
}

std::optional<std::filesystem::path> find_on_path(std::string_view name)
{
    auto const path = process_environment().get("PATH").value_or("/usr/local/bin:/usr/bin:/bin");
    std::size_t start = 0;
    // `<=` lets a trailing colon count as an empty entry: with "/bin:" the second round has start
    // 5 and end 5, which gives ".", and start 6 then ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        // An empty entry is the current folder, as a shell reads it.
        std::filesystem::path folder = end == start ? "." : path.substr(start, end - start);
        auto const candidate = folder / std::string(name);
        struct stat info {};
        // Folders usually carry the execute permission too, so access alone would accept one named
        // like the program.
        if (::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0)
            return std::filesystem::absolute(candidate);
        start = end + 1;
    }
    return std::nullopt;
}

} // namespace platform::detail
