#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

// The embedded front end: a fixed table of paths and brotli-compressed bytes, generated when the
// program is built, and the rules by which the shell answers a page's request from it.
namespace manifest {

struct EmbeddedFile {
    std::string_view path; // begins with "/"
    std::span<std::uint8_t const> compressed;
    std::size_t size = 0; // of the decompressed file
};

struct PageHashes {
    std::string_view path;
    std::span<std::string_view const> hashes;
};

struct AssetTable {
    std::span<EmbeddedFile const> files;
    // The shell's injected script (the page-side end of the bridge) and its policy hash,
    // "'sha256-<44 Base64 characters>'".
    std::string_view injected_script;
    std::string_view injected_script_hash;
    std::span<PageHashes const> page_hashes;
};

// The table compiled into the program.
[[nodiscard]] AssetTable const& embedded_assets();

// The path a request names: without query or fragment, percent-decoded, trailing "/" removed;
// "" when the address names none. Takes either a full "vask://localhost/..." address or a path.
[[nodiscard]] std::string request_path(std::string_view address);

// The file that answers a request path: the path itself, then with ".html", then with
// "/index.html", and last "/index.html" itself. Null only when the table has no page document.
[[nodiscard]] EmbeddedFile const* resolve_asset(AssetTable const&, std::string_view path);

// The media type of a file, from its extension.
[[nodiscard]] std::string_view content_type(std::string_view path);

// The file's bytes, decompressed.
[[nodiscard]] std::expected<std::string, std::string> decompress(EmbeddedFile const&);

// The policy sent with an HTML answer: `policy` with the injected script's hash and the page's own
// hashes added to "script-src".
[[nodiscard]] std::string page_policy(std::string_view policy, AssetTable const&, std::string_view path);

} // namespace manifest
