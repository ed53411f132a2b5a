#pragma once

#include "support/loopback_server.h"
#include "support/tls_certificate.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// A stand-in for the game platform's public web APIs on 127.0.0.1: the games, thumbnails, users,
// friends, explore and search paths the program reads, answered from a catalogue the test fills,
// with faults it can script, and a record of every request.
namespace test {

struct FakeGame {
    std::uint64_t universeId = 0;
    std::uint64_t rootPlaceId = 0;
    std::string name;
    std::string creator;
    std::string description;
    std::uint64_t playing = 0;
    std::uint64_t upVotes = 0;
    std::uint64_t downVotes = 0;
};

struct FakeUser {
    std::uint64_t id = 0;
    std::string name;
    std::string displayName;
    bool verified = false;
    std::uint64_t friends = 0;
    std::uint64_t followers = 0;
    std::uint64_t followings = 0;
};

// One explore sort: its ID ("top-trending", "top-playing-now"), title and games in order.
struct FakeSort {
    std::string id;
    std::string title;
    std::vector<std::uint64_t> universes;
};

struct FakeCatalogue {
    std::vector<FakeGame> games;
    std::vector<FakeUser> users;
    std::vector<FakeSort> sorts;
};

// Eight games, the player and both explore sorts; the first game and the player are those of the
// fake client's default session.
[[nodiscard]] FakeCatalogue default_catalogue();

// A library-sized catalogue: the player of the default one and `count` games, universe IDs
// 5200001 upwards (root place 15200001 upwards), half of them in each explore sort.
[[nodiscard]] FakeCatalogue generated_catalogue(std::size_t count);

enum class Fault {
    None,
    // 404 and 503 with a JSON body of errors, as the platform answers them.
    NotFound,
    Unavailable,
    // The normal reply after `stall`; the head comes only then.
    Stall,
    // The head at once, then the normal body a byte at a time, one every `trickle_pace`.
    Trickle,
    // 200 with a body cut off in the middle of the JSON.
    Malformed,
    // 200 with no body; 204 with none.
    Empty,
    NoContent,
    // 302 to the same path and query over plain http.
    RedirectToHttp,
    // `Answer::status` with `Answer::body`.
    Custom,
};

struct Answer {
    // A fault stands for its answer wherever one is asked for.
    Answer(Fault kind = Fault::None)
        : fault(kind)
    { }
    Fault fault;
    int status = 200;
    std::string body;
};
[[nodiscard]] inline Answer custom(int status, std::string body)
{
    Answer answer(Fault::Custom);
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

// One request as it arrived.
struct SeenRequest {
    std::string path;
    // The raw path and query.
    std::string target;
    std::multimap<std::string, std::string> params;
};

class FakeWebApi {
public:
    explicit FakeWebApi(FakeCatalogue = default_catalogue());
    // Over HTTPS with that certificate.
    FakeWebApi(FakeCatalogue, TlsCertificate const&);
    ~FakeWebApi();
    FakeWebApi(FakeWebApi const&) = delete;
    FakeWebApi& operator=(FakeWebApi const&) = delete;

    // "http://127.0.0.1:<port>": every host of the web APIs at once.
    [[nodiscard]] std::string origin() const { return m_server.origin(); }

    // The next requests for `path` (without query) get these answers in order, later ones the
    // normal reply.
    void script(std::string const& path, std::vector<Answer>);
    // Every request for `path` gets this answer.
    void always(std::string const& path, Answer);

    [[nodiscard]] std::vector<SeenRequest> requests() const;
    [[nodiscard]] std::size_t count(std::string_view path) const;

    // Image addresses as "data:" URLs (a small picture naming the ID) in place of addresses on
    // the fake, for a web view whose security policy loads no plain-http images.
    std::atomic<bool> inline_images = false;
    // Image addresses carry the size the request asked for ("size=768x432"), and each is a PNG
    // picture of that size, as the platform serves them, in place of a single pixel.
    std::atomic<bool> sized_pictures = false;

    std::chrono::milliseconds stall { 9000 };
    std::chrono::milliseconds trickle_pace { 100 };

private:
    void answer(httplib::Request const&, httplib::Response&);
    [[nodiscard]] Answer next_answer(std::string const& path);
    // Waits for the duration, or less when the fake is being destroyed; false then.
    bool pause(std::chrono::milliseconds);
    [[nodiscard]] std::string const& picture(std::string const& path);

    FakeCatalogue const m_catalogue;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::map<std::string, std::vector<Answer>> m_scripts;
    std::map<std::string, Answer> m_always;
    std::vector<SeenRequest> m_seen;
    // Drawn pictures by address.
    std::map<std::string, std::string> m_pictures;
    // Last, so that it stops, and its handlers end, before anything they use goes away.
    LoopbackServer m_server;
};

} // namespace test
