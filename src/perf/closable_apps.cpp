#include "perf/closable_apps.h"

#include "platform/ascii.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace perf {

namespace {

// Closing any of these would harm the desktop, the game or this program itself.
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

std::vector<std::string> closable_apps(platform::ProcessList const& processes, std::uint32_t user)
{
    std::vector<Named> kept;
    for (auto const& process : processes.running()) {
        if (process.uid != user)
            continue;
        auto lower = platform::lower_ascii(process.name);
        if (!lower.ends_with(".exe") || std::find(EXCLUDED.begin(), EXCLUDED.end(), lower) != EXCLUDED.end())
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
