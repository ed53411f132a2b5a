// Adds a display mode to the first output of the X display in DISPLAY, for end-to-end tests that
// switch the modes of their own virtual display.
//   add_display_mode WIDTH HEIGHT DOT_CLOCK HTOTAL VTOTAL
// Exits 0 once the output offers the mode, 1 with the reason on standard error otherwise.
#include "support/randr_modes.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string_view>

namespace {

template<class Number> bool parse(char const* text, Number& value)
{
    std::string_view const view(text);
    auto const [end, error] = std::from_chars(view.data(), view.data() + view.size(), value);
    return error == std::errc() && end == view.data() + view.size();
}

} // namespace

int main(int argc, char** argv)
{
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t dot_clock = 0;
    std::uint16_t htotal = 0;
    std::uint16_t vtotal = 0;
    if (argc != 6 || !parse(argv[1], width) || !parse(argv[2], height) || !parse(argv[3], dot_clock)
        || !parse(argv[4], htotal) || !parse(argv[5], vtotal)) {
        std::fputs("usage: add_display_mode WIDTH HEIGHT DOT_CLOCK HTOTAL VTOTAL\n", stderr);
        return 1;
    }
    auto const added = test::add_display_mode(width, height, dot_clock, htotal, vtotal);
    if (!added) {
        std::fprintf(stderr, "%s\n", added.error().c_str());
        return 1;
    }
    return 0;
}
