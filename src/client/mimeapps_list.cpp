/*
 * Keeps the file as a list of lines, each with its original text beside what was read from it.
 * Parsing classifies the lines and marks those under the defaults group; lookups and edits then go
 * by these marks, and `text` joins the stored texts again. Whether the file ended with a line feed
 * is kept apart from the lines, so a list that wasn't edited is written back exactly as it was
 * read.
 */
#include "client/mimeapps_list.h"

#include "client/key_file_line.h"
#include "platform/utf8.h"

#include <algorithm>

namespace client {

namespace {

constexpr std::string_view DEFAULTS_GROUP = "Default Applications";

std::string_view trim(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::expected<MimeAppsList, std::string> MimeAppsList::parse(std::string_view text)
{
    if (!platform::is_valid_utf8(text))
        return std::unexpected(std::string("it is not UTF-8 text"));
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected(std::string("it holds a NUL byte"));
    MimeAppsList list;
    // Empty text has no lines at all; without this flag the loop would run once and store a blank
    // one.
    bool const has_lines = !text.empty();
    list.m_ends_with_line_feed = text.ends_with('\n');
    // Taken off so that it doesn't count as one more blank line: "a\n" is one line, "a\n\n" is
    // two.
    if (list.m_ends_with_line_feed)
        text.remove_suffix(1);
    bool in_defaults = false;
    bool in_group = false;
    std::size_t number = 0;
    std::size_t start = 0;
    // The bound includes the size so that an empty last line is still stored. After the last line
    // `start` is one past the size, which ends the loop.
    while (has_lines && start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        ++number;
        Line line { std::string(text.substr(start, end - start)), Kind::Blank, false, {}, {} };
        start = end + 1;
        auto const read = read_key_file_line(line.text);
        auto const where = "line " + std::to_string(number) + " ";
        switch (read.kind) {
        case KeyFileLine::Kind::Invalid:
            return std::unexpected(where + std::string(read.why));
        case KeyFileLine::Kind::Blank:
            line.kind = Kind::Blank;
            break;
        case KeyFileLine::Kind::Comment:
            line.kind = Kind::Comment;
            line.in_defaults = in_defaults;
            break;
        case KeyFileLine::Kind::Group:
            line.kind = Kind::Group;
            in_group = true;
            // Holds for the lines that follow until the next header. A second group of the same
            // name counts as defaults again, while the same key in another group doesn't.
            in_defaults = read.group == DEFAULTS_GROUP;
            line.in_defaults = in_defaults;
            break;
        case KeyFileLine::Kind::Key:
            if (!in_group)
                return std::unexpected(where + "gives a key before the first group");
            line.kind = Kind::Key;
            line.in_defaults = in_defaults;
            line.key = read.key;
            line.value = read.value;
            break;
        }
        list.m_lines.push_back(std::move(line));
    }
    return list;
}

bool MimeAppsList::is_default_of(Line const& line, std::string_view type) const
{
    return line.kind == Kind::Key && line.in_defaults && line.key == type;
}

std::optional<std::string> MimeAppsList::default_value(std::string_view type) const
{
    for (auto const& line : m_lines) {
        // A key given with an empty value yields an empty string, which callers can tell from
        // none.
        if (is_default_of(line, type))
            return line.value;
    }
    return std::nullopt;
}

void MimeAppsList::set_default(std::string_view type, std::string_view value)
{
    // The text and the parsed fields must agree: `text` writes the former, while lookups compare
    // and return the latter.
    Line line { std::string(type) + "=" + std::string(value), Kind::Key, true, std::string(type), std::string(value) };
    auto const first = std::ranges::find_if(m_lines, [&](Line const& known) { return is_default_of(known, type); });
    if (first != m_lines.end()) {
        // Kept as an index because erasing invalidates the iterator. Nothing before the first
        // match is erased, so the index stays right: with matches at 2 and 5, both go and the new
        // line lands at 2.
        auto const at = first - m_lines.begin();
        std::erase_if(m_lines, [&](Line const& known) { return is_default_of(known, type); });
        m_lines.insert(m_lines.begin() + at, std::move(line));
        return;
    }
    auto const group = std::ranges::find_if(
        m_lines, [](Line const& known) { return known.kind == Kind::Group && known.in_defaults; });
    if (group != m_lines.end()) {
        // After the group's last key or comment, so that blank lines before the next group stay there.
        auto last = group;
        for (auto it = std::next(group); it != m_lines.end() && it->kind != Kind::Group; ++it) {
            if (it->kind != Kind::Blank)
                last = it;
        }
        // The new line will end the file, so it gets a line feed even if the old last line had
        // none. This is checked before the insertion, which invalidates `last`.
        if (std::next(last) == m_lines.end())
            m_ends_with_line_feed = true;
        m_lines.insert(std::next(last), std::move(line));
        return;
    }
    // A blank line sets the new group apart from what comes before; an empty list or one that
    // already ends with a blank line needs none.
    if (!m_lines.empty() && m_lines.back().kind != Kind::Blank)
        m_lines.push_back({ "", Kind::Blank, false, {}, {} });
    m_lines.push_back({ "[" + std::string(DEFAULTS_GROUP) + "]", Kind::Group, true, {}, {} });
    m_lines.push_back(std::move(line));
    m_ends_with_line_feed = true;
}

void MimeAppsList::remove_default(std::string_view type)
{
    // Goes through each defaults group, not just the first. Headers stay, even when their group is
    // left without keys.
    std::erase_if(m_lines, [&](Line const& known) { return is_default_of(known, type); });
}

std::string MimeAppsList::text() const
{
    std::string text;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        // Line feeds go between lines here; the one after the last line depends on the flag below.
        if (i > 0)
            text += '\n';
        text += m_lines[i].text;
    }
    if (m_ends_with_line_feed && !m_lines.empty())
        text += '\n';
    return text;
}

// Order and repeats are kept. "a.desktop; b.desktop;" splits into "a.desktop", " b.desktop" and an
// empty item, which gives two ids once trimmed.
std::vector<std::string> desktop_id_list(std::string_view value)
{
    std::vector<std::string> ids;
    std::size_t start = 0;
    while (start <= value.size()) {
        auto end = value.find(';', start);
        if (end == std::string_view::npos)
            end = value.size();
        if (auto const id = trim(value.substr(start, end - start)); !id.empty())
            ids.emplace_back(id);
        start = end + 1;
    }
    return ids;
}

} // namespace client
