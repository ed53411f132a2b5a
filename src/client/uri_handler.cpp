#include "client/uri_handler.h"

#include "client/player_install.h"
#include "client/unicode_text.h"
#include "core/record_lock.h"
#include "core/records.h"
#include "core/state_files.h"

namespace client {

namespace {

std::string scheme_key(std::string_view scheme)
{
    return "Software\\Classes\\" + std::string(scheme);
}
std::string command_key(std::string_view scheme)
{
    return scheme_key(scheme) + "\\shell\\open\\command";
}

// An empty path is contained in every command, so every scheme would look like ours and
// unregistering would delete other programs' handlers: without its own path the program
// neither registers nor unregisters, and never counts as the handler.
std::string no_own_path_message()
{
    return "Vask couldn't find the path of its own program file.";
}

// The backup's program is the text between its opening quote and the next one (or the end).
bool backup_usable(std::string const& backup)
{
    if (!backup.starts_with('"'))
        return false;
    std::string_view path(backup);
    path.remove_prefix(1);
    path = path.substr(0, path.find('"'));
    if (path.empty())
        return false;
    std::error_code error;
    return std::filesystem::exists(std::filesystem::path(path), error);
}

} // namespace

std::expected<std::string, std::string> read_value_text(
    platform::Registry const& registry, std::string_view key, std::string_view name)
{
    auto value = registry.read(key, name);
    if (!value)
        return std::unexpected(value.error());
    std::string text;
    switch (value->kind) {
    case platform::RegistryKind::String:
    case platform::RegistryKind::ExpandString:
        text = value->text;
        break;
    case platform::RegistryKind::MultiString:
        for (std::size_t i = 0; i < value->items.size(); ++i) {
            if (i > 0)
                text += '\n';
            text += value->items[i];
        }
        break;
    case platform::RegistryKind::Other:
        return std::unexpected(core::io_error_text(std::make_error_code(std::errc::no_such_file_or_directory)));
    }
    while (!text.empty() && text.back() == '\0')
        text.pop_back();
    return text;
}

std::optional<std::string> read_scheme_command(std::string_view scheme, platform::Registry const& registry)
{
    auto command = read_value_text(registry, command_key(scheme), "");
    if (!command)
        return std::nullopt;
    return *command;
}

bool command_is_ours(std::string_view command, std::string_view own_exe)
{
    return lower_unicode(command).find(lower_unicode(own_exe)) != std::string::npos;
}

std::string own_command(std::string_view own_exe)
{
    std::string command = "\"";
    command.append(own_exe).append("\" --uri \"%1\"");
    return command;
}

std::string client_command(std::string_view exe)
{
    std::string command = "\"";
    command.append(exe).append("\" %1");
    return command;
}

std::expected<void, std::string> write_scheme_keys(
    std::string_view scheme, std::string_view command, platform::Registry& registry)
{
    auto const key = scheme_key(scheme);
    if (auto created = registry.create_key(key); !created)
        return created;
    if (!read_value_text(registry, key, "URL Protocol")) {
        if (auto written = registry.write_string(key, "URL Protocol", ""); !written)
            return written;
    }
    auto const open_key = command_key(scheme);
    if (auto created = registry.create_key(open_key); !created)
        return created;
    return registry.write_string(open_key, "", command);
}

std::expected<void, std::string> register_protocol(Platform const& system)
{
    if (system.own_exe.empty())
        return std::unexpected(no_own_path_message());
    {
        auto lock = core::lock_record(core::SETTINGS_FILE);
        auto settings = core::load_settings();
        for (auto const* scheme : SCHEMES) {
            auto command = read_scheme_command(scheme, system.registry);
            if (command && !command_is_ours(*command, system.own_exe))
                settings.protocolBackup[scheme] = *command;
        }
        settings.handlerWanted = true;
        if (auto saved = core::save_settings(settings); !saved)
            return saved;
    }
    auto const command = own_command(system.own_exe);
    for (auto const* scheme : SCHEMES) {
        if (auto written = write_scheme_keys(scheme, command, system.registry); !written)
            return written;
    }
    return {};
}

std::expected<void, std::string> unregister_protocol(Platform const& system)
{
    if (system.own_exe.empty())
        return std::unexpected(no_own_path_message());
    auto lock = core::lock_record(core::SETTINGS_FILE);
    auto settings = core::load_settings();
    std::optional<std::string> installed_client;
    if (auto install = find_player_install(system.environment))
        installed_client = client_command(path_text(install->exe));
    for (auto const* scheme : SCHEMES) {
        auto command = read_scheme_command(scheme, system.registry);
        if (!command || !command_is_ours(*command, system.own_exe))
            continue;
        std::optional<std::string> restore;
        if (auto backup = settings.protocolBackup.find(scheme);
            backup != settings.protocolBackup.end() && backup_usable(backup->second))
            restore = backup->second;
        else
            restore = installed_client;
        if (restore) {
            if (auto written = write_scheme_keys(scheme, *restore, system.registry); !written)
                return written;
        } else {
            // A key that cannot be deleted leaves a handler that names this program; the user
            // asked for it to go, and the next start does not take it back (handlerWanted is off).
            (void)system.registry.delete_tree(scheme_key(scheme));
        }
    }
    settings.handlerWanted = false;
    settings.protocolBackup.clear();
    return core::save_settings(settings);
}

bool protocol_registered(Platform const& system)
{
    if (system.own_exe.empty())
        return false;
    for (auto const* scheme : SCHEMES) {
        auto command = read_scheme_command(scheme, system.registry);
        if (!command || !command_is_ours(*command, system.own_exe))
            return false;
    }
    return true;
}

} // namespace client
