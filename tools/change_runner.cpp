// Makes one change of the data folder under $APPDATA, for the tests that kill it at every step
// (tools/kill_at_step.cpp):
//   change_runner cloud-load <copy.zip>   loads a cloud copy as `cloud_download` does
//   change_runner pack-import <pack>      imports a pack as `mod_create` does
//   change_runner mod-on <id> <gate>      once the file <gate> exists, switches the mod on as
//                                         `mod_toggle` does (for the tests of switches made at once)
// Exits 0 when the change was made, 1 when it was refused, 2 for a wrong call.

#include "cloud/cloud_load.h"
#include "mods/mod_operations.h"
#include "mods/pack_import.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <thread>

int main(int argc, char** argv)
{
    std::string_view const what = argc > 1 ? argv[1] : "";
    if (what == "mod-on" && argc == 4) {
        // Polled rather than waited for, so that every runner leaves the gate within a moment.
        while (!std::filesystem::exists(argv[3]))
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        auto switched = mods::set_mod_enabled(argv[2], true);
        if (!switched)
            std::fprintf(stderr, "%s\n", switched.error().c_str());
        return switched ? 0 : 1;
    }
    if (argc != 3)
        return 2;
    if (what == "cloud-load") {
        std::ifstream file(argv[2], std::ios::binary);
        std::string const bytes((std::istreambuf_iterator<char>(file)), {});
        auto steps = cloud::system_sync_steps();
        steps.client_running = [] { return false; };
        auto loaded = cloud::load_cloud_copy(bytes, steps);
        if (!loaded)
            std::fprintf(stderr, "%s\n", loaded.error().c_str());
        return loaded ? 0 : 1;
    }
    if (what == "pack-import") {
        auto imported = mods::import_pack(argv[2]);
        if (!imported)
            std::fprintf(stderr, "%s\n", imported.error().c_str());
        return imported ? 0 : 1;
    }
    return 2;
}
