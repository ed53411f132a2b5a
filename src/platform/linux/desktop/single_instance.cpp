#include "platform/single_instance.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

// Abstract Unix socket: it lives in the kernel only, so a copy that crashed leaves nothing behind
// for the next start to clean up, and no other user can take its name ahead of us (the key holds
// the user id).
namespace platform {

namespace {

constexpr std::size_t MAX_MESSAGE = 1 << 20;
// The running copy's one-byte answer to a later start.
constexpr char TAKEN = '1';
constexpr char ENDING = '0';

sockaddr_un address_for(std::string const& key, socklen_t& length)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    auto name = key.substr(0, sizeof(address.sun_path) - 2);
    address.sun_path[0] = '\0';
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

std::string error_text(char const* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Abstract socket names carry no permissions: anyone on the machine may bind or connect to them.
// Both ends therefore check that the other end runs as the same user.
bool peer_is_same_user(int socket)
{
    ucred credentials {};
    socklen_t size = sizeof credentials;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::getuid();
}

class UnixInstanceGuard final : public InstanceGuard {
public:
    UnixInstanceGuard(int socket, InstanceCallback callback)
        : m_socket(socket)
        , m_callback(std::move(callback))
    {
        if (::pipe2(m_wake, O_CLOEXEC) != 0)
            m_wake[0] = m_wake[1] = -1;
        m_thread = std::thread([this] { serve(); });
    }

    ~UnixInstanceGuard() override
    {
        m_stop = true;
        if (m_wake[1] >= 0) {
            char byte = 0;
            [[maybe_unused]] auto written = ::write(m_wake[1], &byte, 1);
        }
        m_thread.join();
        ::close(m_socket);
        for (int fd : m_wake) {
            if (fd >= 0)
                ::close(fd);
        }
    }

private:
    void serve()
    {
        while (!m_stop) {
            pollfd fds[2] = { { m_socket, POLLIN, 0 }, { m_wake[0], POLLIN, 0 } };
            if (::poll(fds, m_wake[0] >= 0 ? 2 : 1, m_wake[0] >= 0 ? -1 : 200) < 0 && errno != EINTR)
                return;
            if (m_stop)
                return;
            if (!(fds[0].revents & POLLIN))
                continue;
            int client = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            auto text = peer_is_same_user(client) ? read_message(client) : std::string {};
            if (!text.empty()) {
                if (auto message = decode_instance_message(text)) {
                    char const answer = m_callback(std::move(*message)) ? TAKEN : ENDING;
                    [[maybe_unused]] auto sent = ::send(client, &answer, 1, MSG_NOSIGNAL);
                }
            }
            ::close(client);
        }
    }

    static std::string read_message(int client)
    {
        // A client that stalls must not hold up the running copy: two seconds at most.
        timeval timeout { 2, 0 };
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string text;
        char buffer[4096];
        while (text.size() < MAX_MESSAGE) {
            auto got = ::read(client, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(got));
        }
        return text.size() < MAX_MESSAGE ? text : std::string {};
    }

    int m_socket;
    int m_wake[2] { -1, -1 };
    InstanceCallback m_callback;
    std::atomic<bool> m_stop { false };
    std::thread m_thread;
};

enum class Answer { Taken, Ending };

std::expected<Answer, std::string> send_message(sockaddr_un const& address, socklen_t length, std::string const& text)
{
    int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return std::unexpected(error_text("socket"));
    if (::connect(socket, reinterpret_cast<sockaddr const*>(&address), length) != 0) {
        auto error = error_text("connect");
        ::close(socket);
        return std::unexpected(error);
    }
    if (!peer_is_same_user(socket)) {
        ::close(socket);
        return std::unexpected(std::string("The single-instance name is held by another user's program."));
    }
    std::size_t sent = 0;
    while (sent < text.size()) {
        auto done = ::send(socket, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;
        sent += static_cast<std::size_t>(done);
    }
    if (sent != text.size()) {
        ::close(socket);
        return std::unexpected(std::string("The running copy did not take the message."));
    }
    // The end of the message; then the answer, or silence from a copy that never answers.
    ::shutdown(socket, SHUT_WR);
    pollfd answer_ready { socket, POLLIN, 0 };
    char answer = TAKEN;
    auto const limit = static_cast<int>(std::chrono::milliseconds(INSTANCE_ANSWER_LIMIT).count());
    int ready = 0;
    do
        ready = ::poll(&answer_ready, 1, limit);
    while (ready < 0 && errno == EINTR);
    if (ready == 1 && ::recv(socket, &answer, 1, 0) != 1)
        answer = TAKEN;
    ::close(socket);
    return answer == ENDING ? Answer::Ending : Answer::Taken;
}

} // namespace

std::expected<std::variant<std::unique_ptr<InstanceGuard>, InstanceHandedOver>, std::string> acquire_single_instance(
    std::string const& key, InstanceMessage const& message, InstanceCallback callback)
{
    socklen_t length = 0;
    auto address = address_for(key, length);
    auto const ending_limit = std::chrono::steady_clock::now() + INSTANCE_ENDING_LIMIT;
    // A running copy that ends between our bind and our connect frees the name: try again. One
    // that says it is ending frees it soon: try again until it has.
    for (int attempt = 0;; ++attempt) {
        int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return std::unexpected(error_text("socket"));
        if (::bind(socket, reinterpret_cast<sockaddr const*>(&address), length) == 0) {
            if (::listen(socket, 8) != 0) {
                auto error = error_text("listen");
                ::close(socket);
                return std::unexpected(error);
            }
            return std::unique_ptr<InstanceGuard>(std::make_unique<UnixInstanceGuard>(socket, std::move(callback)));
        }
        auto bind_error = errno;
        ::close(socket);
        if (bind_error != EADDRINUSE) {
            errno = bind_error;
            return std::unexpected(error_text("bind"));
        }
        auto sent = send_message(address, length, encode_instance_message(message));
        if (sent && *sent == Answer::Taken)
            return InstanceHandedOver {};
        if (!sent && sent.error().starts_with("The single-instance name is held"))
            return std::unexpected(sent.error());
        bool const ending = sent.has_value();
        if (ending ? std::chrono::steady_clock::now() > ending_limit : attempt >= 1)
            break;
        if (ending)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::unexpected(std::string("The single-instance guard could not reach the running copy."));
}

} // namespace platform
