/*
 * Loads libcurl at run time and hands out a table of its functions. load_curl opens the library,
 * fills the table, checks that it is complete and does the process-wide set-up; curl() keeps the
 * outcome of doing so once.
 */
#include "net/curl_library.h"

#include "platform/loaded_library.h"

namespace net {

std::expected<CurlLibrary, std::string> load_curl(char const* file)
{
    auto library = platform::LoadedLibrary::open(file);
    if (!library)
        return std::unexpected(library.error());
    CurlLibrary found;
    // The outcome of a single lookup is not examined here. complete() answers for all of them
    // together, so it has to be asked before the first call through the table, which is
    // version_info below.
    library->resolve("curl_global_init", found.global_init);
    library->resolve("curl_easy_init", found.easy_init);
    library->resolve("curl_easy_cleanup", found.easy_cleanup);
    library->resolve("curl_easy_setopt", found.easy_setopt);
    library->resolve("curl_easy_getinfo", found.easy_getinfo);
    library->resolve("curl_easy_perform", found.easy_perform);
    library->resolve("curl_easy_strerror", found.easy_strerror);
    library->resolve("curl_easy_escape", found.easy_escape);
    library->resolve("curl_free", found.free);
    library->resolve("curl_slist_append", found.slist_append);
    library->resolve("curl_slist_free_all", found.slist_free_all);
    library->resolve("curl_share_init", found.share_init);
    library->resolve("curl_share_setopt", found.share_setopt);
    library->resolve("curl_share_cleanup", found.share_cleanup);
    library->resolve("curl_getdate", found.getdate);
    library->resolve("curl_version_info", found.version_info);
    if (auto complete = library->complete(); !complete)
        return std::unexpected(complete.error());
    // Other threads run by now. The process-wide set-up may run beside them only where the library
    // says it is safe to; an older library is refused rather than raced.
    auto const* version = found.version_info(CURLVERSION_NOW);
    if (!version || !(version->features & CURL_VERSION_THREADSAFE))
        return std::unexpected(
            std::string(file) + " cannot be set up while other threads run (libcurl 7.84 or later can)");
    // Done before the table is returned, so that no caller can reach easy_init or share_init ahead
    // of the set-up.
    if (auto const code = found.global_init(CURL_GLOBAL_DEFAULT); code != CURLE_OK)
        return std::unexpected(std::string(file) + " could not be set up: " + found.easy_strerror(code));
    return found;
}

std::expected<CurlLibrary, std::string> const& curl()
{
    // A local static is initialised once, and other threads wait for it meanwhile. A failure is
    // kept as well: the load is not tried again while the process runs.
    static auto const loaded = load_curl(CURL_LIBRARY_FILE);
    return loaded;
}

} // namespace net
