/*
 * Handles one call from a page's script: reads the command and payload from the message, checks
 * that the page may call, and routes the command either to the shell's own commands or to the
 * program's command handler. Refusals and results go through the same Answer, which may be kept
 * past the handler's return. Only its first call counts, and the envelope is posted to the main
 * thread, where the script's reply is completed.
 */
#include "manifest/capability.h"
#include "shell/shell_state.h"

#include <jsc/jsc.h>

namespace shell::detail {

namespace {

// Keeps the page's reply object until the answer is given; answers on the main thread only.
struct PendingReply {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::atomic<bool> answered { false };

    // Takes its own reference to both objects, since the answer may come after the message handler
    // has returned.
    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r))
        , context(JSC_CONTEXT(g_object_ref(c)))
    { }
    ~PendingReply()
    {
        webkit_script_message_reply_unref(reply);
        g_object_unref(context);
    }
    // A copy would release the same two references a second time.
    PendingReply(PendingReply const&) = delete;
    PendingReply& operator=(PendingReply const&) = delete;
};

// Copies of the returned Answer share one PendingReply, so the flag holds across them and the
// references last until the final copy and the posted task are gone. The shell is held weakly;
// once it has gone, an answer is dropped silently.
Answer make_answer(ShellState& state, WebKitScriptMessageReply* reply, JSCContext* context)
{
    auto pending = std::make_shared<PendingReply>(reply, context);
    std::weak_ptr<ShellState> weak = state.shared_from_this();
    return [pending, weak](bool ok, std::string text) {
        // The exchange sets the flag and reads its old value in one step, so of two racing calls
        // just one goes on.
        if (pending->answered.exchange(true))
            return;
        auto self = weak.lock();
        if (!self)
            return;
        // Answers within the call and answers of tasks alike reach the page from the main thread,
        // after the handler has returned.
        self->post_to_main([pending, envelope = reply_envelope(ok, text)] {
            JSCValue* value = jsc_value_new_string(pending->context, envelope.c_str());
            webkit_script_message_reply_return_value(pending->reply, value);
            g_object_unref(value);
        });
    };
}

// Gives an empty string when the property is missing or is not a string, so a message without
// "cmd" goes on with an empty command name.
std::string string_property(JSCValue* object, char const* name)
{
    JSCValue* value = jsc_value_object_get_property(object, name);
    std::string text;
    if (jsc_value_is_string(value)) {
        char* raw = jsc_value_to_string(value);
        text = raw;
        g_free(raw);
    }
    g_object_unref(value);
    return text;
}

// Typed arrays become raw bytes, an absent payload becomes JSON null, and anything else goes
// through JSON text and the strict parser. On failure error is filled and the result stays null,
// so the caller must test error first.
std::variant<core::json::Value, RawBytes> payload_of(JSCValue* message, std::string& error)
{
    JSCValue* payload = jsc_value_object_get_property(message, "payload");
    std::variant<core::json::Value, RawBytes> result = core::json::Value { nullptr };
    if (jsc_value_is_typed_array(payload)) {
        gsize elements = 0;
        auto* data = static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(payload, &elements));
        // The length in bytes, not in elements: a Uint16Array of 3 elements has 6 bytes, and the
        // copy below counts in bytes. It copies because the memory belongs to the page's array.
        auto bytes = jsc_value_typed_array_get_size(payload);
        result = data ? RawBytes(data, data + bytes) : RawBytes {};
    } else if (!jsc_value_is_undefined(payload)) {
        char* json = jsc_value_to_json(payload, 0);
        if (!json) {
            error = "The arguments are not JSON.";
        } else {
            auto parsed = core::json::parse_strict(json);
            g_free(json);
            if (parsed)
                result = std::move(*parsed);
            else
                error = "The arguments are not JSON: " + parsed.error();
        }
    }
    g_object_unref(payload);
    return result;
}

} // namespace

void handle_message(ShellState& state, WebWindow& window, JSCValue* message, WebKitScriptMessageReply* reply)
{
    auto answer = make_answer(state, reply, jsc_value_get_context(message));
    if (!jsc_value_is_object(message)) {
        answer(false, "The message is not a command call.");
        return;
    }
    auto command = string_property(message, "cmd");
    // The label is the window of the view that received the message; the page's word is not asked.
    auto const& label = window.spec.label;
    // A page that is not ours (another origin, however it got there) may call nothing at all.
    char const* uri = webkit_web_view_get_uri(window.view);
    // A view without an address counts as foreign. The label must also still lead to this very
    // window, not to another one registered under it.
    bool own_page = uri && is_own_origin(uri) && state.find(label) == &window;
    if (!own_page) {
        answer(false, "Command " + command + " not allowed by ACL");
        return;
    }
    // Decoded only after the origin check, so a foreign page's arguments are not parsed.
    std::string error;
    auto payload = payload_of(message, error);
    if (!error.empty()) {
        answer(false, error);
        return;
    }

    if (manifest::is_shell_command(command)) {
        // This capability check covers shell commands alone; other names go straight to the
        // handler below.
        if (auto allowed = manifest::check_shell_command(state.config.capability, label, own_page, command); !allowed) {
            answer(false, allowed.error());
            return;
        }
        // Null when the payload was raw bytes; the command then gets an empty object. An absent
        // payload arrives as JSON null instead.
        auto const* args = std::get_if<core::json::Value>(&payload);
        core::json::Value empty { core::json::Object {} };
        run_shell_command(state, window, command, args ? *args : empty, answer);
        return;
    }

    if (!state.hooks.command_handler) {
        answer(false, "Command " + command + " not found");
        return;
    }
    // Reply gets a copy of the answer, so the local one still works for the refusal below. Should
    // the handler answer and yet return false, the shared flag drops the second answer.
    InvokeRequest request { command, std::move(payload), Reply(answer), state.shared_from_this() };
    if (!state.hooks.command_handler(std::move(request)))
        answer(false, "Command " + command + " not found");
}

} // namespace shell::detail
