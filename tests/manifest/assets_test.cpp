/*
 * Checks the way from a requested address to the page that answers it: request_path reduces the
 * address to a path, resolve_asset finds the table entry for that path, and content_type,
 * decompress and page_policy supply its type, bytes and policy text. The lookup and policy tests
 * run on a small constant table, so the files embedded by a build do not affect them. Most
 * EmbeddedAssets tests read the real table instead, and so fail when the front end's output
 * changes shape.
 */
#include "manifest/app_config.h"
#include "manifest/assets.h"

#include <gtest/gtest.h>

#include <array>

namespace {

constexpr std::uint8_t NO_BYTES[] = { 0 };
// The lookup tests compare paths only, so the four entries share one placeholder byte that is not
// decompressed. /about.html and /docs/index.html are there to give the two shorter spellings,
// /about and /docs, something to find.
constexpr std::array<manifest::EmbeddedFile, 4> FILES { {
    { "/index.html", NO_BYTES, 1 },
    { "/assets/index-abc.js", NO_BYTES, 1 },
    { "/about.html", NO_BYTES, 1 },
    { "/docs/index.html", NO_BYTES, 1 },
} };
// The hash carries its own single quotes because page_policy puts it into the policy text as it
// stands.
manifest::AssetTable const TABLE { FILES, {}, "'sha256-x'", {} };

TEST(RequestPath, DropsQueryFragmentAndTrailingSlash)
{
    struct Case {
        std::string_view address;
        std::string_view path;
    };
    // The root comes out as an empty path, with or without its slash, since a trailing slash is
    // dropped. Escapes are decoded one by one: in /%41%zz the first becomes A, while %zz is not
    // hexadecimal and stays as written. An address without a scheme keeps its whole path.
    constexpr Case cases[] = {
        { "vask://localhost/index.html", "/index.html" },
        { "vask://localhost/index.html?view=panel", "/index.html" },
        { "vask://localhost/", "" },
        { "vask://localhost", "" },
        { "vask://localhost?view=crosshair", "" },
        { "vask://localhost/mods/", "/mods" },
        { "vask://localhost/a%20b#top", "/a b" },
        { "vask://localhost/%41%zz", "/A%zz" },
        { "/assets/x.css", "/assets/x.css" },
        { "index.html?view=panel", "index.html" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(manifest::request_path(c.address), c.path);
    }
}

TEST(ResolveAsset, FallsBackToThePageDocument)
{
    struct Case {
        std::string_view path;
        std::string_view file;
    };
    // A path that matches no file under any spelling, such as /mods or one with dot segments, gets
    // the root page rather than null.
    constexpr Case cases[] = {
        { "", "/index.html" },
        { "/", "/index.html" },
        { "/index.html", "/index.html" },
        { "index.html", "/index.html" },
        { "/assets/index-abc.js", "/assets/index-abc.js" },
        { "/about", "/about.html" },
        { "/docs", "/docs/index.html" },
        { "/mods", "/index.html" },
        { "/assets/missing.css", "/index.html" },
        { "/../../etc/passwd", "/index.html" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        auto const* file = manifest::resolve_asset(TABLE, c.path);
        // The next line dereferences the pointer, so a null has to end the test here.
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(file->path, c.file);
    }
}

TEST(ContentType, FollowsTheExtension)
{
    struct Case {
        std::string_view path;
        std::string_view type;
    };
    // Letter case does not count, as /a.PNG shows. A dot in a folder name is no extension:
    // /dir.d/file gets the same general type as a name without a dot.
    constexpr Case cases[] = {
        { "/index.html", "text/html" },
        { "/assets/index-C6NyG_6q.js", "text/javascript" },
        { "/assets/index-BPhU1HK6.css", "text/css" },
        { "/vite.svg", "image/svg+xml" },
        { "/a.PNG", "image/png" },
        { "/font.woff2", "font/woff2" },
        { "/data.json", "application/json" },
        { "/noextension", "application/octet-stream" },
        { "/dir.d/file", "application/octet-stream" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(manifest::content_type(c.path), c.type);
    }
}

TEST(EmbeddedAssets, ServeThePageDocumentDecompressed)
{
    auto const& table = manifest::embedded_assets();
    // The address reduces to an empty path, which resolves to /index.html, so this covers both
    // steps together.
    auto const* page = manifest::resolve_asset(table, manifest::request_path("vask://localhost/?view=panel"));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->path, "/index.html");
    auto html = manifest::decompress(*page);
    ASSERT_TRUE(html.has_value());
    // The entry's size is the length after decompression; the stored bytes are measured by
    // compressed.size().
    EXPECT_EQ(html->size(), page->size);
    // The page holds the main view's first frame in its root.
    EXPECT_NE(html->find("<div id=\"root\"><div "), std::string::npos);
    EXPECT_NE(html->find("data-current-page=\"home\""), std::string::npos);
    EXPECT_NE(html->find("<title>Vask</title>"), std::string::npos);
    EXPECT_LT(page->compressed.size(), page->size);
}

TEST(EmbeddedAssets, EveryFileDecompressesToItsSize)
{
    auto const& table = manifest::embedded_assets();
    // An empty table would let the loop below pass without checking anything.
    ASSERT_GE(table.files.size(), 3u);
    for (auto const& file : table.files) {
        SCOPED_TRACE(file.path);
        EXPECT_TRUE(file.path.starts_with("/"));
        auto bytes = manifest::decompress(file);
        ASSERT_TRUE(bytes.has_value());
        EXPECT_EQ(bytes->size(), file.size);
    }
}

TEST(EmbeddedAssets, DamagedBytesAreReported)
{
    constexpr std::uint8_t garbage[] = { 1, 2, 3, 4 };
    // The entry claims ten bytes, but its four are not a valid compressed stream. The error has to
    // name the file.
    manifest::EmbeddedFile file { "/x.js", garbage, 10 };
    auto bytes = manifest::decompress(file);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error(), "The embedded file /x.js is damaged.");
}

TEST(EmbeddedAssets, InjectedScriptHashHasThePolicyForm)
{
    auto const& table = manifest::embedded_assets();
    auto hash = table.injected_script_hash;
    // The 53 characters are 8 for the opening quote and sha256-, 44 for a 32-byte digest in
    // base64, and 1 for the closing quote. A digest of that length ends in a single equals sign.
    EXPECT_EQ(hash.size(), 53u);
    EXPECT_TRUE(hash.starts_with("'sha256-"));
    EXPECT_TRUE(hash.ends_with("='"));
    EXPECT_FALSE(table.injected_script.empty());
    ASSERT_EQ(table.page_hashes.size(), 1u);
    EXPECT_EQ(table.page_hashes[0].path, "/index.html");
    EXPECT_TRUE(table.page_hashes[0].hashes.empty());
}

TEST(SecurityPolicy, TextHasTheEightDirectivesInOrder)
{
    EXPECT_EQ(manifest::content_security_policy(),
        "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data: https:; "
        "connect-src ipc: http://ipc.localhost; object-src 'none'; base-uri 'self'; frame-src 'none'");
}

TEST(SecurityPolicy, HeaderAddsTheInjectedScriptHashToScriptSource)
{
    EXPECT_EQ(manifest::page_policy(manifest::content_security_policy(), TABLE, "/index.html"),
        "default-src 'self'; script-src 'self' 'sha256-x'; style-src 'self' 'unsafe-inline'; "
        "img-src 'self' data: https:; connect-src ipc: http://ipc.localhost; object-src 'none'; base-uri 'self'; "
        "frame-src 'none'");
    // Static storage gives the array a fixed address, which the constexpr PAGES needs in order to
    // refer to it.
    static constexpr std::string_view PAGE_HASH[] = { "'sha256-page'" };
    static constexpr manifest::PageHashes PAGES[] = { { "/index.html", PAGE_HASH } };
    manifest::AssetTable with_page { FILES, {}, "'sha256-x'", PAGES };
    // The injected script's hash comes first, then those listed for the page. A path with no
    // entry, as below, gets the first one alone.
    EXPECT_EQ(manifest::page_policy("default-src 'self'; script-src 'self'", with_page, "/index.html"),
        "default-src 'self'; script-src 'self' 'sha256-x' 'sha256-page'");
    EXPECT_EQ(manifest::page_policy("default-src 'self'; script-src 'self'", with_page, "/other.html"),
        "default-src 'self'; script-src 'self' 'sha256-x'");
}

} // namespace
