// What a hostile web reply costs: a body within the 32 MiB cap made of 16 million tiny values
// ("[0,0,0,…]"), fetched through `get_json` once and three times at once. Prints the wall and CPU
// time and the growth of the process's peak memory (VmHWM, reset before each case). The reply is
// served by a child process on 127.0.0.1, so that its own memory does not count.
//
// Usage: wide_reply [values]   (default: 16,000,000)

#include "net/web_json.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <netinet/in.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// What a games lookup reads of its reply.
net::JsonShape const GAMES_REPLY { {}, { { "data", { { "id" }, { "name" } } } } };

// Answers every connection with the same reply until it is killed.
[[noreturn]] void serve(int listener, std::string const& body)
{
    std::string const head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
        + std::to_string(body.size()) + "\r\n\r\n";
    while (true) {
        int const client = ::accept(listener, nullptr, nullptr);
        if (client < 0)
            continue;
        char request[4096];
        (void)::recv(client, request, sizeof request, 0);
        for (auto const* part : { &head, &body }) {
            std::size_t sent = 0;
            while (sent < part->size()) {
                ssize_t const n = ::send(client, part->data() + sent, part->size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent += static_cast<std::size_t>(n);
            }
        }
        ::close(client);
    }
}

long status_kib(char const* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::atol(line.c_str() + std::string(field).size());
    }
    return -1;
}

double cpu_seconds()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto const seconds = [](timeval const& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void measure(char const* what, std::string const& url, int lookups)
{
    // Writing 5 resets the peak resident size to the current one.
    std::ofstream("/proc/self/clear_refs") << "5";
    long const before = status_kib("VmRSS:");
    double const cpu_before = cpu_seconds();
    auto const start = std::chrono::steady_clock::now();
    int answered = 0;
    std::vector<std::thread> threads;
    std::vector<int> results(static_cast<std::size_t>(lookups), 0);
    for (int i = 0; i < lookups; ++i)
        threads.emplace_back([&, i] { results[static_cast<std::size_t>(i)] = net::get_json(url, GAMES_REPLY) ? 1 : 0; });
    for (auto& thread : threads)
        thread.join();
    for (int result : results)
        answered += result;
    double const wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long const peak = status_kib("VmHWM:");
    std::printf("%-28s wall %7.2f s   cpu %7.2f s   peak memory +%7.1f MB   replies kept %d of %d\n", what, wall,
        cpu_seconds() - cpu_before, static_cast<double>(peak - before) / 1024.0, answered, lookups);
}

} // namespace

int main(int argc, char** argv)
{
    long const values = argc > 1 ? std::atol(argv[1]) : 16'000'000;
    std::string body;
    body.reserve(static_cast<std::size_t>(values) * 2 + 1);
    body += '[';
    for (long i = 0; i < values; ++i)
        body += i == 0 ? "0" : ",0";
    body += ']';

    int const listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(listener, 8) != 0 || ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("listen");
        return 1;
    }
    pid_t const server = ::fork();
    if (server == 0)
        serve(listener, body);
    ::close(listener);
    body = std::string();
    body.shrink_to_fit();

    std::string const url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/v1/games";
    std::printf("a reply of %ld values, %ld bytes\n", values, values * 2 + 1);
    measure("one lookup", url, 1);
    measure("three lookups at once", url, 3);
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);
    return 0;
}
