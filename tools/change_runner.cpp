// Makes one change of the data folder under $APPDATA, for the tests that kill it at every step
// (tools/kill_at_step.cpp):
//   change_runner cloud-load <copy.zip>   loads a cloud copy as `cloud_download` does
//   change_runner cloud-undo -            undoes the last cloud load as `cloud_undo` does
//   change_runner pack-import <pack>      imports a pack as `mod_create` does
//   change_runner register-protocol -     takes the game's links on the desktop its XDG_ variables
//   change_runner unregister-protocol -   name, and gives them back, as the switches of those names do
// Exits 0 when the change was made, 1 when it was refused, 2 for a wrong call.

#include "client/uri_handler.h"
#include "cloud/cloud_load.h"
#include "cloud/cloud_undo.h"
#include "mods/pack_import.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    std::string_view const what = argv[1];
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
    return 2;
}
