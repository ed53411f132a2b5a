#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace platform {

// What a second start hands to the running copy.
struct InstanceMessage {
    std::string working_folder;
    std::vector<std::string> args; // the program path first
    bool operator==(InstanceMessage const&) const = default;
};

// The wire form: the fields separated by NUL bytes (no argument can hold one).
[[nodiscard]] std::string encode_instance_message(InstanceMessage const&);
[[nodiscard]] std::expected<InstanceMessage, std::string> decode_instance_message(std::string_view);

// Held by the running copy for its whole life; calls its callback on a thread of its own for
// every message of a later start, and tells that start the callback's answer.
class InstanceGuard {
public:
    virtual ~InstanceGuard() = default;
};

struct InstanceHandedOver { };

// Whether the running copy takes the later start on (shows its window for it); false while it is
// ending, so that the later start does not end in nothing. May block its thread briefly.
using InstanceCallback = std::function<bool(InstanceMessage)>;

// How long a later start waits for the running copy's answer, and for an ending copy to go.
inline constexpr std::chrono::seconds INSTANCE_ANSWER_LIMIT { 5 };
inline constexpr std::chrono::seconds INSTANCE_ENDING_LIMIT { 15 };

// Becomes the running copy for `key` (an InstanceGuard), or, when another copy already is,
// hands it `message` and returns InstanceHandedOver once that copy has taken it on. A running
// copy that is ending says so; this start then waits for it to go and becomes the running copy
// itself. A copy that does not answer in time (busy, or of an earlier version that never
// answers) counts as having taken it. Fails only when neither can be done.
[[nodiscard]] std::expected<std::variant<std::unique_ptr<InstanceGuard>, InstanceHandedOver>, std::string>
acquire_single_instance(std::string const& key, InstanceMessage const& message, InstanceCallback callback);

} // namespace platform
