#pragma once

#include "manifest/assets.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The font stacks the front end's style sheets declare, and the same stacks without the families a
// machine does not have. WebKit asks the font system for every family of a stack, for every size and
// weight a page shows, before it falls through to the next: a family that is not there costs about a
// millisecond each time, 40-50 ms of Home's time to its first frame for the three Windows faces.
// "system-ui" without the desktop's face costs more, some 3 ms each time (WebKit then looks for an
// alias through the whole fallback list): another 45 ms of Home's first frame.
namespace manifest {

struct FontStack {
    std::string variable; // "--font-sans"
    std::vector<std::string> families; // each as written: "\"Segoe UI\"", "system-ui", "sans-serif"
};

// The custom properties a style sheet declares as font stacks: a comma-separated list of family
// names, quoted or not, that ends in a generic family. Where one is declared more than once, the
// first declaration counts.
[[nodiscard]] std::vector<FontStack> font_stacks(std::string_view css);

// The stacks of every style sheet of the table (a file whose path ends in ".css"), the first
// declaration of each counting; a file that cannot be decompressed declares none.
[[nodiscard]] std::vector<FontStack> font_stacks(AssetTable const&);

// The name of a family as the font system knows it: without its quotes, or with the spaces between
// the words of an unquoted name made single.
[[nodiscard]] std::string family_name(std::string_view written);

// Whether a family as written is one of CSS's generic families ("sans-serif", "system-ui", ...), with
// which a font stack ends.
[[nodiscard]] bool is_generic_family(std::string_view written);

// A rule for the root element that declares again each stack of which `installed` refuses a
// family, without the refused ones; "" when it refuses none. The generic family that ends a stack
// is kept unasked; the others, "system-ui" among them, are asked about: this platform's web view
// looks them up by name.
[[nodiscard]] std::string stacks_without_missing(
    std::vector<FontStack> const&, std::function<bool(std::string_view name)> const& installed);

} // namespace manifest
