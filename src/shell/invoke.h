#pragma once

#include "core/json_value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// What the window shell hands to the program's command handler for one request of a web view,
// and how the handler answers it. The shell knows no command; the handler knows no window.
namespace shell {

// The running application as seen from the calling web view. Safe to call from any thread:
// events are posted to the main thread and delivered to every web view there.
class AppHandle {
public:
    virtual ~AppHandle() = default;
    [[nodiscard]] virtual std::string version() const = 0;
    // `payload` is compact JSON text; it reaches the pages as a value, never as script text.
    virtual void emit(std::string_view event, std::string payload) = 0;
};

// The reply channel of one request: takes exactly one answer, from any thread. A second answer
// is ignored; the shell is told of a channel dropped without an answer so that no page call
// hangs for ever.
class Reply {
public:
    // `ok` true: `text` is the result as compact JSON text. `ok` false: `text` is the message.
    using Sink = std::function<void(bool ok, std::string text)>;

    explicit Reply(Sink sink);
    Reply(Reply&&) noexcept;
    Reply& operator=(Reply&&) noexcept;
    Reply(Reply const&) = delete;
    Reply& operator=(Reply const&) = delete;
    ~Reply();

    void resolve(std::string json_text);
    void reject(std::string message);
    // Gives the request back unanswered (the command name was not known); the shell answers it.
    void release();
    [[nodiscard]] bool answered() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

using RawBytes = std::vector<std::uint8_t>;

struct InvokeRequest {
    std::string command;
    std::variant<core::json::Value, RawBytes> payload;
    Reply reply;
    std::shared_ptr<AppHandle> app;
};

// Answers or starts the command and returns true, or returns false for a name it does not know
// (the shell then answers "Command {} not found"). Called on the main thread.
using CommandHandler = std::function<bool(InvokeRequest)>;

} // namespace shell
