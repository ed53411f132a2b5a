#include "cloud/setup_swap.h"

#include "core/data_folder.h"
#include "core/state_files.h"

#include <vector>

namespace cloud {

namespace {

// A dangling link counts as present: it is moved like anything else and never followed.
bool present(std::filesystem::path const& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

struct Moved {
    char const* name;
    bool live_existed;
    bool incoming_existed;
};

} // namespace

std::expected<void, std::string> swap_setup(std::filesystem::path const& live, std::filesystem::path const& incoming,
    std::filesystem::path const& aside, OnRollback on_rollback, SyncSteps const& steps)
{
    std::vector<Moved> done;
    auto roll_back = [&](std::error_code failure) -> std::expected<void, std::string> {
        // Failures here are not reported: the message names the folder that keeps whatever
        // could not be moved back, and nothing more can be done about it now.
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            auto const live_item = live / it->name;
            if (it->incoming_existed) {
                if (on_rollback == OnRollback::RemoveIncoming) {
                    core::remove_from_data_folder(live_item);
                } else {
                    (void)steps.rename(live_item, incoming / it->name);
                }
            }
            if (it->live_existed)
                (void)steps.rename(aside / it->name, live_item);
        }
        return std::unexpected(core::io_error_text(failure));
    };

    for (char const* name : SETUP_ITEMS) {
        auto const live_item = live / name;
        auto const incoming_item = incoming / name;
        bool const live_existed = present(live_item);
        bool const incoming_existed = present(incoming_item);
        if (live_existed) {
            if (auto moved = steps.rename(live_item, aside / name); !moved)
                return roll_back(moved.error());
        }
        if (incoming_existed) {
            if (auto moved = steps.rename(incoming_item, live_item); !moved) {
                if (live_existed)
                    (void)steps.rename(aside / name, live_item);
                return roll_back(moved.error());
            }
        }
        done.push_back({ name, live_existed, incoming_existed });
    }
    return {};
}

} // namespace cloud
