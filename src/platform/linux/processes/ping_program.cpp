#include "platform/ping_program.h"

#include "platform/linux/processes/captured_run.h"

#include <array>
#include <chrono>
#include <string>
#include <vector>

namespace platform {

namespace {

// One echo request, numeric output only (no name lookups), at most 0.9 s for the reply.
constexpr std::array<char const*, 5> PING_OPTIONS { "-n", "-c", "1", "-W", "0.9" };

class LinuxPingProgram final : public PingProgram {
public:
    LinuxPingProgram(std::filesystem::path program, std::chrono::milliseconds run_limit)
        : m_program(std::move(program))
        , m_run_limit(run_limit)
    { }

    std::optional<std::string> run(std::string const& address) override
    {
        if (m_program.empty())
            return std::nullopt;
        std::vector<std::string> arguments(PING_OPTIONS.begin(), PING_OPTIONS.end());
        arguments.push_back(address);
        auto run = detail::run_captured(m_program, arguments, m_run_limit);
        if (!run)
            return std::nullopt;
        return std::move(run->output);
    }

    PingOutput output() const override { return PingOutput::Linux; }

private:
    std::filesystem::path m_program;
    std::chrono::milliseconds m_run_limit;
};

std::filesystem::path find_system_ping()
{
    return detail::first_executable({ "/usr/bin/ping", "/bin/ping", "/usr/sbin/ping", "/sbin/ping" });
}

} // namespace

PingProgram& system_ping_program()
{
    // The program ends on its own within about a second; the limit only stops one that hangs.
    static LinuxPingProgram program(find_system_ping(), std::chrono::seconds(5));
    return program;
}

std::unique_ptr<PingProgram> ping_program_at(std::filesystem::path program, std::chrono::milliseconds run_limit)
{
    return std::make_unique<LinuxPingProgram>(std::move(program), run_limit);
}

} // namespace platform
