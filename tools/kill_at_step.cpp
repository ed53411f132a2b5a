// Preloaded into a program for the kill tests (LD_PRELOAD): counts the program's file-system steps
// (renames, removals, links, new folders, new files and flushes) and kills the program, as a power
// cut or the system would, just before the step numbered VASK_KILL_AT (from 1). With VASK_FAIL_AT,
// that step fails instead with the error number VASK_FAIL_ERRNO, as on a full or read-only disk,
// and the program goes on; with VASK_FAIL_FOR_GOOD=1, every step after it fails as well, as on a
// disk that has failed; VASK_FAIL_CALL (a call, "rename") and VASK_FAIL_PATH (a text the path holds)
// make only the steps that match fail. With VASK_FAIL_FOLDERS=1, folders opened count as steps too
// (a kill there changes nothing that a kill before the next step does not, a failure does). With VASK_STEP_COUNT
// naming a file, the number of steps taken is written there when the program ends normally, so
// that a test knows how many moments there are to kill it at, and with VASK_FAILED_CALL naming
// one, the call that was made to fail ("rename", "fsync", "open", ...). With VASK_STEP_LOG naming a file, each step is written there as a line as it is
// taken: its number, the call and the path it is about ("7 fsync /data/change-1-2/journal.json"; a
// move gives its source, a tab and its destination), so that a test can tell the order of the
// steps. Only the program itself is counted: the programs it starts are not.

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<long> steps { 0 };
std::atomic<char const*> failed_call { nullptr };

void write_down(std::string const& file, char const* format, auto value)
{
    if (file.empty())
        return;
    if (FILE* out = std::fopen(file.c_str(), "w")) {
        std::fprintf(out, format, value);
        std::fclose(out);
    }
}

template<class Function> Function real(char const* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

struct Settings {
    long kill_at = 0;
    long fail_at = 0;
    bool fail_folders = false;
    bool fail_for_good = false;
    std::string fail_call;
    std::string fail_path;
    int fail_errno = ENOSPC;
    std::string count_file;
    std::string failed_call_file;
    int log = -1;

    Settings()
    {
        if (char const* text = std::getenv("VASK_KILL_AT"))
            kill_at = std::atol(text);
        if (char const* text = std::getenv("VASK_FAIL_AT"))
            fail_at = std::atol(text);
        if (char const* text = std::getenv("VASK_FAIL_FOLDERS"))
            fail_folders = std::string_view(text) == "1";
        if (char const* text = std::getenv("VASK_FAIL_FOR_GOOD"))
            fail_for_good = std::string_view(text) == "1";
        if (char const* text = std::getenv("VASK_FAIL_CALL"))
            fail_call = text;
        if (char const* text = std::getenv("VASK_FAIL_PATH"))
            fail_path = text;
        if (char const* text = std::getenv("VASK_FAIL_ERRNO"))
            fail_errno = std::atoi(text);
        if (char const* file = std::getenv("VASK_STEP_COUNT"))
            count_file = file;
        if (char const* file = std::getenv("VASK_FAILED_CALL"))
            failed_call_file = file;
        if (char const* file = std::getenv("VASK_STEP_LOG"))
            log = real<int (*)(char const*, int, ...)>("open")(file, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        // The programs this one starts inherit its environment; they are not what is counted.
        for (char const* name : { "LD_PRELOAD", "VASK_KILL_AT", "VASK_FAIL_AT", "VASK_FAIL_ERRNO", "VASK_FAIL_FOLDERS",
                 "VASK_FAIL_FOR_GOOD", "VASK_FAIL_CALL", "VASK_FAIL_PATH", "VASK_FAILED_CALL", "VASK_STEP_COUNT",
                 "VASK_STEP_LOG" })
            ::unsetenv(name);
    }

    ~Settings()
    {
        write_down(count_file, "%ld", steps.load());
        if (char const* call = failed_call.load())
            write_down(failed_call_file, "%s", call);
    }
};

Settings const& settings()
{
    static Settings const read;
    return read;
}

// Read when the library is loaded, before the program can start anything.
[[maybe_unused]] Settings const& loaded = settings();

// The folder a descriptor is open on, or the working folder for AT_FDCWD.
std::string folder_of(int folder)
{
    char buffer[PATH_MAX] = {};
    if (folder == AT_FDCWD)
        return ::getcwd(buffer, sizeof buffer) ? buffer : "";
    auto const link = "/proc/self/fd/" + std::to_string(folder);
    ssize_t const length = ::readlink(link.c_str(), buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : "";
}

void record(long number, char const* call, std::string const& path)
{
    if (settings().log < 0)
        return;
    // One write a line: the lines of several threads never mix.
    auto const line = std::to_string(number) + " " + call + " " + path + "\n";
    (void)::write(settings().log, line.data(), line.size());
}

// A path as the call names it: absolute, or below the folder it is given.
std::string path_at(int folder, char const* path)
{
    return path && path[0] == '/' ? std::string(path) : folder_of(folder) + "/" + (path ? path : "");
}

// Whether the path of a step is wanted: for the log, or to choose the steps that fail.
bool path_wanted()
{
    return settings().log >= 0 || !settings().fail_path.empty();
}

// Kills the program at its step `number`, or tells whether that step is one to fail (errno is set
// for it then).
bool taken(long number, char const* call, std::string const& path)
{
    if (number == settings().kill_at)
        ::raise(SIGKILL);
    auto const& chosen = settings();
    bool const failing = chosen.fail_at > 0
        && (number == chosen.fail_at || (chosen.fail_for_good && number > chosen.fail_at))
        && (chosen.fail_call.empty() || chosen.fail_call == call)
        && (chosen.fail_path.empty() || path.find(chosen.fail_path) != std::string::npos);
    if (!failing)
        return false;
    if (!failed_call.load())
        failed_call = call;
    errno = chosen.fail_errno;
    return true;
}

bool step_at(char const* call, int folder, char const* path)
{
    long const number = ++steps;
    auto const where = path_wanted() ? path_at(folder, path) : std::string();
    if (settings().log >= 0)
        record(number, call, where);
    return taken(number, call, where);
}

// A move: its source and, after a tab, its destination.
bool step_move(int from_folder, char const* from, int to_folder, char const* to)
{
    long const number = ++steps;
    auto const where = path_wanted() ? path_at(from_folder, from) + "\t" + path_at(to_folder, to) : std::string();
    if (settings().log >= 0)
        record(number, "rename", where);
    return taken(number, "rename", where);
}

bool step_on(char const* call, int fd)
{
    long const number = ++steps;
    auto const where = path_wanted() ? folder_of(fd) : std::string();
    if (settings().log >= 0)
        record(number, call, where);
    return taken(number, call, where);
}

} // namespace

extern "C" {

int rename(char const* from, char const* to)
{
    if (step_move(AT_FDCWD, from, AT_FDCWD, to))
        return -1;
    return real<int (*)(char const*, char const*)>("rename")(from, to);
}

int renameat(int from_folder, char const* from, int to_folder, char const* to)
{
    if (step_move(from_folder, from, to_folder, to))
        return -1;
    return real<int (*)(int, char const*, int, char const*)>("renameat")(from_folder, from, to_folder, to);
}

int renameat2(int from_folder, char const* from, int to_folder, char const* to, unsigned flags)
{
    if (step_move(from_folder, from, to_folder, to))
        return -1;
    return real<int (*)(int, char const*, int, char const*, unsigned)>("renameat2")(from_folder, from, to_folder, to, flags);
}

int unlink(char const* path)
{
    if (step_at("unlink", AT_FDCWD, path))
        return -1;
    return real<int (*)(char const*)>("unlink")(path);
}

int unlinkat(int folder, char const* path, int flags)
{
    if (step_at("unlink", folder, path))
        return -1;
    return real<int (*)(int, char const*, int)>("unlinkat")(folder, path, flags);
}

int rmdir(char const* path)
{
    if (step_at("unlink", AT_FDCWD, path))
        return -1;
    return real<int (*)(char const*)>("rmdir")(path);
}

int link(char const* from, char const* to)
{
    if (step_at("link", AT_FDCWD, to))
        return -1;
    return real<int (*)(char const*, char const*)>("link")(from, to);
}

int linkat(int from_folder, char const* from, int to_folder, char const* to, int flags)
{
    if (step_at("link", to_folder, to))
        return -1;
    return real<int (*)(int, char const*, int, char const*, int)>("linkat")(from_folder, from, to_folder, to, flags);
}

int mkdir(char const* path, mode_t mode)
{
    if (step_at("mkdir", AT_FDCWD, path))
        return -1;
    return real<int (*)(char const*, mode_t)>("mkdir")(path, mode);
}

int mkdirat(int folder, char const* path, mode_t mode)
{
    if (step_at("mkdir", folder, path))
        return -1;
    return real<int (*)(int, char const*, mode_t)>("mkdirat")(folder, path, mode);
}

int fsync(int fd)
{
    if (step_on("fsync", fd))
        return -1;
    return real<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd)
{
    if (step_on("fsync", fd))
        return -1;
    return real<int (*)(int)>("fdatasync")(fd);
}

int syncfs(int fd)
{
    if (step_on("syncfs", fd))
        return -1;
    return real<int (*)(int)>("syncfs")(fd);
}

// The mode a call that opens a file passes after its flags, when those make one; a file made is a
// step, and so is a folder opened with VASK_FAIL_FOLDERS. O_TMPFILE holds O_DIRECTORY's bit: a
// file made that way is no folder opened.
#define CREATED_MODE(folder, path, flags)                                                                             \
    mode_t mode = 0;                                                                                                  \
    if (((flags) & O_CREAT) || ((flags) & O_TMPFILE) == O_TMPFILE) {                                                  \
        va_list arguments;                                                                                            \
        va_start(arguments, flags);                                                                                   \
        mode = static_cast<mode_t>(va_arg(arguments, int));                                                           \
        va_end(arguments);                                                                                            \
        if (step_at("create", folder, path))                                                                          \
            return -1;                                                                                                \
    } else if (settings().fail_folders && ((flags) & O_DIRECTORY) && step_at("open", folder, path)) {                  \
        return -1;                                                                                                    \
    }

int open(char const* path, int flags, ...)
{
    CREATED_MODE(AT_FDCWD, path, flags)
    return real<int (*)(char const*, int, ...)>("open")(path, flags, mode);
}

int open64(char const* path, int flags, ...)
{
    CREATED_MODE(AT_FDCWD, path, flags)
    return real<int (*)(char const*, int, ...)>("open64")(path, flags, mode);
}

int openat(int folder, char const* path, int flags, ...)
{
    CREATED_MODE(folder, path, flags)
    return real<int (*)(int, char const*, int, ...)>("openat")(folder, path, flags, mode);
}

int openat64(int folder, char const* path, int flags, ...)
{
    CREATED_MODE(folder, path, flags)
    return real<int (*)(int, char const*, int, ...)>("openat64")(folder, path, flags, mode);
}

} // extern "C"
