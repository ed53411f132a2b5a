// What a hostile web reply costs the program, beside a plain one of the same request. Every case
// runs in a process of its own, which does what the program does with the reply (the command's
// whole work: the requests, the cards, the cache file, the reply's text for the page) and prints
// its wall and CPU time, the growth of its peak memory (VmHWM over the resident size before) and
// the size of the text handed to the page:
//
// - search: a plain reply of 8 games; one whose first game's name is 30,000,000 characters; one
//   whose first game's player count is a number of 30,000,000 digits;
// - discover: two plain rows of 12 games; the same with 18 names of 1.2 MB;
// - a reply of 16 million tiny values ("[0,0,0,…]", 32 MB) through `get_json`, once and three
//   times at once.
//
// The replies are served by a child process on 127.0.0.1, so that its own memory does not count.
//
// Usage: wide_reply [work folder] [rounds]   (default: the temporary folder, 3 rounds)

#include "bench_runs.h"
#include "core/clock.h"
#include "core/data_folder.h"
#include "library/discover.h"
#include "library/search.h"
#include "net/web_json.h"

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <functional>
#include <malloc.h>
#include <map>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::size_t LONG_NAME = 30'000'000;
constexpr std::size_t LONG_NUMBER = 30'000'000;
constexpr std::size_t DISCOVER_NAME = 1'200'000;
constexpr std::size_t DISCOVER_LONG_NAMES = 18;
constexpr long TINY_VALUES = 16'000'000;

std::string game(std::uint64_t id, std::string const& name, std::string const& players = "1234")
{
    return R"({"universeId":)" + std::to_string(id) + R"(,"rootPlaceId":)" + std::to_string(id * 10) + R"(,"name":")" + name
        + R"(","playerCount":)" + players + R"(,"totalUpVotes":900,"totalDownVotes":100,"creatorName":"Maker"})";
}

std::string search_body(std::string const& first_name, std::string const& first_players)
{
    std::string games;
    for (std::uint64_t id = 1; id <= library::SEARCH_CARDS; ++id)
        games += std::string(id > 1 ? "," : "") + (id == 1 ? game(id, first_name, first_players) : game(id, "Game " + std::to_string(id)));
    return R"({"searchResults":[{"contentGroupType":"Game","contents":[)" + games + "]}]}";
}

std::string discover_body(std::size_t long_names)
{
    std::string body = R"({"sorts":[)";
    std::uint64_t id = 1;
    for (char const* sort : { "top-trending", "top-playing-now" }) {
        body += std::string(id > 1 ? "," : "") + R"({"sortId":")" + sort + R"(","sortDisplayName":")" + sort + R"(","games":[)";
        for (std::size_t i = 0; i < library::DISCOVER_ROW_CARDS; ++i, ++id)
            body += std::string(i > 0 ? "," : "")
                + game(id, id <= long_names ? std::string(DISCOVER_NAME, 'N') : "Game " + std::to_string(id));
        body += "]}";
    }
    return body + "]}";
}

std::string icons_body()
{
    std::string body = R"({"data":[)";
    for (int id = 1; id <= 24; ++id)
        body += std::string(id > 1 ? "," : "") + R"({"targetId":)" + std::to_string(id)
            + R"(,"state":"Completed","imageUrl":"https://pictures.example/icon/)" + std::to_string(id) + R"(.png"})";
    return body + "]}";
}

std::string tiny_values_body()
{
    std::string body;
    body.reserve(static_cast<std::size_t>(TINY_VALUES) * 2 + 1);
    body += '[';
    for (long i = 0; i < TINY_VALUES; ++i)
        body += i == 0 ? "0" : ",0";
    return body + ']';
}

void send_all(int client, std::string const& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t const n = ::send(client, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return;
        sent += static_cast<std::size_t>(n);
    }
}

// Answers each request by the first component of its path (the variant) and the endpoint after
// it, until it is killed. The bodies are made here, so that the measured processes never held them.
[[noreturn]] void serve(int listener)
{
    std::map<std::string, std::string> const search {
        { "plain", search_body("Game 1", "1234") },
        { "long-name", search_body(std::string(LONG_NAME, 'N'), "1234") },
        { "long-number", search_body("Game 1", "1" + std::string(LONG_NUMBER - 1, '0')) },
    };
    std::map<std::string, std::string> const discover {
        { "plain", discover_body(0) },
        { "long-names", discover_body(DISCOVER_LONG_NAMES) },
    };
    std::string const icons = icons_body();
    std::string const tiny = tiny_values_body();
    std::string const none = "{}";
    while (true) {
        int const client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        char request[4096];
        ssize_t const got = ::recv(client, request, sizeof request - 1, 0);
        std::string const line(request, got > 0 ? static_cast<std::size_t>(got) : 0);
        auto const path_start = line.find(' ') + 1;
        auto const path = line.substr(path_start, line.find(' ', path_start) - path_start);
        auto const slash = path.find('/', 1);
        auto const variant = path.substr(1, slash - 1);
        auto const endpoint = slash == std::string::npos ? std::string() : path.substr(slash);
        std::string const* body = &none;
        if (endpoint.starts_with("/search-api/") && search.contains(variant))
            body = &search.at(variant);
        else if (endpoint.starts_with("/explore-api/") && discover.contains(variant))
            body = &discover.at(variant);
        else if (endpoint.starts_with("/v1/games/icons"))
            body = &icons;
        else if (variant == "tiny")
            body = &tiny;
        send_all(client, "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                + std::to_string(body->size()) + "\r\n\r\n");
        send_all(client, *body);
        ::close(client);
    }
}

double cpu_seconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto const seconds = [](timeval const& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Figures {
    double wall = 0;
    double cpu = 0;
    double peak_mb = 0;
    double page_mb = 0; // the reply's text for the page
};

// Runs `work` in a child process and takes its figures; `work` answers the size of the text it
// hands to the page.
Figures measure_in_child(std::function<std::size_t()> const& work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    pid_t const child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        // Writing 5 resets the peak resident size to the current one.
        std::ofstream("/proc/self/clear_refs") << "5";
        long const before = bench::status_kib("VmRSS:");
        double const cpu_before = cpu_seconds();
        Figures figures;
        std::size_t page_bytes = 0;
        figures.wall = bench::seconds([&] { page_bytes = work(); });
        figures.cpu = cpu_seconds() - cpu_before;
        figures.peak_mb = static_cast<double>(bench::status_kib("VmHWM:") - before) / 1024.0;
        figures.page_mb = static_cast<double>(page_bytes) / (1024.0 * 1024.0);
        (void)!::write(channel[1], &figures, sizeof figures);
        ::_exit(0);
    }
    ::close(channel[1]);
    Figures figures;
    if (::read(channel[0], &figures, sizeof figures) != static_cast<ssize_t>(sizeof figures))
        std::fprintf(stderr, "a measured process gave no figures\n");
    ::close(channel[0]);
    ::waitpid(child, nullptr, 0);
    return figures;
}

void report(char const* what, int rounds, std::function<std::size_t()> const& work)
{
    std::vector<double> wall, cpu, page;
    double peak = 0;
    for (int round = 0; round < rounds; ++round) {
        auto const figures = measure_in_child(work);
        wall.push_back(figures.wall);
        cpu.push_back(figures.cpu);
        page.push_back(figures.page_mb);
        peak = std::max(peak, figures.peak_mb);
    }
    std::printf("%-40s wall %6.2f s   cpu %6.2f s   peak memory +%7.1f MB   to the page %8.3f MB\n", what,
        bench::median(wall), bench::median(cpu), peak, bench::median(page));
}

library::WebApi web_at(std::string const& origin, char const* variant)
{
    return library::web_api_at(origin + "/" + variant);
}

std::size_t search_with(std::string const& origin, char const* variant)
{
    auto const reply = library::search(web_at(origin, variant), "Tower Defense");
    return reply ? reply->dump().size() : 0;
}

std::size_t discover_with(std::string const& origin, char const* variant)
{
    std::filesystem::remove(core::data_dir() / library::DISCOVER_FILE);
    return library::discover(web_at(origin, variant)).dump().size();
}

// What a games lookup reads of its reply.
net::JsonShape const GAMES_REPLY = net::JsonShape::object({}, { net::JsonShape::array_of("data",
    net::JsonShape::object({}, { net::JsonShape::number("id"), net::JsonShape::text("name", net::TextBound::cut(100)) })) });

std::size_t tiny_values(std::string const& origin, int lookups)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < lookups; ++i)
        threads.emplace_back([&] { (void)net::get_json(origin + "/tiny/v1/games", GAMES_REPLY); });
    for (auto& thread : threads)
        thread.join();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // As the program itself sets it at start.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    auto const folder = bench::start_bench(argc, argv, "wide-reply", 3);

    int const listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 16) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("listen");
        return 1;
    }
    pid_t const server = ::fork();
    if (server == 0)
        serve(listener);
    ::close(listener);
    std::string const origin = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));

    report("search, plain reply", folder.rounds, [&] { return search_with(origin, "plain"); });
    report("search, a name of 30,000,000 characters", folder.rounds, [&] { return search_with(origin, "long-name"); });
    report("search, a number of 30,000,000 digits", folder.rounds, [&] { return search_with(origin, "long-number"); });
    report("discover, plain reply", folder.rounds, [&] { return discover_with(origin, "plain"); });
    report("discover, 18 names of 1.2 MB", folder.rounds, [&] { return discover_with(origin, "long-names"); });
    report("16 million tiny values, one lookup", folder.rounds, [&] { return tiny_values(origin, 1); });
    report("16 million tiny values, three at once", folder.rounds, [&] { return tiny_values(origin, 3); });

    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    std::filesystem::remove_all(folder.root);
    return 0;
}
