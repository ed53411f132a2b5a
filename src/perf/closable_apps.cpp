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

} // namespace

std::vector<std::string> closable_apps(AppSources const& sources)
{
    std::string own_name;
    for (auto const& process : sources.processes)
        if (process.pid == sources.self)
            own_name = platform::lower_ascii(process.name);

    std::vector<Named> kept;
    for (auto const& process : sources.processes) {
        if (process.uid != sources.user || process.pid == sources.self || sources.windows.desktop.contains(process.pid))
            continue;
        auto lower = platform::lower_ascii(process.name);
        if (lower == own_name || std::find(EXCLUDED.begin(), EXCLUDED.end(), lower) != EXCLUDED.end()
            || platform::is_system_program(lower))
            continue;
        // Background helpers and daemons have neither; what the user started and sees has one.
        bool const menu_program = sources.menu_programs.contains(lower) && !runs_other_programs(lower);
        if (!sources.windows.programs.contains(process.pid) && !menu_program)
            continue;
        kept.push_back({ std::move(lower), process.name });
    }
    std::stable_sort(kept.begin(), kept.end(), [](auto const& a, auto const& b) { return a.lower < b.lower; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < kept.size(); ++i)
        if (i == 0 || kept[i].lower != kept[i - 1].lower)
            names.push_back(std::move(kept[i].name));
    return names;
}

} // namespace perf
