#include "core/state_files.h"

#include "core/data_folder.h"
#include "core/error_text.h"
#include "core/json_value.h"
#include "platform/files.h"
#include "platform/folder_tree.h"
#include "platform/process_list.h"
#include "platform/regular_file.h"

#include <limits>

namespace core {

std::atomic<std::uint64_t> TEMP_FILE_SEQ { 0 };

std::filesystem::path temp_sibling_path(std::filesystem::path const& target, std::uint32_t process_id, std::uint64_t n)
{
    auto sibling = target;
    sibling.replace_extension(std::to_string(process_id) + "-" + std::to_string(n) + ".tmp");
    return sibling;
}

platform::TreePath unreadable_aside(platform::TreePath const& place, unsigned n)
{
    std::string suffix = ".unreadable";
    if (n > 1) {
        suffix += '-';
        suffix += std::to_string(n);
    }
    auto name = place.relative.filename();
    name += suffix;
    return place.parent().child(name);
}

namespace {

// Moves something to the first free of the unreadable names of `place` with `move`, which fails
// with EEXIST where a name is taken, and gives that name.
std::expected<platform::TreePath, std::error_code> to_first_free_aside(platform::TreePath const& place,
    std::function<std::expected<void, std::error_code>(platform::TreePath const& aside)> const& move)
{
    for (unsigned n = 1;; ++n) {
        auto const aside = unreadable_aside(place, n);
        auto moved = move(aside);
        if (moved)
            return aside;
        if (moved.error() != std::errc::file_exists || n == MAX_KEPT_ASIDE)
            return std::unexpected(moved.error());
    }
}

} // namespace

std::expected<platform::TreePath, std::error_code> move_aside(platform::TreePath const& place)
{
    return to_first_free_aside(place, [&place](platform::TreePath const& aside) {
        return platform::move_to_free_name(place.root, place.relative, aside.relative);
    });
}

namespace {

// The names of the temporary siblings of one target, each with a new number. The first number is
// taken now, before anything is written, so a write that fails still uses it up; a name that is
// taken costs one more.
platform::NameSource temp_sibling_names(std::filesystem::path const& target)
{
    return [name = target.filename(), pid = platform::current_process_id(),
               n = std::optional<std::uint64_t>(TEMP_FILE_SEQ.fetch_add(1))]() mutable {
        auto const number = n ? *n : TEMP_FILE_SEQ.fetch_add(1);
        n.reset();
        return temp_sibling_path(name, pid, number).string();
    };
}

platform::FillFile fill_of(Content const& content)
{
    if (auto const* bytes = std::get_if<std::string_view>(&content))
        return [bytes = *bytes](int descriptor) { return platform::write_all(descriptor, bytes); };
    return std::get<platform::FillFile>(content);
}

// A copy of the file at `place` under the first of its free "unreadable" names, itself written as
// every file is.
std::expected<platform::TreePath, std::error_code> copy_aside(platform::TreePath const& place)
{
    auto const first = unreadable_aside(place);
    auto staged = platform::stage_beside(first, temp_sibling_names(first.relative), platform::copy_of(place),
        { .durability = platform::Durability::Synced });
    if (!staged)
        return std::unexpected(staged.error());
    auto aside = to_first_free_aside(
        place, [&staged](platform::TreePath const& name) { return staged->move_to_free_name(name); });
    if (!aside)
        return aside;
    if (auto flushed = platform::sync_folder(place.parent()); !flushed)
        return std::unexpected(flushed.error());
    return aside;
}

bool takes(RecordRule const& rule, platform::TreePath const& place)
{
    auto bytes = platform::read_tree_file(place, rule.max_bytes);
    return bytes && rule.readable(*bytes);
}

// The name beside `place` that keeps its bytes already, from an earlier time they could not be
// read: one copy per damaged content is enough.
std::optional<platform::TreePath> kept_already(platform::TreePath const& place)
{
    for (unsigned n = 1; n <= MAX_KEPT_ASIDE && platform::entry_facts(unreadable_aside(place, n)); ++n) {
        if (platform::same_contents(place, unreadable_aside(place, n)))
            return unreadable_aside(place, n);
    }
    return std::nullopt;
}

std::string unkept(platform::TreePath const& place, std::error_code error)
{
    return "Couldn't keep the unreadable " + place.relative.filename().string() + " beside itself: " + io_error_text(error);
}

// "4 MB" for a limit, which is always whole; a size is rounded up to a tenth, so that one byte
// too many never reads as the limit itself.
std::string megabytes(std::size_t bytes, bool whole)
{
    constexpr std::size_t MB = 1024 * 1024;
    if (whole)
        return std::to_string((bytes + MB - 1) / MB) + " MB";
    auto const tenths = (static_cast<unsigned long long>(bytes) * 10 + MB - 1) / MB;
    return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10) + " MB";
}

bool reads_as_one_string(std::string_view bytes)
{
    auto value = json::parse_strict(bytes);
    return value && value->is_string();
}

} // namespace

std::expected<Displaced, std::string> displaced_by(platform::TreePath const& target, RecordRule const& rule)
{
    // What could not be looked at may be a record that does not read: never replaced unseen.
    auto const found = platform::look_up(target);
    if (!found)
        return std::unexpected(io_error_text(found.error()));
    auto const& facts = *found;
    if (!facts)
        return Displaced::Nothing;
    if (facts->kind == platform::EntryKind::Link || !rule.readable)
        return Displaced::Goes;
    if (facts->kind == platform::EntryKind::File) {
        if (takes(rule, target) || kept_already(target))
            return Displaced::Goes;
        // Its other names keep it whatever happens here; moving this one aside would only give a
        // file elsewhere a second name in the data folder. Without the copy, this one would not
        // be kept, so it is not replaced either.
        if (facts->names > 1) {
            if (auto copied = copy_aside(target); !copied)
                return std::unexpected(unkept(target, copied.error()));
            return Displaced::Goes;
        }
    }
    return Displaced::KeptAside;
}

RecordRule const& unchecked_file()
{
    static RecordRule const rule { "The file", std::numeric_limits<std::size_t>::max(), {} };
    return rule;
}

std::expected<void, std::string> record_fits(RecordRule const& rule, std::string_view bytes)
{
    if (bytes.size() <= rule.max_bytes)
        return {};
    return std::unexpected(rule.what + " would take " + megabytes(bytes.size(), false) + ", more than the "
        + megabytes(rule.max_bytes, true) + " Vask can read back, so nothing was saved.");
}

std::expected<void, std::string> replace_file(
    platform::TreePath const& target, Content const& content, RecordRule const& rule, platform::NewFile options)
{
    if (auto const* bytes = std::get_if<std::string_view>(&content)) {
        if (auto fits = record_fits(rule, *bytes); !fits)
            return fits;
    }
    // Created exclusively: a name left by another run, or a link put in its place, is passed over
    // for the next number, never written through.
    auto staged = platform::stage_beside(target, temp_sibling_names(target.relative), fill_of(content), options);
    if (!staged)
        return std::unexpected(io_error_text(staged.error()));
    auto const displaced = displaced_by(target, rule);
    if (!displaced)
        return std::unexpected(displaced.error());
    std::optional<platform::TreePath> aside;
    if (*displaced == Displaced::KeptAside) {
        // The entry itself goes aside, whatever it is: it can be moved whether or not it can be read.
        auto moved = move_aside(target);
        if (!moved)
            return std::unexpected(unkept(target, moved.error()));
        aside = *moved;
    }
    if (auto moved = staged->move_over(target); !moved) {
        auto text = io_error_text(moved.error());
        if (aside) {
            if (auto back = platform::move_to_free_name(target.root, aside->relative, target.relative); !back)
                text += "; what stood in its place is kept as " + aside->relative.filename().string();
        }
        return std::unexpected(text);
    }
    // The move is made; a folder that cannot say it reached the disk may still lose it to a power cut.
    if (options.durability == platform::Durability::Synced) {
        if (auto flushed = platform::sync_folder(target.parent()); !flushed)
            return std::unexpected("Couldn't make sure " + target.relative.filename().string()
                + " reached the disk: " + io_error_text(flushed.error()));
    }
    return {};
}

std::expected<std::optional<std::string>, std::string> read_record_file(
    platform::TreePath const& place, RecordRule const& rule)
{
    auto bytes = platform::read_tree_file(place, rule.max_bytes);
    if (bytes)
        return std::optional<std::string>(std::move(*bytes));
    auto const error = bytes.error();
    if (error == std::errc::no_such_file_or_directory)
        return std::optional<std::string>();
    if (error == std::errc::file_too_large)
        return std::unexpected("File too large: a state file holds at most " + megabytes(rule.max_bytes, true));
    if (error == platform::not_a_regular_file())
        return std::unexpected(error.message());
    return std::unexpected(io_error_text(error));
}

std::expected<std::optional<platform::TreePath>, std::string> keep_copy_if_unreadable(
    platform::TreePath const& place, RecordRule const& rule)
{
    auto const facts = platform::entry_facts(place);
    if (!facts || facts->kind != platform::EntryKind::File || (rule.readable && takes(rule, place)))
        return std::nullopt;
    // Nothing to do when a copy kept by an earlier refusal is this one already.
    if (auto kept = kept_already(place))
        return kept;
    auto copied = copy_aside(place);
    if (!copied)
        return std::unexpected(unkept(place, copied.error()));
    return *copied;
}

RecordRule string_record_rule(std::string_view name)
{
    return RecordRule { std::string(name), MAX_STATE_FILE_BYTES, reads_as_one_string };
}

std::expected<void, std::string> write_data_json(std::string_view name, std::string_view text)
{
    std::string serialised;
    try {
        serialised = nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (nlohmann::json::exception const& error) {
        // The only way to fail here is text that is not UTF-8.
        TEMP_FILE_SEQ.fetch_add(1);
        return std::unexpected(std::string(error.what()));
    }
    return replace_file(data_file(name), serialised, string_record_rule(name));
}

std::string read_data_string(std::string_view name)
{
    auto bytes = read_record_file(data_file(name), string_record_rule(name));
    if (!bytes || !*bytes)
        return {};
    auto value = json::parse_strict(**bytes);
    if (!value || !value->is_string())
        return {};
    return value->as_string();
}

} // namespace core
