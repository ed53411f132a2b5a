#pragma once

#include <filesystem>
#include <string>

// What the name of a file the user chose says about the mod made from it. The extension is what
// follows the last "." of the final component, except that a name whose only dot is its first
// character (".hidden") is all stem; ".", ".." and an empty path have no final component.
namespace mods {

// The final component without its extension, as text; "Custom" when there is no final component.
[[nodiscard]] std::string file_stem_or_custom(std::filesystem::path const&);

// The extension with A to Z lowered, other characters kept; empty when there is none.
[[nodiscard]] std::string lowercase_extension(std::filesystem::path const&);

} // namespace mods
