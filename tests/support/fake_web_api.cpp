/*
 * Answers GET requests from a fixed catalogue, with scripted faults in between. FakeWebApi::answer
 * logs each request, takes the next fault for its path and, unless that fault settles the reply,
 * hands the request to a Catalogue built for it alone, which turns the path into JSON or an image.
 * Handlers run on the server's threads: one mutex guards the log, the scripts and the drawn
 * pictures, while the catalogue is const and read without it. Delays wait on a condition variable
 * that the destructor signals, so a stalled reply does not hold up the end of a test.
 */
#include "support/fake_web_api.h"

#include "client_log.h"
#include "gfx/image_codecs.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <regex>

namespace test {

namespace {

using Json = nlohmann::ordered_json;

// A 1 by 1 PNG in the program's accent colour, served for every image address.
constexpr std::string_view PIXEL_PNG {
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00"
    "\x00\x00\x1f\x15\xc4\x89\x00\x00\x00\x0d\x49\x44\x41\x54\x78\x9c\x63\xe8\x8e\xf9\xf6\x1f\x00\x06\x30\x02\xdd"
    "\x56\x1f\x8e\x84\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    70
};

// Turns three bytes at a time into four digits, with '=' for each byte the last group lacks. "M"
// is 77, so the group is 77 << 16, its first two digits are numbers 19 and 16, and the result is
// "TQ==".
std::string padded_base64(std::string_view bytes)
{
    static constexpr char DIGITS[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // Without the cast, a byte of 128 or more would be sign-extended where char is signed and
        // spoil the other bits of the group.
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size())
            group |= static_cast<unsigned char>(bytes[i + 2]);
        out += DIGITS[(group >> 18) & 63];
        out += DIGITS[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? DIGITS[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? DIGITS[group & 63] : '=';
    }
    return out;
}

// Splits a comma-separated parameter: "5,7" gives 5 and 7. A missing or empty parameter gives an
// empty list and a trailing comma adds nothing, but a piece that is no number, such as the gap in
// "5,,7", becomes 0. Order and duplicates are kept, so the replies follow the request.
std::vector<std::uint64_t> id_list(httplib::Request const& request, char const* key)
{
    std::vector<std::uint64_t> ids;
    std::string const text = request.get_param_value(key);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        ids.push_back(std::strtoull(text.substr(start, end - start).c_str(), nullptr, 10));
        start = end + 1;
    }
    return ids;
}

Json error_body(int code, std::string_view message)
{
    return Json { { "errors", Json::array({ Json { { "code", code }, { "message", message } } }) } };
}

std::string lower(std::string text)
{
    // tolower is defined only for unsigned char values and EOF, hence the type of the parameter.
    // Bytes are mapped one by one, so a letter that takes several bytes in UTF-8 is not treated as
    // one letter.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A game as explore sorts and search results describe it.
Json listed_game(FakeGame const& game)
{
    return Json {
        { "universeId", game.universeId },
        { "rootPlaceId", game.rootPlaceId },
        { "name", game.name },
        { "description", game.description },
        { "playerCount", game.playing },
        { "totalUpVotes", game.upVotes },
        { "totalDownVotes", game.downVotes },
        { "isSponsored", false },
        { "contentType", "Game" },
        { "contentId", game.universeId },
    };
}

// What Catalogue hands to FakeWebApi::answer, which copies it into the response. The defaults suit
// a JSON reply that succeeds.
struct Reply {
    int status = 200;
    std::string body;
    std::string type = "application/json";
};

Reply json_reply(Json const& body)
{
    return Reply { 200, body.dump() };
}

// Lives for one request. It refers to the catalogue without copying it, so it must not outlive the
// FakeWebApi that owns it; the replies are values and can be kept.
class Catalogue {
public:
    // With a `picture_size`, image addresses name it, for pictures of that size.
    Catalogue(FakeCatalogue const& catalogue, std::string origin, bool inline_images, std::string picture_size)
        : m_catalogue(catalogue)
        , m_origin(std::move(origin))
        , m_inline_images(inline_images)
        , m_picture_size(std::move(picture_size))
    { }

    // Chooses the reply by path; the query only supplies IDs or the search text. regex_match has
    // to cover the whole path, so "/v1/users/7/friends/count" is never taken for a request for
    // user 7, whichever pattern is tried first.
    Reply reply(httplib::Request const& request) const
    {
        // Static, so that the patterns are compiled once and not again for each request.
        static std::regex const user_path("/v1/users/([0-9]+)");
        static std::regex const count_path("/v1/users/([0-9]+)/(friends|followers|followings)/count");
        std::smatch match;
        std::string const& path = request.path;
        if (path == "/v1/games")
            return details(id_list(request, "universeIds"));
        if (path == "/v1/games/icons")
            return images(id_list(request, "universeIds"), "icon");
        if (path == "/v1/games/multiget/thumbnails")
            return banners(id_list(request, "universeIds"));
        if (path == "/v1/users/avatar-headshot")
            return headshots(id_list(request, "userIds"));
        if (std::regex_match(path, match, count_path))
            return count(std::strtoull(match[1].str().c_str(), nullptr, 10), match[2].str());
        if (std::regex_match(path, match, user_path))
            return user(std::strtoull(match[1].str().c_str(), nullptr, 10));
        if (path == "/explore-api/v1/get-sorts")
            return sorts();
        if (path == "/search-api/omni-search")
            return search(request.get_param_value("searchQuery"));
        if (path.starts_with("/images/"))
            return Reply { 200, std::string(PIXEL_PNG), "image/png" };
        return Reply { 404, error_body(0, "NotFound").dump() };
    }

private:
    // Null for an unknown ID, and the callers differ in what they make of it: details and sorts
    // leave the game out, images reports an error state, banners gives an empty list. The first of
    // several games with the same ID wins.
    FakeGame const* game(std::uint64_t id) const
    {
        for (auto const& candidate : m_catalogue.games) {
            if (candidate.universeId == id)
                return &candidate;
        }
        return nullptr;
    }

    FakeUser const* find_user(std::uint64_t id) const
    {
        for (auto const& candidate : m_catalogue.users) {
            if (candidate.id == id)
                return &candidate;
        }
        return nullptr;
    }

    // With inline images the address is itself the picture, so no second request follows and the
    // size is not used. Otherwise it points back at this fake: icon 5100231 at size "150x150"
    // becomes "/images/icon/5100231-150x150.png" after the origin, a form that FakeWebApi::picture
    // takes apart again.
    std::string image(std::string_view kind, std::uint64_t id) const
    {
        if (m_inline_images) {
            std::string const picture = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"64\" height=\"64\">"
                                        "<rect width=\"64\" height=\"64\" fill=\"#8B5CF6\"/><text x=\"4\" y=\"36\">"
                + std::string(kind) + " " + std::to_string(id) + "</text></svg>";
            return "data:image/svg+xml;base64," + padded_base64(picture);
        }
        std::string const size = m_picture_size.empty() ? "" : "-" + m_picture_size;
        return m_origin + "/images/" + std::string(kind) + "/" + std::to_string(id) + size + ".png";
    }

    // Unknown IDs are left out, so the list can be shorter than the request; match its elements by
    // "id", not by position.
    Reply details(std::vector<std::uint64_t> const& ids) const
    {
        auto data = Json::array();
        for (auto const id : ids) {
            if (auto const* found = game(id)) {
                // Creator ID and visits are derived from the game: universe 5100231 with 42110
                // players gets creator 1000 + 231 = 1231 and 42110000 visits.
                data.push_back(Json {
                    { "id", found->universeId },
                    { "rootPlaceId", found->rootPlaceId },
                    { "name", found->name },
                    { "description", found->description },
                    { "creator", Json { { "id", 1000 + found->universeId % 1000 }, { "name", found->creator }, { "type", "Group" }, { "hasVerifiedBadge", false } } },
                    { "price", nullptr },
                    { "playing", found->playing },
                    { "visits", found->playing * 1000 },
                    { "maxPlayers", 20 },
                    { "created", "2019-04-02T18:11:05.117Z" },
                    { "updated", "2024-01-12T09:30:41.650Z" },
                    { "genre", "All" },
                });
            }
        }
        return json_reply(Json { { "data", data } });
    }

    // Icons and headshots: one element per ID asked for; an unknown ID has no image, as the
    // platform reports a blocked or missing one.
    Reply images(std::vector<std::uint64_t> const& ids, std::string_view kind) const
    {
        auto data = Json::array();
        for (auto const id : ids) {
            // The kind decides which table the IDs belong to: users for "headshot", games for
            // anything else.
            bool const known = kind == "headshot" ? find_user(id) != nullptr : game(id) != nullptr;
            data.push_back(Json {
                { "targetId", id },
                { "state", known ? "Completed" : "Error" },
                { "imageUrl", known ? Json(image(kind, id)) : Json(nullptr) },
                { "version", "TN3" },
            });
        }
        return json_reply(Json { { "data", data } });
    }

    // Every ID asked for gets an element, an unknown one with no thumbnails. The target is the
    // root place, but the address is built from the universe ID, as for icons.
    Reply banners(std::vector<std::uint64_t> const& ids) const
    {
        auto data = Json::array();
        for (auto const id : ids) {
            auto thumbnails = Json::array();
            if (auto const* found = game(id)) {
                thumbnails.push_back(Json { { "targetId", found->rootPlaceId }, { "state", "Completed" },
                    { "imageUrl", image("banner", id) }, { "version", "TN3" } });
            }
            data.push_back(Json { { "universeId", id }, { "error", nullptr }, { "thumbnails", thumbnails } });
        }
        return json_reply(Json { { "data", data } });
    }

    Reply headshots(std::vector<std::uint64_t> const& ids) const { return images(ids, "headshot"); }

    Reply user(std::uint64_t id) const
    {
        auto const* found = find_user(id);
        if (!found)
            return Reply { 404, error_body(3, "The user id is invalid.").dump() };
        return json_reply(Json {
            { "description", "" },
            { "created", "2016-07-21T15:02:44.83Z" },
            { "isBanned", false },
            { "externalAppDisplayName", nullptr },
            { "hasVerifiedBadge", found->verified },
            { "id", found->id },
            { "name", found->name },
            { "displayName", found->displayName },
        });
    }

    Reply count(std::uint64_t id, std::string const& kind) const
    {
        auto const* found = find_user(id);
        // An unknown user is a 400 here, where user() answers 404.
        if (!found)
            return Reply { 400, error_body(1, "The target user is invalid or does not exist.").dump() };
        // count_path lets only three words through, so what is neither friends nor followers is
        // followings.
        std::uint64_t const value
            = kind == "friends" ? found->friends : kind == "followers" ? found->followers : found->followings;
        return json_reply(Json { { "count", value } });
    }

    // Games keep the order of the sort's own list, and a game named by two sorts is described in
    // full in both.
    Reply sorts() const
    {
        auto list = Json::array();
        for (auto const& sort : m_catalogue.sorts) {
            auto games = Json::array();
            for (auto const id : sort.universes) {
                if (auto const* found = game(id))
                    games.push_back(listed_game(*found));
            }
            list.push_back(Json { { "sortId", sort.id }, { "sortDisplayName", sort.title }, { "games", games },
                { "contentType", "Games" }, { "treatmentType", "Carousel" } });
        }
        return json_reply(Json { { "sorts", list }, { "nextSortsPageToken", "" } });
    }

    Reply search(std::string const& query) const
    {
        auto contents = Json::array();
        std::string const wanted = lower(query);
        for (auto const& candidate : m_catalogue.games) {
            // An empty string is found in every name, so without the first test an empty query
            // would list the whole catalogue. Matches are substrings of the name alone, whatever
            // their case.
            if (!wanted.empty() && lower(candidate.name).find(wanted) != std::string::npos)
                contents.push_back(listed_game(candidate));
        }
        // With no match the result is an empty list of groups, not one group without contents.
        auto groups = Json::array();
        if (!contents.empty())
            groups.push_back(Json { { "contentGroupType", "Game" }, { "contents", contents }, { "topicId", "" } });
        return json_reply(Json { { "searchResults", groups }, { "nextPageToken", "" }, { "vertical", "Game" } });
    }

    FakeCatalogue const& m_catalogue;
    std::string m_origin;
    bool m_inline_images;
    std::string m_picture_size;
};

// A picture of that size for the ID: a soft diagonal blend of two colours the ID picks, with a
// little grain, so that it compresses about as well as the platform's artwork does.
std::string draw_picture(std::uint64_t id, std::uint32_t width, std::uint32_t height)
{
    // The loop below writes three channels of each pixel, so the fourth keeps the 255 given here.
    auto image = gfx::RgbaImage::filled(width, height, { 0, 0, 0, 255 });
    // The grain starts from the ID alone, so the same ID and size always give the same picture;
    // picture() relies on that when two requests draw it at once.
    std::uint32_t state = static_cast<std::uint32_t>(id * 2654435761u) | 1u;
    // Gives a value from 28 to 227. For ID 10 the product is 370: shift 0 gives 370 % 200 + 28 =
    // 198, and shift 3 gives 46 + 28 = 74.
    auto const channel = [&](int shift) { return static_cast<int>((id * 37 >> shift) % 200) + 28; };
    int const from[3] = { channel(0), channel(3), channel(6) };
    int const to[3] = { channel(9), channel(12), channel(1) };
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // Grows from 0 at the top left towards 255 at the bottom right: the last pixel of a
            // 100 by 100 picture gets 198 * 255 / 200 = 252.
            int const weight = static_cast<int>((x + y) * 255 / (width + height));
            std::uint8_t* pixel = image.at(x, y);
            for (int c = 0; c < 3; ++c) {
                state = state * 1664525u + 1013904223u;
                // The top four bits are 0 to 15, so the grain is -8 to 7. With channels of 28 to
                // 227 the sum stays within 20 to 234; the clamp starts to matter if either range
                // is widened.
                int const grain = static_cast<int>(state >> 28) - 8;
                pixel[c] = static_cast<std::uint8_t>(std::clamp((from[c] * (255 - weight) + to[c] * weight) / 255 + grain, 0, 255));
            }
        }
    }
    // Empty when encoding fails, which answer() takes as having no picture.
    return gfx::encode_png(image).value_or(std::string {});
}

} // namespace

// Searches depend on the names: "tower" and "rush" find two games each. Games 5100231, 5100233 and
// 5100235 are in both sorts, while 5100234 and 5100236 are named in neither.
FakeCatalogue default_catalogue()
{
    client_log::Session const session;
    FakeCatalogue catalogue;
    catalogue.games = {
        { session.universeId, session.placeId, "Harbour Tycoon", "Dockside Studio", "Build the busiest harbour on the coast.", 18250, 9120, 880 },
        { 5100231, 14001257, "Skyline Obby", "Vertical Works", "Three hundred stages above the clouds.", 42110, 30500, 2100 },
        { 5100232, 14001258, "Tower Defense Frontier", "Frontier Games", "Hold the pass against twelve waves.", 9800, 7000, 3000 },
        { 5100233, 14001259, "Kart Rush", "Pit Lane", "Drift through twenty tracks with friends.", 25600, 20000, 500 },
        { 5100234, 14001260, "Mystery Manor", "Attic Lights", "Find the hidden rooms before the clock strikes.", 3100, 1500, 500 },
        { 5100235, 14001261, "Pet Meadow", "Sunny Fields", "Raise and trade pets in the meadow.", 61000, 50000, 10000 },
        { 5100236, 14001262, "Tower Climb", "Vertical Works", "One tower, one hundred floors.", 1200, 900, 100 },
        { 5100237, 14001263, "Café Rush", "Little Kitchen", "Serve the morning crowd before it leaves.", 4300, 4000, 200 },
    };
    catalogue.users = { { session.userId, "harbour_builder", "Harbour Builder", false, 42, 1380, 17 } };
    catalogue.sorts = {
        { "top-trending", "Trending", { 5100231, 5100235, session.universeId, 5100233 } },
        { "top-playing-now", "Popular Right Now", { 5100235, 5100231, 5100233, 5100232, 5100237 } },
    };
    return catalogue;
}

// Everything is computed from the index, so equal counts give equal catalogues and a larger one
// begins with the same games. Even indexes go to the trending sort and odd ones to the other: 5
// games split into 3 and 2.
FakeCatalogue generated_catalogue(std::size_t count)
{
    static constexpr std::array<char const*, 8> FIRST { "Harbour", "Skyline", "Frontier", "Meadow", "Midnight", "Copper", "Glacier", "Lantern" };
    static constexpr std::array<char const*, 5> SECOND { "Tycoon", "Obby", "Racers", "Defense", "Simulator" };
    FakeCatalogue catalogue;
    catalogue.users = default_catalogue().users;
    FakeSort trending { "top-trending", "Trending", {} };
    FakeSort playing { "top-playing-now", "Popular Right Now", {} };
    for (std::size_t i = 0; i < count; ++i) {
        FakeGame game;
        game.universeId = 5200001 + i;
        game.rootPlaceId = 15200001 + i;
        // The first word changes with each game and the second after every 8, which makes 40
        // different names; from index 40 on a number keeps them apart. Index 43 gives "Meadow",
        // then 43 / 8 % 5 = 0 for "Tycoon", then 43 / 40 + 1 = 2: "Meadow Tycoon 2".
        game.name = std::string(FIRST[i % FIRST.size()]) + " " + SECOND[i / FIRST.size() % SECOND.size()];
        if (i >= FIRST.size() * SECOND.size())
            game.name += " " + std::to_string(i / (FIRST.size() * SECOND.size()) + 1);
        game.creator = std::string(FIRST[(i + 3) % FIRST.size()]) + " Studio";
        game.description = "Play " + game.name + " with friends.\nUpdated every week with new levels.";
        game.playing = 1000 + i * 733;
        game.upVotes = 9000 + i * 10;
        game.downVotes = 400 + i * 3;
        (i % 2 == 0 ? trending : playing).universes.push_back(game.universeId);
        catalogue.games.push_back(std::move(game));
    }
    catalogue.sorts = { trending, playing };
    return catalogue;
}

FakeWebApi::FakeWebApi(FakeCatalogue catalogue)
    : m_catalogue(std::move(catalogue))
{
    // One handler takes every GET, whatever its path, and is in place before the server starts.
    m_server.server().Get(".*", [this](httplib::Request const& request, httplib::Response& response) {
        answer(request, response);
    });
    m_server.start();
}

FakeWebApi::FakeWebApi(FakeCatalogue catalogue, TlsCertificate const& certificate)
    : m_catalogue(std::move(catalogue))
    , m_server(certificate)
{
    m_server.server().Get(".*", [this](httplib::Request const& request, httplib::Response& response) {
        answer(request, response);
    });
    m_server.start();
}

FakeWebApi::~FakeWebApi()
{
    {
        // Set under the lock, so that a handler between testing m_stopping and going to sleep
        // cannot miss the wake-up. The server is destroyed after this body, and handlers in a
        // pause have to end for that; otherwise it would wait out the stall.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
}

void FakeWebApi::script(std::string const& path, std::vector<Answer> answers)
{
    // Replaces whatever an earlier script for this path has left, rather than adding to it.
    std::lock_guard lock(m_mutex);
    m_scripts[path] = std::move(answers);
}

void FakeWebApi::always(std::string const& path, Answer answer)
{
    std::lock_guard lock(m_mutex);
    m_always[path] = std::move(answer);
}

std::vector<SeenRequest> FakeWebApi::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_seen;
}

// Counts arrivals, so requests answered with a fault are included.
std::size_t FakeWebApi::count(std::string_view path) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_seen.begin(), m_seen.end(), [&](SeenRequest const& seen) { return seen.path == path; }));
}

// A script goes first and loses its front answer with each call; once it is used up, the fixed
// answer for the path applies, and without one the normal reply. With Stall and NotFound scripted
// and Unavailable fixed, requests get the late reply, then 404, then 503 from there on.
Answer FakeWebApi::next_answer(std::string const& path)
{
    std::lock_guard lock(m_mutex);
    if (auto script = m_scripts.find(path); script != m_scripts.end() && !script->second.empty()) {
        Answer next = std::move(script->second.front());
        script->second.erase(script->second.begin());
        return next;
    }
    if (auto fixed = m_always.find(path); fixed != m_always.end())
        return fixed->second;
    return {};
}

// Waiting gives up m_mutex, so other requests are served meanwhile. The caller must not hold that
// mutex, since it is locked here. Once m_stopping is set, the call returns false without waiting.
bool FakeWebApi::pause(std::chrono::milliseconds duration)
{
    std::unique_lock lock(m_mutex);
    return !m_wake.wait_for(lock, duration, [this] { return m_stopping; });
}

// The reference stays valid after the lock is gone because a map does not move its elements, and
// entries are neither changed nor erased once stored; keep it so. A path without a size in it is
// remembered with an empty string.
std::string const& FakeWebApi::picture(std::string const& path)
{
    static std::regex const sized("/images/[a-z]+/([0-9]+)-([0-9]+)x([0-9]+)\\.png");
    {
        std::lock_guard lock(m_mutex);
        if (auto const found = m_pictures.find(path); found != m_pictures.end())
            return found->second;
    }
    // Drawn outside the lock, as a server sends its files: a page that asks for many pictures at
    // once has them drawn side by side, not one after another.
    std::string drawn;
    std::smatch match;
    if (std::regex_match(path, match, sized)) {
        // Each side is capped at 2048, so a request for 5000x100 is drawn as 2048x100.
        auto const side = [&](int index) { return static_cast<std::uint32_t>(std::min(std::stoul(match[index].str()), 2048ul)); };
        drawn = draw_picture(std::stoull(match[1].str()), side(2), side(3));
    }
    std::lock_guard lock(m_mutex);
    // A picture asked twice at once is drawn twice, the same both times; the first one kept stays.
    return m_pictures.try_emplace(path, std::move(drawn)).first->second;
}

// Runs on a server thread, possibly several at once. A fault that is a whole reply returns from
// the switch; Stall, Trickle and None leave it and go on to the normal reply, the first after its
// delay.
void FakeWebApi::answer(httplib::Request const& request, httplib::Response& response)
{
    {
        std::lock_guard lock(m_mutex);
        m_seen.push_back(SeenRequest { request.path, request.target, { request.params.begin(), request.params.end() } });
    }
    // next_answer locks m_mutex again, so the block above has to end before this call.
    Answer next = next_answer(request.path);
    switch (next.fault) {
    case Fault::NotFound:
        response.status = 404;
        response.set_content(error_body(0, "NotFound").dump(), "application/json");
        return;
    case Fault::Unavailable:
        response.status = 503;
        response.set_content(error_body(0, "Service Unavailable").dump(), "application/json");
        return;
    case Fault::Malformed:
        response.set_content(R"({"data":[{"id":1,"name":"Cut)", "application/json");
        return;
    case Fault::Empty:
        response.set_content("", "application/json");
        return;
    case Fault::NoContent:
        response.status = 204;
        return;
    case Fault::RedirectToHttp:
        response.set_redirect(origin() + request.target, 302);
        return;
    case Fault::Custom:
        response.status = next.status;
        response.set_content(std::move(next.body), "application/json");
        return;
    case Fault::Stall:
        // The fake is being destroyed, so the handler ends without building a reply.
        if (!pause(stall))
            return;
        break;
    case Fault::None:
    case Fault::Trickle:
        break;
    }
    // Comes before the catalogue, which would answer with the single pixel. That pixel is still
    // the reply when the picture is empty, as for an address without a size.
    if (sized_pictures && request.path.starts_with("/images/")) {
        if (auto const& png = picture(request.path); !png.empty()) {
            // The platform's picture addresses name one picture for good, and its servers say so.
            response.set_header("Cache-Control", "public, max-age=2592000");
            response.set_content(png, "image/png");
            return;
        }
    }
    // This size goes into the image addresses of the reply: icons asked for with "size=150x150"
    // get addresses ending in "-150x150.png", and requests for those are drawn above at that size.
    std::string const size = sized_pictures ? request.get_param_value("size") : std::string {};
    Reply const reply = Catalogue(m_catalogue, origin(), inline_images.load(), size).reply(request);
    response.status = reply.status;
    if (next.fault != Fault::Trickle) {
        response.set_content(reply.body, reply.type.c_str());
        return;
    }
    // The provider runs after this function has returned, so it keeps its own copy of the body.
    // The offset is the number of bytes already sent; at the default pace a body of 300 bytes
    // takes 30 seconds.
    response.set_chunked_content_provider(reply.type, [this, body = reply.body](std::size_t offset, httplib::DataSink& sink) {
        if (offset >= body.size()) {
            sink.done();
            return true;
        }
        // Returning false breaks off the transfer, so the destructor need not wait for the
        // remaining bytes.
        if (!pause(trickle_pace))
            return false;
        sink.write(body.data() + offset, 1);
        return true;
    });
}

} // namespace test
