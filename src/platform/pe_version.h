#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The "FileVersion" string of the first translation in a PE file's version resource, as the
// UTF-16 code units stored (trailing NULs included), the way a Windows program reads it with
// GetFileVersionInfoW and VerQueryValueW ("\VarFileInfo\Translation", then
// "\StringFileInfo\<language><code page>\FileVersion"). Nothing when the file is no PE file,
// has no version resource, or the value is missing or empty. Reads only the parts it needs and
// trusts none of the file's offsets.
[[nodiscard]] std::optional<std::u16string> pe_file_version(std::filesystem::path const& file);

} // namespace platform
