#include "platform/system_programs.h"

#include "platform/ascii.h"

#include <algorithm>
#include <array>

namespace platform {

namespace {

// What Wine runs of its own in a prefix: its server and loader, the programs it starts at boot
// and on demand (wine.inf's services and RunServices), and its debugger and console host.
constexpr std::array<std::string_view, 27> WINE_PROGRAMS {
    "wineserver",
    "wineserver32",
    "wineserver64",
    "wine",
    "wine64",
    "wine-preloader",
    "wine64-preloader",
    "winedbg",
    "winedbg.exe",
    "wineboot.exe",
    "winedevice.exe",
    "winemenubuilder.exe",
    "services.exe",
    "plugplay.exe",
    "explorer.exe",
    "rpcss.exe",
    "svchost.exe",
    "msiexec.exe",
    "rundll32.exe",
    "spoolsv.exe",
    "termsv.exe",
    "winmgmt.exe",
    "wuauserv.exe",
    "presentationfontcache.exe",
    "mscorsvw.exe",
    "conhost.exe",
    "start.exe",
};

} // namespace

bool is_system_program(std::string_view name)
{
    auto const lower = lower_ascii(name);
    return std::find(WINE_PROGRAMS.begin(), WINE_PROGRAMS.end(), lower) != WINE_PROGRAMS.end();
}

} // namespace platform
