#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test {

// One "StringFileInfo" table: its block name ("040904b0") and its strings, each value written
// exactly as given (add the terminating NUL yourself).
struct StringTable {
    std::u16string block;
    std::vector<std::pair<std::u16string, std::u16string>> strings;
};

struct VersionResource {
    std::vector<std::pair<std::uint16_t, std::uint16_t>> translations; // language, code page
    std::vector<StringTable> tables;
};

// A minimal 64-bit PE file: headers and, with a version resource, one ".rsrc" section that
// holds it the way resource compilers lay it out. Without one the file has no resources.
[[nodiscard]] std::string build_pe(std::optional<VersionResource> const& = std::nullopt);

// A PE whose first translation (English, Unicode) has this FileVersion string (NUL included).
[[nodiscard]] std::string build_pe_with_file_version(std::u16string const& file_version);

} // namespace test
