#include "perf/closable_apps.h"

#include "platform/ascii.h"
#include "platform/system_programs.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace perf {

namespace {

// The Windows system programs, the game and this program: closing any of them would harm the
// desktop, the game or this program itself.
constexpr std::array<std::string_view, 22> EXCLUDED {
    "explorer.exe",
    "vask.exe",
    "robloxplayerbeta.exe",
    "robloxcrashhandler.exe",
    "svchost.exe",
    "conhost.exe",
    "dwm.exe",
    "csrss.exe",
    "winlogon.exe",
    "sihost.exe",
    "ctfmon.exe",
    "taskhostw.exe",
    "runtimebroker.exe",
    "searchhost.exe",
    "startmenuexperiencehost.exe",
    "shellexperiencehost.exe",
    "textinputhost.exe",
    "fontdrvhost.exe",
    "dllhost.exe",
    "backgroundtaskhost.exe",
    "applicationframehost.exe",
    "msedgewebview2.exe",
};

// Programs that run other programs: shells, and the runtimes and interpreters of languages. A menu
// entry may start one (a game in Java, a tool in Python), but the name stands for every program of
// that language the player runs, most of them in the background, and closing "java" would end
// them all: such a process is offered only for a window of its own.
constexpr std::array<std::string_view, 31> RUNNERS {
    "sh", "bash", "dash", "zsh", "ksh", "mksh", "fish", "csh", "tcsh",
    "java", "javaw", "python", "pythonw", "pypy", "node", "nodejs", "deno", "bun", "electron",
    "mono", "mono-sgen", "dotnet", "perl", "ruby", "php", "lua", "luajit", "tclsh", "wish", "gjs", "julia",
};

// The name without ".exe" (a runtime under Wine) and without a version at its end ("python3.11",
// "perl5.36.0").
bool runs_other_programs(std::string_view lower_name)
{
    if (lower_name.ends_with(".exe"))
        lower_name.remove_suffix(4);
    while (!lower_name.empty() && ((lower_name.back() >= '0' && lower_name.back() <= '9') || lower_name.back() == '.'))
        lower_name.remove_suffix(1);
    return std::find(RUNNERS.begin(), RUNNERS.end(), lower_name) != RUNNERS.end();
}

struct Named {
    std::string lower;
    std::string name;
};

// The per-process rule of the offer, which the closing at a session start follows as well, so that
// a name ends only the processes it was offered for.
class Offer {
public:
    explicit Offer(AppSources const& sources)
        : m_sources(sources)
    {
        for (auto const& process : sources.processes)
            if (process.pid == sources.self)
                m_own_name = platform::lower_ascii(process.name);
    }

    // Whether the process stands for an application the user may close; `lower` is its name,
    // ASCII lower-cased.
    bool covers(platform::ProcessInfo const& process, std::string const& lower) const
    {
        if (process.uid != m_sources.user || process.pid == m_sources.self
            || m_sources.windows.desktop.contains(process.pid))
            return false;
        if (lower == m_own_name || std::find(EXCLUDED.begin(), EXCLUDED.end(), lower) != EXCLUDED.end()
            || platform::is_system_program(lower))
            return false;
        // Background helpers and daemons have neither; what the user started and sees has one.
        bool const menu_program = m_sources.menu_programs.contains(lower) && !runs_other_programs(lower);
        return m_sources.windows.programs.contains(process.pid) || menu_program;
    }

private:
    AppSources const& m_sources;
    std::string m_own_name;
};

} // namespace

std::vector<std::string> closable_apps(AppSources const& sources)
{
    Offer const offer(sources);
    std::vector<Named> kept;
    for (auto const& process : sources.processes) {
        auto lower = platform::lower_ascii(process.name);
        if (offer.covers(process, lower))
            kept.push_back({ std::move(lower), process.name });
    }
    std::stable_sort(kept.begin(), kept.end(), [](auto const& a, auto const& b) { return a.lower < b.lower; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (i == 0 || kept[i].lower != kept[i - 1].lower)
            names.push_back(std::move(kept[i].name));
    return names;
}

std::vector<platform::ProcessInfo> processes_to_close(AppSources const& sources, std::string_view name)
{
    Offer const offer(sources);
    auto const wanted = platform::lower_ascii(name);
    std::vector<platform::ProcessInfo> chosen;
    if (wanted.empty())
        return chosen;
    for (auto const& process : sources.processes) {
        auto const lower = platform::lower_ascii(process.name);
        if (lower == wanted && offer.covers(process, lower))
            chosen.push_back(process);
    }
    return chosen;
}

} // namespace perf
