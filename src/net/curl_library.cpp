#include "net/curl_library.h"

#include "platform/loaded_library.h"

namespace net {

std::expected<CurlLibrary, std::string> load_curl(char const* file)
{
    auto library = platform::LoadedLibrary::open(file);
    if (!library)
        return std::unexpected(library.error());
    CurlLibrary found;
    // The first function missing, if any, is the error.
    std::string missing;
    auto const find = [&](char const* name, auto*& into) {
        if (auto found_it = library->resolve(name, into); !found_it && missing.empty())
            missing = found_it.error();
    };
    find("curl_global_init", found.global_init);
    find("curl_easy_init", found.easy_init);
    find("curl_easy_cleanup", found.easy_cleanup);
    find("curl_easy_setopt", found.easy_setopt);
    find("curl_easy_getinfo", found.easy_getinfo);
    find("curl_easy_perform", found.easy_perform);
    find("curl_easy_strerror", found.easy_strerror);
    find("curl_easy_escape", found.easy_escape);
    find("curl_free", found.free);
    find("curl_slist_append", found.slist_append);
    find("curl_slist_free_all", found.slist_free_all);
    find("curl_share_init", found.share_init);
    find("curl_share_setopt", found.share_setopt);
    find("curl_share_cleanup", found.share_cleanup);
    find("curl_getdate", found.getdate);
    find("curl_version_info", found.version_info);
    if (!missing.empty())
        return std::unexpected(missing);
    // Other threads run by now. The process-wide set-up may run beside them only where the library
    // says it is safe to; an older library is refused rather than raced.
    auto const* version = found.version_info(CURLVERSION_NOW);
    if (!version || !(version->features & CURL_VERSION_THREADSAFE))
        return std::unexpected(std::string(file) + " cannot be set up while other threads run (libcurl 7.84 or later can)");
    if (auto const code = found.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
        return std::unexpected(std::string(file) + " could not be set up: " + found.easy_strerror(code));
    return found;
}

std::expected<CurlLibrary, std::string> const& curl()
{
    static auto const loaded = load_curl(CURL_LIBRARY_FILE);
    return loaded;
}

} // namespace net
