/*
 * Converts the play history between its JSON text and HistoryEntry values, one entry at a time in
 * both directions. For reading, read_history_entries passes the file in pieces to
 * HistoryTextReader, whose feed cuts the array into elements by tracking strings and brackets;
 * element_ended then runs an EntryReader over each element and hands the result to the callback.
 * Whether the text as a whole is sound is known only after finish, so a caller must not rely on
 * entries it has received until then. HistoryTextWriter produces the same form: add once per
 * entry, then finish once.
 */
#include "library/history_file.h"

#include "core/json_value.h"
#include "platform/files.h"
#include "platform/regular_file.h"

#include <nlohmann/json.hpp>

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <span>

namespace library {

namespace {

// Reads one element of the array as an entry, with the checks of the program's strict JSON reader
// (finite numbers, the nesting limit counted from the array) and those of the entry itself.
class EntryReader {
public:
    using Json = nlohmann::json;

    bool null() { return scalar(Kind::Other); }
    bool boolean(bool) { return scalar(Kind::Other); }
    bool number_integer(Json::number_integer_t value)
    {
        // "-0" is an unsigned zero to the strict reader as well.
        if (value >= 0)
            return number_unsigned(static_cast<std::uint64_t>(value));
        // Only negative values get this far. time() takes them and id() refuses them, so -5 is
        // valid for "start" but not for "placeId".
        m_signed = value;
        return scalar(Kind::Signed);
    }
    bool number_unsigned(Json::number_unsigned_t value)
    {
        m_unsigned = value;
        return scalar(Kind::Unsigned);
    }
    bool number_float(Json::number_float_t value, Json::string_t const&)
    {
        // A number written as 1.0, or an integer too large for 64 bits, arrives here as well. As
        // Kind::Other it passes only under a key that is not read.
        return std::isfinite(value) && scalar(Kind::Other);
    }
    bool string(Json::string_t& value)
    {
        // The pointer is good only during this callback; scalar() uses it at once, and nothing may
        // read it later.
        m_string = &value;
        return scalar(Kind::String);
    }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(true); }
    bool key(Json::string_t& key)
    {
        // Keys inside the value of an unread key are neither compared nor looked up, so m_field
        // stays Other until the next key of the entry itself.
        if (m_depth != 1) {
            return true;
        }
        // An entry holds no key twice, not even one that is not read.
        for (auto const& seen : m_keys) {
            if (seen == key)
                return false;
        }
        m_keys.push_back(key);
        m_field = field_of(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(false); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) { return false; }

    bool complete() const { return m_complete; }
    HistoryEntry& entry() { return m_entry; }

private:
    enum class Field { JobId, PlaceId, UniverseId, ServerIp, UserId, Start, End, Other };
    enum class Kind { Unsigned, Signed, String, Other };

    static Field field_of(std::string_view key)
    {
        // These names must match the keys that HistoryTextWriter::add writes. A key renamed on one
        // side only would read as Other, and its value would be lost without an error.
        static constexpr std::array<std::pair<std::string_view, Field>, 7> FIELDS { {
            { "jobId", Field::JobId },
            { "placeId", Field::PlaceId },
            { "universeId", Field::UniverseId },
            { "serverIp", Field::ServerIp },
            { "userId", Field::UserId },
            { "start", Field::Start },
            { "end", Field::End },
        } };
        for (auto const& [name, field] : FIELDS) {
            if (name == key)
                return field;
        }
        return Field::Other;
    }

    // Objects and arrays share one depth counter, and returning false stops the parse. With a
    // MAX_DEPTH of 4, an element could open three levels: m_depth 0, 1 and 2 pass the first test
    // and 3 fails it.
    bool open(bool object)
    {
        // The array around the entries is one level of the program's nesting limit.
        if (m_depth + 1 >= core::json::MAX_DEPTH)
            return false;
        // The element itself must be an object; what an unknown key holds may be anything, and
        // a known key never holds an object or array.
        if ((m_depth == 0 && !object) || (m_depth == 1 && m_field != Field::Other))
            return false;
        ++m_depth;
        return true;
    }

    bool close()
    {
        --m_depth;
        m_complete = m_depth == 0;
        return true;
    }

    bool scalar(Kind kind)
    {
        // A bare value such as 5 or null stands where an entry object is required.
        if (m_depth == 0)
            return false;
        // Part of an array or object under an unread key, since open() lets no other key hold one.
        if (m_depth > 1)
            return true;
        switch (m_field) {
        case Field::JobId:
            return text(kind, m_entry.jobId);
        case Field::ServerIp:
            return text(kind, m_entry.serverIp);
        case Field::PlaceId:
            return id(kind, m_entry.placeId);
        case Field::UniverseId:
            return id(kind, m_entry.universeId);
        case Field::UserId:
            return id(kind, m_entry.userId);
        case Field::Start:
            return time(kind, m_entry.start);
        case Field::End:
            return time(kind, m_entry.end);
        case Field::Other:
            return true;
        }
        return false;
    }

    bool text(Kind kind, std::string& into)
    {
        if (kind != Kind::String)
            return false;
        into = std::move(*m_string);
        return true;
    }

    // IDs are never negative.
    bool id(Kind kind, std::uint64_t& into)
    {
        if (kind != Kind::Unsigned)
            return false;
        into = m_unsigned;
        return true;
    }

    bool time(Kind kind, std::int64_t& into)
    {
        if (kind == Kind::Signed) {
            into = m_signed;
            return true;
        }
        // 9223372036854775807 is the largest time accepted; one more would turn negative in the
        // cast below.
        if (kind != Kind::Unsigned || m_unsigned > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
        into = static_cast<std::int64_t>(m_unsigned);
        return true;
    }

    // A key that the element lacks leaves its field at the default, so {} reads as an entry of
    // zeros and empty strings.
    HistoryEntry m_entry;
    std::size_t m_depth = 0;
    bool m_complete = false;
    Field m_field = Field::Other;
    std::vector<std::string> m_keys;
    std::uint64_t m_unsigned = 0;
    std::int64_t m_signed = 0;
    std::string* m_string = nullptr;
};

bool is_white_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// A JSON string as the program's JSON writer gives it: only the quotation mark, the backslash
// and control characters escaped.
void append_string(std::string& out, std::string const& text)
{
    // Printable ASCII needs no escaping and is copied as it is, without building a JSON value. The
    // cast keeps bytes from 0x80 up from comparing as negative where char is signed; they take the
    // slower path below, where UTF-8 is checked.
    bool const plain = std::all_of(text.begin(), text.end(), [](char c) {
        auto const byte = static_cast<unsigned char>(c);
        return byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\';
    });
    if (plain) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    // Invalid UTF-8 is replaced rather than making dump throw, which also keeps the written text
    // readable by the strict reader above.
    out += nlohmann::ordered_json(text).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

template<class Number> void append_number(std::string& out, Number value)
{
    // The longest 64-bit values, 18446744073709551615 and -9223372036854775808, take 20
    // characters, so to_chars cannot run out of room.
    char digits[24];
    auto const [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, end);
}

} // namespace

HistoryTextReader::HistoryTextReader(Each each)
    : m_each(std::move(each))
{
}

bool HistoryTextReader::element_ended()
{
    // What only the start of a text may hold, the reader below would skip anywhere.
    if (std::string_view(m_element).starts_with("\xEF\xBB\xBF"))
        return false;
    EntryReader reader;
    // The last argument demands that the value fill the whole element, so "{} {}" is refused. An
    // empty element, as after the trailing comma in "[{},]", fails here too.
    bool const read = nlohmann::json::sax_parse(
        m_element.begin(), m_element.end(), &reader, nlohmann::json::input_format_t::json, true);
    m_element.clear();
    if (!read || !reader.complete())
        return false;
    m_each(std::move(reader.entry()), m_index++);
    return true;
}

// A piece may end anywhere, even inside a string or between a backslash and the character it
// escapes. All that must survive until the next call therefore lives in members: the state, the
// depth, the two string flags and the element text so far.
bool HistoryTextReader::feed(std::string_view piece)
{
    std::size_t at = 0;
    auto malformed = [this] {
        m_state = State::Malformed;
        return false;
    };
    while (at < piece.size()) {
        switch (m_state) {
        case State::Malformed:
            return false;
        case State::BeforeArray:
        case State::AfterArray:
            for (; at < piece.size(); ++at) {
                if (is_white_space(piece[at]))
                    continue;
                if (m_state == State::AfterArray || piece[at] != '[')
                    return malformed();
                m_state = State::FirstElement;
                ++at;
                break;
            }
            break;
        // Kept apart from Element because "]" may follow "[" directly but may not follow a comma.
        case State::FirstElement:
            for (; at < piece.size() && is_white_space(piece[at]); ++at) { }
            if (at == piece.size())
                break;
            if (piece[at] == ']') {
                m_state = State::AfterArray;
                ++at;
                break;
            }
            // `at` stays where it is, so the Element case sees this character again as the first
            // of the element.
            m_state = State::Element;
            break;
        case State::Element: {
            // The element runs to the "," or "]" that stands outside its strings, objects and
            // arrays; the JSON reader then checks the element as a whole.
            std::size_t const from = at;
            bool ended = false;
            bool last = false;
            // In `{"a":"x,]"},` the comma and bracket inside the string are skipped, and only the
            // last comma, at depth 0, ends the element. Both kinds of bracket share one count; a
            // mismatched pair such as "[}" is left for the JSON reader to refuse.
            for (; at < piece.size(); ++at) {
                char const c = piece[at];
                if (m_in_string) {
                    if (m_escaped)
                        m_escaped = false;
                    else if (c == '\\')
                        m_escaped = true;
                    else if (c == '"')
                        m_in_string = false;
                } else if (c == '"') {
                    m_in_string = true;
                } else if (c == '{' || c == '[') {
                    ++m_depth;
                } else if (c == '}' || c == ']') {
                    if (m_depth == 0) {
                        if (c == '}')
                            return malformed();
                        ended = last = true;
                        break;
                    }
                    --m_depth;
                } else if (c == ',' && m_depth == 0) {
                    ended = true;
                    break;
                }
            }
            // The separator is left out. When the piece ran out first, this keeps the part seen so
            // far and the next call appends to it.
            m_element.append(piece.substr(from, at - from));
            if (!ended)
                break;
            ++at;
            if (!element_ended())
                return malformed();
            // An element ends only at depth 0 and outside a string, so the scanning members need
            // no reset for the next one.
            m_state = last ? State::AfterArray : State::Element;
            break;
        }
        }
    }
    return m_state != State::Malformed;
}

bool HistoryTextReader::finish()
{
    // Any other state means that the array never opened or never closed, so an empty text is
    // refused as well.
    return m_state == State::AfterArray;
}

HistoryFileRead read_history_entries(std::filesystem::path const& path, HistoryTextReader::Each const& each)
{
    HistoryFileRead read;
    auto file = platform::RegularFile::open(path);
    if (!file) {
        auto const error = file.error();
        if (error != std::errc::no_such_file_or_directory && error != std::errc::is_a_directory
            && error != platform::not_a_regular_file())
            read.state = HistoryFileState::Damaged;
        return read;
    }
    // From here on, each early return reports Damaged; only the successful finish at the end
    // changes that.
    read.state = HistoryFileState::Damaged;
    read.identity = platform::open_file_identity(file->descriptor());
    if (!read.identity)
        return read;
    // The history outlives the client's logs, which the client prunes: it grows for as long as
    // the player plays, unlike the settings files, so it has a limit of its own far above theirs
    // (more than a million sessions). A file past it counts as damaged.
    if (read.identity->size > MAX_HISTORY_FILE_BYTES)
        return read;
    HistoryTextReader reader([&](HistoryEntry&& entry, std::uint64_t index) {
        ++read.entries;
        each(std::move(entry), index);
    });
    std::string buffer(std::size_t { 1 } << 20, '\0');
    std::uint64_t offset = 0;
    while (true) {
        auto const got = file->read_at(offset, std::span<char>(buffer.data(), buffer.size()));
        if (!got)
            return read;
        if (*got == 0)
            break;
        offset += *got;
        // The size was checked before reading, but the file may grow meanwhile, so the bytes
        // actually read are held to the same limit.
        if (offset > MAX_HISTORY_FILE_BYTES || !reader.feed(std::string_view(buffer.data(), *got)))
            return read;
    }
    if (reader.finish())
        read.state = HistoryFileState::Read;
    return read;
}

std::vector<HistoryEntry> read_history_file(std::filesystem::path const& path)
{
    std::vector<HistoryEntry> history;
    auto const read = read_history_entries(path, [&](HistoryEntry&& entry, std::uint64_t) { history.push_back(std::move(entry)); });
    // Entries gathered before a fault are dropped, so a caller gets the whole history or nothing.
    if (read.state != HistoryFileState::Read)
        return {};
    return history;
}

bool reads_as_history(std::string_view bytes)
{
    HistoryTextReader reader([](HistoryEntry&&, std::uint64_t) { });
    return reader.feed(bytes) && reader.finish();
}

HistoryTextWriter::HistoryTextWriter(std::string& out)
    : m_out(out)
{
}

void HistoryTextWriter::add(HistoryEntry const& entry)
{
    // Whether this is the first entry comes from m_empty and not from m_out, because the caller
    // may have emptied the buffer since the last call.
    m_out += m_empty ? "[\n  {\n    \"jobId\": " : ",\n  {\n    \"jobId\": ";
    m_empty = false;
    append_string(m_out, entry.jobId);
    m_out += ",\n    \"placeId\": ";
    append_number(m_out, entry.placeId);
    m_out += ",\n    \"universeId\": ";
    append_number(m_out, entry.universeId);
    m_out += ",\n    \"serverIp\": ";
    append_string(m_out, entry.serverIp);
    m_out += ",\n    \"userId\": ";
    append_number(m_out, entry.userId);
    m_out += ",\n    \"start\": ";
    append_number(m_out, entry.start);
    m_out += ",\n    \"end\": ";
    append_number(m_out, entry.end);
    m_out += "\n  }";
}

void HistoryTextWriter::finish()
{
    // The last entry ends without a comma or line break, so one entry gives "[", the object, a
    // line break and "]".
    m_out += m_empty ? "[]" : "\n]";
}

std::string history_file_text(std::vector<HistoryEntry> const& history)
{
    std::string text;
    HistoryTextWriter writer(text);
    for (auto const& entry : history)
        writer.add(entry);
    writer.finish();
    return text;
}

} // namespace library
