#pragma once

#include <curl/curl.h>

#include <expected>
#include <string>

namespace net {

// The HTTP library's functions the program calls. The library (with its TLS, directory and
// authentication libraries) is loaded when the first request or pool needs it, not before `main`:
// nothing the first frame draws uses it.
struct CurlLibrary {
    decltype(&::curl_global_init) global_init = nullptr;
    decltype(&::curl_easy_init) easy_init = nullptr;
    decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
    decltype(&::curl_easy_setopt) easy_setopt = nullptr;
    decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
    decltype(&::curl_easy_perform) easy_perform = nullptr;
    decltype(&::curl_easy_strerror) easy_strerror = nullptr;
    decltype(&::curl_easy_escape) easy_escape = nullptr;
    decltype(&::curl_free) free = nullptr;
    decltype(&::curl_slist_append) slist_append = nullptr;
    decltype(&::curl_slist_free_all) slist_free_all = nullptr;
    decltype(&::curl_share_init) share_init = nullptr;
    decltype(&::curl_share_setopt) share_setopt = nullptr;
    decltype(&::curl_share_cleanup) share_cleanup = nullptr;
    decltype(&::curl_getdate) getdate = nullptr;
    decltype(&::curl_version_info) version_info = nullptr;
};

// The library the headers were built against, by the name its ABI is installed under.
inline constexpr char const* CURL_LIBRARY_FILE = "libcurl.so.4";

// Loads `file` as the HTTP library, finds its functions and sets it up for the process. The error
// says what is missing.
[[nodiscard]] std::expected<CurlLibrary, std::string> load_curl(char const* file);

// The process's HTTP library, loaded on the first call from any thread; later calls return the
// first call's result.
[[nodiscard]] std::expected<CurlLibrary, std::string> const& curl();

} // namespace net
