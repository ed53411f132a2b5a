/*
 * Edits a list of default applications while leaving every line it does not touch byte for byte as
 * it was. `parse` splits the text into lines tagged with their kind and whether they lie in the
 * defaults group, the setters change only that sequence, and `text` joins it again. Carriage
 * returns stay inside each line's text, while the final line feed is remembered by a flag.
 * `mentions` works straight on the text and needs no parsed list.
 */
#include "platform/linux/desktop/mimeapps_list.h"

#include "platform/linux/desktop/key_file_line.h"
#include "platform/utf8.h"

#include <algorithm>

namespace platform::detail {

namespace {

constexpr std::string_view DEFAULTS_GROUP = "Default Applications";

// "\r" when the line ends with a carriage return (its file's lines end in CR LF), else nothing.
std::string_view ending_of(std::string_view line)
{
    return line.ends_with('\r') ? "\r" : "";
}

} // namespace

std::expected<MimeAppsList, std::string> MimeAppsList::parse(std::string_view text)
{
    if (!platform::is_valid_utf8(text))
        return std::unexpected(std::string("it is not UTF-8 text"));
    if (text.find('\0') != std::string_view::npos)
        return std::unexpected(std::string("it holds a NUL byte"));
    MimeAppsList list;
    bool const has_lines = !text.empty();
    list.m_ends_with_line_feed = text.ends_with('\n');
    // Without its final line feed, "a\n" splits into one line instead of two. `has_lines` is taken
    // beforehand so that "\n" still gives one blank line and an empty text gives none.
    if (list.m_ends_with_line_feed)
        text.remove_suffix(1);
    bool in_defaults = false;
    bool in_group = false;
    std::size_t number = 0;
    std::size_t start = 0;
    // `<=` lets through a last line that is empty: "a\n\n", now "a\n", has its second line
    // starting at `text.size()`.
    while (has_lines && start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        ++number;
        Line line { std::string(text.substr(start, end - start)), Kind::Blank, false, {} };
        start = end + 1;
        auto const read = read_key_file_line(line.text);
        auto const where = "line " + std::to_string(number) + " ";
        switch (read.kind) {
        case KeyFileLine::Kind::Invalid:
            // One malformed line rejects the whole list, so a file that is not understood is never
            // rewritten from a partial reading.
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
            // Set anew at each header, so a defaults group that appears twice has the keys of both
            // parts counted.
            in_defaults = read.group == DEFAULTS_GROUP;
            line.in_defaults = in_defaults;
            break;
        case KeyFileLine::Kind::Key:
            if (!in_group)
                return std::unexpected(where + "gives a key before the first group");
            line.kind = Kind::Key;
            line.in_defaults = in_defaults;
            line.key = read.key;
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

void MimeAppsList::set_default(std::string_view type, std::string_view value)
{
    // Takes the line ending as an argument so that a new line matches its neighbour's, CR LF or
    // LF.
    auto const key_line = [&](std::string_view ending) {
        return Line { std::string(type) + "=" + std::string(value) + std::string(ending), Kind::Key, true, std::string(type) };
    };
    auto const first = std::ranges::find_if(m_lines, [&](Line const& known) { return is_default_of(known, type); });
    if (first != m_lines.end()) {
        // The position and the ending are taken before erasing, which invalidates `first`. The
        // index stays right because no match comes before it: with matches at 3 and 7, both go and
        // the new line lands at 3.
        auto const at = first - m_lines.begin();
        auto line = key_line(ending_of(first->text));
        std::erase_if(m_lines, [&](Line const& known) { return is_default_of(known, type); });
        m_lines.insert(m_lines.begin() + at, std::move(line));
        return;
    }
    auto const group = std::ranges::find_if(
        m_lines, [](Line const& known) { return known.kind == Kind::Group && known.in_defaults; });
    if (group != m_lines.end()) {
        // After the group's last key or comment, so that blank lines before the next group stay there.
        auto last = group;
        // `last` starts at the header itself, so in a group without keys or comments the new line
        // goes directly below it.
        for (auto it = std::next(group); it != m_lines.end() && it->kind != Kind::Group; ++it) {
            if (it->kind != Kind::Blank)
                last = it;
        }
        // The new line becomes the file's last one, and is ended with a line feed even if the
        // former last line had none.
        if (std::next(last) == m_lines.end())
            m_ends_with_line_feed = true;
        auto line = key_line(ending_of(last->text));
        m_lines.insert(std::next(last), std::move(line));
        return;
    }
    std::string const ending(m_lines.empty() ? "" : ending_of(m_lines.back().text));
    // A blank line sets the new group apart, unless the list is empty or already ends with one.
    if (!m_lines.empty() && m_lines.back().kind != Kind::Blank)
        m_lines.push_back({ ending, Kind::Blank, false, {} });
    m_lines.push_back({ "[" + std::string(DEFAULTS_GROUP) + "]" + ending, Kind::Group, true, {} });
    m_lines.push_back(key_line(ending));
    m_ends_with_line_feed = true;
}

void MimeAppsList::remove_default(std::string_view type)
{
    // Removes every duplicate in every defaults group. The header stays even when its group is
    // left empty, and a type without a default changes nothing.
    std::erase_if(m_lines, [&](Line const& known) { return is_default_of(known, type); });
}

bool MimeAppsList::mentions(std::string_view text, std::string_view type)
{
    bool in_defaults = false;
    while (!text.empty()) {
        auto const end = std::min(text.find('\n'), text.size());
        auto const read = read_key_file_line(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        // Malformed lines are passed over here, so a text that `parse` would refuse still gets an
        // answer.
        if (read.kind == KeyFileLine::Kind::Group)
            in_defaults = read.group == DEFAULTS_GROUP;
        else if (in_defaults && read.kind == KeyFileLine::Kind::Key && read.key == type)
            return true;
    }
    return false;
}

std::string MimeAppsList::text() const
{
    std::string text;
    // Line feeds go between lines, and the flag alone decides on one after the last, so an
    // unedited list gives back exactly the text it was parsed from.
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (i > 0)
            text += '\n';
        text += m_lines[i].text;
    }
    // Once every line has been removed the flag may still be set, and the result must be empty
    // rather than a lone line feed.
    if (m_ends_with_line_feed && !m_lines.empty())
        text += '\n';
    return text;
}

} // namespace platform::detail
