/*
 * Replaces the system-wide hotkey with the one a text describes, giving up the old ones before the
 * text is even parsed, and words each failure through one lambda so that all name the refused
 * text.
 */
#include "overlay/hotkey.h"

#include "platform/system_words.h"

namespace overlay {

std::expected<void, std::string> register_overlay_hotkey(platform::HotkeyService* service, std::string_view text)
{
    auto refused = [&](std::string const& why) {
        return std::unexpected(std::string(platform::words::HOTKEY_REFUSER) + " refused \"" + std::string(text)
            + "\" as a hotkey: " + why);
    };
    if (!service)
        return refused("there is no hotkey service");
    service->unregister_all();
    auto hotkey = platform::parse_hotkey(text);
    if (!hotkey)
        return refused(hotkey.error());
    if (auto registered = service->register_hotkey(*hotkey); !registered)
        return refused(registered.error());
    return {};
}

} // namespace overlay
