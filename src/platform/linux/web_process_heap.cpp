/*
 * Puts a glibc malloc setting into this process's own environment for children to inherit, and
 * lists that environment without the setting for children that should not get it.
 */
#include "platform/web_process_heap.h"

#include <cstdlib>
#include <string>
#include <string_view>

extern char** environ;

namespace platform {

namespace {

std::string const NAME = "GLIBC_TUNABLES";
std::string const VALUE = "glibc.malloc.mmap_threshold=2097152:glibc.malloc.trim_threshold=4194304";

// Set before any thread starts, only read afterwards.
bool setting_is_ours = false;

bool is_our_setting(std::string_view entry)
{
    return setting_is_ours && entry.size() == NAME.size() + 1 + VALUE.size() && entry.starts_with(NAME)
        && entry[NAME.size()] == '=' && entry.ends_with(VALUE);
}

} // namespace

void tune_web_process_heap()
{
    // A value that is already there stays, and as the flag then stays false, child_environment
    // passes it on.
    if (std::getenv(NAME.c_str()) == nullptr)
        setting_is_ours = ::setenv(NAME.c_str(), VALUE.c_str(), 0) == 0;
}

std::vector<char*> child_environment()
{
    // The pointers lead into environ itself, so a later change to the environment can leave them
    // dangling.
    std::vector<char*> result;
    for (char** entry = environ; entry && *entry; ++entry) {
        if (!is_our_setting(*entry))
            result.push_back(*entry);
    }
    result.push_back(nullptr);
    return result;
}

} // namespace platform
