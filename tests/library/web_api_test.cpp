/*
 * Checks the shared pieces for talking to the platform's web services: the host names, the ID
 * lists in addresses and the fetching of game icons in batches. The icon tests run against a fake
 * server inside the test process and compare the requests it saw with the map that came back. The
 * last test starts that fake as a program of its own and talks to it through pipes and HTTP.
 */
#include "library/web_api.h"

#include "net/web_json.h"
#include "support/build_paths.h"
#include "support/fake_web_api.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <numeric>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves it to the program to declare this variable. It is handed on below so that the child
// gets this process's environment.
extern char** environ;

namespace {

using namespace std::chrono_literals;
using test::Fault;

TEST(WebApi, HostsAndIdLists)
{
    auto const web = library::web_api_for_domain("example.com");
    EXPECT_EQ(web.games, "https://games.example.com");
    EXPECT_EQ(web.thumbnails, "https://thumbnails.example.com");
    EXPECT_EQ(web.users, "https://users.example.com");
    EXPECT_EQ(web.friends, "https://friends.example.com");
    EXPECT_EQ(web.apis, "https://apis.example.com");
    EXPECT_EQ(web.fetch.limit, 8000ms);

    std::uint64_t const ids[] = { 1, 22, 333 };
    EXPECT_EQ(library::join_ids({}), "");
    EXPECT_EQ(library::join_ids(std::span(ids, 1)), "1");
    EXPECT_EQ(library::join_ids(ids), "1,22,333");
    // The largest 64-bit value has to survive unsigned, and a 0 is written out like any other ID.
    std::uint64_t const largest[] = { 18446744073709551615ull, 0 };
    EXPECT_EQ(library::join_ids(largest), "18446744073709551615,0");
}

TEST(WebApi, FetchesIconsInBatchesOfFiftyAndKeepsWhatArrived)
{
    test::FakeCatalogue catalogue;
    std::vector<std::uint64_t> ids(120);
    std::iota(ids.begin(), ids.end(), 1);
    for (auto const id : ids) {
        test::FakeGame game;
        game.universeId = id;
        // Places run from 1001 to 1120 and universes from 1 to 120, so no place ID can pass for a
        // universe ID.
        game.rootPlaceId = id + 1000;
        catalogue.games.push_back(game);
    }
    test::FakeWebApi fake(catalogue);
    // Answers are used in order: the empty one leaves the first request to the normal reply, the
    // second request fails, and the third has no entry and is answered normally again.
    fake.script("/v1/games/icons", { {}, { Fault::Unavailable } });

    auto const icons = library::fetch_game_icons(library::web_api_at(fake.origin()), ids);

    auto const seen = fake.requests();
    ASSERT_EQ(seen.size(), 3u);
    std::size_t first = 1;
    for (std::size_t batch = 0; batch < 3; ++batch) {
        SCOPED_TRACE(batch);
        // 120 IDs make batches of 50, 50 and 20, starting at 1, 51 and 101.
        std::size_t const size = batch < 2 ? 50 : 20;
        std::vector<std::uint64_t> expected(size);
        std::iota(expected.begin(), expected.end(), first);
        EXPECT_EQ(seen[batch].path, "/v1/games/icons");
        EXPECT_EQ(seen[batch].target,
            "/v1/games/icons?universeIds=" + library::join_ids(expected) + "&size=256x256&format=Png&isCircular=false");
        first += size;
    }
    // 50 icons from the first batch and 20 from the third. The failed batch in the middle loses
    // only its own IDs, 51 to 100, and doesn't stop the one after it.
    EXPECT_EQ(icons.size(), 70u);
    EXPECT_EQ(icons.at(1), fake.origin() + "/images/icon/1.png");
    EXPECT_EQ(icons.at(50), fake.origin() + "/images/icon/50.png");
    EXPECT_FALSE(icons.contains(51));
    EXPECT_FALSE(icons.contains(100));
    EXPECT_EQ(icons.at(101), fake.origin() + "/images/icon/101.png");
    EXPECT_EQ(icons.at(120), fake.origin() + "/images/icon/120.png");

    // An empty list of IDs sends nothing, so the count of requests stays at 3.
    EXPECT_TRUE(library::fetch_game_icons(library::web_api_at(fake.origin()), {}).empty());
    EXPECT_EQ(fake.requests().size(), 3u);
}

TEST(WebApi, SkipsIconElementsThatAreNotWholeNumbersAndTexts)
{
    test::FakeWebApi fake;
    // An element needs a whole, non-negative number and a text. A null address, -3, 3.0, a quoted
    // "3", an absent ID and a bare 7 are each skipped without spoiling the rest. For the repeated
    // ID 4 the later address wins, and an empty address is kept as it is.
    fake.always("/v1/games/icons", test::custom(200, R"({"data":[
        {"targetId":1,"imageUrl":null},
        {"targetId":-3,"imageUrl":"https://img/neg"},
        {"targetId":3.0,"imageUrl":"https://img/fraction"},
        {"targetId":"3","imageUrl":"https://img/quoted"},
        {"targetId":4,"imageUrl":"https://img/first"},
        {"targetId":4,"imageUrl":"https://img/second"},
        {"targetId":5,"imageUrl":""},
        {"imageUrl":"https://img/none"},
        7
    ],"state":"ignored"})"));
    std::uint64_t const ids[] = { 1, 3, 4, 5 };
    auto const icons = library::fetch_game_icons(library::web_api_at(fake.origin()), ids);
    EXPECT_EQ(icons, (std::map<std::uint64_t, std::string> { { 4, "https://img/second" }, { 5, "" } }));

    // A single object in place of the list gives no icons, even though its fields would be good as
    // an element.
    fake.always("/v1/games/icons", test::custom(200, R"({"data":{"targetId":4,"imageUrl":"x"}})"));
    EXPECT_TRUE(library::fetch_game_icons(library::web_api_at(fake.origin()), ids).empty());
}

TEST(FakeWebApiProgram, PrintsItsOriginAndServesUntilItsInputCloses)
{
    int input[2], output[2];
    // Close-on-exec keeps the pipes' original ends out of the child. If the child inherited the
    // write end of its own input, it would never see that input close, and the wait at the end
    // would hang.
    ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(output, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    ::posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    auto const program = (test::tools_dir() / "fake_web_api").string();
    // posix_spawn wants pointers to non-const characters, hence the cast. They point into program,
    // which has to outlive the call.
    char* argv[] = { const_cast<char*>(program.c_str()), nullptr };
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ), 0);
    ::posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);

    std::string line;
    char c = 0;
    // Reads one byte at a time up to the line feed. The parent has closed its copy of the write
    // end, so if the child dies early the read returns 0 and the loop ends.
    while (::read(output[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(output[0]);
    EXPECT_TRUE(line.starts_with("http://127.0.0.1:")) << line;
    // The write end of the child's input is still open at this point, which is what keeps the
    // server running for this request.
    auto const user = net::get_json(line + "/v1/users/1284561/followers/count", net::JsonShape::object({}, { net::JsonShape::number("count") }));
    EXPECT_EQ(user, (nlohmann::json { { "count", 1380 } }));

    ::close(input[1]);
    int status = -1;
    // Waits without a time limit, so it relies on the child leaving once its input has been
    // closed.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code has a meaning only if the child ended by itself and not by a signal, so that
    // is asked first.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

} // namespace
