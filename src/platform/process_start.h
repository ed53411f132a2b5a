#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace platform {

enum class PriorityClass { Normal, AboveNormal, High };

// Whether a started program shares this program's standard input and outputs, or has /dev/null
// for all three (a program started in the background must not write into a terminal or a pipe
// that nobody reads).
enum class StandardStreams { Inherited, Discarded };

struct StartRequest {
    std::filesystem::path program;
    std::filesystem::path working_folder;
    // At most one argument, passed as it stands: no shell ever sees it.
    std::optional<std::string> argument;
    PriorityClass priority = PriorityClass::Normal;
    StandardStreams streams = StandardStreams::Inherited;
};

// The error of starting a Windows program (a PE file) where Wine, which runs it, is not found.
[[nodiscard]] std::error_code wine_not_found();

// Starts programs that outlive the request: the started process is not waited for, keeps
// running when this program ends, and never stays behind as a zombie. The environment is
// inherited; descriptors above the standard three never are. A priority the system refuses is
// ignored. Safe to call from any thread.
class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    [[nodiscard]] virtual std::expected<void, std::error_code> start(StartRequest const&) = 0;
    // What would keep the program from starting now, found without starting it: wine_not_found()
    // for a Windows program where no Wine is found. None when nothing is known to stand in the way.
    [[nodiscard]] virtual std::optional<std::error_code> start_obstacle(std::filesystem::path const& /*program*/) const
    {
        return std::nullopt;
    }
};

ProcessStarter& system_process_starter();

} // namespace platform
