#pragma once

#include "core/state_files.h"
#include "net/server_latency.h"
#include "net/web_json.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// Where the game server of the newest play session is and how far away: its location from an
// IP-location service, cached per address in "regions.json", and a fresh latency.
namespace net {

// The reply of `net_info` and the value type of "regions.json".
struct NetInfo {
    std::string ip;
    std::string city;
    std::string region;
    std::string country;
    std::optional<std::uint32_t> ping;
    // "server", "datacenter", or empty without a ping.
    std::string pingTarget;
    bool playing = false;
    bool operator==(NetInfo const&) const = default;
};

inline constexpr char const* REGIONS_FILE = "regions.json";

// The IP-location service: an origin ("https://" and a host) that answers "/<address>/json"
// with the members "city", "region" and "country".
struct IpLocation {
    std::string origin;
    JsonFetch fetch;
};

// What `net_info` reads and measures. The start-up fills it with the real steps; tests give
// fakes. Any thread may call them.
struct NetInfoSources {
    IpLocation location;
    // The server address of the newest play session that names one, after bringing the play
    // history up to date; nothing when none does.
    std::function<std::optional<std::string>()> newest_server;
    std::function<bool()> client_running;
    // Blocks for several seconds at worst; run on a blocking worker.
    std::function<std::optional<Latency>(std::string const&)> measure;
    // The folder of "regions.json", worked out at each call.
    std::function<std::filesystem::path()> data_folder;
};

// What the reader of "regions.json" takes.
[[nodiscard]] core::RecordRule const& regions_record();

// The cache: address to location (the latency fields stay empty). Missing, unreadable or
// malformed in any way (not one object of objects, a key given twice, a value of the wrong kind)
// reads as empty; keys a value does not know are skipped.
[[nodiscard]] std::map<std::string, NetInfo> read_regions(std::filesystem::path const& file);
// Indented by two spaces, the addresses in byte order.
[[nodiscard]] std::string regions_text(std::map<std::string, NetInfo> const&);

// Whether `address` is an IP literal (IPv4 dotted or IPv6), the only kind that is looked up: the
// address comes from a log file and must not be able to change the request.
[[nodiscard]] bool is_ip_literal(std::string_view address);

// The lookup of one address: its city, region and country, each empty when the reply lacks it,
// the address is no IP literal, or the request fails.
[[nodiscard]] NetInfo locate(IpLocation const&, std::string const& address);

[[nodiscard]] nlohmann::ordered_json net_info_json(NetInfo const&);

// The command `net_info`: null without a server in the play history, else the server's
// location (asked of the service once per address while it knows a city; a cache that has outgrown
// what its reader takes keeps as many locations as fit, the new one among them) with whether the
// client runs and the latency measured now on a blocking worker. Never fails. Call it from a
// task worker: it waits for the blocking worker.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> net_info(NetInfoSources const&);

} // namespace net
