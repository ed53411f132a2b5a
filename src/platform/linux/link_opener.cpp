/*
 * Starts xdg-open for a URL in its own session, with its standard streams on /dev/null, and
 * returns without waiting for it. Success means only that the program was started.
 */
#include "platform/link_opener.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace platform {

std::expected<void, std::string> open_url(std::string const& url)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    for (int fd = 0; fd < 3; ++fd)
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    std::string program = "xdg-open";
    // The URL is an argument of its own and no shell is involved, so characters such as & or
    // spaces need no quoting.
    char* argv[] = { program.data(), const_cast<char*>(url.c_str()), nullptr };
    pid_t pid = 0;
    int result = posix_spawnp(&pid, "xdg-open", &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawnp returns the error number and does not report it through errno.
    if (result != 0)
        return std::unexpected("Could not start xdg-open: " + std::string(std::strerror(result)));
    // Reaped so that it never lingers as a zombie; nothing waits for the browser itself.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    }).detach();
    return {};
}

} // namespace platform
