#include "app/pictures.h"

#include "cloud/url.h"
#include "net/http.h"

#include <malloc.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace app {

namespace {

bool host_allowed(std::vector<std::string> const& hosts, std::string_view host)
{
    for (std::string_view allowed : hosts) {
        if (host == allowed)
            return true;
        if (host.size() > allowed.size() && host.ends_with(allowed) && host[host.size() - allowed.size() - 1] == '.')
            return true;
    }
    return false;
}

} // namespace

std::string_view picture_type(std::string_view bytes)
{
    if (bytes.starts_with("\x89PNG\r\n\x1a\n"))
        return "image/png";
    if (bytes.starts_with("\xff\xd8\xff"))
        return "image/jpeg";
    if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a"))
        return "image/gif";
    if (bytes.size() >= 12 && bytes.starts_with("RIFF") && bytes.substr(8, 4) == "WEBP")
        return "image/webp";
    return {};
}

std::optional<std::string> refuse_picture_address(PictureSource const& source, std::string_view address)
{
    auto url = cloud::parse_url(address);
    if (!url || url->scheme != "https" || !url->host || !url->username.empty() || url->password
        || !host_allowed(source.hosts, *url->host))
        return "not a picture address of the game platform";
    return std::nullopt;
}

std::expected<Picture, std::string> fetch_picture(PictureSource const& source, std::string_view address)
{
    if (auto refused = refuse_picture_address(source, address))
        return std::unexpected(std::move(*refused));
    net::Request request;
    request.url = std::string(address);
    request.body_cap = PICTURE_BYTE_CAP;
    request.read_error_body = false;
    request.ca_file = source.ca_file;
    auto reply = net::perform(request);
    if (!reply) {
        if (reply.error().failure == net::Failure::TooLarge)
            return std::unexpected("the picture is too large");
        return std::unexpected("the picture could not be fetched: " + reply.error().detail);
    }
    if (reply->status != 200)
        return std::unexpected("the picture could not be fetched: HTTP " + std::to_string(reply->status));
    auto type = picture_type(reply->body);
    if (type.empty())
        return std::unexpected("the reply is not a picture");
    return Picture { std::move(reply->body), type };
}

struct PictureFetcher::Queue {
    PictureSource source;
    unsigned at_once = 1;
    std::mutex mutex;
    std::deque<std::pair<std::string, Done>> waiting;
    unsigned fetching_threads = 0;
    bool closed = false;

    // One fetching thread: takes pictures until none is left, then ends.
    static void run(std::shared_ptr<Queue> self)
    {
        std::unique_lock lock(self->mutex);
        while (!self->closed && !self->waiting.empty()) {
            auto [address, done] = std::move(self->waiting.front());
            self->waiting.pop_front();
            lock.unlock();
            done(fetch_picture(self->source, address));
            lock.lock();
        }
        // The last one out hands what the requests and their TLS set-up touched back to the
        // system: each thread's malloc arena would otherwise keep those pages.
        if (--self->fetching_threads == 0) {
            lock.unlock();
            malloc_trim(0);
        }
    }
};

PictureFetcher::PictureFetcher(PictureSource source, unsigned at_once)
    : m_queue(std::make_shared<Queue>())
{
    m_queue->source = std::move(source);
    m_queue->at_once = at_once == 0 ? 1 : at_once;
}

PictureFetcher::~PictureFetcher()
{
    std::lock_guard lock(m_queue->mutex);
    m_queue->closed = true;
    m_queue->waiting.clear();
}

void PictureFetcher::fetch(std::string address, Done done)
{
    if (auto refused = refuse_picture_address(m_queue->source, address)) {
        done(std::unexpected(std::move(*refused)));
        return;
    }
    std::lock_guard lock(m_queue->mutex);
    m_queue->waiting.emplace_back(std::move(address), std::move(done));
    if (m_queue->fetching_threads < m_queue->at_once && m_queue->fetching_threads < m_queue->waiting.size()) {
        ++m_queue->fetching_threads;
        std::thread(Queue::run, m_queue).detach();
    }
}

} // namespace app
