/*
 * Reads and sets the power mode by running an outside program with "get" or "set <name>", and
 * translates between its profile names and the power schemes through one table. Nothing is
 * remembered between calls, so each reading asks the program afresh. An empty program path means
 * there is no tool: the mode is then unknown and setting it fails, without a run.
 */
#include "platform/power_overlay.h"

#include "platform/linux/processes/captured_run.h"

#include <string>
#include <string_view>
#include <utility>

// The power modes through the power-profiles daemon's command-line tool. Its three profiles
// stand for the system's three power modes, so the modes a session records read back the same
// on either system.
namespace platform {

namespace {

struct Profile {
    std::string_view name;
    PowerScheme scheme;
};

// Searched by name when reading and by scheme when setting, so each name must be spelled exactly
// as the tool prints and accepts it.
constexpr Profile PROFILES[] = {
    { "performance", BEST_PERFORMANCE_SCHEME },
    { "balanced", BALANCED_SCHEME },
    { "power-saver", POWER_SAVER_SCHEME },
};

std::string_view trimmed(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    // Cannot be npos, since a character to keep was found above. For "balanced\n" first is 0 and
    // last is 7, which keeps 8 characters.
    auto const last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

class PowerProfiles final : public PowerOverlay {
public:
    PowerProfiles(std::filesystem::path program, std::chrono::milliseconds run_limit)
        : m_program(std::move(program))
        , m_run_limit(run_limit)
    { }

    std::optional<PowerScheme> effective() const override
    {
        if (m_program.empty())
            return std::nullopt;
        // Without the daemon the tool fails, which leaves the mode unknown.
        auto run = detail::run_captured(m_program, { "get" }, m_run_limit);
        if (!run || run->exit_code != 0)
            return std::nullopt;
        // A view into the run's output, valid only while `run` lives.
        auto const name = trimmed(run->output);
        for (auto const& profile : PROFILES)
            if (profile.name == name)
                return profile.scheme;
        return std::nullopt;
    }

    bool set_active(PowerScheme const& scheme) const override
    {
        if (m_program.empty())
            return false;
        for (auto const& profile : PROFILES) {
            if (profile.scheme != scheme)
                continue;
            auto run = detail::run_captured(m_program, { "set", std::string(profile.name) }, m_run_limit);
            return run && run->exit_code == 0;
        }
        // A scheme outside the table has no profile to ask for, so nothing is run.
        return false;
    }

private:
    std::filesystem::path m_program;
    std::chrono::milliseconds m_run_limit;
};

} // namespace

PowerOverlay const& system_power_overlay()
{
    // The program is looked up once, on the first call, and that result serves until the process
    // ends.
    static PowerProfiles const power(
        detail::first_executable({ "/usr/bin/powerprofilesctl", "/bin/powerprofilesctl" }), std::chrono::seconds(5));
    return power;
}

std::unique_ptr<PowerOverlay> power_overlay_at(std::filesystem::path program, std::chrono::milliseconds run_limit)
{
    return std::make_unique<PowerProfiles>(std::move(program), run_limit);
}

} // namespace platform
