/*
 * Runs a tool with its standard output tied to a pipe, collects that output under a time limit and
 * returns it with the exit code. run_captured builds the spawn settings in two owning wrappers,
 * starts the child, closes its own copy of the write end and then reads until the child's side
 * closes or time runs out. A child that overstays is killed, and a started child is reaped before
 * the function returns. The order matters: the write end must be closed before reading, and the
 * kill must come before the wait.
 */
#include "platform/linux/processes/captured_run.h"

#include "platform/linux/processes/spawn.h"
#include "platform/web_process_settings.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform::detail {

namespace {

// Owns the list of descriptor changes for a spawn. The list is destroyed only if its init
// succeeded, and copying is barred because two owners would destroy it twice.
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

// Keeps two flags because setup has two steps: if resetting the signals fails after a good init,
// the object is not ok but must still be destroyed.
class SpawnAttributes {
public:
    SpawnAttributes()
    {
        m_initialised = ::posix_spawnattr_init(&m_attributes) == 0;
        m_ok = m_initialised && reset_child_signals(m_attributes) == 0;
    }
    SpawnAttributes(SpawnAttributes const&) = delete;
    SpawnAttributes& operator=(SpawnAttributes const&) = delete;
    ~SpawnAttributes()
    {
        if (m_initialised)
            ::posix_spawnattr_destroy(&m_attributes);
    }
    [[nodiscard]] bool ok() const { return m_ok; }
    posix_spawnattr_t* get() { return &m_attributes; }

private:
    posix_spawnattr_t m_attributes;
    bool m_initialised = false;
    bool m_ok = false;
};

// The inherited environment with the messages' language set to the untranslated one, since
// outputs are read by their words.
std::vector<char*> untranslated_environment(std::string& c_locale)
{
    // The list ends with a null pointer, which is taken off here and put back after the new entry.
    std::vector<char*> result = child_environment();
    result.pop_back();
    // An inherited LC_ALL is removed first, since with two entries of one name the child might
    // find the old one.
    std::erase_if(result, [](char const* entry) { return std::strncmp(entry, "LC_ALL=", 7) == 0; });
    // The returned list points into this string's buffer, so the caller must keep the string alive
    // and unchanged until the spawn is done.
    c_locale = "LC_ALL=C";
    result.push_back(c_locale.data());
    result.push_back(nullptr);
    return result;
}

// Reads the child's output until it closes its end or the limit passes; false on the limit.
bool read_output(int fd, std::string& output, std::chrono::milliseconds limit)
{
    // One deadline covers the whole run, so a child that prints a little at a time cannot extend
    // it. The steady clock is not moved by changes to the system time.
    auto const deadline = std::chrono::steady_clock::now() + limit;
    std::array<char, 4096> buffer;
    while (true) {
        // The cast drops fractions, so less than one whole millisecond left counts as the limit
        // passed.
        auto const left
            = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd wait_for { fd, POLLIN, 0 };
        int const ready = ::poll(&wait_for, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return false;
        ssize_t const got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR)
            continue;
        // Zero bytes mean that no write end is open any more. A read error is also taken as the
        // end, and what was read so far is kept.
        if (got <= 0)
            return true;
        // Past the cap the output is still read but thrown away, because a full pipe would block
        // the child. With 65000 bytes held and 4096 read, the room is 536, so 536 are kept; after
        // that the room is 0.
        std::size_t const room = CAPTURED_OUTPUT_CAP - std::min(CAPTURED_OUTPUT_CAP, output.size());
        output.append(buffer.data(), std::min(room, static_cast<std::size_t>(got)));
    }
}

} // namespace

std::optional<CapturedRun> run_captured(
    std::filesystem::path const& program, std::vector<std::string> const& arguments, std::chrono::milliseconds limit)
{
    int pipe_ends[2];
    // Close-on-exec keeps both ends out of children that other threads start meanwhile. The copy
    // made onto standard output does not carry the flag, so it stays open in the tool.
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
            // Descriptors opened by libraries without close-on-exec must not reach the tool.
            ::posix_spawn_file_actions_addclosefrom_np(actions.get(), 3);
            std::string path = program.string();
            // argv needs writable pointers, so the words are copied. The copies must outlive the
            // spawn call, and the vector must not grow once pointers into it are taken.
            std::vector<std::string> words = arguments;
            std::vector<char*> argv { path.data() };
            for (auto& word : words)
                argv.push_back(word.data());
            argv.push_back(nullptr);
            std::string c_locale;
            auto environment = untranslated_environment(c_locale);
            spawn_error
                = ::posix_spawn(&child, path.c_str(), actions.get(), attributes.get(), argv.data(), environment.data());
        }
    }
    ::close(write_end);
    // The parent's write end is closed by now on both paths; left open, it would keep read_output
    // from ever seeing the end of the output.
    if (spawn_error != 0) {
        ::close(read_end);
        return std::nullopt;
    }

    CapturedRun run;
    bool const ended = read_output(read_end, run.output, limit);
    ::close(read_end);
    // The child has not been reaped yet, so its id cannot have passed to another process. Without
    // the kill the wait below could block for as long as the tool hangs.
    if (!ended)
        ::kill(child, SIGKILL);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) { }
    // posix_spawn reports a program that could not be executed only through this exit code.
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127 && run.output.empty())
        return std::nullopt;
    // A run cut off by the limit gives -1 even if the child managed to exit just before the kill.
    // A tool that prints something and exits with 127 keeps that code.
    run.exit_code = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::filesystem::path first_executable(std::initializer_list<char const*> candidates)
{
    for (char const* candidate : candidates) {
        // Candidates are tried in the order given, so earlier folders win.
        if (::access(candidate, X_OK) == 0)
            return candidate;
    }
    return {};
}

} // namespace platform::detail
