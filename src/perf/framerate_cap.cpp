#include "perf/framerate_cap.h"

#include "client/launch_target.h"
#include "client/player_install.h"
#include "core/error_text.h"
#include "core/record_lock.h"
#include "core/records.h"
#include "perf/client_files.h"
#include "platform/file_names.h"
#include "platform/known_folders.h"
#include "platform/unicode_text.h"
#include "platform/utf8.h"

#include <limits>

namespace perf {

namespace {

constexpr std::string_view MARKER = "name=\"FramerateCap\">";
constexpr char const* MISSING_FILE = "Roblox's settings file wasn't found. Start Roblox once first.";

enum class ItemFault { NoMarker, NoEnd };

// Where the item's value lies in the file's text: after the first marker, up to the next "<".
struct CapItem {
    std::size_t begin;
    std::size_t end;
};

std::expected<CapItem, ItemFault> find_cap_item(std::string_view text)
{
    auto const marker = text.find(MARKER);
    if (marker == std::string_view::npos)
        return std::unexpected(ItemFault::NoMarker);
    auto const begin = marker + MARKER.size();
    auto const end = text.find('<', begin);
    if (end == std::string_view::npos)
        return std::unexpected(ItemFault::NoEnd);
    return CapItem { begin, end };
}

// The file's text, or what the user is told about why it cannot be had.
std::expected<std::string, std::string> read_settings_text(std::filesystem::path const& file)
{
    auto text = read_outside_file(file);
    if (!text) {
        auto const error = text.error();
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
            return std::unexpected(MISSING_FILE);
        if (error == std::errc::file_too_large)
            return std::unexpected("Roblox's settings file " + file.string() + " is larger than the "
                + std::to_string(MAX_CLIENT_FILE_BYTES >> 20) + " MB Vask reads, so it was left as it is.");
        return std::unexpected("Roblox's settings file " + file.string() + " can't be read: " + core::io_error_text(error));
    }
    if (!platform::is_valid_utf8(*text))
        return std::unexpected("Roblox's settings file " + file.string() + " isn't UTF-8 text, so it was left as it is.");
    return std::move(*text);
}

// The item's value exactly as the file holds it, or why it cannot be had.
std::expected<std::string, std::string> read_cap_item(platform::Environment const& environment)
{
    auto const text = read_settings_text(framerate_settings_path(environment));
    if (!text)
        return std::unexpected(text.error());
    auto const item = find_cap_item(*text);
    if (!item)
        return std::unexpected(std::string("no item"));
    return text->substr(item->begin, item->end - item->begin);
}

enum class Compare { Trimmed, Exactly };

// Puts `value` into the first item; nothing is written when the item holds it already.
std::expected<void, std::string> write_cap_item(
    std::string_view value, Compare compare, platform::Environment const& environment)
{
    auto const file = framerate_settings_path(environment);
    auto const text = read_settings_text(file);
    // Starting Roblox makes the file only where there is a Roblox to start.
    if (!text && text.error() == MISSING_FILE && !client::find_player_install(environment))
        return std::unexpected(client::not_installed_message(client::client_search(environment)));
    if (!text)
        return std::unexpected(text.error());
    auto const item = find_cap_item(*text);
    if (!item) {
        if (item.error() == ItemFault::NoMarker)
            return std::unexpected("This Roblox version has no frame rate setting in its settings file.");
        return std::unexpected("Unexpected settings file format.");
    }
    auto const old_value = std::string_view(*text).substr(item->begin, item->end - item->begin);
    if ((compare == Compare::Trimmed ? platform::trim_white_space(old_value) : old_value) == value)
        return {};
    auto const updated = text->substr(0, item->begin) + std::string(value) + text->substr(item->end);
    return replace_client_file(platform::tree_path_of(file), updated);
}

} // namespace

std::filesystem::path framerate_settings_path(platform::Environment const& environment)
{
    auto const base = platform::known_folder(platform::KnownFolder::LocalAppData, environment);
    return platform::join_client_path(base.value_or(std::filesystem::path()), "Roblox\\GlobalBasicSettings_13.xml");
}

std::optional<std::uint32_t> parse_cap(std::string_view value)
{
    auto digits = platform::trim_white_space(value);
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    if (digits.empty())
        return std::nullopt;
    std::uint64_t cap = 0;
    for (char const c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        cap = cap * 10 + static_cast<std::uint64_t>(c - '0');
        if (cap > std::numeric_limits<std::uint32_t>::max())
            return std::nullopt;
    }
    return static_cast<std::uint32_t>(cap);
}

std::optional<std::uint32_t> read_framerate_cap(platform::Environment const& environment)
{
    auto const value = read_cap_item(environment);
    if (!value)
        return std::nullopt;
    return parse_cap(*value);
}

std::expected<void, std::string> write_framerate_cap(std::uint32_t cap, platform::Environment const& environment)
{
    // Compared trimmed: " 60 " already holds 60 and stays as it is, while "060" is written as "60".
    return write_cap_item(std::to_string(cap), Compare::Trimmed, environment);
}

std::expected<void, std::string> set_fps_cap(std::optional<std::uint32_t> cap, platform::Environment const& environment)
{
    if (cap && (*cap < MIN_FPS_CAP || *cap > MAX_FPS_CAP))
        return std::unexpected("Pick a cap between 15 and 1000.");
    auto lock = core::lock_record(core::PERF_FILE);
    auto perf = core::load_perf();
    if (cap) {
        // The client's own value is taken only by the first cap of a cycle, whatever it is ("-1"
        // and an empty item included), so a later cap never takes the program's cap for it.
        if (!perf.fpsCap && !perf.fpsOriginal && !perf.fpsOriginalText) {
            if (auto const original = read_cap_item(environment)) {
                perf.fpsOriginal = parse_cap(*original);
                perf.fpsOriginalText = *original;
            }
        }
        if (auto written = write_framerate_cap(*cap, environment); !written)
            return written;
    } else {
        // Exactly what the client had; a record of an earlier version may hold the number alone.
        if (perf.fpsOriginalText) {
            if (auto written = write_cap_item(*perf.fpsOriginalText, Compare::Exactly, environment); !written)
                return written;
        } else if (perf.fpsOriginal) {
            if (auto written = write_framerate_cap(*perf.fpsOriginal, environment); !written)
                return written;
        }
        perf.fpsOriginal.reset();
        perf.fpsOriginalText.reset();
    }
    perf.fpsCap = cap;
    return core::save_perf(perf);
}

CommandResult perf_fps(std::optional<std::uint32_t> cap, platform::Environment const& environment)
{
    return null_reply(set_fps_cap(cap, environment));
}

} // namespace perf
