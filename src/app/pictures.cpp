#include "app/pictures.h"

#include "cloud/url.h"
#include "net/http.h"

#include <malloc.h>

#include <ctime>
#include <deque>
#include <list>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>

namespace app {

// What a picture's server said about asking for it again (a field of the fetcher's
// cache, so outside the file's unnamed namespace).
struct Validators {
    std::string etag;
    std::string last_modified;

    [[nodiscard]] bool any() const { return !etag.empty() || !last_modified.empty(); }
};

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

struct Fetched {
    // None when the server said the kept copy is still the picture.
    std::optional<Picture> picture;
    // None when the picture may not be kept.
    std::optional<std::chrono::seconds> lifetime;
    // Whether the reply said anything about how long to keep it.
    bool told_lifetime = false;
    Validators validators;
};

std::expected<Fetched, std::string> request_picture(
    PictureSource const& source, std::string_view address, net::ConnectionPool* pool, Validators const* kept)
{
    if (auto refused = refuse_picture_address(source, address))
        return std::unexpected(std::move(*refused));
    net::Request request;
    request.url = std::string(address);
    request.body_cap = PICTURE_BYTE_CAP;
    request.read_error_body = false;
    request.ca_file = source.ca_file;
    request.pool = pool;
    if (kept && !kept->etag.empty())
        request.headers.emplace_back("If-None-Match", kept->etag);
    if (kept && !kept->last_modified.empty())
        request.headers.emplace_back("If-Modified-Since", kept->last_modified);
    auto reply = net::perform(request);
    if (!reply) {
        if (reply.error().failure == net::Failure::TooLarge)
            return std::unexpected("the picture is too large");
        return std::unexpected("the picture could not be fetched: " + reply.error().detail);
    }
    Fetched fetched;
    fetched.lifetime = net::cache_lifetime(*reply, static_cast<std::int64_t>(std::time(nullptr)));
    fetched.told_lifetime
        = net::header_value(*reply, "Cache-Control").has_value() || net::header_value(*reply, "Expires").has_value();
    fetched.validators.etag = net::header_value(*reply, "ETag").value_or("");
    fetched.validators.last_modified = net::header_value(*reply, "Last-Modified").value_or("");
    if (reply->status == 304 && kept)
        return fetched;
    if (reply->status != 200)
        return std::unexpected("the picture could not be fetched: HTTP " + std::to_string(reply->status));
    auto type = picture_type(reply->body);
    if (type.empty())
        return std::unexpected("the reply is not a picture");
    fetched.picture = Picture { std::make_shared<std::string const>(std::move(reply->body)), type };
    return fetched;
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

struct PictureFetcher::Queue {
    using Clock = std::chrono::steady_clock;

    struct Kept {
        Picture picture;
        Clock::time_point fresh_until;
        std::chrono::seconds lifetime;
        Validators validators;
        std::list<std::string>::iterator use;
    };

    PictureSource source;
    PictureFetcherLimits limits;
    net::ConnectionPool pool;
    std::mutex mutex;
    std::deque<std::string> waiting;
    // Everyone who asked for a picture that is waiting or being fetched.
    std::unordered_map<std::string, std::vector<Done>> asked;
    std::unordered_map<std::string, Kept> kept;
    // Kept addresses, the most recently used first.
    std::list<std::string> uses;
    std::size_t kept_bytes = 0;
    unsigned fetching_threads = 0;
    // Threads inside a request; the others are about to take a waiting picture or end.
    unsigned busy_threads = 0;
    bool closed = false;

    Clock::time_point now() const { return limits.clock ? limits.clock() : Clock::now(); }

    void forget(std::unordered_map<std::string, Kept>::iterator entry)
    {
        kept_bytes -= entry->second.picture.bytes->size();
        uses.erase(entry->second.use);
        kept.erase(entry);
    }

    // Keeps a fetched picture if its server lets it be kept and it can be of use again.
    void keep(std::string const& address, Fetched const& fetched, Picture const& picture)
    {
        if (auto old = kept.find(address); old != kept.end())
            forget(old);
        auto const size = picture.bytes->size();
        if (!fetched.lifetime || (fetched.lifetime->count() == 0 && !fetched.validators.any())
            || size > limits.cache_bytes / 4)
            return;
        while (kept_bytes + size > limits.cache_bytes && !uses.empty())
            forget(kept.find(uses.back()));
        uses.push_front(address);
        kept.emplace(address, Kept { picture, now() + *fetched.lifetime, *fetched.lifetime, fetched.validators, uses.begin() });
        kept_bytes += size;
    }

    // Fetches one picture, asking only whether it changed when a stale copy can be checked.
    // Called with the lock held; returns with it held.
    std::expected<Picture, std::string> fetch_one(std::unique_lock<std::mutex>& lock, std::string const& address)
    {
        std::optional<Validators> check;
        if (auto entry = kept.find(address); entry != kept.end())
            check = entry->second.validators;
        lock.unlock();
        auto fetched = request_picture(source, address, &pool, check ? &*check : nullptr);
        lock.lock();
        if (!fetched)
            return std::unexpected(std::move(fetched.error()));
        if (fetched->picture) {
            keep(address, *fetched, *fetched->picture);
            return std::move(*fetched->picture);
        }
        auto entry = kept.find(address);
        if (entry == kept.end()) {
            // Pushed out while it was being checked: the server's "not modified" has no picture.
            return std::unexpected("the picture could not be fetched: it was dropped from the cache");
        }
        // A "not modified" reply without a word on keeping keeps the picture as long as before.
        auto& kept_picture = entry->second;
        auto lifetime = fetched->told_lifetime && fetched->lifetime ? *fetched->lifetime : kept_picture.lifetime;
        kept_picture.lifetime = lifetime;
        kept_picture.fresh_until = now() + lifetime;
        if (!fetched->validators.etag.empty())
            kept_picture.validators.etag = fetched->validators.etag;
        if (!fetched->validators.last_modified.empty())
            kept_picture.validators.last_modified = fetched->validators.last_modified;
        uses.splice(uses.begin(), uses, kept_picture.use);
        return kept_picture.picture;
    }

    // One fetching thread: takes pictures until none is left, then ends.
    static void run(std::shared_ptr<Queue> self)
    {
        std::unique_lock lock(self->mutex);
        while (!self->closed && !self->waiting.empty()) {
            auto address = std::move(self->waiting.front());
            self->waiting.pop_front();
            ++self->busy_threads;
            auto picture = self->fetch_one(lock, address);
            --self->busy_threads;
            auto node = self->asked.extract(address);
            lock.unlock();
            if (!node.empty()) {
                for (auto& done : node.mapped())
                    done(picture);
            }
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

PictureFetcher::PictureFetcher(PictureSource source, PictureFetcherLimits limits)
    : m_queue(std::make_shared<Queue>())
{
    m_queue->source = std::move(source);
    m_queue->limits = std::move(limits);
    if (m_queue->limits.at_once == 0)
        m_queue->limits.at_once = 1;
}

PictureFetcher::~PictureFetcher()
{
    std::lock_guard lock(m_queue->mutex);
    m_queue->closed = true;
    for (auto const& address : m_queue->waiting)
        m_queue->asked.erase(address);
    m_queue->waiting.clear();
}

void PictureFetcher::fetch(std::string address, Done done)
{
    if (auto refused = refuse_picture_address(m_queue->source, address)) {
        done(std::unexpected(std::move(*refused)));
        return;
    }
    std::unique_lock lock(m_queue->mutex);
    if (auto entry = m_queue->kept.find(address);
        entry != m_queue->kept.end() && m_queue->now() < entry->second.fresh_until) {
        m_queue->uses.splice(m_queue->uses.begin(), m_queue->uses, entry->second.use);
        auto picture = entry->second.picture;
        lock.unlock();
        done(std::move(picture));
        return;
    }
    auto [asked, first] = m_queue->asked.try_emplace(address);
    asked->second.push_back(std::move(done));
    if (!first)
        return;
    m_queue->waiting.push_back(std::move(address));
    auto const free_threads = m_queue->fetching_threads - m_queue->busy_threads;
    if (m_queue->fetching_threads < m_queue->limits.at_once && free_threads < m_queue->waiting.size()) {
        ++m_queue->fetching_threads;
        std::thread(Queue::run, m_queue).detach();
    }
}

} // namespace app
