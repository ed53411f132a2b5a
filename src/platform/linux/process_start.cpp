#include "platform/process_start.h"
#include "platform/regular_file.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

std::error_code error_of(int code)
{
    return std::error_code(code, std::system_category());
}

bool is_pe_file(std::filesystem::path const& program)
{
    auto file = RegularFile::open(program);
    if (!file)
        return false;
    std::array<char, 2> magic {};
    auto got = file->read_at(0, magic);
    return got && *got == 2 && magic[0] == 'M' && magic[1] == 'Z';
}

// Windows' above-normal and high priority classes, in nice values.
int nice_value(PriorityClass priority)
{
    switch (priority) {
    case PriorityClass::Normal:
        return 0;
    case PriorityClass::AboveNormal:
        return -5;
    case PriorityClass::High:
        return -10;
    }
    return 0;
}

class SpawnSetup {
public:
    SpawnSetup()
    {
        m_ok = ::posix_spawnattr_init(&m_attributes) == 0;
        m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0 && m_ok;
    }
    SpawnSetup(SpawnSetup const&) = delete;
    SpawnSetup& operator=(SpawnSetup const&) = delete;
    ~SpawnSetup()
    {
        ::posix_spawn_file_actions_destroy(&m_actions);
        ::posix_spawnattr_destroy(&m_attributes);
    }

    int prepare(std::filesystem::path const& working_folder)
    {
        if (!m_ok)
            return ENOMEM;
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        // A new session keeps the client running when this program's terminal goes away; the
        // signal state is reset because threads of this program may block or ignore signals.
        short const flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (int error = ::posix_spawnattr_setflags(&m_attributes, flags))
            return error;
        if (int error = ::posix_spawnattr_setsigmask(&m_attributes, &none))
            return error;
        if (int error = ::posix_spawnattr_setsigdefault(&m_attributes, &all))
            return error;
        if (int error = ::posix_spawn_file_actions_addchdir_np(&m_actions, working_folder.c_str()))
            return error;
        // Descriptors opened by libraries without close-on-exec must not reach the client.
        return ::posix_spawn_file_actions_addclosefrom_np(&m_actions, 3);
    }

    posix_spawnattr_t const* attributes() const { return &m_attributes; }
    posix_spawn_file_actions_t const* actions() const { return &m_actions; }

private:
    bool m_ok = false;
    posix_spawnattr_t m_attributes;
    posix_spawn_file_actions_t m_actions;
};

std::expected<pid_t, std::error_code> spawn(StartRequest const& request)
{
    // The child changes its folder before it runs the program, so a relative program path
    // would be looked up from the wrong place.
    std::error_code absolute_error;
    auto const program = std::filesystem::absolute(request.program, absolute_error);
    if (absolute_error)
        return std::unexpected(absolute_error);
    bool const through_wine = is_pe_file(program);
    std::vector<std::string> arguments;
    if (through_wine)
        arguments.push_back("wine");
    arguments.push_back(program.string());
    if (request.argument)
        arguments.push_back(*request.argument);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    SpawnSetup setup;
    if (int error = setup.prepare(request.working_folder))
        return std::unexpected(error_of(error));
    pid_t pid = 0;
    int const error = through_wine
        ? ::posix_spawnp(&pid, "wine", setup.actions(), setup.attributes(), argv.data(), environ)
        : ::posix_spawn(&pid, program.c_str(), setup.actions(), setup.attributes(), argv.data(), environ);
    if (error)
        return std::unexpected(error_of(error));
    return pid;
}

class LinuxProcessStarter final : public ProcessStarter {
public:
    std::expected<void, std::error_code> start(StartRequest const& request) override
    {
        std::promise<std::expected<pid_t, std::error_code>> started;
        auto outcome = started.get_future();
        try {
            // The child takes its nice value from the thread that creates it, so a thread of its
            // own sets it without touching the rest of this program; the same thread then reaps
            // the child, which keeps it from lingering as a zombie while this program runs.
            std::thread([request, started = std::move(started)]() mutable {
                if (int const nice = nice_value(request.priority); nice != 0)
                    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), nice); // best effort
                auto pid = spawn(request);
                bool const running = pid.has_value();
                pid_t const child = running ? *pid : 0;
                started.set_value(std::move(pid));
                if (!running)
                    return;
                while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) { }
            }).detach();
        } catch (std::system_error const& error) {
            return std::unexpected(error.code());
        }
        auto pid = outcome.get();
        if (!pid)
            return std::unexpected(pid.error());
        return {};
    }
};

} // namespace

ProcessStarter& system_process_starter()
{
    static LinuxProcessStarter starter;
    return starter;
}

} // namespace platform
