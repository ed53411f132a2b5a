#include "client/uri_handler.h"

#include "client/unicode_text.h"
#include "core/record_lock.h"
#include "core/records.h"
#include "platform/files.h"
#include "platform/folder_tree.h"

namespace client {

namespace {

// Without its own path the program cannot name itself as a handler, nor tell its own handler
// from another copy's: it neither registers nor unregisters, and never counts as the handler.
std::string no_own_path_message()
{
    return "Vask couldn't find the path of its own program file.";
}

std::vector<std::string> scheme_list()
{
    return { SCHEMES.begin(), SCHEMES.end() };
}

} // namespace

std::expected<void, std::string> register_protocol(Platform const& system)
{
    if (system.own_exe.empty())
        return std::unexpected(no_own_path_message());
    auto lock = core::lock_record(core::SETTINGS_FILE);
    auto const before = core::load_settings();
    auto settings = before;
    for (auto const* scheme : SCHEMES) {
        auto handler = system.handlers.replaced_handler(scheme);
        if (handler && !system.handlers.is_own(*handler))
            settings.protocolBackup[scheme] = *handler;
    }
    // The handlers put aside are stored before the desktop is touched, so that they can be given
    // back whatever happens next; the wish is stored only once it has taken effect, since a start
    // would otherwise try again, in vain, what the desktop refused.
    if (settings != before) {
        if (auto saved = core::save_settings(settings); !saved)
            return saved;
    }
    if (auto taken = system.handlers.take(scheme_list()); !taken) {
        if (settings != before)
            (void)core::save_settings(before);
        return taken;
    }
    settings.handlerWanted = true;
    if (settings == before)
        return {};
    return core::save_settings(settings);
}

std::expected<void, std::string> unregister_protocol(Platform const& system)
{
    if (system.own_exe.empty())
        return std::unexpected(no_own_path_message());
    auto lock = core::lock_record(core::SETTINGS_FILE);
    auto settings = core::load_settings();
    std::vector<platform::SchemeReturn> returns;
    for (auto const* scheme : SCHEMES) {
        auto handler = system.handlers.default_handler(scheme);
        if (!handler || !system.handlers.is_own(*handler))
            continue;
        platform::SchemeReturn given { scheme, std::nullopt };
        // The handler kept is given back whether or not its entry is installed right now: it is
        // the player's own choice, and the desktop passes over an entry it cannot find until the
        // entry is back.
        if (auto backup = settings.protocolBackup.find(scheme);
            backup != settings.protocolBackup.end() && !system.handlers.is_own(backup->second))
            given.handler = backup->second;
        returns.push_back(std::move(given));
    }
    if (auto given = system.handlers.give_back(returns); !given)
        return given;
    settings.handlerWanted = false;
    settings.protocolBackup.clear();
    return core::save_settings(settings);
}

bool protocol_registered(Platform const& system)
{
    if (system.own_exe.empty())
        return false;
    for (auto const* scheme : SCHEMES) {
        auto handler = system.handlers.default_handler(scheme);
        if (!handler || !system.handlers.is_own(*handler))
            return false;
    }
    return system.handlers.own_handler_current();
}

bool command_is_ours(std::string_view command, std::string_view own_exe)
{
    return lower_unicode(command).find(lower_unicode(own_exe)) != std::string::npos;
}

void adopt_registry_file(Platform const& system, std::filesystem::path const& file)
{
    std::error_code error;
    if (!std::filesystem::exists(file, error))
        return;
    bool handled = !system.own_exe.empty();
    for (auto const* scheme : SCHEMES) {
        auto command = registry_file_command(file, scheme);
        handled = handled && command && command_is_ours(*command, system.own_exe);
    }
    {
        auto lock = core::lock_record(core::SETTINGS_FILE);
        auto settings = core::load_settings();
        auto adopted = settings;
        std::erase_if(adopted.protocolBackup, [&](auto const& backup) { return !system.handlers.exists(backup.second); });
        adopted.handlerWanted = adopted.handlerWanted || handled;
        if (adopted != settings && !core::save_settings(adopted))
            return;
    }
    (void)platform::remove_file(platform::tree_path_of(file));
}

} // namespace client
