/*
 * Reports the location, latency and running state of the newest server as one JSON object. The
 * address is first looked up in a cache file; on a miss the location service is asked, and its
 * answer is stored if it names a city. Ping and the playing flag are worked out afresh on every
 * call, so only the location comes from the cache. Reading the cache is all or nothing, and the
 * same parser serves as the validity check of the file's record rule. Writing keeps the file
 * within that rule's size.
 */
#include "net/net_info.h"

#include "core/data_folder.h"
#include "core/json_read.h"
#include "core/records.h"
#include "core/state_files.h"
#include "core/task_runtime.h"
#include "net/curl_library.h"

#include <arpa/inet.h>

#include <array>
#include <memory>
#include <unordered_set>
#include <vector>

namespace net {

namespace {

namespace json = core::json;

// Each field's callback stores straight into the local entry, so a failure part way leaves a
// half-filled one that is discarded here and never reaches the caller.
std::optional<NetInfo> read_entry(json::Value const& value)
{
    if (!value.is_object())
        return std::nullopt;
    NetInfo entry;
    std::array<json::Field, 7> const fields { {
        { "ip", [&](json::Value const& v) { return json::store(entry.ip, json::read_string(v)); } },
        { "city", [&](json::Value const& v) { return json::store(entry.city, json::read_string(v)); } },
        { "region", [&](json::Value const& v) { return json::store(entry.region, json::read_string(v)); } },
        { "country", [&](json::Value const& v) { return json::store(entry.country, json::read_string(v)); } },
        { "ping", [&](json::Value const& v) { return json::store(entry.ping, json::read_nullable(v, json::read_u32)); } },
        { "pingTarget", [&](json::Value const& v) { return json::store(entry.pingTarget, json::read_string(v)); } },
        { "playing", [&](json::Value const& v) { return json::store(entry.playing, json::read_bool(v)); } },
    } };
    if (json::read_fields(value, "struct NetInfo", fields))
        return std::nullopt;
    return entry;
}

// Every byte but the URL standard's unreserved ones as "%XX".
std::string percent_encoded(std::string const& segment)
{
    auto const& curl = net::curl();
    if (!curl)
        return {};
    // Memory from the library's escape call must go back through the library's own free, hence the
    // custom deleter. An IPv6 address shows why escaping is needed: "::1" becomes "%3A%3A1".
    std::unique_ptr<char, decltype(curl->free)> escaped(
        curl->easy_escape(nullptr, segment.data(), static_cast<int>(segment.size())), curl->free);
    return escaped ? std::string(escaped.get()) : std::string();
}

std::string member_text(nlohmann::json const& reply, std::string_view key)
{
    return text(reply, key).value_or(std::string());
}

// One unreadable entry or one repeated address rejects the whole text; no partial map is returned.
std::optional<std::map<std::string, NetInfo>> parse_regions(std::string_view bytes)
{
    auto const value = json::parse_strict(bytes);
    if (!value || !value->is_object())
        return std::nullopt;
    std::map<std::string, NetInfo> regions;
    // Holds views of the keys, not copies, so the parsed value must outlive it.
    std::unordered_set<std::string_view> keys;
    for (auto const& member : value->as_object()) {
        auto entry = read_entry(member.value);
        // The repeat has to be caught here, because emplace on the map would silently keep the
        // first entry and ignore the second.
        if (!keys.insert(member.key).second || !entry)
            return std::nullopt;
        regions.emplace(member.key, std::move(*entry));
    }
    return regions;
}

// The cache as it is written, and as much of it as fits when it has outgrown what its reader
// takes: the location just asked for first, the rest in byte order of their addresses.
std::string regions_within(std::map<std::string, NetInfo> const& regions, std::string const& newest)
{
    auto text = regions_text(regions);
    if (core::record_fits(regions_record(), text))
        return text;
    std::vector<std::pair<std::string, nlohmann::ordered_json>> members;
    members.reserve(regions.size());
    // The newest address must already be in the map, as at() throws otherwise.
    members.emplace_back(newest, net_info_json(regions.at(newest)));
    for (auto const& [address, info] : regions) {
        if (address != newest)
            members.emplace_back(address, net_info_json(info));
    }
    return core::indented_within(members, regions_record().max_bytes);
}

} // namespace

core::RecordRule const& regions_record()
{
    static core::RecordRule const rule { "The server locations", core::MAX_STATE_FILE_BYTES,
        [](std::string_view bytes) { return parse_regions(bytes).has_value(); } };
    return rule;
}

// A file that can't be read, is absent or doesn't parse gives an empty map, which the caller
// treats as a plain cache miss.
std::map<std::string, NetInfo> read_regions(std::filesystem::path const& file)
{
    auto const bytes = core::read_record_file(core::data_tree_path(file), regions_record());
    if (!bytes || !*bytes)
        return {};
    return parse_regions(**bytes).value_or(std::map<std::string, NetInfo> {});
}

// Serves both the cache file and the reply to the caller. Its keys are the ones read_entry looks
// for, so the two must change together.
nlohmann::ordered_json net_info_json(NetInfo const& info)
{
    return nlohmann::ordered_json {
        { "ip", info.ip },
        { "city", info.city },
        { "region", info.region },
        { "country", info.country },
        { "ping", info.ping ? nlohmann::ordered_json(*info.ping) : nlohmann::ordered_json(nullptr) },
        { "pingTarget", info.pingTarget },
        { "playing", info.playing },
    };
}

std::string regions_text(std::map<std::string, NetInfo> const& regions)
{
    return core::object_of_unique(regions, net_info_json).dump(2);
}

bool is_ip_literal(std::string_view address)
{
    std::string const text(address);
    std::array<unsigned char, 16> bytes;
    return ::inet_pton(AF_INET, text.c_str(), bytes.data()) == 1
        || ::inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1;
}

// Never fails outright: without an IP literal or a usable reply, the result carries the address
// alone, and its empty city tells net_info not to store it.
NetInfo locate(IpLocation const& location, std::string const& address)
{
    NetInfo info;
    info.ip = address;
    if (!is_ip_literal(address))
        return info;
    static JsonShape const LOCATION_REPLY = JsonShape::object({},
        { JsonShape::text("city", NAME_TEXT), JsonShape::text("region", NAME_TEXT), JsonShape::text("country", NAME_TEXT) });
    auto const reply = get_json(location.origin + "/" + percent_encoded(address) + "/json", LOCATION_REPLY, location.fetch);
    if (!reply)
        return info;
    info.city = member_text(*reply, "city");
    info.region = member_text(*reply, "region");
    info.country = member_text(*reply, "country");
    return info;
}

std::expected<nlohmann::ordered_json, std::string> net_info(NetInfoSources const& sources)
{
    auto const server = sources.newest_server();
    // Having no server is an ordinary answer, JSON null, and not an error.
    if (!server)
        return nlohmann::ordered_json(nullptr);

    auto const regions_file = sources.data_folder() / REGIONS_FILE;
    auto regions = read_regions(regions_file);
    NetInfo info;
    if (auto cached = regions.find(*server); cached != regions.end()) {
        info = cached->second;
    } else {
        info = locate(sources.location, *server);
        // Without a city the lookup is not worth keeping: the next call asks again.
        if (!info.city.empty()) {
            // The entry goes in before regions_within runs, which looks it up by this address.
            regions[*server] = info;
            // Losing the cache only costs a second lookup later, so a failed write is not reported.
            (void)core::replace_file(core::data_tree_path(regions_file), regions_within(regions, *server), regions_record());
        }
    }
    // The cache holds locations only; whatever else a stored value had is replaced.
    info.ip = *server;
    info.ping.reset();
    info.pingTarget.clear();
    info.playing = sources.client_running();

    auto latency = core::run_blocking([&] { return sources.measure(*server); });
    // Both layers must hold a value; otherwise the ping stays null and its target empty, as reset
    // above.
    if (latency && *latency) {
        info.ping = (*latency)->ms;
        info.pingTarget = (*latency)->direct ? "server" : "datacenter";
    }
    return net_info_json(info);
}

} // namespace net
