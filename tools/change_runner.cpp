// Makes one change of the data folder under $APPDATA, for the tests that kill it at every step
// (tools/kill_at_step.cpp):
//   change_runner cloud-load <copy.zip>   loads a cloud copy as `cloud_download` does
//   change_runner cloud-undo -            undoes the last cloud load as `cloud_undo` does
//   change_runner pack-import <pack>      imports a pack as `mod_create` does
//   change_runner register-protocol -     takes the game's links on the desktop its XDG_ variables
//   change_runner unregister-protocol -   name, and gives them back, as the switches of those names do
//   change_runner switch-off -            switches every mod off as `mods_disable_all` does
//   change_runner save-settings <accent>  saves the default settings with that accent colour
//   change_runner start -                 finishes cut-off changes as a start of the program does
//                                         (for a data folder seen anew, after a remount, say)
//   change_runner mod-on <id> <gate>      once the file <gate> exists, switches the mod on as
//                                         `mod_toggle` does (for the tests of switches made at once)
// Exits 0 when the change was made, 1 when it was refused, 2 for a wrong call.

#include "client/uri_handler.h"
#include "cloud/cloud_load.h"
#include "cloud/cloud_undo.h"
#include "core/file_change.h"
#include "core/records.h"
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
    if (what == "cloud-undo") {
        auto steps = cloud::system_sync_steps();
        steps.client_running = [] { return false; };
        auto undone = cloud::undo_cloud_load(steps);
        if (!undone)
            std::fprintf(stderr, "%s\n", undone.error().c_str());
        return undone ? 0 : 1;
    }
    if (what == "pack-import") {
        auto imported = mods::import_pack(argv[2]);
        if (!imported)
            std::fprintf(stderr, "%s\n", imported.error().c_str());
        return imported ? 0 : 1;
    }
    if (what == "register-protocol" || what == "unregister-protocol") {
        auto changed = what == "register-protocol" ? client::register_protocol() : client::unregister_protocol();
        if (!changed)
            std::fprintf(stderr, "%s\n", changed.error().c_str());
        return changed ? 0 : 1;
    }
    if (what == "start") {
        for (auto const& problem : core::finish_cut_off_changes())
            std::fprintf(stderr, "%s\n", problem.c_str());
        return 0;
    }
    if (what == "save-settings") {
        auto settings = core::default_settings();
        settings.accent = argv[2];
        auto saved = core::save_settings(settings);
        if (!saved)
            std::fprintf(stderr, "%s\n", saved.error().c_str());
        return saved ? 0 : 1;
    }
    if (what == "switch-off") {
        auto switched = mods::disable_all_mods();
        if (!switched)
            std::fprintf(stderr, "%s\n", switched.error().c_str());
        return switched ? 0 : 1;
    }
    return 2;
}
