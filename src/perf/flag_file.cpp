#include "perf/flag_file.h"

#include "client/player_install.h"
#include "core/error_text.h"
#include "core/json_read.h"
#include "core/record_lock.h"
#include "core/record_rules.h"
#include "core/records.h"
#include "core/state_files.h"
#include "perf/client_files.h"
#include "perf/perf_record.h"
#include "platform/file_names.h"
#include "platform/utf8.h"

#include <algorithm>

namespace perf {

namespace {

// A member of the client's file that the rules refuse, as the file holds it.
struct Refused {
    nlohmann::ordered_json value;
    std::string reason;
};

struct ClientFlags {
    FlagMap taken;
    std::map<std::string, Refused> refused;
};

std::filesystem::path flag_file_in(std::filesystem::path const& version_folder)
{
    return platform::join_client_path(
        platform::join_client_path(version_folder, "ClientSettings"), "ClientAppSettings.json");
}

// The members of the client's existing file, by name (a name given twice keeps its last value);
// none when it cannot be read, is not UTF-8 or is not one JSON object, since a file the client
// would not understand holds nothing worth keeping.
ClientFlags client_flags(std::filesystem::path const& file)
{
    ClientFlags found;
    auto text = read_outside_file(file);
    if (!text || !platform::is_valid_utf8(*text))
        return found;
    auto value = core::json::parse_strict(*text);
    if (!value || !value->is_object())
        return found;
    for (auto const& member : value->as_object()) {
        auto flag = flag_value_text(member.value);
        found.taken.erase(member.key);
        found.refused.erase(member.key);
        if (auto fault = core::flag_fault(member.key, flag))
            found.refused.insert_or_assign(member.key,
                Refused { nlohmann::ordered_json(core::json::to_nlohmann(member.value)), std::move(*fault) });
        else
            found.taken.insert_or_assign(member.key, std::move(flag));
    }
    return found;
}

// The refused flags of the client's file that the stored ones do not replace: they stay in it.
std::map<std::string, Refused> left_beside(ClientFlags found, FlagMap const& stored)
{
    std::erase_if(found.refused, [&](auto const& entry) { return stored.contains(entry.first); });
    return std::move(found.refused);
}

std::string refused_value_text(nlohmann::ordered_json const& value)
{
    return value.is_string() ? value.get<std::string>() : core::compact(value);
}

// The file's text: the stored flags, with the flags left in it among them in name order.
std::string client_file_text(FlagMap const& flags, std::map<std::string, Refused> const& left)
{
    if (left.empty())
        return flag_file_text(flags);
    std::map<std::string, nlohmann::ordered_json> members(flags.begin(), flags.end());
    for (auto const& [name, refused] : left)
        members.emplace(name, refused.value);
    return core::indented(core::object_of_unique(members));
}

// Removing the file when no flag is set gives the client its own defaults back; the folder goes
// too unless something else lives in it. Neither step can fail the call: what cannot be removed
// holds no flag of ours.
void remove_flag_file(platform::TreePath const& file)
{
    (void)platform::remove_file(file);
    (void)platform::remove_empty_folder(file.parent());
}

} // namespace

std::string flag_file_text(FlagMap const& flags)
{
    return core::indented(core::object_of_unique(flags));
}

std::string flag_value_text(core::json::Value const& value)
{
    if (value.is_string())
        return value.as_string();
    return core::compact(nlohmann::ordered_json(core::json::to_nlohmann(value)));
}

FlagMap flags_from_object(core::json::Object const& object)
{
    FlagMap flags;
    for (auto const& member : object)
        flags.insert_or_assign(member.key, flag_value_text(member.value));
    return flags;
}

std::expected<void, std::string> write_client_app_settings(platform::Environment const& environment)
{
    auto const install = client::find_player_install(environment);
    if (!install)
        return std::unexpected("Roblox isn't installed.");
    auto const file = flag_file_in(install->folder);

    // Held to the end, so that the file written is the flag set last saved, whatever other
    // commands change meanwhile.
    auto lock = core::lock_record(core::PERF_FILE);
    auto perf = core::load_perf();
    auto found = client_flags(file);
    if (perf.flagsOwner != install->hash) {
        // Once per client version: flags that the user or another tool put into this version's
        // file join the stored ones, which win on a shared name. Those the rules refuse would make
        // a record that no cloud copy could carry: they stay in the file alone.
        for (auto& [name, value] : found.taken)
            perf.flags.try_emplace(name, std::move(value));
        perf.flagsOwner = install->hash;
        if (auto saved = core::save_perf(perf); !saved) {
            // Nothing is taken over then, and the client's file stays as it is: the next call
            // tries again.
            if (!core::record_fits(core::perf_record(), core::serialize_perf(perf)))
                return std::unexpected("Roblox's flag file " + file.string() + " holds more flags than Vask can keep. "
                    + saved.error() + " Roblox's file was left as it is.");
            return saved;
        }
    }
    // Below the version folder nothing is followed: a "ClientSettings" that is a link is refused.
    platform::TreePath const target { install->folder, file.lexically_relative(install->folder) };
    auto const left = left_beside(std::move(found), perf.flags);
    if (perf.flags.empty() && left.empty()) {
        remove_flag_file(target);
        return {};
    }
    if (auto created = platform::create_folders(target.parent()); !created)
        return std::unexpected(core::io_error_text(created.error()));
    return replace_client_file(target, client_file_text(perf.flags, left));
}

FlagsLeft flags_left_in_client(platform::Environment const& environment)
{
    auto const install = client::find_player_install(environment);
    if (!install)
        return {};
    FlagsLeft left { flag_file_in(install->folder), {} };
    for (auto const& [name, refused] : left_beside(client_flags(left.file), core::load_perf().flags))
        left.flags.push_back({ name, refused.reason });
    return left;
}

std::vector<ForeignFlag> flags_foreign_in_client(platform::Environment const& environment)
{
    auto const install = client::find_player_install(environment);
    if (!install)
        return {};
    auto const perf = core::load_perf();
    // A flag the record lacks goes at the next write only once this version's file is Vask's; the
    // first write takes it over instead.
    bool const taken_over = perf.flagsOwner == install->hash;
    auto const found = client_flags(flag_file_in(install->folder));
    std::map<std::string, ForeignFlag> foreign;
    for (auto const& [name, value] : found.taken) {
        auto const stored = perf.flags.find(name);
        if (stored == perf.flags.end()) {
            if (taken_over)
                foreign.emplace(name, ForeignFlag { name, value, std::nullopt });
        } else if (stored->second != value) {
            foreign.emplace(name, ForeignFlag { name, value, stored->second });
        }
    }
    // A line the rules refuse stays unless a stored flag of that name is written over it.
    for (auto const& [name, refused] : found.refused) {
        if (auto const stored = perf.flags.find(name); stored != perf.flags.end())
            foreign.emplace(name, ForeignFlag { name, refused_value_text(refused.value), stored->second });
    }
    std::vector<ForeignFlag> lines;
    for (auto& [name, flag] : foreign)
        lines.push_back(std::move(flag));
    return lines;
}

void put_flags_foreign(nlohmann::ordered_json& reply, std::vector<ForeignFlag> const& foreign)
{
    auto flags = nlohmann::ordered_json::array();
    for (auto const& flag : foreign)
        flags.push_back({ { "name", flag.name }, { "value", flag.value },
            { "stored", flag.stored ? nlohmann::ordered_json(*flag.stored) : nlohmann::ordered_json(nullptr) } });
    reply["flagsForeign"] = std::move(flags);
}

void put_flags_left(nlohmann::ordered_json& reply, FlagsLeft const& left)
{
    auto flags = nlohmann::ordered_json::array();
    for (auto const& flag : left.flags)
        flags.push_back({ { "name", flag.name }, { "reason", flag.reason } });
    reply["flagsLeft"] = std::move(flags);
    reply["flagsFile"]
        = left.file.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(left.file.string());
}

std::string flags_left_notice(FlagsLeft const& left)
{
    if (left.flags.empty())
        return {};
    std::string names;
    for (auto const& flag : left.flags)
        names += (names.empty() ? "" : ", ") + flag.name;
    return "Roblox's flag file " + left.file.string() + " still holds " + names
        + ", which Vask doesn't keep and leaves to you: remove those lines there to run Roblox without them.";
}

std::expected<void, std::string> change_flags(
    std::function<void(core::Perf&)> const& change, platform::Environment const& environment)
{
    if (auto saved = update_perf(change); !saved)
        return saved;
    return write_client_app_settings(environment);
}

std::expected<void, std::string> perf_replace_flags(FlagMap const& flags, platform::Environment const& environment)
{
    auto const stored = core::load_perf().flags;
    for (auto const& [name, value] : flags) {
        if (!core::flag_fault(name, value))
            continue;
        if (auto const kept = stored.find(name); kept != stored.end() && kept->second == value)
            continue;
        return std::unexpected("\"" + name + "\" isn't a valid flag name or value.");
    }
    return change_flags(
        [&](core::Perf& perf) {
            perf.flags = flags;
            perf.preset.clear();
        },
        environment);
}

CommandResult perf_set_flags(FlagMap const& flags, platform::Environment const& environment)
{
    return null_reply(perf_replace_flags(flags, environment));
}

} // namespace perf
