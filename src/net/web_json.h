#pragma once

#include "net/json_shape.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Reading the public web APIs of the game platform and the IP-location service, whose failures
// are never shown: every fault gives nothing, and the caller falls back to its cache or to empty.
namespace net {

// How `get_json` reaches its peer. The program uses the defaults; tests shorten the limit and
// trust the certificate of a fake service.
struct JsonFetch {
    // From the start of connecting until the whole body has been read.
    std::chrono::milliseconds limit { 8000 };
    // A PEM file of certificate authorities to trust instead of the system's; empty for those.
    std::string ca_file;
};

// How much of a reply's texts the program keeps. A name, a creator, a title or a place's name as
// far as the pages show one: the home page's slide gives a game's name two lines of some forty
// characters, a card one line, a tooltip the rest.
inline constexpr TextBound NAME_TEXT = TextBound::cut(100);
// The address of a picture: cut short it would lead nowhere, so a longer one is not kept.
inline constexpr TextBound ADDRESS_TEXT = TextBound::whole(2048);
// A word the program compares with one of its own ("Game", "top-trending").
inline constexpr TextBound WORD_TEXT = TextBound::whole(64);

// A body longer than this counts as no reply.
inline constexpr std::size_t JSON_BODY_CAP = 32 * 1024 * 1024;

// GETs `url` on a client of its own and reads the body as one JSON document, keeping only the
// members `shape` names (see json_shape.h). Nothing on any failure: no connection, TLS, the time
// limit, a redirect to anything but https (at most 10 are followed), a status from 400 to 599 (its
// body is not read), a body over the cap, or a body that is not exactly one JSON value (an empty
// one included) or holds more values, or nests deeper, than a reply may. Sends no header of its
// own and never retries. Blocks; any thread.
[[nodiscard]] std::optional<nlohmann::json> get_json(
    std::string const& url, JsonShape const& shape, JsonFetch const& = {});

// Lenient reading of a reply's members: a member that is missing or of another kind counts as
// missing, and so does anything that is not an object.
// A whole number: written without fraction or exponent, from 0 to 2^64-1.
[[nodiscard]] std::optional<std::uint64_t> whole_number(nlohmann::json const& object, std::string_view key);
[[nodiscard]] std::optional<std::string> text(nlohmann::json const& object, std::string_view key);
// The member itself, whatever its kind, or null.
[[nodiscard]] nlohmann::json const& member(nlohmann::json const& object, std::string_view key);

} // namespace net
