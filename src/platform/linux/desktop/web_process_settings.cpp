#include "platform/web_process_settings.h"

#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

struct Setting {
    std::string_view name;
    std::string_view value;
    // Set before any thread starts, only read afterwards.
    bool ours = false;
};

std::array<Setting, 2> settings { {
    { "GLIBC_TUNABLES", "glibc.malloc.mmap_threshold=2097152:glibc.malloc.trim_threshold=4194304" },
    { "JSC_useBaselineJIT", "0" },
} };

bool is_our_setting(std::string_view entry)
{
    for (auto const& setting : settings) {
        if (setting.ours && entry.size() == setting.name.size() + 1 + setting.value.size()
            && entry.starts_with(setting.name) && entry[setting.name.size()] == '='
            && entry.ends_with(setting.value))
            return true;
    }
    return false;
}

// The tokens a desktop hands the program it starts for its first window. The window shell takes
// them out of the environment as it opens the window, so no program started later ever had them.
bool is_window_token(std::string_view entry)
{
    return entry.starts_with("DESKTOP_STARTUP_ID=") || entry.starts_with("XDG_ACTIVATION_TOKEN=");
}

// The environment as the windowed start found it, less our settings and the window's tokens: GTK
// changes the process's own while it runs, and walking it from a spawning thread meanwhile could
// read freed strings. Taken before any thread starts and only read afterwards; without a window
// (the command-line modes) nothing changes the environment, and it is read as it stands.
std::optional<std::vector<std::string>> environment_at_start;

} // namespace

void tune_web_processes()
{
    for (auto& setting : settings) {
        // Both views are of string literals, so they end in a null.
        if (std::getenv(setting.name.data()) == nullptr)
            setting.ours = ::setenv(setting.name.data(), setting.value.data(), 0) == 0;
    }
    environment_at_start.emplace();
    for (char** entry = environ; entry && *entry; ++entry) {
        if (!is_our_setting(*entry) && !is_window_token(*entry))
            environment_at_start->emplace_back(*entry);
    }
}

std::vector<char*> child_environment()
{
    std::vector<char*> result;
    if (environment_at_start) {
        for (auto const& entry : *environment_at_start)
            result.push_back(const_cast<char*>(entry.c_str()));
    } else {
        for (char** entry = environ; entry && *entry; ++entry) {
            if (!is_our_setting(*entry))
                result.push_back(*entry);
        }
    }
    result.push_back(nullptr);
    return result;
}

} // namespace platform
