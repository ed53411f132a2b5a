/*
 * Checks that pictures are scaled, that only permitted addresses are fetched, and that the fetcher
 * limits, shares and caches its requests. Scaling and address rules are tested directly; the rest
 * goes through a local TLS server whose handlers count what reaches them. One handler holds its
 * replies behind a gate, so tests can act while requests are known to be under way, and must open
 * it before waiting for answers. Cache ages are tested with a clock the test moves by hand, and
 * comparing byte pointers tells a kept picture from a new copy.
 */
#include "app/pictures.h"

#include "gfx/image_codecs.h"

#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/tls_certificate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <map>
#include <mutex>

namespace {

using namespace std::chrono_literals;

// Starts with the PNG signature but cannot be decoded. That is enough to be recognised and served
// unscaled, while asking for it at a size must fail.
std::string const PNG = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of the picture";

// A real picture of one colour.
std::string png_of(std::uint32_t width, std::uint32_t height)
{
    // A single colour makes the result of scaling predictable: every pixel must keep it. A failed
    // encoding throws from value().
    return gfx::encode_png(gfx::RgbaImage::filled(width, height, { 200, 40, 90, 255 })).value();
}

// Has sides in the ratio 4 to 3, so the sizes used below come out whole: a shorter side of 24
// gives 32 by 24, and 12 gives 16 by 12.
std::string const REAL_PNG = png_of(64, 48);

// A picture's pixels, read as the type it is served with says (scaled copies are WebP).
std::expected<gfx::RgbaImage, std::string> pixels_of(app::Picture const& picture)
{
    // Any other type is an error, so a wrong label fails the test even when the bytes themselves
    // could be decoded.
    if (picture.type != "image/png" && picture.type != "image/webp")
        return std::unexpected("served as " + std::string(picture.type));
    return gfx::decode_image(
        *picture.bytes, picture.type == "image/png" ? gfx::ImageFormat::Png : gfx::ImageFormat::Webp);
}

// The size of a picture's pixels, or 0 by 0 when it cannot be read as the type it is served with.
std::pair<std::uint32_t, std::uint32_t> size_of(app::Picture const& picture)
{
    auto image = pixels_of(picture);
    // Folding errors into 0 by 0 lets one comparison cover both an unreadable picture and a wrong
    // size.
    return image ? std::pair(image->width, image->height) : std::pair(0u, 0u);
}

// The size asked for becomes the shorter side and the longer one follows in proportion, rounded
// up: 100 by 99 at 10 gives 100 * 10 / 99 = 10.1, so 11 by 10, and 768 by 432 at 128 gives 227.6,
// so 228 by 128.
TEST(ScalePicture, APictureIsScaledDownToItsShorterSideAndNeverUp)
{
    struct Case {
        std::uint32_t width, height, size, scaled_width, scaled_height;
    };
    for (auto const& c : std::initializer_list<Case> {
             { 256, 256, 160, 160, 160 },
             { 64, 48, 24, 32, 24 },
             { 48, 64, 24, 24, 32 },
             { 768, 432, 128, 228, 128 },
             { 100, 99, 10, 11, 10 },
         }) {
        app::Picture const picture { std::make_shared<std::string const>(png_of(c.width, c.height)), "image/png" };
        auto scaled = app::scale_picture(picture, c.size);
        ASSERT_TRUE(scaled) << scaled.error();
        EXPECT_EQ(scaled->type, "image/webp");
        EXPECT_EQ(size_of(*scaled), std::pair(c.scaled_width, c.scaled_height))
            << c.width << "x" << c.height << " at " << c.size;
        auto image = pixels_of(*scaled).value();
        // The first pixel must match exactly in all four channels, so neither the scaling nor the
        // WebP encoding may shift the colour.
        EXPECT_EQ(std::vector<std::uint8_t>(image.at(0, 0), image.at(0, 0) + 4),
            (std::vector<std::uint8_t> { 200, 40, 90, 255 }));
    }

    // Already as small, a picture, a GIF (which may move) and any picture at size 0 are handed
    // back as they are, not copied.
    app::Picture const small { std::make_shared<std::string const>(REAL_PNG), "image/png" };
    app::Picture const gif { std::make_shared<std::string const>("GIF89a and the rest"), "image/gif" };
    // 48 is exactly the shorter side, the largest size at which nothing may be scaled down, and
    // 500 would mean scaling up. The GIF is not decodable, so it passes only if it is returned
    // without being read.
    for (auto const& [picture, size] : std::initializer_list<std::pair<app::Picture, std::uint32_t>> {
             { small, 48 }, { small, 500 }, { small, 0 }, { gif, 16 } }) {
        auto same = app::scale_picture(picture, size);
        ASSERT_TRUE(same) << same.error();
        // These are shared pointers, so equality means the same buffer and not merely equal
        // contents.
        EXPECT_EQ(same->bytes, picture.bytes) << size;
        EXPECT_EQ(same->type, picture.type);
    }

    // A picture whose bytes only begin as one is refused with the reason.
    for (auto const& [bytes, type] : std::initializer_list<std::pair<std::string, std::string_view>> {
             { PNG, "image/png" },
             { REAL_PNG.substr(0, REAL_PNG.size() / 2), "image/png" },
             { "\xff\xd8\xff and no more", "image/jpeg" },
             { "RIFF\x10\0\0\0WEBPVP8 broken", "image/webp" },
         }) {
        auto refused = app::scale_picture({ std::make_shared<std::string const>(bytes), type }, 16);
        ASSERT_FALSE(refused) << type;
        EXPECT_TRUE(refused.error().starts_with("the picture could not be read: ")) << refused.error();
    }
}

TEST(PictureAddress, OnlyHttpsAddressesOnTheSourcesHostsOrBelowThemAreFetched)
{
    app::PictureSource const source { { "cdn.example", "127.0.0.1" }, {} };
    struct Case {
        char const* address;
        bool allowed;
    };
    for (auto const& [address, allowed] : std::initializer_list<Case> {
             { "https://cdn.example/icon.png", true },
             { "https://t4.cdn.example/a/b/150/150/Png?x=1", true },
             { "https://T4.CDN.Example:443/icon", true },
             { "https://127.0.0.1:4431/images/1.png", true },
             { "http://t4.cdn.example/icon.png", false },
             { "ftp://t4.cdn.example/icon.png", false },
             { "https://evilcdn.example/icon.png", false },
             { "https://cdn.example.evil.test/icon.png", false },
             { "https://player@cdn.example/icon.png", false },
             { "https://:secret@cdn.example/icon.png", false },
             { "https://127.0.0.2/icon.png", false },
             { "data:image/png;base64,AAAA", false },
             { "/picture?address=https://cdn.example/", false },
             { "", false },
         }) {
        // The function returns a reason to refuse, so an empty result means that the address is
        // allowed.
        EXPECT_EQ(!app::refuse_picture_address(source, address).has_value(), allowed) << address;
    }
}

// Each test gets its own server, counters and closed gate. Handlers run on the server's threads,
// so what they share with the test is guarded by m_mutex.
class PictureServer : public ::testing::Test {
protected:
    // All handlers are in place before the server starts, so no request can arrive while routes
    // are still being added.
    void SetUp() override
    {
        auto& server = m_server.server();
        server.Get("/icon.png", [](httplib::Request const&, httplib::Response& response) {
            response.set_content(PNG, "image/png");
        });
        server.Get("/page", [](httplib::Request const&, httplib::Response& response) {
            response.set_content("<!doctype html><p>a page</p>", "text/html");
        });
        server.Get("/labelled.png", [](httplib::Request const&, httplib::Response& response) {
            response.set_content("not a picture at all", "image/png");
        });
        // The signature comes on top of a full cap of filler, so the body is over the limit by the
        // length of PNG and can only be refused for its size.
        server.Get("/huge.png", [](httplib::Request const&, httplib::Response& response) {
            response.set_content(PNG + std::string(app::PICTURE_BYTE_CAP, 'x'), "image/png");
        });
        // Points at a picture that would be accepted, so the expected "HTTP 302" error shows that
        // the redirect was not followed.
        server.Get("/moved.png", [this](httplib::Request const&, httplib::Response& response) {
            response.set_redirect(m_server.origin() + "/icon.png");
        });
        server.Get("/slow.png", [this](httplib::Request const& request, httplib::Response& response) {
            std::unique_lock lock(m_mutex);
            // Counted on arrival, before waiting, so the peak includes requests held at the gate.
            m_most_at_once = std::max(m_most_at_once, ++m_at_once);
            m_changed.notify_all();
            // Waiting releases the mutex, so further requests can come in and be counted while
            // this one is held. Once the gate is open, later requests pass straight through.
            m_changed.wait(lock, [this] { return m_open; });
            --m_at_once;
            response.set_content(request.has_param("real") ? REAL_PNG : PNG, "image/png");
        });
        // Stands for a server that allows keeping: pictures stay fresh for 60 s and carry a tag to
        // check them by. The name picks the behaviour: "never" forbids keeping.
        server.Get(R"(/kept/(\w+)\.png)", [this](httplib::Request const& request, httplib::Response& response) {
            {
                std::lock_guard lock(m_mutex);
                // Adds 1 for a request that carries the tag back and 0 for a plain fetch, which is
                // how tests tell a check from a download.
                m_checks += request.has_header("If-None-Match");
            }
            response.set_header("ETag", "\"1\"");
            response.set_header("Cache-Control", request.matches[1] == "never" ? "no-store" : "max-age=60");
            if (request.get_header_value("If-None-Match") == "\"1\"") {
                // The reply has no body, so the fetcher can answer only with the bytes it kept.
                response.status = 304;
                return;
            }
            // "real…" is a picture that can be read and scaled.
            response.set_content(request.matches[1].str().starts_with("real") ? REAL_PNG : PNG, "image/png");
        });
        // Runs ahead of routing, so requests for paths without a handler are counted too.
        // Returning Unhandled passes the request on to its handler.
        server.set_pre_routing_handler([this](httplib::Request const& request, httplib::Response&) {
            std::lock_guard lock(m_mutex);
            ++m_asked[request.path];
            ++m_requests;
            return httplib::Server::HandlerResponse::Unhandled;
        });
        m_server.start();
    }

    // A test that stops early at a failed ASSERT may leave handlers waiting at the gate; opening
    // it here lets them finish so that the server can shut down.
    void TearDown() override { open_gate(); }

    void open_gate()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        // Wakes all waiting handlers, since each holds a reply of its own.
        m_changed.notify_all();
    }

    std::string at(std::string_view path) const { return m_server.origin() + std::string(path); }

    // The fetcher's answer for one picture, awaited.
    static std::expected<app::Picture, std::string> fetch_now(
        app::PictureFetcher& fetcher, std::string address, std::uint32_t size = 0)
    {
        // Turns the callback into a value the test can wait for, whichever thread it is called on.
        // After 30 s without an answer the result is an ordinary error, so the test fails with a
        // message and does not hang.
        std::promise<std::expected<app::Picture, std::string>> answer;
        auto future = answer.get_future();
        fetcher.fetch(std::move(address), size, [&](std::expected<app::Picture, std::string> picture) {
            answer.set_value(std::move(picture));
        });
        if (future.wait_for(30s) != std::future_status::ready)
            return std::unexpected("no answer");
        return future.get();
    }

    int asked(std::string const& path)
    {
        std::lock_guard lock(m_mutex);
        // Looking up a path that was never requested adds it with a count of 0, which would show
        // up in a comparison of the whole map.
        return m_asked[path];
    }

    // The order matters: the certificate is written into this folder and the source below names
    // the certificate's file, so the folder has to be made first and removed after both.
    test::TempDir m_folder;
    test::TlsCertificate m_certificate = test::make_tls_certificate(m_folder.path());
    app::PictureSource m_source { { "127.0.0.1" }, m_certificate.certificate.string() };
    // Atomic because tests read it without taking the mutex.
    std::atomic<int> m_requests = 0;
    std::mutex m_mutex;
    std::map<std::string, int> m_asked;
    int m_checks = 0;
    // Signals in both directions: handlers tell the test that a request has arrived, and open_gate
    // tells the handlers to go on. Each waiter therefore checks its own condition.
    std::condition_variable m_changed;
    int m_at_once = 0;
    int m_most_at_once = 0;
    bool m_open = false;
    // Last, so that it stops serving before what its handlers touch goes.
    test::LoopbackServer m_server { m_certificate };
};

// The bytes decide, not the label: "/labelled.png" claims to be image/png and is still refused.
// The errors are searched for a fragment, so the rest of their wording may change.
TEST_F(PictureServer, APictureComesWithTheTypeItsBytesShowAndAnythingElseIsRefused)
{
    app::PictureFetcher fetcher(m_source);
    auto picture = fetch_now(fetcher, at("/icon.png"));
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(*picture->bytes, PNG);
    EXPECT_EQ(picture->type, "image/png");

    struct Case {
        char const* path;
        char const* error;
    };
    for (auto const& [path, error] : std::initializer_list<Case> {
             { "/page", "not a picture" },
             { "/labelled.png", "not a picture" },
             { "/huge.png", "too large" },
             { "/moved.png", "HTTP 302" },
             { "/missing.png", "HTTP 404" },
         }) {
        auto refused = fetch_now(fetcher, at(path));
        ASSERT_FALSE(refused) << path;
        EXPECT_NE(refused.error().find(error), std::string::npos) << path << ": " << refused.error();
    }

    // Asked for at a size, a reply that only begins as a picture is refused, not handed on.
    auto broken = fetch_now(fetcher, at("/icon.png"), 16);
    ASSERT_FALSE(broken);
    EXPECT_TRUE(broken.error().starts_with("the picture could not be read")) << broken.error();
    // A reply that is no picture at all keeps its own error even when a size is asked for, and
    // does not turn into a decoding error.
    auto refused = fetch_now(fetcher, at("/page"), 16);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("not a picture"), std::string::npos) << refused.error();
}

TEST_F(PictureServer, EachSizeOfAPictureIsKeptApartAndOnlyTheSizesAskedFor)
{
    auto now = std::chrono::steady_clock::time_point {};
    app::PictureFetcherLimits limits;
    // The fetcher reads the time through this reference, so moving now ages its cache at once,
    // without sleeping.
    limits.clock = [&] { return now; };
    app::PictureFetcher fetcher(m_source, limits);

    auto small = fetch_now(fetcher, at("/kept/real_a.png"), 24);
    ASSERT_TRUE(small) << small.error();
    EXPECT_EQ(size_of(*small), std::pair(32u, 24u));
    auto smaller = fetch_now(fetcher, at("/kept/real_a.png"), 12);
    ASSERT_TRUE(smaller) << smaller.error();
    EXPECT_EQ(size_of(*smaller), std::pair(16u, 12u));
    auto again = fetch_now(fetcher, at("/kept/real_a.png"), 24);
    ASSERT_TRUE(again) << again.error();
    // Pointer equality: the copy made for the first request is handed out again, not scaled a
    // second time.
    EXPECT_EQ(again->bytes, small->bytes) << "the kept copy of that size";
    auto served = fetch_now(fetcher, at("/kept/real_a.png"));
    ASSERT_TRUE(served) << served.error();
    EXPECT_EQ(*served->bytes, REAL_PNG);
    // Only the sizes asked for are kept, so each new size fetched the picture, and the sizes
    // made before stayed.
    EXPECT_EQ(asked("/kept/real_a.png"), 3);
    // All three sizes are kept by now, so these requests must leave the server's count at 3.
    for (std::uint32_t size : { 24, 12, 0 })
        EXPECT_TRUE(fetch_now(fetcher, at("/kept/real_a.png"), size));
    EXPECT_EQ(asked("/kept/real_a.png"), 3);

    // Only scaled copies kept: stale, they are checked (not fetched again) when every size asked
    // for is among them; a new size needs the picture itself.
    auto only_scaled = fetch_now(fetcher, at("/kept/real_b.png"), 24);
    ASSERT_TRUE(only_scaled) << only_scaled.error();
    // One second past the 60 s the server allows, so the kept copy is stale and needs a check.
    now += 61s;
    auto checked = fetch_now(fetcher, at("/kept/real_b.png"), 24);
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(checked->bytes, only_scaled->bytes);
    EXPECT_EQ(m_checks, 1);
    auto other = fetch_now(fetcher, at("/kept/real_b.png"), 12);
    ASSERT_TRUE(other) << other.error();
    EXPECT_EQ(size_of(*other), std::pair(16u, 12u));
    // The three requests are the first fetch, the check, and a full fetch for size 12. The last
    // carries no tag, so the number of checks stays at 1: a 304 would bring no pixels from which
    // to make the new size.
    EXPECT_EQ(asked("/kept/real_b.png"), 3);
    EXPECT_EQ(m_checks, 1);
}

TEST_F(PictureServer, AnAddressElsewhereMakesNoRequest)
{
    // Same host, port and path as a picture that would be served, so only the scheme can be the
    // reason for refusal.
    auto const plain = "http://127.0.0.1:" + std::to_string(m_server.port()) + "/icon.png";
    // Trusts the same certificate, so the list of hosts is the only difference from the source
    // that works.
    app::PictureSource const elsewhere { { "cdn.example" }, m_source.ca_file };
    app::PictureFetcher fetcher(m_source);
    app::PictureFetcher fetcher_elsewhere(elsewhere);
    EXPECT_FALSE(fetch_now(fetcher, plain));
    EXPECT_FALSE(fetch_now(fetcher_elsewhere, at("/icon.png")));

    // The fetcher answers such an address at once, on the caller's thread.
    bool answered = false;
    fetcher.fetch(plain, [&](std::expected<app::Picture, std::string> picture) { answered = !picture; });
    // Read without a lock or a wait: it can be true here only if the callback ran before fetch
    // returned.
    EXPECT_TRUE(answered);
    EXPECT_EQ(m_requests, 0);
}

// Seven pictures with two allowed at once: the test waits until two requests are held at the gate,
// then opens it, and the other five must follow as places become free.
TEST_F(PictureServer, TheFetcherFetchesAFewAtATimeAndAnswersEveryPicture)
{
    constexpr int PICTURES = 7;
    std::mutex mutex;
    std::condition_variable all_done;
    int done = 0;
    int pictures = 0;
    {
        // The inner scope ends the fetcher while the counters and mutex its callbacks use still
        // exist.
        app::PictureFetcherLimits two_at_once;
        two_at_once.at_once = 2;
        app::PictureFetcher fetcher(m_source, two_at_once);
        for (int i = 0; i < PICTURES; ++i) {
            // The differing query makes each address a picture of its own; equal addresses would
            // be merged into one fetch.
            fetcher.fetch(at("/slow.png?n=" + std::to_string(i)), [&](std::expected<app::Picture, std::string> picture) {
                std::lock_guard lock(mutex);
                pictures += picture && *picture->bytes == PNG;
                ++done;
                all_done.notify_all();
            });
        }
        {
            std::unique_lock lock(m_mutex);
            ASSERT_TRUE(m_changed.wait_for(lock, 30s, [this] { return m_at_once == 2; }));
        }
        open_gate();
        // Declared after the fetcher and so released before it is destroyed, which leaves the
        // mutex free for any callback still finishing.
        std::unique_lock lock(mutex);
        ASSERT_TRUE(all_done.wait_for(lock, 30s, [&] { return done == PICTURES; }));
    }
    EXPECT_EQ(pictures, PICTURES);
    // Read after every answer has come, so it covers the whole run: two were reached and never
    // exceeded.
    EXPECT_EQ(m_most_at_once, 2);
    EXPECT_EQ(m_requests, PICTURES);
}

TEST_F(PictureServer, AKeptPictureIsServedFromMemoryWhileFreshAndOnlyCheckedOnceStale)
{
    auto now = std::chrono::steady_clock::time_point {};
    app::PictureFetcherLimits limits;
    limits.clock = [&] { return now; };
    app::PictureFetcher fetcher(m_source, limits);

    auto first = fetch_now(fetcher, at("/kept/icon.png"));
    ASSERT_TRUE(first) << first.error();
    // Still within the 60 s, so no request may be made.
    now += 59s;
    auto again = fetch_now(fetcher, at("/kept/icon.png"));
    ASSERT_TRUE(again) << again.error();
    EXPECT_EQ(again->bytes, first->bytes) << "served from memory, not copied";
    EXPECT_EQ(asked("/kept/icon.png"), 1);

    // Stale: the server is asked whether it changed, says no, and the kept bytes are served for
    // another 60 s.
    now += 2s;
    auto checked = fetch_now(fetcher, at("/kept/icon.png"));
    ASSERT_TRUE(checked) << checked.error();
    EXPECT_EQ(checked->bytes, first->bytes);
    EXPECT_EQ(checked->type, "image/png");
    // The time is now 120 s from the start but only 59 s from the check at 61 s, so the picture
    // counts as fresh again and the number of requests stays at 2.
    now += 59s;
    EXPECT_TRUE(fetch_now(fetcher, at("/kept/icon.png")));
    EXPECT_EQ(asked("/kept/icon.png"), 2);
    EXPECT_EQ(m_checks, 1);

    // A picture its server forbids keeping is fetched every time, and never checked.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(fetch_now(fetcher, at("/kept/never.png")));
    EXPECT_EQ(asked("/kept/never.png"), 3);
    EXPECT_EQ(m_checks, 1);
    // So is one whose server says nothing about keeping it (and gives no way to check it).
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(fetch_now(fetcher, at("/icon.png")));
    EXPECT_EQ(asked("/icon.png"), 2);
}

// Requests are counted per path, so a second one for the same path shows that its picture had been
// dropped.
TEST_F(PictureServer, TheCacheHoldsAtMostItsBytesAndDropsTheLeastRecentlyUsedFirst)
{
    app::PictureFetcherLimits four;
    // Each picture is exactly a quarter of the cache, the largest share that is still kept, and
    // four fill it completely.
    four.cache_bytes = 4 * PNG.size();
    app::PictureFetcher fetcher(m_source, four);
    for (auto const* name : { "a", "b", "c", "d" })
        ASSERT_TRUE(fetch_now(fetcher, at(std::string("/kept/") + name + ".png")));
    // Uses "a" again without a request, which leaves "b" as the one unused for longest.
    ASSERT_TRUE(fetch_now(fetcher, at("/kept/a.png")));
    ASSERT_TRUE(fetch_now(fetcher, at("/kept/e.png"))); // no room for a fifth: "b" goes
    // "b" comes last on purpose: fetching it again needs room and pushes another picture out,
    // which would spoil the counts of any asked for after it.
    for (auto const* name : { "a", "c", "d", "e", "b" })
        ASSERT_TRUE(fetch_now(fetcher, at(std::string("/kept/") + name + ".png")));
    // The whole map is compared, so a request for any other path would fail the test as well.
    std::map<std::string, int> const expected {
        { "/kept/a.png", 1 }, { "/kept/b.png", 2 }, { "/kept/c.png", 1 }, { "/kept/d.png", 1 }, { "/kept/e.png", 1 }
    };
    {
        std::lock_guard lock(m_mutex);
        EXPECT_EQ(m_asked, expected);
    }

    // A picture too large for a quarter of the cache is served but not kept.
    app::PictureFetcherLimits two;
    // A quarter is now half a picture, so nothing is kept even though two would fit in the cache
    // as a whole.
    two.cache_bytes = 2 * PNG.size();
    app::PictureFetcher small(m_source, two);
    EXPECT_TRUE(fetch_now(small, at("/kept/big.png")));
    EXPECT_TRUE(fetch_now(small, at("/kept/big.png")));
    EXPECT_EQ(asked("/kept/big.png"), 2);
}

TEST_F(PictureServer, APictureAskedForAgainWhileBeingFetchedIsFetchedOnceForAll)
{
    app::PictureFetcher fetcher(m_source);
    std::mutex mutex;
    std::condition_variable all_done;
    int pictures = 0;
    for (int i = 0; i < 3; ++i) {
        fetcher.fetch(at("/slow.png"), [&](std::expected<app::Picture, std::string> picture) {
            std::lock_guard lock(mutex);
            pictures += picture && *picture->bytes == PNG;
            all_done.notify_all();
        });
    }
    {
        // With the gate shut the first request cannot finish, so all three callers have asked
        // before there is an answer to keep. The single request must therefore come from sharing
        // the fetch, not from the cache.
        std::unique_lock lock(m_mutex);
        ASSERT_TRUE(m_changed.wait_for(lock, 30s, [this] { return m_at_once == 1; }));
    }
    open_gate();
    std::unique_lock lock(mutex);
    // Only good pictures are counted, so a failed answer ends in a timeout here.
    ASSERT_TRUE(all_done.wait_for(lock, 30s, [&] { return pictures == 3; }));
    EXPECT_EQ(m_requests, 1);
}

// Size 0 is the picture as served and 24 is asked for twice, so one download has to supply the
// original, two scaled sizes and a repeated answer.
TEST_F(PictureServer, SizesAskedForWhileAPictureIsBeingFetchedAreAllMadeFromThatFetch)
{
    app::PictureFetcher fetcher(m_source);
    std::mutex mutex;
    std::condition_variable all_done;
    std::map<std::uint32_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> sizes;
    int done = 0;
    for (std::uint32_t size : { 24, 0, 12, 24 }) {
        // The size is captured by value because the loop variable is gone by the time the callback
        // runs; the rest is shared by reference and outlives the wait.
        fetcher.fetch(at("/slow.png?real"), size, [&, size](std::expected<app::Picture, std::string> picture) {
            std::lock_guard lock(mutex);
            // A failure is stored as 0 by 0, so it still counts as an answer and shows up in the
            // comparisons below, not as a timeout.
            sizes[size].push_back(picture ? size_of(*picture) : std::pair(0u, 0u));
            ++done;
            all_done.notify_all();
        });
    }
    {
        std::unique_lock lock(m_mutex);
        ASSERT_TRUE(m_changed.wait_for(lock, 30s, [this] { return m_at_once == 1; }));
    }
    open_gate();
    std::unique_lock lock(mutex);
    ASSERT_TRUE(all_done.wait_for(lock, 30s, [&] { return done == 4; }));
    using Sizes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    EXPECT_EQ(sizes[0], (Sizes { { 64, 48 } }));
    EXPECT_EQ(sizes[12], (Sizes { { 16, 12 } }));
    // Two entries, because each caller gets an answer of its own even for a size that another
    // caller also asked for.
    EXPECT_EQ(sizes[24], (Sizes { { 32, 24 }, { 32, 24 } }));
    EXPECT_EQ(m_requests, 1);
}

} // namespace
