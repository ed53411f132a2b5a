#include "app/pictures.h"

#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/tls_certificate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace {

using namespace std::chrono_literals;

std::string const PNG = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of the picture";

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
        EXPECT_EQ(!app::refuse_picture_address(source, address).has_value(), allowed) << address;
    }
}

class PictureServer : public ::testing::Test {
protected:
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
        server.Get("/huge.png", [](httplib::Request const&, httplib::Response& response) {
            response.set_content(PNG + std::string(app::PICTURE_BYTE_CAP, 'x'), "image/png");
        });
        server.Get("/moved.png", [this](httplib::Request const&, httplib::Response& response) {
            response.set_redirect(m_server.origin() + "/icon.png");
        });
        server.Get("/slow.png", [this](httplib::Request const&, httplib::Response& response) {
            std::unique_lock lock(m_mutex);
            m_most_at_once = std::max(m_most_at_once, ++m_at_once);
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_open; });
            --m_at_once;
            response.set_content(PNG, "image/png");
        });
        server.set_pre_routing_handler([this](httplib::Request const&, httplib::Response&) {
            ++m_requests;
            return httplib::Server::HandlerResponse::Unhandled;
        });
        m_server.start();
    }

    void TearDown() override { open_gate(); }

    void open_gate()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

    std::string at(std::string_view path) const { return m_server.origin() + std::string(path); }

    test::TempDir m_folder;
    test::TlsCertificate m_certificate = test::make_tls_certificate(m_folder.path());
    test::LoopbackServer m_server { m_certificate };
    app::PictureSource m_source { { "127.0.0.1" }, m_certificate.certificate.string() };
    std::atomic<int> m_requests = 0;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_at_once = 0;
    int m_most_at_once = 0;
    bool m_open = false;
};

TEST_F(PictureServer, APictureComesWithTheTypeItsBytesShowAndAnythingElseIsRefused)
{
    auto picture = app::fetch_picture(m_source, at("/icon.png"));
    ASSERT_TRUE(picture) << picture.error();
    EXPECT_EQ(picture->bytes, PNG);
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
        auto refused = app::fetch_picture(m_source, at(path));
        ASSERT_FALSE(refused) << path;
        EXPECT_NE(refused.error().find(error), std::string::npos) << path << ": " << refused.error();
    }
}

TEST_F(PictureServer, AnAddressElsewhereMakesNoRequest)
{
    auto const plain = "http://127.0.0.1:" + std::to_string(m_server.port()) + "/icon.png";
    app::PictureSource const elsewhere { { "cdn.example" }, m_source.ca_file };
    EXPECT_FALSE(app::fetch_picture(m_source, plain));
    EXPECT_FALSE(app::fetch_picture(elsewhere, at("/icon.png")));

    // The fetcher answers such an address at once, on the caller's thread.
    app::PictureFetcher fetcher(m_source);
    bool answered = false;
    fetcher.fetch(plain, [&](std::expected<app::Picture, std::string> picture) { answered = !picture; });
    EXPECT_TRUE(answered);
    EXPECT_EQ(m_requests, 0);
}

TEST_F(PictureServer, TheFetcherFetchesAFewAtATimeAndAnswersEveryPicture)
{
    constexpr int PICTURES = 7;
    std::mutex mutex;
    std::condition_variable all_done;
    int done = 0;
    int pictures = 0;
    {
        app::PictureFetcher fetcher(m_source, 2);
        for (int i = 0; i < PICTURES; ++i) {
            fetcher.fetch(at("/slow.png"), [&](std::expected<app::Picture, std::string> picture) {
                std::lock_guard lock(mutex);
                pictures += picture && picture->bytes == PNG;
                ++done;
                all_done.notify_all();
            });
        }
        {
            std::unique_lock lock(m_mutex);
            ASSERT_TRUE(m_changed.wait_for(lock, 30s, [this] { return m_at_once == 2; }));
        }
        open_gate();
        std::unique_lock lock(mutex);
        ASSERT_TRUE(all_done.wait_for(lock, 30s, [&] { return done == PICTURES; }));
    }
    EXPECT_EQ(pictures, PICTURES);
    EXPECT_EQ(m_most_at_once, 2);
    EXPECT_EQ(m_requests, PICTURES);
}

} // namespace
