/*
 * Holds the fixed rows that describe client flags, and edits a performance record's flags from a
 * preset name or a rendering interface name. Both edits erase before they insert: a preset clears
 * the table's flags except those kept_by_presets() spares, a renderer choice clears just the three
 * renderer preferences. The two never touch the same flag, so they give the same result in either
 * order. The commands pass these edits to change_flags() and turn its outcome into a reply. The
 * constant arrays are tied together by flag names alone, compared as exact text.
 */
#include "perf/flag_table.h"

#include "perf/flag_file.h"
#include "platform/system_words.h"

#include <algorithm>
#include <array>

namespace perf {

namespace {

// Two rows speak of the system the client runs on, in its own words; those come from another
// file, so the table is made on first use rather than at start-up.
std::array<FlagSpec, 18> const& table()
{
    // A function-local static is built once, even when two threads make the first call together,
    // and lasts until the program ends, so a span over it stays usable. Each row is filled by
    // position: name, kind, category, label, desc, min, max.
    static std::array<FlagSpec, 18> const rows { {
        { "DFIntDebugFRMQualityLevelOverride", "int", "Rendering", "Graphics quality override",
            "Forces the graphics quality level (1 lowest, 21 highest), whatever the in-game slider says.", 1, 21 },
        { "DFFlagTextureQualityOverrideEnabled", "bool", "Rendering", "Override texture quality",
            "Lets the texture quality setting below take effect.", 0, 1 },
        { "DFIntTextureQualityOverride", "int", "Rendering", "Texture quality",
            "0 is the blurriest and lightest, 3 the sharpest. Needs the override above switched on.", 0, 3 },
        { "FIntDebugForceMSAASamples", "int", "Rendering", "Anti-aliasing samples",
            "Edge smoothing. 1 turns it off, 2, 4 or 8 smooth more and cost more.", 0, 8 },
        { "FFlagDebugSkyGray", "bool", "Rendering", "Grey sky", "Replaces the sky with flat grey in every game.", 0,
            1 },
        { "DFFlagDebugPauseVoxelizer", "bool", "Rendering", "Pause voxel lighting",
            "Stops lighting from updating as the world changes. Lighter, but light can look stale.", 0, 1 },
        { "FIntFRMMaxGrassDistance", "int", "Rendering", "Grass draw distance (max)",
            "How far away grass is drawn. 0 removes terrain grass.", 0, 2000 },
        { "FIntFRMMinGrassDistance", "int", "Rendering", "Grass draw distance (min)",
            "Grass distance at the lowest quality level. 0 removes it.", 0, 2000 },
        { "FFlagDebugGraphicsPreferD3D11", "bool", "Rendering", "Prefer Direct3D 11", platform::words::D3D11_DESC, 0,
            1 },
        { "FFlagDebugGraphicsPreferVulkan", "bool", "Rendering", "Prefer Vulkan", "Asks Roblox to render with Vulkan.",
            0, 1 },
        { "FFlagDebugGraphicsPreferOpenGL", "bool", "Rendering", "Prefer OpenGL", "Asks Roblox to render with OpenGL.",
            0, 1 },
        { "DFFlagDisableDPIScale", "bool", "Rendering", platform::words::DPI_SCALE_LABEL,
            platform::words::DPI_SCALE_DESC, 0, 1 },
        { "FFlagHandleAltEnterFullscreenManually", "bool", "Rendering", "Manual Alt+Enter fullscreen",
            "Changes how Alt+Enter switches fullscreen; can help with fullscreen glitches.", 0, 1 },
        { "DFIntCSGLevelOfDetailSwitchingDistance", "int", "Geometry", "Union detail distance",
            "Distance at which unions drop from full to reduced detail. 0 reduces them immediately.", 0, 10000 },
        { "DFIntCSGLevelOfDetailSwitchingDistanceL12", "int", "Geometry", "Union detail distance (level 1 to 2)",
            "Distance for the next detail step down.", 0, 10000 },
        { "DFIntCSGLevelOfDetailSwitchingDistanceL23", "int", "Geometry", "Union detail distance (level 2 to 3)",
            "Distance for the next detail step down.", 0, 10000 },
        { "DFIntCSGLevelOfDetailSwitchingDistanceL34", "int", "Geometry", "Union detail distance (level 3 to 4)",
            "Distance for the lowest detail step.", 0, 10000 },
        { "FIntGrassMovementReducedMotionFactor", "int", "User interface", "Grass movement",
            "How much grass sways, in percent. 0 keeps it still.", 0, 100 },
    } };
    return rows;
}

// The rows of table() that a preset must not clear. An entry has to match its row letter for
// letter: a flag renamed in the table alone would be erased by the next preset.
constexpr std::array<std::string_view, 5> KEPT_FLAGS {
    "FFlagDebugGraphicsPreferD3D11",
    "FFlagDebugGraphicsPreferVulkan",
    "FFlagDebugGraphicsPreferOpenGL",
    "DFFlagDisableDPIScale",
    "FFlagHandleAltEnterFullscreenManually",
};

// Values are text even for numbers and switches, the form in which perf.flags stores them.
struct PresetRow {
    std::string_view flag;
    std::string_view value;
};

struct Preset {
    std::string_view name;
    std::span<PresetRow const> rows;
};

constexpr PresetRow MAX_ROWS[] {
    { "DFIntDebugFRMQualityLevelOverride", "21" },
    { "DFFlagTextureQualityOverrideEnabled", "true" },
    { "DFIntTextureQualityOverride", "3" },
    { "FIntDebugForceMSAASamples", "4" },
};

// Names no graphics quality level, so going from "potato" to "balanced" drops the forced "1" and
// leaves no override in its place.
constexpr PresetRow BALANCED_ROWS[] {
    { "DFFlagTextureQualityOverrideEnabled", "true" },
    { "DFIntTextureQualityOverride", "2" },
    { "FIntDebugForceMSAASamples", "2" },
    { "FIntFRMMaxGrassDistance", "150" },
    { "FIntFRMMinGrassDistance", "50" },
};

// Covers all 13 flags that presets manage. A flag added to the table and not to KEPT_FLAGS is
// merely cleared by this preset until it gets a row here.
constexpr PresetRow POTATO_ROWS[] {
    { "DFIntDebugFRMQualityLevelOverride", "1" },
    { "DFFlagTextureQualityOverrideEnabled", "true" },
    { "DFIntTextureQualityOverride", "0" },
    { "FIntDebugForceMSAASamples", "1" },
    { "FFlagDebugSkyGray", "true" },
    { "DFFlagDebugPauseVoxelizer", "true" },
    { "FIntFRMMaxGrassDistance", "0" },
    { "FIntFRMMinGrassDistance", "0" },
    { "FIntGrassMovementReducedMotionFactor", "0" },
    { "DFIntCSGLevelOfDetailSwitchingDistance", "0" },
    { "DFIntCSGLevelOfDetailSwitchingDistanceL12", "0" },
    { "DFIntCSGLevelOfDetailSwitchingDistanceL23", "0" },
    { "DFIntCSGLevelOfDetailSwitchingDistanceL34", "0" },
};

constexpr Preset PRESETS[] {
    { "max", MAX_ROWS },
    { "balanced", BALANCED_ROWS },
    { "potato", POTATO_ROWS },
};

struct Renderer {
    std::string_view api;
    std::string_view flag;
};

// These flags are also in KEPT_FLAGS, which is what stops a preset from undoing the renderer
// choice.
constexpr Renderer RENDERERS[] {
    { "d3d11", "FFlagDebugGraphicsPreferD3D11" },
    { "vulkan", "FFlagDebugGraphicsPreferVulkan" },
    { "opengl", "FFlagDebugGraphicsPreferOpenGL" },
};

} // namespace

std::span<FlagSpec const> flag_table()
{
    return table();
}

bool kept_by_presets(std::string_view flag_name)
{
    return std::ranges::find(KEPT_FLAGS, flag_name) != KEPT_FLAGS.end();
}

void apply_flag_preset(core::Perf& perf, std::string_view name)
{
    // Clearing first keeps one preset from leaking into the next: after "potato", "max" must not
    // keep the grey sky. Flags the table doesn't list are not reached and survive.
    for (auto const& row : table()) {
        if (!kept_by_presets(row.name))
            perf.flags.erase(std::string(row.name));
    }
    // Names are unique, so at most one preset matches; with no match nothing is inserted and the
    // flags stay cleared.
    for (auto const& preset : PRESETS) {
        if (preset.name != name)
            continue;
        for (auto const& row : preset.rows)
            perf.flags.insert_or_assign(std::string(row.flag), std::string(row.value));
    }
    perf.preset = std::string(name);
}

void apply_renderer(core::Perf& perf, std::string_view api)
{
    // Erasing in the same pass as inserting leaves at most one preference on. For "vulkan", the
    // Direct3D 11 flag goes, the Vulkan flag is erased and set to "true", and the OpenGL flag
    // goes.
    for (auto const& renderer : RENDERERS) {
        perf.flags.erase(std::string(renderer.flag));
        if (renderer.api == api)
            perf.flags.insert_or_assign(std::string(renderer.flag), "true");
    }
}

CommandResult perf_preset(std::string_view name, platform::Environment const& environment)
{
    return null_reply(change_flags([&](core::Perf& perf) { apply_flag_preset(perf, name); }, environment));
}

CommandResult perf_renderer(std::string_view api, platform::Environment const& environment)
{
    return null_reply(change_flags([&](core::Perf& perf) { apply_renderer(perf, api); }, environment));
}

} // namespace perf
