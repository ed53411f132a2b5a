#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test {

// Children that run a copy of a program ("sleep" unless the test names another) under a name of
// the test's choosing, so that the process list shows them by that name. Killed when the object goes.
class NamedChildren {
public:
    explicit NamedChildren(std::filesystem::path folder);
    NamedChildren(NamedChildren const&) = delete;
    NamedChildren& operator=(NamedChildren const&) = delete;
    ~NamedChildren();

    // The child's process id, or -1 when it could not start. The first start of a name copies the
    // program into the folder; later ones run that copy.
    pid_t start(std::string const& name, std::filesystem::path const& program = "/bin/sleep",
        std::vector<std::string> arguments = { "30" });

    // How the child ended: the signal that ended it, 0 for another end, or none while it runs
    // after `patience`.
    std::optional<int> ending(pid_t pid, std::chrono::milliseconds patience);

private:
    std::filesystem::path m_folder;
    std::vector<pid_t> m_pids;
};

// Whether the system's process list names `pid` so, waiting a second at most for a child that
// has only just been started.
[[nodiscard]] bool listed_as(pid_t pid, std::string const& name);

} // namespace test
