#include "library/history_file.h"

#include "core/json_read.h"
#include "core/records.h"
#include "core/state_files.h"

#include <array>
#include <string_view>
#include <unordered_set>

namespace library {

namespace {

namespace json = core::json;

std::optional<HistoryEntry> read_entry(json::Value const& value)
{
    // An entry is an object, without any key twice (even one that is not read); the array form
    // that other records accept is not one.
    if (!value.is_object())
        return std::nullopt;
    std::unordered_set<std::string_view> keys;
    for (auto const& member : value.as_object()) {
        if (!keys.insert(member.key).second)
            return std::nullopt;
    }
    HistoryEntry entry;
    std::array<json::Field, 7> const fields { {
        { "jobId", [&](json::Value const& v) { return json::store(entry.jobId, json::read_string(v)); } },
        { "placeId", [&](json::Value const& v) { return json::store(entry.placeId, json::read_u64(v)); } },
        { "universeId", [&](json::Value const& v) { return json::store(entry.universeId, json::read_u64(v)); } },
        { "serverIp", [&](json::Value const& v) { return json::store(entry.serverIp, json::read_string(v)); } },
        { "userId", [&](json::Value const& v) { return json::store(entry.userId, json::read_u64(v)); } },
        { "start", [&](json::Value const& v) { return json::store(entry.start, json::read_i64(v)); } },
        { "end", [&](json::Value const& v) { return json::store(entry.end, json::read_i64(v)); } },
    } };
    if (json::read_record(value, "struct HistoryEntry", fields))
        return std::nullopt;
    return entry;
}

} // namespace

std::vector<HistoryEntry> read_history_file(std::filesystem::path const& file)
{
    // The history outlives the client's logs, which the client prunes: it grows for as long as
    // the player plays, unlike the settings files, so it has a limit of its own far above theirs
    // (more than a million sessions). A file past it is lost to the next scan as a malformed one is.
    auto const bytes = core::read_file_limited(file, MAX_HISTORY_FILE_BYTES);
    if (!bytes)
        return {};
    auto const value = json::parse_strict(*bytes);
    if (!value || !value->is_array())
        return {};
    std::vector<HistoryEntry> history;
    history.reserve(value->as_array().size());
    for (auto const& element : value->as_array()) {
        auto entry = read_entry(element);
        // One bad entry spoils the file as a whole; the next scan rebuilds it from the logs.
        if (!entry)
            return {};
        history.push_back(std::move(*entry));
    }
    return history;
}

std::string history_file_text(std::vector<HistoryEntry> const& history)
{
    auto list = nlohmann::ordered_json::array();
    for (auto const& entry : history) {
        list.push_back({
            { "jobId", entry.jobId },
            { "placeId", entry.placeId },
            { "universeId", entry.universeId },
            { "serverIp", entry.serverIp },
            { "userId", entry.userId },
            { "start", entry.start },
            { "end", entry.end },
        });
    }
    return core::indented(list);
}

} // namespace library
