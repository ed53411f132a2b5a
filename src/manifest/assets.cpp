/*
 * Answers page requests from the table of compressed files built into the program. request_path
 * reduces an address to a path, resolve_asset matches that to a table entry and decompress unpacks
 * it, while content_type and page_policy supply the media type and the policy text that go with
 * it. No function keeps state between calls. resolve_asset returns a pointer into the table's
 * files, so those must outlive the result.
 */
#include "manifest/assets.h"
#include "platform/ascii.h"
#include "platform/percent_decode.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <utility>

namespace manifest {

namespace {

EmbeddedFile const* find(AssetTable const& table, std::string_view path)
{
    for (auto const& file : table.files) {
        if (file.path == path)
            return &file;
    }
    return nullptr;
}

} // namespace

std::string request_path(std::string_view address)
{
    auto scheme = address.find("://");
    if (scheme != std::string_view::npos) {
        auto path_start = address.find_first_of("/?#", scheme + 3);
        address = path_start == std::string_view::npos ? std::string_view {} : address.substr(path_start);
    }
    // The query is cut off before decoding, so an encoded "%3F" stays part of the path instead of
    // starting a query.
    address = address.substr(0, address.find_first_of("?#"));
    auto path = platform::percent_decode(address);
    // A bare "/" ends up empty, which resolve_asset reads as "index.html".
    while (!path.empty() && path.back() == '/')
        path.pop_back();
    return path;
}

EmbeddedFile const* resolve_asset(AssetTable const& table, std::string_view path)
{
    std::string base(path);
    if (base.empty())
        base = "index.html";
    if (!base.starts_with('/'))
        base.insert(base.begin(), '/');
    // "settings" tries "/settings", "/settings.html", "/settings/index.html" and then
    // "/index.html", so an unknown path gets the main page. The returned entry's own path tells
    // which file was found.
    for (auto const& candidate : { base, base + ".html", base + "/index.html", std::string("/index.html") }) {
        if (auto const* file = find(table, candidate))
            return file;
    }
    return nullptr;
}

std::string_view content_type(std::string_view path)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> TYPES { {
        { ".html", "text/html" },
        { ".htm", "text/html" },
        { ".js", "text/javascript" },
        { ".mjs", "text/javascript" },
        { ".css", "text/css" },
        { ".json", "application/json" },
        { ".svg", "image/svg+xml" },
        { ".png", "image/png" },
        { ".jpg", "image/jpeg" },
        { ".jpeg", "image/jpeg" },
        { ".webp", "image/webp" },
        { ".gif", "image/gif" },
        { ".ico", "image/x-icon" },
        { ".woff2", "font/woff2" },
        { ".woff", "font/woff" },
        { ".ttf", "font/ttf" },
    } };
    auto slash = path.rfind('/');
    // The dot is looked for in the last path part alone; otherwise "/v1.2/readme" would give the
    // extension ".2/readme".
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos) {
        std::string const extension = platform::lower_ascii(name.substr(dot));
        for (auto const& [suffix, type] : TYPES) {
            if (suffix == extension)
                return type;
        }
    }
    return "application/octet-stream";
}

std::expected<std::string, std::string> decompress(EmbeddedFile const& file)
{
    std::string bytes(file.size, '\0');
    std::size_t decoded_size = bytes.size();
    auto result = BrotliDecoderDecompress(
        file.compressed.size(), file.compressed.data(), &decoded_size, reinterpret_cast<std::uint8_t*>(bytes.data()));
    // The buffer has exactly the recorded size. Longer output makes the decoder fail, and shorter
    // output is caught by comparing decoded_size, which the decoder sets to the bytes written.
    if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != file.size)
        return std::unexpected("The embedded file " + std::string(file.path) + " is damaged.");
    return bytes;
}

std::string page_policy(std::string_view policy, AssetTable const& table, std::string_view path)
{
    std::string extra;
    // Appended piece by piece: `" " + text` trips a false -Wrestrict of g++ 12 in release builds.
    if (!table.injected_script_hash.empty()) {
        extra += ' ';
        extra += table.injected_script_hash;
    }
    for (auto const& page : table.page_hashes) {
        if (page.path != path)
            continue;
        for (auto hash : page.hashes) {
            extra += ' ';
            extra += hash;
        }
    }
    std::string result;
    std::size_t start = 0;
    // With "<=", a policy that ends in "; " yields a last empty piece, so its text is rebuilt
    // unchanged.
    while (start <= policy.size()) {
        auto end = policy.find("; ", start);
        auto directive = policy.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (!result.empty())
            result += "; ";
        result += directive;
        // The space in the prefix keeps "script-src-elem" from matching. Each hash in extra brings
        // its own leading space, so it can follow the directive directly.
        if (directive.starts_with("script-src ") || directive == "script-src")
            result += extra;
        if (end == std::string_view::npos)
            break;
        start = end + 2;
    }
    return result;
}

} // namespace manifest
