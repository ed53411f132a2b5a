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
        if (!sources.windows.programs.contains(process.pid) && !sources.menu_programs.contains(lower))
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
