#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace platform {

enum class PriorityClass { Normal, AboveNormal, High };

struct StartRequest {
    std::filesystem::path program;
    std::filesystem::path working_folder;
    // At most one argument, passed as it stands: no shell ever sees it.
    std::optional<std::string> argument;
    PriorityClass priority = PriorityClass::Normal;
};

// Starts programs that outlive the request: the started process is not waited for, keeps
// running when this program ends, and never stays behind as a zombie. The environment and the
// standard handles are inherited. A priority the system refuses is ignored. Safe to call from
// any thread.
class ProcessStarter {
public:
    virtual ~ProcessStarter() = default;
    [[nodiscard]] virtual std::expected<void, std::error_code> start(StartRequest const&) = 0;
};

ProcessStarter& system_process_starter();

} // namespace platform
