#pragma once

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
// every message of a later start.
class InstanceGuard {
public:
    virtual ~InstanceGuard() = default;
};

struct InstanceHandedOver { };

using InstanceCallback = std::function<void(InstanceMessage)>;

// Becomes the running copy for `key` (an InstanceGuard), or, when another copy already is,
// hands it `message` and returns InstanceHandedOver. Fails only when neither can be done.
[[nodiscard]] std::expected<std::variant<std::unique_ptr<InstanceGuard>, InstanceHandedOver>, std::string>
acquire_single_instance(std::string const& key, InstanceMessage const& message, InstanceCallback callback);

} // namespace platform
