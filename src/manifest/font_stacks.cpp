/*
 * Finds the font stacks that style sheets declare as custom properties and writes overriding
 * declarations without the fonts that are not installed. The table overload unpacks and joins the
 * sheets, the text overload scans them for declarations, and stack_families accepts a value only
 * when every item is a family and the last is generic. stacks_without_missing takes those stacks
 * and asks a callback about each name, as family_name spells it. The scan handles just the CSS it
 * needs and skips what does not fit.
 */
#include "manifest/font_stacks.h"

#include "platform/ascii.h"

#include <algorithm>
#include <array>
#include <optional>

namespace manifest {

namespace {

constexpr std::array<std::string_view, 9> GENERIC_FAMILIES {
    "serif",
    "sans-serif",
    "monospace",
    "cursive",
    "fantasy",
    "system-ui",
    "emoji",
    "math",
    "fangsong",
};

bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool is_name_char(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// One family as written: a quoted string without escapes, or words of name characters that do not
// begin with a digit.
bool is_family(std::string_view item)
{
    // A single quote character alone is too short for this branch and fails below, as a quote is
    // no name character.
    if (item.size() >= 2 && (item.front() == '"' || item.front() == '\'')) {
        auto const inner = item.substr(1, item.size() - 2);
        return item.back() == item.front() && !inner.empty() && inner.find(item.front()) == std::string_view::npos
            && inner.find('\\') == std::string_view::npos;
    }
    // Digits may stand inside a word but not begin it: Sans3 passes, while Sans 3 is refused
    // unless quoted.
    bool word_start = true;
    for (char c : item) {
        if (is_space(c)) {
            word_start = true;
            continue;
        }
        if (!is_name_char(c) || (word_start && c >= '0' && c <= '9'))
            return false;
        word_start = false;
    }
    return !item.empty();
}

// The first of `stops` at or after `from` that is not inside quotes; the text's size when none is.
std::size_t find_outside_quotes(std::string_view text, std::size_t from, std::string_view stops)
{
    // Holds the opening quote until the same character returns, so an apostrophe inside a
    // double-quoted name does not end it. The search must therefore start outside quotes.
    char quote = 0;
    for (auto i = from; i < text.size(); ++i) {
        char const c = text[i];
        if (quote)
            quote = c == quote ? 0 : quote;
        else if (c == '"' || c == '\'')
            quote = c;
        else if (stops.find(c) != std::string_view::npos)
            return i;
    }
    return text.size();
}

// The families of a declaration's value, when it is a font stack. A quote left open takes in the
// rest of the value, which then is no family.
std::optional<std::vector<std::string>> stack_families(std::string_view value)
{
    std::vector<std::string> families;
    // With "<=", an empty value or a trailing comma still yields an empty item, which is_family
    // refuses. After the last item, start becomes size + 1 and the loop ends.
    for (std::size_t start = 0; start <= value.size();) {
        auto const end = find_outside_quotes(value, start, ",");
        auto const item = trimmed(value.substr(start, end - start));
        if (!is_family(item))
            return std::nullopt;
        families.emplace_back(item);
        start = end + 1;
    }
    // At least one family is present here, since an empty value has already returned above, so
    // back() is valid.
    if (!is_generic_family(families.back()))
        return std::nullopt;
    return families;
}

} // namespace

std::vector<FontStack> font_stacks(std::string_view css)
{
    std::vector<FontStack> stacks;
    for (auto at = css.find("--"); at != std::string_view::npos; at = css.find("--", at + 2)) {
        // A custom property's declaration opens a block or follows another declaration.
        auto before = at;
        while (before > 0 && is_space(css[before - 1]))
            --before;
        // A use such as var(--body) has "(" before the name and is passed over.
        if (before > 0 && css[before - 1] != '{' && css[before - 1] != ';')
            continue;
        auto name_end = at + 2;
        while (name_end < css.size() && is_name_char(css[name_end]))
            ++name_end;
        auto colon = name_end;
        while (colon < css.size() && is_space(css[colon]))
            ++colon;
        if (name_end == at + 2 || colon >= css.size() || css[colon] != ':')
            continue;
        auto const end = find_outside_quotes(css, colon + 1, ";}");
        auto const variable = css.substr(at, name_end - at);
        auto families = stack_families(css.substr(colon + 1, end - colon - 1));
        // The first declaration that is a font stack wins; a later one of the same variable,
        // perhaps in another rule, is ignored.
        bool const seen = std::ranges::any_of(stacks, [&](FontStack const& s) { return s.variable == variable; });
        if (families && !seen)
            stacks.push_back({ std::string(variable), std::move(*families) });
        // Cannot underflow or stand still: the dashes, at least one name character and the colon
        // put end at least 4 past the old position, so at moves forward by 2 or more.
        at = end - 2; // the next search starts where the value ends
    }
    return stacks;
}

std::vector<FontStack> font_stacks(AssetTable const& table)
{
    std::string sheets;
    for (auto const& file : table.files) {
        if (!file.path.ends_with(".css"))
            continue;
        // A sheet that cannot be unpacked is left out and the others still count. They are joined
        // in table order, which also settles which declaration of a variable comes first.
        if (auto css = decompress(file))
            sheets += *css + "\n";
    }
    return font_stacks(sheets);
}

// Expects an item that is_family accepted, so the last character of a quoted one is its closing
// quote. Quoted text keeps its spacing, while unquoted words are joined by single spaces, as CSS
// reads them.
std::string family_name(std::string_view written)
{
    if (written.size() >= 2 && (written.front() == '"' || written.front() == '\''))
        return std::string(written.substr(1, written.size() - 2));
    std::string name;
    for (char c : written) {
        if (!is_space(c))
            name += c;
        else if (!name.empty() && name.back() != ' ')
            name += ' ';
    }
    return name;
}

bool is_generic_family(std::string_view written)
{
    return std::ranges::any_of(GENERIC_FAMILIES,
        [&](std::string_view generic) { return platform::equal_ignoring_ascii_case(written, generic); });
}

// With "Inter" not installed, --body of "Inter", Arial, serif becomes :root{--body:Arial, serif}.
// Each stack needs at least one family, because back() is called on it.
std::string stacks_without_missing(
    std::vector<FontStack> const& stacks, std::function<bool(std::string_view name)> const& installed)
{
    std::string declarations;
    for (auto const& stack : stacks) {
        std::string kept;
        bool refused = false;
        for (auto const& family : stack.families) {
            // Comparing addresses picks out the last element itself, not an equal name earlier on.
            // That generic family is kept without asking, so the rewritten stack is never empty.
            if (&family != &stack.families.back() && !installed(family_name(family))) {
                refused = true;
                continue;
            }
            kept += (kept.empty() ? "" : ", ") + family;
        }
        // A stack with nothing missing is not written, which leaves the sheet's own declaration in
        // force.
        if (refused)
            declarations += (declarations.empty() ? "" : ";") + stack.variable + ":" + kept;
    }
    return declarations.empty() ? std::string() : ":root{" + declarations + "}";
}

} // namespace manifest
