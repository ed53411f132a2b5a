#pragma once

#include "platform/hotkey_text.h"

#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace platform {

enum class HotkeyState { Pressed, Released };

// The system-wide hotkey service: starts with no hotkey; calls its one handler for every press and
// every release of a registered hotkey, never for the key repeats of a held one. The handler runs
// on the service's own thread. Methods are safe from any thread.
class HotkeyService {
public:
    using Handler = std::function<void(Hotkey const&, HotkeyState)>;
    virtual ~HotkeyService() = default;
    // Fails with a sentence when the hotkey cannot be had (another program holds it, no display).
    [[nodiscard]] virtual std::expected<void, std::string> register_hotkey(Hotkey const&) = 0;
    virtual void unregister_hotkey(Hotkey const&) = 0;
    virtual void unregister_all() = 0;
    [[nodiscard]] virtual bool is_registered(Hotkey const&) const = 0;
};

// The service of this system (X11 key grabs). Without a display every registration is refused.
[[nodiscard]] std::unique_ptr<HotkeyService> make_hotkey_service(HotkeyService::Handler);

} // namespace platform
