#include "manifest/assets.h"
#include "shell/shell_state.h"

#include <libsoup/soup.h>

// The "vask" scheme: every page and file of the front end, served from the embedded table and
// never from disk, with the security policy on every HTML answer.
namespace shell::detail {

namespace {

void finish_with_error(WebKitURISchemeRequest* request, int code, char const* message)
{
    GError* error = g_error_new_literal(g_quark_from_static_string("vask-scheme"), code, message);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

void serve_asset(WebKitURISchemeRequest* request, gpointer data)
{
    auto& state = *static_cast<ShellState*>(data);
    std::string address = webkit_uri_scheme_request_get_uri(request);
    if (!is_own_origin(address) || !state.config.assets) {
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
    auto size = bytes->size();
    auto* held = new std::string(std::move(*bytes));
    GBytes* body = g_bytes_new_with_free_func(
        held->data(), held->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, held);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    g_bytes_unref(body);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    g_object_unref(stream);
    auto type = std::string(manifest::content_type(file->path));
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    webkit_uri_scheme_response_set_status(response, 200, nullptr);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    if (type == "text/html") {
        auto policy = manifest::page_policy(state.config.content_security_policy, table, file->path);
        soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
    }
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
}

} // namespace

void register_asset_scheme(ShellState& state)
{
    webkit_web_context_register_uri_scheme(state.context, "vask", serve_asset, &state, nullptr);
    auto* security = webkit_web_context_get_security_manager(state.context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "vask");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "vask");
}

} // namespace shell::detail
