#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace client {

// A "mimeapps.list", where the desktop keeps which entry opens each kind of file and link, as
// its lines. Edits change only the lines they are about: every other line stays byte for byte.
class MimeAppsList {
public:
    // Refuses what the desktop's own reader of such files refuses, saying why: text that is not
    // UTF-8 or holds a NUL, a line that is neither blank, a comment, a group nor a key, a key
    // before the first group.
    [[nodiscard]] static std::expected<MimeAppsList, std::string> parse(std::string_view text);

    // The value given for the type under "[Default Applications]" (the first, where it is given
    // twice); none when it is not given.
    [[nodiscard]] std::optional<std::string> default_value(std::string_view type) const;
    // Gives the type that value: in place of its first line (later repeats go), else as a new
    // last key of the first "[Default Applications]" group, else in a new group at the end.
    void set_default(std::string_view type, std::string_view value);
    // Drops every line that gives the type a value under "[Default Applications]".
    void remove_default(std::string_view type);

    [[nodiscard]] std::string text() const;

private:
    enum class Kind { Blank, Comment, Group, Key };
    struct Line {
        std::string text; // as read, without its line feed
        Kind kind;
        bool in_defaults; // a key or comment of a "[Default Applications]" group, or that group's header
        std::string key;
        std::string value;
    };
    std::vector<Line> m_lines;
    bool m_ends_with_line_feed = false;

    [[nodiscard]] bool is_default_of(Line const&, std::string_view type) const;
};

// The desktop entry ids of a list value: "a.desktop;b.desktop;" gives both, empty items dropped.
[[nodiscard]] std::vector<std::string> desktop_id_list(std::string_view value);

} // namespace client
