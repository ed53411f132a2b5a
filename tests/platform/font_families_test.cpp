#include "platform/font_families.h"

#include "support/temp_dir.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

// The font system keeps its first configuration, and what it allocated for it, for the life of the
// process, by design: no leak of ours.
extern "C" char const* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

namespace {

constexpr char const* MISSING_FACE = "Vask Missing Face";

// A face of the machine: its family and the folder of its file.
struct InstalledFace {
    std::string family;
    std::filesystem::path folder;
};

InstalledFace installed_face()
{
    FcPattern* pattern = FcNameParse(reinterpret_cast<FcChar8 const*>("sans-serif"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    InstalledFace face;
    FcChar8* value = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &value) == FcResultMatch)
        face.family = reinterpret_cast<char const*>(value);
    if (match && FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
        face.folder = std::filesystem::path(reinterpret_cast<char const*>(value)).parent_path();
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return face;
}

// A font configuration of its own while it lives: the faces of one folder, and "system-ui" bound
// first to `desktop_face`, as a desktop's configuration binds it to the desktop's face.
class DesktopFonts {
public:
    DesktopFonts(std::filesystem::path const& folder, std::string const& desktop_face)
        : previous_(FcConfigReference(nullptr))
    {
        std::string const text = "<?xml version=\"1.0\"?><fontconfig><dir>" + folder.string() + "</dir><cachedir>"
            + cache_.path().string() + "</cachedir><alias><family>system-ui</family><prefer><family>" + desktop_face
            + "</family></prefer></alias></fontconfig>";
        FcConfig* config = FcConfigCreate();
        loaded_ = FcConfigParseAndLoadFromMemory(config, reinterpret_cast<FcChar8 const*>(text.c_str()), FcTrue)
            && FcConfigBuildFonts(config) && FcConfigSetCurrent(config);
        FcConfigDestroy(config);
    }
    ~DesktopFonts()
    {
        FcConfigSetCurrent(previous_);
        FcConfigDestroy(previous_);
    }
    DesktopFonts(DesktopFonts const&) = delete;
    DesktopFonts& operator=(DesktopFonts const&) = delete;

    [[nodiscard]] bool loaded() const { return loaded_; }

private:
    test::TempDir cache_;
    FcConfig* previous_;
    bool loaded_ = false;
};

TEST(FontFamilies, SystemUiHasAFaceOnlyWhereTheDesktopsFaceIsInstalled)
{
    auto const face = installed_face();
    ASSERT_FALSE(face.family.empty()) << "no face for sans-serif on this machine";

    struct Case {
        std::string desktop_face;
        bool has_system_ui;
    };
    for (auto const& [desktop_face, has_system_ui] : { Case { face.family, true }, Case { MISSING_FACE, false } }) {
        DesktopFonts const fonts(face.folder, desktop_face);
        ASSERT_TRUE(fonts.loaded());
        EXPECT_EQ(platform::has_font_family("system-ui"), has_system_ui) << "desktop face " << desktop_face;
        // Named families and the generic ones answer as before.
        EXPECT_TRUE(platform::has_font_family(face.family));
        EXPECT_FALSE(platform::has_font_family(MISSING_FACE));
        EXPECT_TRUE(platform::has_font_family("sans-serif"));
    }
}

} // namespace
