// A writer of the program's state files for the kill tests: saves the settings of the data folder
// under $APPDATA over and over, each save differing from the last, until it is killed or 60
// seconds have passed (so that a test that fails half-way leaves no process behind for long).
// It writes "ready" to its standard output once the first save is done.

#include "core/records.h"

#include <chrono>
#include <cstdio>

int main()
{
    core::Settings settings;
    settings.favourites.assign(20000, 7);
    auto const end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool said = false;
    while (std::chrono::steady_clock::now() < end) {
        settings.favourites.back() ^= 1;
        if (!core::save_settings(settings))
            return 1;
        if (!said) {
            std::fputs("ready\n", stdout);
            std::fflush(stdout);
            said = true;
        }
    }
    return 0;
}
