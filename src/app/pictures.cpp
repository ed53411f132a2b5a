#include "app/pictures.h"

#include "cloud/url.h"
#include "gfx/area_average.h"
#include "gfx/image_codecs.h"
#include "net/http.h"

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <deque>
#include <iterator>
#include <list>
#include <map>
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
    // A body that arrived in pieces may hold spare room, which the cache would keep with it.
    reply->body.shrink_to_fit();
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

std::expected<Picture, std::string> scale_picture(Picture const& picture, std::uint32_t size)
{
    std::optional<gfx::ImageFormat> format;
    if (picture.type == "image/png")
        format = gfx::ImageFormat::Png;
    else if (picture.type == "image/jpeg")
        format = gfx::ImageFormat::Jpeg;
    else if (picture.type == "image/webp")
        format = gfx::ImageFormat::Webp;
    if (!format || size == 0)
        return picture;
    auto image = gfx::decode_image(*picture.bytes, *format);
    if (!image)
        return std::unexpected("the picture could not be read: " + image.error());
    auto const shorter = std::min(image->width, image->height);
    if (shorter <= size)
        return picture;
    // The longer side rounded up, so that no part of a box `size` wide or tall is left bare.
    double const scale = static_cast<double>(size) / shorter;
    auto side = [&](std::uint32_t length) {
        return length == shorter ? size
                                 : std::min(length, static_cast<std::uint32_t>(std::ceil(length * scale - 1e-9)));
    };
    // Lossless, so the copy shows what scaling made; it is kept in the cache, and WebP holds it in
    // less space than PNG and is written several times faster while the page waits for it.
    auto scaled = gfx::encode_webp_lossless(gfx::reduce_area_average(*image, side(image->width), side(image->height)));
    if (!scaled)
        return std::unexpected("the picture could not be scaled: " + scaled.error());
    return Picture { std::make_shared<std::string const>(std::move(*scaled)), "image/webp" };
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
        // By the size asked for; 0 is the picture as served.
        std::map<std::uint32_t, Picture> copies;
        std::size_t bytes = 0;
        // Which fetch of the address the copies were made from.
        std::uint64_t version = 0;
        Clock::time_point fresh_until;
        std::chrono::seconds lifetime;
        Validators validators;
        std::list<std::string>::iterator use;
    };

    struct Asker {
        std::uint32_t size;
        Done done;
    };

    // What a fetching thread has for the askers of one address.
    struct Obtained {
        // The picture as served, to scale the sizes not kept; none when every size asked for is.
        std::optional<Picture> picture;
        std::uint64_t version = 0;
    };

    PictureSource source;
    PictureFetcherLimits limits;
    net::ConnectionPool pool;
    std::mutex mutex;
    std::deque<std::string> waiting;
    // Everyone who asked for a picture that is waiting or being fetched.
    std::unordered_map<std::string, std::vector<Asker>> asked;
    std::unordered_map<std::string, Kept> kept;
    // Kept addresses, the most recently used first.
    std::list<std::string> uses;
    std::size_t kept_bytes = 0;
    std::uint64_t versions = 0;
    unsigned fetching_threads = 0;
    // Threads inside a request; the others are about to take a waiting picture or end.
    unsigned busy_threads = 0;
    bool closed = false;

    Clock::time_point now() const { return limits.clock ? limits.clock() : Clock::now(); }

    void forget(std::unordered_map<std::string, Kept>::iterator entry)
    {
        kept_bytes -= entry->second.bytes;
        uses.erase(entry->second.use);
        kept.erase(entry);
    }

    // Keeps a picture just fetched, if its server lets it be kept. The sizes made from the last
    // fetch stay while they are fresh or the server names the same picture again (the picture
    // itself was fetched for another size); otherwise they may show another picture and go.
    std::uint64_t keep(std::string const& address, Fetched const& fetched)
    {
        auto const keepable = fetched.lifetime && (fetched.lifetime->count() > 0 || fetched.validators.any());
        if (auto old = kept.find(address); old != kept.end()) {
            auto& entry = old->second;
            auto const same = now() < entry.fresh_until
                || (fetched.validators.any() && fetched.validators.etag == entry.validators.etag
                    && fetched.validators.last_modified == entry.validators.last_modified);
            if (keepable && same) {
                entry.lifetime = *fetched.lifetime;
                entry.fresh_until = now() + entry.lifetime;
                entry.validators = fetched.validators;
                uses.splice(uses.begin(), uses, entry.use);
                return entry.version;
            }
            forget(old);
        }
        if (!keepable)
            return 0;
        uses.push_front(address);
        auto const version = ++versions;
        kept.emplace(address,
            Kept { {}, 0, version, now() + *fetched.lifetime, *fetched.lifetime, fetched.validators, uses.begin() });
        return version;
    }

    // Keeps one size of a kept picture, unless the picture has changed since it was made or
    // all its sizes together would take more than a quarter of the cache.
    void keep_copy(std::string const& address, std::uint64_t version, std::uint32_t size, Picture const& picture)
    {
        auto entry = kept.find(address);
        if (entry == kept.end() || entry->second.version != version || entry->second.copies.contains(size))
            return;
        auto const bytes = picture.bytes->size();
        if (entry->second.bytes + bytes > limits.cache_bytes / 4)
            return;
        uses.splice(uses.begin(), uses, entry->second.use);
        while (kept_bytes + bytes > limits.cache_bytes && uses.back() != address)
            forget(kept.find(uses.back()));
        entry->second.copies.emplace(size, picture);
        entry->second.bytes += bytes;
        kept_bytes += bytes;
    }

    // What a kept picture has for its askers: the picture as served if it is kept too.
    static Obtained obtained_from(Kept const& entry)
    {
        auto const served = entry.copies.find(0);
        return Obtained { served == entry.copies.end() ? std::nullopt : std::optional(served->second), entry.version };
    }

    // The picture for the askers of an address: from memory while fresh, else fetched, asking
    // only whether it changed when a stale copy can serve every size asked for. Called with the
    // lock held; returns with it held.
    std::expected<Obtained, std::string> obtain(std::unique_lock<std::mutex>& lock, std::string const& address)
    {
        std::optional<Validators> check;
        if (auto entry = kept.find(address); entry != kept.end()) {
            auto const& copies = entry->second.copies;
            auto const served = copies.find(0);
            auto const askers = asked.find(address);
            auto const every_size = askers != asked.end()
                && std::ranges::all_of(askers->second, [&](Asker const& asker) { return copies.contains(asker.size); });
            if (served != copies.end() || every_size) {
                if (now() < entry->second.fresh_until) {
                    uses.splice(uses.begin(), uses, entry->second.use);
                    return obtained_from(entry->second);
                }
                check = entry->second.validators;
            }
        }
        lock.unlock();
        auto fetched = request_picture(source, address, &pool, check ? &*check : nullptr);
        lock.lock();
        if (!fetched)
            return std::unexpected(std::move(fetched.error()));
        if (fetched->picture)
            return Obtained { std::move(fetched->picture), keep(address, *fetched) };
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
        return obtained_from(kept_picture);
    }

    // Answers the askers of an address at the sizes they asked for, scaling those not kept
    // outside the lock; returns with it held. Askers whose size cannot be made (a stale copy of
    // another size was still good) wait for a fetch of the picture itself.
    void answer(std::unique_lock<std::mutex>& lock, std::string const& address,
        std::expected<Obtained, std::string> const& obtained, std::vector<Asker> askers)
    {
        std::map<std::uint32_t, std::expected<Picture, std::string>> made;
        // The sizes made here rather than found kept.
        std::vector<std::uint32_t> scaled;
        if (auto entry = kept.find(address);
            obtained && entry != kept.end() && entry->second.version == obtained->version)
            made.insert(entry->second.copies.begin(), entry->second.copies.end());
        lock.unlock();
        std::vector<Asker> later;
        for (auto& asker : askers) {
            if (!obtained) {
                asker.done(std::unexpected(obtained.error()));
                continue;
            }
            auto copy = made.find(asker.size);
            if (copy == made.end() && obtained->picture) {
                auto const& served = *obtained->picture;
                copy = made.emplace(asker.size, asker.size == 0 ? served : scale_picture(served, asker.size)).first;
                scaled.push_back(asker.size);
            }
            if (copy == made.end())
                later.push_back(std::move(asker));
            else
                asker.done(copy->second);
        }
        lock.lock();
        if (!obtained)
            return;
        for (auto const size : scaled) {
            if (auto const& picture = made.at(size))
                keep_copy(address, obtained->version, size, *picture);
        }
        if (auto entry = kept.find(address); entry != kept.end() && entry->second.copies.empty())
            forget(entry);
        if (!later.empty() && !closed) {
            auto [waiters, first] = asked.try_emplace(address);
            std::ranges::move(later, std::back_inserter(waiters->second));
            if (first)
                waiting.push_back(address);
        }
    }

    // One fetching thread: takes pictures until none is left, then ends.
    static void run(std::shared_ptr<Queue> self)
    {
        std::unique_lock lock(self->mutex);
        while (!self->closed && !self->waiting.empty()) {
            auto address = std::move(self->waiting.front());
            self->waiting.pop_front();
            ++self->busy_threads;
            auto obtained = self->obtain(lock, address);
            --self->busy_threads;
            auto node = self->asked.extract(address);
            if (!node.empty())
                self->answer(lock, address, obtained, std::move(node.mapped()));
        }
        // The last one out hands what the requests, their TLS set-up and the scaling touched back
        // to the system: each thread's malloc arena would otherwise keep those pages.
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

void PictureFetcher::fetch(std::string address, std::uint32_t size, Done done)
{
    if (auto refused = refuse_picture_address(m_queue->source, address)) {
        done(std::unexpected(std::move(*refused)));
        return;
    }
    std::unique_lock lock(m_queue->mutex);
    if (auto entry = m_queue->kept.find(address);
        entry != m_queue->kept.end() && m_queue->now() < entry->second.fresh_until) {
        if (auto copy = entry->second.copies.find(size); copy != entry->second.copies.end()) {
            m_queue->uses.splice(m_queue->uses.begin(), m_queue->uses, entry->second.use);
            auto picture = copy->second;
            lock.unlock();
            done(std::move(picture));
            return;
        }
    }
    auto [asked, first] = m_queue->asked.try_emplace(address);
    asked->second.push_back(Queue::Asker { size, std::move(done) });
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
