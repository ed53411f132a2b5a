/*
 * Turns the text of an update feed into the release offered for one platform. The body passes
 * through a strict JSON parse, then a table of field readers fills local optionals, and only after
 * that are the required fields checked. Errors travel up as plain text, gaining context on the
 * way, until read_feed wraps them in one sentence. The outcome is threefold: an error, a valid
 * feed with nothing for this platform, or a release.
 */
#include "update/feed.h"

#include "core/json_read.h"
#include "update/version_rule.h"

#include <array>

namespace update {

namespace {

using core::json::Field;
using core::json::store;
using core::json::Value;

// Both are optional so that an absent field can be told from an empty string.
struct PlatformEntry {
    std::optional<std::string> url;
    std::optional<std::string> signature;
};

std::optional<std::string> read_entry(Value const& value, PlatformEntry& entry)
{
    if (!value.is_object())
        return core::json::invalid_type(value, "a platform entry");
    std::array const fields {
        Field { "url", [&](Value const& v) { return store(entry.url, core::json::read_string(v)); } },
        Field { "signature", [&](Value const& v) { return store(entry.signature, core::json::read_string(v)); } },
    };
    if (auto error = core::json::read_fields(value, "a platform entry", fields))
        return error;
    if (!entry.url)
        return std::string("missing field `url`");
    if (!entry.signature)
        return std::string("missing field `signature`");
    return std::nullopt;
}

// Only this platform's entry is read; the same key twice makes the feed ambiguous and is refused.
std::optional<std::string> read_platforms(
    Value const& value, std::string_view platform_key, std::optional<PlatformEntry>& found)
{
    if (!value.is_object())
        return core::json::invalid_type(value, "an object of platforms");
    for (auto const& member : value.as_object()) {
        if (member.key != platform_key)
            continue;
        // `found` is set only once an entry has been read in full, so a second match lands here
        // instead of replacing the first.
        if (found)
            return "duplicate platform `" + member.key + "`";
        PlatformEntry entry;
        if (auto error = read_entry(member.value, entry))
            return "platform `" + member.key + "`: " + *error;
        found = std::move(entry);
    }
    return std::nullopt;
}

} // namespace

std::expected<std::optional<Release>, std::string> read_feed(std::string_view body, std::string_view platform_key)
{
    auto fail = [](std::string const& why) {
        // Adds the closing full stop only where the reason lacks one: "missing field `version`"
        // gains it, a reason that ends in one is not given two.
        return std::unexpected("The update feed is not valid: " + why + (why.ends_with('.') ? "" : "."));
    };
    auto document = core::json::parse_strict(body);
    if (!document)
        return fail(document.error());
    if (!document->is_object())
        return fail(core::json::invalid_type(*document, "an object"));

    std::optional<std::string> version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    std::optional<PlatformEntry> entry;
    std::array const fields {
        Field { "version", [&](Value const& v) { return store(version, core::json::read_string(v)); } },
        Field { "notes",
            [&](Value const& v) { return store(notes, core::json::read_nullable(v, core::json::read_string)); } },
        // Read only to refuse a wrong kind; nothing shows the date.
        Field { "pub_date",
            [&](Value const& v) { return store(pub_date, core::json::read_nullable(v, core::json::read_string)); } },
        Field { "platforms", [&](Value const& v) { return read_platforms(v, platform_key, entry); } },
    };
    if (auto error = core::json::read_fields(*document, "the update feed", fields))
        return fail(*error);
    if (!version)
        return fail("missing field `version`");
    // Checked before the platform entry, so a malformed version is an error even when this
    // platform is not listed.
    auto parsed = parse_semantic_version(*version);
    if (!parsed)
        return fail("the version \"" + *version + "\" is not a semantic version");
    // An empty optional inside a successful result, which callers must tell apart from an error.
    if (!entry)
        return std::optional<Release> {};
    // Both entry fields can be dereferenced because read_entry refuses an entry lacking either.
    return Release { *version, std::move(*parsed), std::move(notes), std::move(*entry->url), std::move(*entry->signature) };
}

} // namespace update
