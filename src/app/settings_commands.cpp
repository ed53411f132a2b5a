#include "app/general_commands.h"

#include "core/record_lock.h"
#include "core/records.h"

#include <algorithm>

namespace app {

namespace {

bool is_colour(std::string_view text)
{
    if (text.size() != 7 || text[0] != '#')
        return false;
    return std::all_of(text.begin() + 1, text.end(),
        [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); });
}

} // namespace

CommandResult get_settings()
{
    return core::settings_json(core::load_settings());
}

CommandResult set_accent(std::string_view accent)
{
    if (!is_colour(accent))
        return std::unexpected("Invalid colour");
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
    if (was_favourite)
        std::erase(favourites, universe_id);
    else
        favourites.push_back(universe_id);
    if (auto saved = core::save_settings(settings); !saved)
        return std::unexpected(saved.error());
    return !was_favourite;
}

} // namespace app
