/*
 * Keeps hotkeys as text in memory, so that a test can compare them with plain strings. Requests go
 * into `calls` whatever comes of them, while `registered` holds only the hotkeys in force.
 */
#pragma once

#include "platform/hotkey_service.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace test {

// Hotkeys by their canonical texts ("Ctrl+Shift+KeyB"); `calls` records every change asked of it.
struct FakeHotkeys final : platform::HotkeyService {
    std::set<std::string> refused; // hotkeys the "system" will not give
    std::vector<std::string> registered;
    std::vector<std::string> calls;

    std::expected<void, std::string> register_hotkey(platform::Hotkey const& hotkey) override
    {
        auto text = platform::hotkey_text(hotkey);
        calls.push_back("register " + text);
        if (refused.contains(text))
            return std::unexpected(std::string("another program holds it"));
        // A hotkey registered twice is listed twice here; a single unregister_hotkey then erases
        // both entries.
        registered.push_back(text);
        return {};
    }
    void unregister_hotkey(platform::Hotkey const& hotkey) override
    {
        // Logged even when the hotkey was never registered, in which case the erase below changes
        // nothing.
        calls.push_back("unregister " + platform::hotkey_text(hotkey));
        std::erase(registered, platform::hotkey_text(hotkey));
    }
    void unregister_all() override
    {
        calls.push_back("unregister all");
        registered.clear();
    }
    bool is_registered(platform::Hotkey const& hotkey) const override
    {
        return std::find(registered.begin(), registered.end(), platform::hotkey_text(hotkey)) != registered.end();
    }
};

} // namespace test
