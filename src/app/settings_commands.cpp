/*
 * Reads and changes the stored settings for the pages. Both changing commands take the record
 * lock, load the whole record, alter one field and save it all, and the lock lasts until they
 * return.
 */
#include "app/general_commands.h"

#include "core/record_lock.h"
#include "core/record_rules.h"
#include "core/records.h"

#include <algorithm>

namespace app {

CommandResult get_settings()
{
    return core::settings_json(core::load_settings());
}

CommandResult set_accent(std::string_view accent)
{
    if (!core::is_accent(accent))
        return std::unexpected("Invalid colour");
    // Taken before the load: a change saved by another holder between load and save would
    // otherwise be overwritten with old values.
    auto lock = core::lock_record(core::SETTINGS_FILE);
    auto settings = core::load_settings();
    settings.accent = std::string(accent);
    if (auto saved = core::save_settings(settings); !saved)
        return std::unexpected(saved.error());
    return nullptr;
}

CommandResult toggle_favourite(std::uint64_t universe_id)
{
    auto lock = core::lock_record(core::SETTINGS_FILE);
    auto settings = core::load_settings();
    auto& favourites = settings.favourites;
    bool const was_favourite = std::find(favourites.begin(), favourites.end(), universe_id) != favourites.end();
    if (was_favourite) {
        std::erase(favourites, universe_id);
    } else {
        // Removing always goes through, so that a list saved before the limit can shrink to it.
        if (auto breach = core::favourites_breach(favourites.size() + 1))
            return std::unexpected(breach->message);
        favourites.push_back(universe_id);
    }
    if (auto saved = core::save_settings(settings); !saved)
        return std::unexpected(saved.error());
    // The new state: true when the game was just added.
    return !was_favourite;
}

} // namespace app
