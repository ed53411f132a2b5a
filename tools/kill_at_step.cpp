// Preloaded into a program for the kill tests (LD_PRELOAD): counts the program's file-system steps
// (renames, removals, links, new folders, new files and flushes) and kills the program, as a power
// cut or the system would, just before the step numbered VASK_KILL_AT (from 1). The step numbered
// VASK_FAIL_AT fails instead, as a failing disk would, with EIO and without being taken; while
// failures are injected, folders opened count as steps too. With
// VASK_STEP_COUNT naming a file, the number of steps taken is written there when the program
// ends normally, so that a test knows how many moments there are to kill it at; with
// VASK_FAILED_CALL naming one, the name of the call that was failed.

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::atomic<long> steps { 0 };

char const* failed_call = nullptr;

long step_from(char const* variable)
{
    char const* text = std::getenv(variable);
    return text ? std::atol(text) : 0L;
}

// Whether this step is to fail.
bool step(char const* call)
{
    static long const kill_at = step_from("VASK_KILL_AT");
    static long const fail_at = step_from("VASK_FAIL_AT");
    long const number = ++steps;
    if (number == kill_at)
        ::raise(SIGKILL);
    if (number != fail_at)
        return false;
    failed_call = call;
    return true;
}

int failed()
{
    errno = EIO;
    return -1;
}

template<class Function> Function real(char const* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

void write_down(char const* variable, char const* format, auto value)
{
    if (char const* file = std::getenv(variable)) {
        if (FILE* out = std::fopen(file, "w")) {
            std::fprintf(out, format, value);
            std::fclose(out);
        }
    }
}

struct Report {
    ~Report()
    {
        write_down("VASK_STEP_COUNT", "%ld", steps.load());
        if (failed_call)
            write_down("VASK_FAILED_CALL", "%s", failed_call);
    }
} const report;

} // namespace

extern "C" {

int rename(char const* from, char const* to)
{
    if (step("rename"))
        return failed();
    return real<int (*)(char const*, char const*)>("rename")(from, to);
}

int renameat(int from_folder, char const* from, int to_folder, char const* to)
{
    if (step("renameat"))
        return failed();
    return real<int (*)(int, char const*, int, char const*)>("renameat")(from_folder, from, to_folder, to);
}

int renameat2(int from_folder, char const* from, int to_folder, char const* to, unsigned flags)
{
    if (step("renameat2"))
        return failed();
    return real<int (*)(int, char const*, int, char const*, unsigned)>("renameat2")(from_folder, from, to_folder, to, flags);
}

int unlink(char const* path)
{
    if (step("unlink"))
        return failed();
    return real<int (*)(char const*)>("unlink")(path);
}

int unlinkat(int folder, char const* path, int flags)
{
    if (step("unlinkat"))
        return failed();
    return real<int (*)(int, char const*, int)>("unlinkat")(folder, path, flags);
}

int rmdir(char const* path)
{
    if (step("rmdir"))
        return failed();
    return real<int (*)(char const*)>("rmdir")(path);
}

int link(char const* from, char const* to)
{
    if (step("link"))
        return failed();
    return real<int (*)(char const*, char const*)>("link")(from, to);
}

int linkat(int from_folder, char const* from, int to_folder, char const* to, int flags)
{
    if (step("linkat"))
        return failed();
    return real<int (*)(int, char const*, int, char const*, int)>("linkat")(from_folder, from, to_folder, to, flags);
}

int mkdir(char const* path, mode_t mode)
{
    if (step("mkdir"))
        return failed();
    return real<int (*)(char const*, mode_t)>("mkdir")(path, mode);
}

int mkdirat(int folder, char const* path, mode_t mode)
{
    if (step("mkdirat"))
        return failed();
    return real<int (*)(int, char const*, mode_t)>("mkdirat")(folder, path, mode);
}

int fsync(int fd)
{
    if (step("fsync"))
        return failed();
    return real<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd)
{
    if (step("fdatasync"))
        return failed();
    return real<int (*)(int)>("fdatasync")(fd);
}

int syncfs(int fd)
{
    if (step("syncfs"))
        return failed();
    return real<int (*)(int)>("syncfs")(fd);
}

// Whether an open makes a file, and so passes a mode after its flags (O_TMPFILE holds O_DIRECTORY).
bool makes_file(int flags)
{
    return (flags & O_CREAT) || (flags & __O_TMPFILE) == __O_TMPFILE;
}

// A kill before a folder is opened changes nothing that a kill before the next step does not; a
// failure there does, so folders opened are steps only while failures are injected.
bool opens_folder_failing(int flags)
{
    static bool const failing = step_from("VASK_FAIL_AT") > 0;
    return failing && (flags & O_DIRECTORY);
}

// The mode a call that opens a file passes after its flags, when those make one; a file made is a step.
#define CREATED_MODE(flags)                                                                                            \
    mode_t mode = 0;                                                                                                   \
    if (makes_file(flags)) {                                                                                           \
        va_list arguments;                                                                                             \
        va_start(arguments, flags);                                                                                    \
        mode = static_cast<mode_t>(va_arg(arguments, int));                                                            \
        va_end(arguments);                                                                                             \
    }                                                                                                                  \
    if ((makes_file(flags) || opens_folder_failing(flags)) && step(__func__))                                          \
        return failed();

int open(char const* path, int flags, ...)
{
    CREATED_MODE(flags)
    return real<int (*)(char const*, int, ...)>("open")(path, flags, mode);
}

int open64(char const* path, int flags, ...)
{
    CREATED_MODE(flags)
    return real<int (*)(char const*, int, ...)>("open64")(path, flags, mode);
}

int openat(int folder, char const* path, int flags, ...)
{
    CREATED_MODE(flags)
    return real<int (*)(int, char const*, int, ...)>("openat")(folder, path, flags, mode);
}

int openat64(int folder, char const* path, int flags, ...)
{
    CREATED_MODE(flags)
    return real<int (*)(int, char const*, int, ...)>("openat64")(folder, path, flags, mode);
}

} // extern "C"
