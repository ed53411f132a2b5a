#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace platform::detail {

// A "mimeapps.list", where the desktop keeps which entry opens each kind of file and link, as
// its lines, for editing; the desktop's own reader (desktop_reader.h) tells what a list says.
// Edits change only the lines they are about: every other line stays byte for byte, and a line
// written in place of another, or after it, ends as that one does (with a carriage return or not).
class MimeAppsList {
public:
    // Refuses what the desktop's own reader of such files refuses, saying why: text that is not
    // UTF-8 or holds a NUL, a line that is neither blank, a comment, a group nor a key, a key
    // before the first group.
    [[nodiscard]] static std::expected<MimeAppsList, std::string> parse(std::string_view text);

    // Gives the type that value: in place of its first line (later repeats go, so that every
    // reader finds the one), else as a new last key of the first "[Default Applications]" group,
    // else in a new group at the end.
    void set_default(std::string_view type, std::string_view value);
    // Drops every line that gives the type a value under "[Default Applications]".
    void remove_default(std::string_view type);

    [[nodiscard]] std::string text() const;

    // Whether a line of the text gives the type a value, even in a list the editor refuses:
    // lenient readers of such lists (the desktop tools' scripts) still take that line.
    [[nodiscard]] static bool mentions(std::string_view text, std::string_view type);

private:
    enum class Kind { Blank, Comment, Group, Key };
    struct Line {
        std::string text; // as read, without its line feed
        Kind kind;
        bool in_defaults; // a key or comment of a "[Default Applications]" group, or that group's header
        std::string key;
    };
    std::vector<Line> m_lines;
    bool m_ends_with_line_feed = false;

    [[nodiscard]] bool is_default_of(Line const&, std::string_view type) const;
};

} // namespace platform::detail
