#include "platform/font_families.h"

#include "platform/ascii.h"

#include <fontconfig/fontconfig.h>

#include <array>
#include <memory>
#include <string>

namespace platform {

namespace {

struct PatternFree {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternFree>;

bool same_name(FcChar8 const* a, std::string_view b)
{
    return equal_ignoring_ascii_case(reinterpret_cast<char const*>(a), b);
}

} // namespace

bool has_font_family(std::string_view family)
{
    // The names the web view takes as answered by whatever face the font system picks.
    constexpr std::array<std::string_view, 6> GENERIC { "sans", "sans-serif", "serif", "monospace", "fantasy",
        "cursive" };
    for (auto generic : GENERIC) {
        if (equal_ignoring_ascii_case(family, generic))
            return true;
    }
    std::string const name(family);
    Pattern pattern(FcPatternCreate());
    if (!pattern || !FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<FcChar8 const*>(name.c_str())))
        return true; // unknown: the family stays where the page put it
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    Pattern const match(FcFontMatch(nullptr, pattern.get(), &result));
    if (!match)
        return false;
    // The web view takes a face when its family is the first one the configuration put in the
    // pattern: the family itself for a named one, the desktop's face for "system-ui", which the
    // configuration puts before it.
    FcChar8* first = nullptr;
    FcChar8* found = nullptr;
    if (FcPatternGetString(pattern.get(), FC_FAMILY, 0, &first) == FcResultMatch
        && FcPatternGetString(match.get(), FC_FAMILY, 0, &found) == FcResultMatch
        && same_name(first, reinterpret_cast<char const*>(found)))
        return true;
    // The family itself and the names the configuration bound to it strongly or as "same" (a face
    // with the same metrics) are answers; weakly bound ones (the generic fallbacks) are not.
    FcChar8* matched = nullptr;
    for (int j = 0; FcPatternGetString(match.get(), FC_FAMILY, j, &matched) == FcResultMatch; ++j) {
        FcValue value;
        FcValueBinding binding;
        for (int i = 0; FcPatternGetWithBinding(pattern.get(), FC_FAMILY, i, &value, &binding) == FcResultMatch; ++i) {
            if (binding != FcValueBindingWeak && value.type == FcTypeString
                && same_name(value.u.s, reinterpret_cast<char const*>(matched)))
                return true;
        }
    }
    return false;
}

} // namespace platform
