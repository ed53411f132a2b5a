// Adds a display mode to the first output of the X display in DISPLAY, or shows one it offers,
// for end-to-end tests that switch the modes of their own virtual display.
//   add_display_mode WIDTH HEIGHT DOT_CLOCK HTOTAL VTOTAL
//   add_display_mode --use WIDTH HEIGHT      (the first offered mode of that size, on the main display)
// Exits 0 once the output offers (or shows) the mode, 1 with the reason on standard error otherwise.
#include "platform/display_modes.h"
#include "support/randr_modes.h"

#include <algorithm>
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

int use_mode(char** argv)
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    if (!parse(argv[2], width) || !parse(argv[3], height)) {
        std::fputs("usage: add_display_mode --use WIDTH HEIGHT\n", stderr);
        return 1;
    }
    auto const session = platform::system_display_modes().open();
    auto const offered = session ? session->offered() : std::vector<platform::DisplayMode> {};
    auto const mode = std::find_if(
        offered.begin(), offered.end(), [&](auto const& m) { return m.width == width && m.height == height; });
    if (mode == offered.end()) {
        std::fputs("the display offers no mode of that size\n", stderr);
        return 1;
    }
    if (session->current() != *mode && !session->switch_to(*mode)) {
        std::fputs("the display refused the switch\n", stderr);
        return 1;
    }
    return 0;
}

int main(int argc, char** argv)
{
    if (argc == 4 && std::string_view(argv[1]) == "--use")
        return use_mode(argv);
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
