/*
 * Registers a handler for the vask URI scheme and answers its requests from memory. serve_asset
 * refuses foreign origins, hands the /picture path to serve_picture, and otherwise looks the path
 * up in the configured table and decompresses the entry. Table files are answered before the
 * handler returns, while a picture is answered later through a callback, so that path holds its
 * own reference to the request. Both routes end in finish_with_bytes on success and in
 * finish_with_error on failure.
 */
#include "manifest/assets.h"
#include "platform/percent_decode.h"
#include "shell/shell_state.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <charconv>
#include <cstdint>

// The "vask" scheme: every page and file of the front end, served from the embedded table and
// never from disk, with the security policy on every HTML answer.
namespace shell::detail {

namespace {

// The code travels in a GError, so the page sees a failed load rather than a response with that
// HTTP status. WebKit keeps its own copy of the error, which is why it is freed here.
void finish_with_error(WebKitURISchemeRequest* request, int code, char const* message)
{
    GError* error = g_error_new_literal(g_quark_from_static_string("vask-scheme"), code, message);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// Hands the bytes to WebKit without copying them: the GBytes points into the string, and a
// heap-held shared_ptr keeps that string alive until the last reference to the GBytes goes. The
// response takes over the headers, so callers must not free them.
void finish_with_bytes(
    WebKitURISchemeRequest* request, std::shared_ptr<std::string const> bytes, std::string const& type, SoupMessageHeaders* headers)
{
    // Read before the move on the next line, which leaves bytes null.
    auto size = bytes->size();
    auto* held = new std::shared_ptr<std::string const>(std::move(bytes));
    GBytes* body = g_bytes_new_with_free_func(
        (*held)->data(), size, [](gpointer p) { delete static_cast<std::shared_ptr<std::string const>*>(p); }, held);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    // The stream holds its own reference to the body, and the response in turn to the stream, so
    // each local one is dropped once it has been passed on.
    g_bytes_unref(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

// "/picture?address=…&size=…": the picture at that address, from the program's picture source,
// scaled to the size when one is given.
void serve_picture(ShellState& state, WebKitURISchemeRequest* request, std::string_view address)
{
    constexpr std::string_view KEY = "?address=";
    constexpr std::string_view SIZE_KEY = "&size=";
    auto const query = address.find('?');
    // A fragment is not part of the query. Without a '#', find gives npos and the minimum becomes
    // the length; a '?' that stands only after the '#' makes end smaller than query and is refused
    // below.
    auto const end = std::min(address.find('#'), address.size());
    if (!state.hooks.picture_source || query == std::string_view::npos || end < query
        || address.substr(query, KEY.size()) != KEY) {
        finish_with_error(request, 404, "Not found");
        return;
    }
    // The address is percent-encoded, so the first "&" ends it.
    auto const start = query + KEY.size();
    // For "?address=a%26b&size=64" the address stops at the '&', giving "a%26b", which decodes to
    // "a&b"; the rest, "&size=64", is parsed below. Decoding before the split would cut the
    // address at its own '&'.
    auto const address_end = std::min(address.find('&', start), end);
    auto picture = platform::percent_decode(address.substr(start, address_end - start));
    // Stays 0 when the request names no size.
    std::uint32_t size = 0;
    if (address_end < end) {
        auto const digits = address.substr(address_end, end - address_end);
        auto const parsed = digits.starts_with(SIZE_KEY)
            ? std::from_chars(digits.data() + SIZE_KEY.size(), digits.data() + digits.size(), size)
            : std::from_chars_result { digits.data(), std::errc::invalid_argument };
        // The number must reach the end of the query: "&size=64px" stops at the 'p', "&size=" has
        // no digits and a value above 32 bits overflows, so all three are refused. So is a
        // parameter other than size in this place.
        if (parsed.ec != std::errc {} || parsed.ptr != digits.data() + digits.size()) {
            finish_with_error(request, 400, "The picture's size is not a whole number of pixels");
            return;
        }
    }
    // The request is answered on the main thread, whichever thread the reply comes from.
    g_object_ref(request);
    // Held weakly, so that a picture still being fetched does not keep the shell alive. The
    // reference taken above is needed because this function may return before the reply comes;
    // both paths of the callback drop it.
    std::weak_ptr<ShellState> weak = state.weak_from_this();
    state.hooks.picture_source(
        std::move(picture), size, [weak, request](std::expected<ServedPicture, std::string> reply) {
            auto self = weak.lock();
            if (!self) {
                // The shell is gone with its main loop; only the reference is left to drop.
                g_object_unref(request);
                return;
            }
            self->on_main([request, reply = std::move(reply)]() mutable {
                if (reply) {
                    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
                    finish_with_bytes(request, std::move(reply->bytes), reply->type, headers);
                } else {
                    finish_with_error(request, 502, reply.error().c_str());
                }
                g_object_unref(request);
            });
        });
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data)
{
    auto& state = *static_cast<ShellState*>(data);
    std::string address = webkit_uri_scheme_request_get_uri(request);
    if (!is_own_origin(address)) {
        finish_with_error(request, 404, "Not found");
        return;
    }
    // Checked before the table, so pictures can be served even when no assets are configured.
    if (manifest::request_path(address) == "/picture") {
        serve_picture(state, request, address);
        return;
    }
    if (!state.config.assets) {
        finish_with_error(request, 404, "Not found");
        return;
    }
    auto const& table = *state.config.assets;
    auto path = manifest::request_path(address);
    auto const* file = manifest::resolve_asset(table, path);
    if (!file) {
        finish_with_error(request, 404, "Not found");
        return;
    }
    auto bytes = manifest::decompress(*file);
    if (!bytes) {
        finish_with_error(request, 500, bytes.error().c_str());
        return;
    }
    auto type = std::string(manifest::content_type(file->path));
    // Created only after the last early return, since finish_with_bytes is what passes the headers
    // on to their new owner.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    if (type == "text/html") {
        // A view the state does not know skips this step but still gets the policy header.
        if (auto* window = state.find(webkit_uri_scheme_request_get_web_view(request)))
            give_font_stacks(state, *window);
        auto policy = manifest::page_policy(state.config.content_security_policy, table, file->path);
        soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    }
    finish_with_bytes(request, std::make_shared<std::string const>(std::move(*bytes)), type, headers);
}

} // namespace

void register_asset_scheme(ShellState& state)
{
    // The state is passed as a raw pointer with no destroy callback, so it must outlive every
    // request the context can deliver.
    webkit_web_context_register_uri_scheme(state.context, "vask", serve_asset, &state, nullptr);
    auto* security = webkit_web_context_get_security_manager(state.context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "vask");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vask");
}

} // namespace shell::detail
