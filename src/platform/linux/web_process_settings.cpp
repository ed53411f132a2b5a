/*
 * Puts settings into this process's own environment for children to inherit, except where a
 * variable is already there, and lists the environment without them for other children. The flag
 * kept with each setting joins the two halves: child_environment drops an entry only if
 * tune_web_processes set it.
 */
#include "platform/web_process_settings.h"

#include <array>
#include <cstdlib>
#include <string_view>

extern char** environ;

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
        // The size must match exactly: "JSC_useBaselineJIT=0" is 18 + 1 + 1 = 20 characters. An
        // entry given another value since then no longer matches and is passed on.
        if (setting.ours && entry.size() == setting.name.size() + 1 + setting.value.size()
            && entry.starts_with(setting.name) && entry[setting.name.size()] == '='
            && entry.ends_with(setting.value))
            return true;
    }
    return false;
}

} // namespace

void tune_web_processes()
{
    for (auto& setting : settings) {
        // Both views are of string literals, so they end in a null.
        if (std::getenv(setting.name.data()) == nullptr)
            setting.ours = ::setenv(setting.name.data(), setting.value.data(), 0) == 0;
    }
}

std::vector<char*> child_environment()
{
    std::vector<char*> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (!is_our_setting(*entry))
            result.push_back(*entry);
    }
    // The null ends the list, as exec-style calls expect of an environment.
    result.push_back(nullptr);
    return result;
}

} // namespace platform
