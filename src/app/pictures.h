#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The pictures of the platform's games and players, fetched by the program and handed to its
// pages on their own origin. The web views then never open a connection of their own: their
// network process would otherwise set up TLS for the first picture and keep that memory.
namespace app {

struct Picture {
    // Shared with the fetcher's cache, so a picture served from it is not copied.
    std::shared_ptr<std::string const> bytes;
    // The media type the bytes show themselves to be ("image/png", ...).
    std::string_view type;
};

struct PictureSource {
    // Hosts whose pictures may be fetched, each with every name under it ("cdn.example" also
    // allows "t1.cdn.example").
    std::vector<std::string> hosts;
    // Certificate authorities to trust instead of the system's (tests' fake services only).
    std::string ca_file;
};

// The largest picture taken; the platform's largest, 768 by 432, is well under a megabyte.
inline constexpr std::size_t PICTURE_BYTE_CAP = 8 * 1024 * 1024;

// The media type of a PNG, JPEG, GIF or WebP picture by its first bytes; empty for anything else.
[[nodiscard]] std::string_view picture_type(std::string_view bytes);

// The picture at most as large as it is shown: scaled down, its aspect kept, so that its shorter
// side is `size` pixels (a box of that size is still covered whichever way it is cut), as lossless
// WebP. A picture already that small, and a GIF (which may move), are handed back as they are: a
// picture is never scaled up. One whose bytes cannot be read is refused.
[[nodiscard]] std::expected<Picture, std::string> scale_picture(Picture const&, std::uint32_t size);

// Why an address is not one to fetch a picture from (not HTTPS, a host not among the source's, a
// user name in it); none when it is.
[[nodiscard]] std::optional<std::string> refuse_picture_address(PictureSource const&, std::string_view address);

struct PictureFetcherLimits {
    // Requests running at once, each on a connection of its own (kept open for the next).
    unsigned at_once = 6;
    // Bytes of pictures, as served and scaled, kept for the next visit of a page, the least
    // recently used picture going first with all its sizes.
    std::size_t cache_bytes = 16 * 1024 * 1024;
    // The time that cached pictures age by; the steady clock when empty.
    std::function<std::chrono::steady_clock::time_point()> clock;
};

// Fetches pictures over HTTPS from the source's hosts a few at a time, in the order asked: an
// address refused above makes no request; a reply other than 200, a body over PICTURE_BYTE_CAP and
// a body that is not a picture are refused too. It works on threads of its own that end when
// nothing is left to fetch; the memory they used is handed back to the system then. Connections
// stay open between pictures, and a picture its server lets be kept is answered from memory
// while fresh, and asked again only if changed once stale. A picture asked for at a size is scaled
// on the fetching thread, and only the sizes asked for are kept.
class PictureFetcher {
public:
    using Done = std::function<void(std::expected<Picture, std::string>)>;

    explicit PictureFetcher(PictureSource, PictureFetcherLimits = {});
    ~PictureFetcher();
    PictureFetcher(PictureFetcher const&) = delete;
    PictureFetcher& operator=(PictureFetcher const&) = delete;

    // `done` is called once, on a fetching thread (or at once, for an address refused outright or
    // a picture fresh in the cache). Asked again while it is being fetched, a picture is fetched
    // once for all who asked. Pictures still waiting when the fetcher goes are dropped uncalled;
    // one being fetched still calls its `done` when its request ends.
    // `size` is as scale_picture takes it; 0 is the picture as served.
    void fetch(std::string address, std::uint32_t size, Done done);
    void fetch(std::string address, Done done) { fetch(std::move(address), 0, std::move(done)); }

private:
    struct Queue;
    std::shared_ptr<Queue> m_queue;
};

} // namespace app
