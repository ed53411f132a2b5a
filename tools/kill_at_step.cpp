// Preloaded into a program for the kill tests (LD_PRELOAD): counts the program's file-system steps
// (renames, removals, links, new folders, new files and flushes) and kills the program, as a power
// cut or the system would, just before the step numbered VASK_KILL_AT (from 1). With VASK_FAIL_AT,
// that step fails instead with the error number VASK_FAIL_ERRNO, as on a full or read-only disk,
// and the program goes on. With VASK_STEP_COUNT naming a file, the number of steps taken is written
// there when the program ends normally, so that a test knows how many moments there are to kill it
// at.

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

long kill_at()
{
    static long const at = [] {
        char const* text = std::getenv("VASK_KILL_AT");
        return text ? std::atol(text) : 0L;
    }();
    return at;
}

long fail_at()
{
    static long const at = [] {
        char const* text = std::getenv("VASK_FAIL_AT");
        return text ? std::atol(text) : 0L;
    }();
    return at;
}

// Whether this step is the one to fail; errno is set for it then.
bool step()
{
    long const number = ++steps;
    if (number == kill_at())
        ::raise(SIGKILL);
    if (number != fail_at())
        return false;
    char const* text = std::getenv("VASK_FAIL_ERRNO");
    errno = text ? std::atoi(text) : ENOSPC;
    return true;
}

template<class Function> Function real(char const* name)
{
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

struct Report {
    ~Report()
    {
        if (char const* file = std::getenv("VASK_STEP_COUNT")) {
            if (FILE* out = std::fopen(file, "w")) {
                std::fprintf(out, "%ld", steps.load());
                std::fclose(out);
            }
        }
    }
} const report;

} // namespace

extern "C" {

int rename(char const* from, char const* to)
{
    if (step())
        return -1;
    return real<int (*)(char const*, char const*)>("rename")(from, to);
}

int renameat(int from_folder, char const* from, int to_folder, char const* to)
{
    if (step())
        return -1;
    return real<int (*)(int, char const*, int, char const*)>("renameat")(from_folder, from, to_folder, to);
}

int renameat2(int from_folder, char const* from, int to_folder, char const* to, unsigned flags)
{
    if (step())
        return -1;
    return real<int (*)(int, char const*, int, char const*, unsigned)>("renameat2")(from_folder, from, to_folder, to, flags);
}

int unlink(char const* path)
{
    if (step())
        return -1;
    return real<int (*)(char const*)>("unlink")(path);
}

int unlinkat(int folder, char const* path, int flags)
{
    if (step())
        return -1;
    return real<int (*)(int, char const*, int)>("unlinkat")(folder, path, flags);
}

int rmdir(char const* path)
{
    if (step())
        return -1;
    return real<int (*)(char const*)>("rmdir")(path);
}

int link(char const* from, char const* to)
{
    if (step())
        return -1;
    return real<int (*)(char const*, char const*)>("link")(from, to);
}

int linkat(int from_folder, char const* from, int to_folder, char const* to, int flags)
{
    if (step())
        return -1;
    return real<int (*)(int, char const*, int, char const*, int)>("linkat")(from_folder, from, to_folder, to, flags);
}

int mkdir(char const* path, mode_t mode)
{
    if (step())
        return -1;
    return real<int (*)(char const*, mode_t)>("mkdir")(path, mode);
}

int mkdirat(int folder, char const* path, mode_t mode)
{
    if (step())
        return -1;
    return real<int (*)(int, char const*, mode_t)>("mkdirat")(folder, path, mode);
}

int fsync(int fd)
{
    if (step())
        return -1;
    return real<int (*)(int)>("fsync")(fd);
}

int fdatasync(int fd)
{
    if (step())
        return -1;
    return real<int (*)(int)>("fdatasync")(fd);
}

int syncfs(int fd)
{
    if (step())
        return -1;
    return real<int (*)(int)>("syncfs")(fd);
}

// The mode a call that opens a file passes after its flags, when those make one; a file made is a step.
// (__O_TMPFILE holds the bits of O_DIRECTORY: a folder opened to be read is no step.)
#define CREATED_MODE(flags)                                                                                           \
    mode_t mode = 0;                                                                                                  \
    if (((flags) & O_CREAT) || ((flags) & __O_TMPFILE) == __O_TMPFILE) {                                              \
        va_list arguments;                                                                                            \
        va_start(arguments, flags);                                                                                   \
        mode = static_cast<mode_t>(va_arg(arguments, int));                                                           \
        va_end(arguments);                                                                                            \
        if (step())                                                                                                   \
            return -1;                                                                                                \
    }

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
