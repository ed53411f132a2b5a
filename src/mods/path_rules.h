#pragma once

#include <string_view>

// Which relative paths and mod ids the program accepts, wherever a path comes from a mod folder,
// an imported pack, the ledger of applied files or a cloud copy. Paths use "/" between
// components. Pure text tests: they never touch the disk, never fail, and any thread may call
// them. Case folding is ASCII only.
namespace mods {

// The shape of one relative path: no backslash or colon, no empty component, no component that
// ends in "." or a space, holds a control character (below U+0020, U+007F to U+009F) or is named
// after a device ("CON", "aux.txt", "LPT1"). Text that is not UTF-8 is refused too.
[[nodiscard]] bool is_safe_relative_path(std::string_view path);

// Whether UTF-8 text holds a control character: below U+0020, or U+007F to U+009F.
[[nodiscard]] bool has_control_character(std::string_view text);

// Whether a mod may place this file into the game client's installation: under "content/",
// "platformcontent/" or "extracontent/" (any case) but not "extracontent/luapackages/", a safe
// shape, and not an executable or script extension.
[[nodiscard]] bool is_allowed_mod_file(std::string_view path);

// Text that can name a mod's folder: not empty, only ASCII letters, digits and "-".
[[nodiscard]] bool is_mod_id_text(std::string_view id);

// A mod id inside a cloud copy: 1 to 100 bytes of ASCII letters, digits and "-".
[[nodiscard]] bool is_valid_mod_id(std::string_view id);

// An entry a cloud copy may hold: "manifest.json", "mods/<id>/mod.json", or an allowed mod file
// under "mods/<id>/files/".
[[nodiscard]] bool is_cloud_entry_path(std::string_view name);

} // namespace mods
