/*
 * Runs the system's ping program for one address and returns the text it printed. run() spawns the
 * child with its standard output on a pipe, read_output collects that until the end or a deadline,
 * and the child is then reaped in either case. FileActions and SpawnAttributes own the spawn
 * settings and need to live only until posix_spawn returns. Interpreting the text is left to the
 * caller, which learns its format from output().
 */
#include "platform/ping_program.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace platform {

namespace {

// One echo request, numeric output only (no name lookups), at most 0.9 s for the reply.
constexpr std::array<char const*, 5> PING_OPTIONS { "-n", "-c", "1", "-W", "0.9" };

// A reply is a few hundred bytes; anything past this is not read into memory.
constexpr std::size_t OUTPUT_CAP = 64 * 1024;

// Destroys the actions only if they were initialised; callers must check ok() before using get().
// Copying is ruled out because two owners would destroy the same object.
class FileActions {
public:
    FileActions() { m_ok = ::posix_spawn_file_actions_init(&m_actions) == 0; }
    FileActions(FileActions const&) = delete;
    FileActions& operator=(FileActions const&) = delete;
    ~FileActions()
    {
        if (m_ok)
            ::posix_spawn_file_actions_destroy(&m_actions);
    }
    [[nodiscard]] bool ok() const { return m_ok; }
    posix_spawn_file_actions_t* get() { return &m_actions; }

private:
    posix_spawn_file_actions_t m_actions;
    bool m_ok = false;
};

class SpawnAttributes {
public:
    SpawnAttributes()
    {
        m_ok = ::posix_spawnattr_init(&m_attributes) == 0;
        if (!m_ok)
            return;
        // Threads of this program may block or ignore signals; the child starts clean.
        sigset_t none;
        sigemptyset(&none);
        sigset_t all;
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        // The two flags are what make posix_spawn use the mask and the default set. SIGKILL and
        // SIGSTOP were taken out of the set because their action cannot be changed.
        m_ok = ::posix_spawnattr_setflags(&m_attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0
            && ::posix_spawnattr_setsigmask(&m_attributes, &none) == 0
            && ::posix_spawnattr_setsigdefault(&m_attributes, &all) == 0;
    }
    SpawnAttributes(SpawnAttributes const&) = delete;
    SpawnAttributes& operator=(SpawnAttributes const&) = delete;
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&m_attributes); }
    [[nodiscard]] bool ok() const { return m_ok; }
    posix_spawnattr_t* get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
    bool m_ok = false;
};

// The inherited environment with the messages' language set to the untranslated one, since the
// reply is read by its words.
std::vector<char*> untranslated_environment(std::string& c_locale)
{
    // The result borrows the strings of environ and of c_locale, so c_locale must outlive the
    // spawn and stay unchanged. An inherited LC_ALL is left out, as with two entries the first
    // could win; LC_ALL itself overrides LANG and the other LC_ variables.
    std::vector<char*> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, "LC_ALL=", 7) != 0)
            result.push_back(*entry);
    }
    c_locale = "LC_ALL=C";
    result.push_back(c_locale.data());
    result.push_back(nullptr);
    return result;
}

// Reads the child's output until it closes its end or the limit passes; false on the limit.
bool read_output(int fd, std::string& output, std::chrono::milliseconds limit)
{
    // A fixed deadline on the steady clock: time left is worked out anew on each round, so neither
    // signals nor a child that prints slowly can stretch the limit.
    auto const deadline = std::chrono::steady_clock::now() + limit;
    std::array<char, 4096> buffer;
    while (true) {
        auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wait_for { fd, POLLIN, 0 };
        int const ready = ::poll(&wait_for, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        // When the child closes its end, poll wakes up and read returns 0, which is the normal way
        // out.
        ssize_t const got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return true;
        // Past the cap the bytes are still read but dropped, so the child does not block on a full
        // pipe. With 65000 bytes held and 4096 read, room is 536; after that it is 0.
        std::size_t const room = OUTPUT_CAP - std::min(OUTPUT_CAP, output.size());
        output.append(buffer.data(), std::min(room, static_cast<std::size_t>(got)));
    }
}

class LinuxPingProgram final : public PingProgram {
public:
    LinuxPingProgram(std::filesystem::path program, std::chrono::milliseconds run_limit)
        : m_program(std::move(program))
        , m_run_limit(run_limit)
    { }

    // Gives nullopt when no program is known or it could not be started. A run stopped at the
    // limit still returns what was printed until then.
    std::optional<std::string> run(std::string const& address) override
    {
        if (m_program.empty())
            return std::nullopt;
        int pipe_ends[2];
        // O_CLOEXEC keeps both ends out of other programs started meanwhile. The copy that adddup2
        // puts on the child's standard output does not carry the flag and survives the exec.
        if (::pipe2(pipe_ends, O_CLOEXEC) != 0)
            return std::nullopt;
        int const read_end = pipe_ends[0];
        int const write_end = pipe_ends[1];

        pid_t child = -1;
        int spawn_error = 0;
        {
            FileActions actions;
            SpawnAttributes attributes;
            if (!actions.ok() || !attributes.ok()) {
                spawn_error = ENOMEM;
            } else {
                ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
                ::posix_spawn_file_actions_adddup2(actions.get(), write_end, STDOUT_FILENO);
                ::posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0);
                std::string program = m_program.string();
                std::vector<char*> argv { program.data() };
                for (char const* option : PING_OPTIONS)
                    argv.push_back(const_cast<char*>(option));
                // argv needs writable pointers, so the address is copied; the copy stays alive
                // until posix_spawn has returned.
                std::string target = address;
                argv.push_back(target.data());
                argv.push_back(nullptr);
                std::string c_locale;
                auto environment = untranslated_environment(c_locale);
                spawn_error = ::posix_spawn(
                    &child, program.c_str(), actions.get(), attributes.get(), argv.data(), environment.data());
            }
        }
        ::close(write_end);
        if (spawn_error != 0) {
            ::close(read_end);
            return std::nullopt;
        }

        // Our own write end has to be closed by now: while it was open, the pipe would never
        // report its end and each run would last until the limit.
        std::string output;
        bool const ended = read_output(read_end, output, m_run_limit);
        ::close(read_end);
        if (!ended)
            ::kill(child, SIGKILL);
        // Reaped even after a kill, so no zombie is left; an interrupted wait is simply repeated.
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
        // posix_spawn reports a program that could not be executed only through this exit code.
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && output.empty())
            return std::nullopt;
        return output;
    }

    PingOutput output() const override { return PingOutput::Linux; }

private:
    std::filesystem::path m_program;
    std::chrono::milliseconds m_run_limit;
};

// Takes the first candidate this process may execute. An empty path means none was found, and
// run() then returns nullopt.
std::filesystem::path find_system_ping()
{
    for (char const* candidate : { "/usr/bin/ping", "/bin/ping", "/usr/sbin/ping", "/sbin/ping" }) {
        if (::access(candidate, X_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace

// One shared instance, made on the first call; the search for the program happens only then, so
// one installed later is not noticed.
PingProgram& system_ping_program()
{
    // The program ends on its own within about a second; the limit only stops one that hangs.
    static LinuxPingProgram program(find_system_ping(), std::chrono::seconds(5));
    return program;
}

// For a caller that picks the program and the limit itself; the path is not checked until run().
std::unique_ptr<PingProgram> ping_program_at(std::filesystem::path program, std::chrono::milliseconds run_limit)
{
    return std::make_unique<LinuxPingProgram>(std::move(program), run_limit);
}

} // namespace platform
