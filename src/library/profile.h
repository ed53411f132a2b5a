#pragma once

#include "core/clock.h"
#include "core/state_files.h"
#include "library/web_api.h"
#include "platform/environment.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

// Who the player is: the platform user last seen in the client's logs, with the details the
// platform gives, kept for just under ten minutes in "profile.json".
namespace library {

struct Profile {
    std::uint64_t userId = 0;
    std::string name;
    std::string displayName;
    bool verified = false;
    // Empty, and the counts 0, when they could not be obtained.
    std::string avatar;
    std::uint64_t friends = 0;
    std::uint64_t followers = 0;
    std::uint64_t following = 0;
    std::int64_t fetched = 0;
    bool operator==(Profile const&) const = default;
};

inline constexpr char const* PROFILE_FILE = "profile.json";
// A cached profile at most this old is served without asking the platform.
inline constexpr std::int64_t PROFILE_FRESH_SECONDS = 599;

// What the reader of "profile.json" takes.
[[nodiscard]] core::RecordRule const& profile_record();

// The record of "profile.json"; the empty record when it is missing or malformed in any way.
[[nodiscard]] Profile read_profile_cache();

[[nodiscard]] nlohmann::ordered_json profile_json(Profile const&);

// The user's count of "friends", "followers" or "followings"; 0 when it cannot be had.
[[nodiscard]] std::uint64_t fetch_count(WebApi const&, std::uint64_t user, std::string_view kind);

// The `profile` reply: the profile of the newest user in the history (LOCALAPPDATA of
// `environment` is rescanned), from the cache while fresh, else fetched and saved; the cache of
// any age when the details cannot be fetched; null when no user is known or nothing can be had.
// Never fails. Blocks for the file work and the requests.
[[nodiscard]] nlohmann::ordered_json profile(WebApi const&,
    platform::Environment const& = platform::process_environment(), core::Clock const& = core::system_clock());

} // namespace library
