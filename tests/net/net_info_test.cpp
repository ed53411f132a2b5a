/*
 * Checks how net_info builds its JSON reply from injected sources: the newest server address, a
 * latency measurement, whether the client runs, and a location taken from a lookup service or from
 * regions.json in the data folder. A Scene holds the state behind these sources as plain fields,
 * so a field changed between two calls shows in the next reply. The tests then look at three
 * places: the reply itself, the request paths the fake service saw, and the cache file on disk.
 * Together they fix when the service is asked, what is stored and what a stored entry may supply.
 */
#include "net/net_info.h"

#include "support/fake_ip_location.h"
#include "support/temp_dir.h"

#include "core/state_files.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using Json = nlohmann::ordered_json;
using Strings = std::vector<std::string>;

// The defaults describe a server that answers in 23 ms while no client runs; a test overrides just
// the fields it is about. The callbacks from sources() capture this, so a scene must neither move
// nor end while they are in use.
struct Scene {
    test::TempDir data;
    test::FakeIpLocation service;
    std::optional<std::string> server = "10.0.0.7";
    bool running = false;
    std::optional<net::Latency> latency = net::Latency { 23, true };

    net::NetInfoSources sources()
    {
        net::NetInfoSources made;
        made.location = { service.origin(), { std::chrono::milliseconds(3000), {} } };
        made.newest_server = [this] { return server; };
        made.client_running = [this] { return running; };
        // The address is ignored, so the same latency comes back whichever server is set.
        made.measure = [this](std::string const&) { return latency; };
        made.data_folder = [this] { return data.path(); };
        return made;
    }
    // Sources are made anew for each call. What one call leaves for the next is therefore the
    // cache file, not anything held in the sources.
    Json call() { return net::net_info(sources()).value(); }
    std::filesystem::path regions() const { return data / "regions.json"; }
};

constexpr char const* PARIS = R"({"ip":"10.0.0.7","city":"Paris","region":"Ile-de-France","country":"FR"})";

TEST(NetInfo, NoServerInTheHistoryRepliesNull)
{
    // With no address the whole reply is null, not an object with empty fields, and neither a
    // request nor a cache file results.
    Scene scene;
    scene.server = std::nullopt;
    EXPECT_EQ(scene.call(), Json(nullptr));
    EXPECT_TRUE(scene.service.targets().empty());
    EXPECT_FALSE(std::filesystem::exists(scene.regions()));
}

TEST(NetInfo, FirstCallAsksAndCachesTheLocationSecondReadsTheCache)
{
    Scene scene;
    scene.service.answer("10.0.0.7", PARIS);
    EXPECT_EQ(scene.call().dump(),
        R"({"ip":"10.0.0.7","city":"Paris","region":"Ile-de-France","country":"FR","ping":23,"pingTarget":"server","playing":false})");
    // The address is one path segment, followed by "/json".
    EXPECT_EQ(scene.service.targets(), Strings { "/10.0.0.7/json" });
    // The file keeps the full set of members, but the ones that change from call to call are
    // neutral: ping is null here although the reply just said 23.
    EXPECT_EQ(test::read_file(scene.regions()), R"({
  "10.0.0.7": {
    "ip": "10.0.0.7",
    "city": "Paris",
    "region": "Ile-de-France",
    "country": "FR",
    "ping": null,
    "pingTarget": "",
    "playing": false
  }
})");

    // The latency and whether the client runs are fresh at every call; the service is not asked.
    scene.running = true;
    // The flag of the latency picks pingTarget: true gave "server" above, false gives
    // "datacenter".
    scene.latency = net::Latency { 41, false };
    EXPECT_EQ(scene.call().dump(),
        R"({"ip":"10.0.0.7","city":"Paris","region":"Ile-de-France","country":"FR","ping":41,"pingTarget":"datacenter","playing":true})");
    // Without a measurement ping turns null and pingTarget empty, while the request count below
    // stays at one after three calls.
    scene.latency = std::nullopt;
    auto const silent = scene.call();
    EXPECT_EQ(silent["ping"], Json(nullptr));
    EXPECT_EQ(silent["pingTarget"], "");
    EXPECT_EQ(scene.service.targets().size(), 1u);
}

TEST(NetInfo, ReplyWithoutCityIsNotCachedAndAskedAgain)
{
    Scene scene;
    // A city of the wrong type counts as missing. The region and country still reach the reply,
    // but without a city the entry is not stored, so two calls make two requests.
    scene.service.answer("10.0.0.7", R"({"ip":"10.0.0.7","region":"Hesse","country":"DE","city":5})");
    for (int call = 0; call < 2; ++call) {
        auto const reply = scene.call();
        EXPECT_EQ(reply["city"], "");
        EXPECT_EQ(reply["region"], "Hesse");
        EXPECT_EQ(reply["country"], "DE");
    }
    EXPECT_EQ(scene.service.targets().size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(scene.regions()));
}

TEST(NetInfo, FailedOrOddLookupsGiveEmptyTexts)
{
    struct Case {
        char const* name;
        std::optional<std::string> body; // none: the service answers 404
    };
    Case const cases[] = {
        { "not found", std::nullopt },
        { "no object", R"(["Paris"])" },
        { "not JSON", "Paris" },
    };
    // A new scene per case starts the request count at zero and the data folder empty. A failed
    // lookup costs only the location: address and ping are still given.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        if (c.body)
            scene.service.answer("10.0.0.7", *c.body);
        auto const reply = scene.call();
        EXPECT_EQ(reply["ip"], "10.0.0.7");
        EXPECT_EQ(reply["city"], "");
        EXPECT_EQ(reply["country"], "");
        EXPECT_EQ(reply["ping"], 23);
        EXPECT_EQ(scene.service.targets().size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(scene.regions()));
    }
}

TEST(NetInfo, AddressesThatAreNoIpLiteralAreNeverSent)
{
    // The address becomes part of the request path, so it must be an IP literal as a whole; even
    // one trailing blank rules it out. The reply still repeats the text unchanged, with an empty
    // city.
    for (std::string address : { "10.0.0.7/../admin", "10.0.0.7?x=1", "..", "10.0.0.7#", "evil.example", "10.0.0.7 " }) {
        SCOPED_TRACE(address);
        Scene scene;
        scene.server = address;
        scene.latency = std::nullopt;
        auto const reply = scene.call();
        EXPECT_EQ(reply["ip"], address);
        EXPECT_EQ(reply["city"], "");
        EXPECT_TRUE(scene.service.targets().empty());
    }
}

TEST(NetInfo, Ipv6AddressIsLookedUpEncoded)
{
    Scene scene;
    scene.server = "2001:db8::1";
    // The answer is registered under the plain address, while the request carries each colon as
    // %3A.
    scene.service.answer("2001:db8::1", R"({"city":"Oslo","region":"Oslo","country":"NO"})");
    EXPECT_EQ(scene.call()["city"], "Oslo");
    EXPECT_EQ(scene.service.targets(), Strings { "/2001%3Adb8%3A%3A1/json" });
}

TEST(NetInfo, CachedEntryIsUsedAndMalformedCacheIsReplaced)
{
    Scene scene;
    // An earlier session's entry, with latency fields that must not come back.
    test::write_file(scene.regions(),
        R"({"10.0.0.7":{"ip":"10.0.0.7","city":"Lyon","country":"FR","ping":5,"pingTarget":"server","playing":true,"extra":1}})");
    // With no fresh latency, a ping of 5 in the reply could only come from the file. The expected
    // text also shows that a missing region reads as empty and the unknown member "extra" is
    // dropped.
    scene.latency = std::nullopt;
    EXPECT_EQ(scene.call().dump(),
        R"({"ip":"10.0.0.7","city":"Lyon","region":"","country":"FR","ping":null,"pingTarget":"","playing":false})");
    EXPECT_TRUE(scene.service.targets().empty());

    // In turn: a repeated address, a city that is no text, a repeated member, a top level that is
    // no object, and text after the end. Each makes the file count as holding nothing, so the
    // service is asked and the file is written anew.
    for (std::string broken : {
             std::string("{\"10.0.0.7\":{\"city\":\"Lyon\"},\"10.0.0.7\":{\"city\":\"Lyon\"}}"),
             std::string("{\"10.0.0.7\":{\"city\":7}}"),
             std::string("{\"10.0.0.7\":{\"city\":\"Lyon\",\"city\":\"Rome\"}}"),
             std::string("[]"),
             std::string("{\"10.0.0.7\":{\"city\":\"Lyon\"}} x"),
         }) {
        SCOPED_TRACE(broken);
        test::write_file(scene.regions(), broken);
        scene.service.answer("10.0.0.7", PARIS);
        EXPECT_EQ(scene.call()["city"], "Paris");
        auto const kept = net::read_regions(scene.regions());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept.at("10.0.0.7").city, "Paris");
    }
}

TEST(NetInfo, NewAddressJoinsTheCacheInAddressOrder)
{
    Scene scene;
    scene.service.answer("10.0.0.7", PARIS);
    scene.service.answer("9.9.9.9", R"({"city":"Zurich","region":"Zurich","country":"CH"})");
    (void)scene.call();
    scene.server = "9.9.9.9";
    (void)scene.call();
    auto const text = test::read_file(scene.regions());
    EXPECT_LT(text.find("\"10.0.0.7\""), text.find("\"9.9.9.9\""));
    EXPECT_EQ(net::read_regions(scene.regions()).size(), 2u);
}

// A cache that has grown as large as its reader takes keeps taking new servers: as many of the
// others as fit stay.
TEST(NetInfo, ACacheAtItsLimitMakesRoomForANewAddress)
{
    Scene scene;
    // Addresses of one length make every entry the same size.
    auto regions_of = [](std::size_t count) {
        std::map<std::string, net::NetInfo> regions;
        for (std::size_t i = 0; i < count; ++i) {
            char address[48];
            std::snprintf(address, sizeof address, "10.1.%03zu.%03zu", i / 250, i % 250);
            regions[address] = net::NetInfo { address, "Frankfurt am Main", "Hesse", "DE", std::nullopt, "", false };
        }
        return regions;
    };
    // The first entry's size includes the enclosing braces; every further one adds the same
    // amount. If the limit were 1000, the first size 160 and the step 150, then 1 + 840 / 150 = 6
    // entries would take 910 bytes, and a seventh would not fit.
    auto const one = net::regions_text(regions_of(1)).size();
    auto const each = net::regions_text(regions_of(2)).size() - one;
    auto const full = regions_of(1 + (core::MAX_STATE_FILE_BYTES - one) / each);
    // These two checks secure the premise: the file is within the limit, with less than one
    // entry's room left.
    ASSERT_GT(net::regions_text(full).size(), core::MAX_STATE_FILE_BYTES - each);
    ASSERT_LE(net::regions_text(full).size(), core::MAX_STATE_FILE_BYTES);
    test::write_file(scene.regions(), net::regions_text(full));
    ASSERT_EQ(net::read_regions(scene.regions()), full);

    // A longer address than any cached one: it cannot fit without another giving way.
    std::string const newest = "2001:db8:85a3::8a2e:370:7334";
    scene.server = newest;
    scene.service.answer(newest, PARIS);
    EXPECT_EQ(scene.call()["city"], "Paris");
    EXPECT_LE(std::filesystem::file_size(scene.regions()), core::MAX_STATE_FILE_BYTES);
    auto const kept = net::read_regions(scene.regions());
    ASSERT_TRUE(kept.contains(newest));
    EXPECT_EQ(kept.at(newest).city, "Paris");
    // The new address adds one entry, so a count below full.size() + 1 means at least one old
    // entry went, and a count above full.size() - 3 means at most three did.
    EXPECT_LT(kept.size(), full.size() + 1);
    EXPECT_GT(kept.size(), full.size() - 3);
    // The next call reads it from the cache.
    EXPECT_EQ(scene.call()["city"], "Paris");
    EXPECT_EQ(scene.service.targets().size(), 1u);
}

} // namespace
