/*
 * Builds the player's profile from the newest user in the history and the platform's web replies,
 * and keeps it in a cache file. profile() serves the cached record while it is fresh and belongs
 * to that user; otherwise it fetches details, avatar and counts, then saves and returns them. Only
 * the details are essential: without them it falls back to the stale record or null, while a
 * missing avatar or count is left empty or 0. parse_profile and profile_json are two directions of
 * one format, so their keys must stay in step.
 */
#include "library/profile.h"

#include "library/cache_file.h"
#include "library/history.h"
#include "net/web_json.h"

#include <algorithm>
#include <array>

namespace library {

namespace {

std::optional<Profile> parse_profile(core::json::Value const& value)
{
    namespace json = core::json;
    Profile record;
    // Each reader writes straight into `record`, so a failed read can leave it half filled; that
    // is why failure returns nothing instead of the record.
    std::array<json::Field, 9> const fields { {
        { "userId", [&](json::Value const& v) { return json::store(record.userId, json::read_u64(v)); } },
        { "name", [&](json::Value const& v) { return json::store(record.name, json::read_string(v)); } },
        { "displayName", [&](json::Value const& v) { return json::store(record.displayName, json::read_string(v)); } },
        { "verified", [&](json::Value const& v) { return json::store(record.verified, json::read_bool(v)); } },
        { "avatar", [&](json::Value const& v) { return json::store(record.avatar, json::read_string(v)); } },
        { "friends", [&](json::Value const& v) { return json::store(record.friends, json::read_u64(v)); } },
        { "followers", [&](json::Value const& v) { return json::store(record.followers, json::read_u64(v)); } },
        { "following", [&](json::Value const& v) { return json::store(record.following, json::read_u64(v)); } },
        { "fetched", [&](json::Value const& v) { return json::store(record.fetched, json::read_i64(v)); } },
    } };
    if (!read_object(value, fields))
        return std::nullopt;
    return record;
}

} // namespace

core::RecordRule const& profile_record()
{
    // The rule checks with parse_profile itself, so the check and the reading cannot drift apart.
    static core::RecordRule const rule = cache_rule(
        "The profile cache", [](core::json::Value const& value) { return parse_profile(value).has_value(); });
    return rule;
}

Profile read_profile_cache()
{
    auto const value = read_cache(PROFILE_FILE, profile_record());
    if (!value)
        return {};
    return parse_profile(*value).value_or(Profile {});
}

nlohmann::ordered_json profile_json(Profile const& record)
{
    return {
        { "userId", record.userId },
        { "name", record.name },
        { "displayName", record.displayName },
        { "verified", record.verified },
        { "avatar", record.avatar },
        { "friends", record.friends },
        { "followers", record.followers },
        { "following", record.following },
        { "fetched", record.fetched },
    };
}

std::uint64_t fetch_count(WebApi const& web, std::uint64_t user, std::string_view kind)
{
    static net::JsonShape const COUNT_REPLY = net::JsonShape::object({}, { net::JsonShape::number("count") });
    auto const reply = net::get_json(
        web.friends + "/v1/users/" + std::to_string(user) + "/" + std::string(kind) + "/count", COUNT_REPLY, web.fetch);
    return reply ? net::whole_number(*reply, "count").value_or(0) : 0;
}

nlohmann::ordered_json profile(WebApi const& web, platform::Environment const& environment, core::Clock const& clock)
{
    auto const user = scan_history(environment).newest_user;
    if (user == 0)
        return nullptr;

    auto const cached = read_profile_cache();
    // A record of another user, or one without a name, is neither served nor used as the fallback
    // below. The empty record of a missing cache has user 0, which cannot match because 0 has
    // already returned.
    bool const usable = cached.userId == user && !cached.name.empty();
    // An age of 599 seconds is still served; at 600 the platform is asked again.
    if (usable && seconds_since(clock.unix_now(), cached.fetched) <= PROFILE_FRESH_SECONDS)
        return profile_json(cached);

    using net::JsonShape;
    static JsonShape const USER_REPLY = JsonShape::object({},
        { JsonShape::text("name", net::NAME_TEXT), JsonShape::text("displayName", net::NAME_TEXT),
            JsonShape::boolean("hasVerifiedBadge") });
    static JsonShape const HEADSHOT_REPLY = JsonShape::object(
        {}, { JsonShape::array_of("data", JsonShape::object({}, { JsonShape::text("imageUrl", net::ADDRESS_TEXT) })) });
    auto const details = net::get_json(web.users + "/v1/users/" + std::to_string(user), USER_REPLY, web.fetch);
    // The stale record keeps its old `fetched` time and is not saved again, so a later call still
    // tries the platform.
    if (!details)
        return usable ? profile_json(cached) : nlohmann::ordered_json(nullptr);

    Profile record;
    record.userId = user;
    record.name = net::text(*details, "name").value_or("");
    record.displayName = net::text(*details, "displayName").value_or("");
    auto const& badge = net::member(*details, "hasVerifiedBadge");
    // get<bool>() throws on a value of another type, so the type is tested first.
    record.verified = badge.is_boolean() && badge.get<bool>();
    auto const headshot = net::get_json(web.thumbnails + "/v1/users/avatar-headshot?userIds=" + std::to_string(user)
            + "&size=150x150&format=Png&isCircular=false",
        HEADSHOT_REPLY, web.fetch);
    if (headshot) {
        auto const& data = net::member(*headshot, "data");
        // One user was asked for, so the first entry is enough; front() on an empty array is
        // undefined, hence the test.
        if (data.is_array() && !data.empty())
            record.avatar = net::text(data.front(), "imageUrl").value_or("");
    }
    // A count that fails is stored as 0 and served as such until the record goes stale.
    record.friends = fetch_count(web, user, "friends");
    record.followers = fetch_count(web, user, "followers");
    record.following = fetch_count(web, user, "followings");
    record.fetched = fetched_stamp(clock.unix_now());
    auto reply = profile_json(record);
    write_cache(PROFILE_FILE, reply, profile_record());
    return reply;
}

} // namespace library
