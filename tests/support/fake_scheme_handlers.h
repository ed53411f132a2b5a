#pragma once

#include "platform/scheme_handlers.h"

#include <map>
#include <set>

namespace test {

// A desktop's scheme handlers in memory. The test sets each scheme's default handler and which
// handlers exist; `take` and `give_back` change them as the desktop would, or fail with
// `refusal` when one is set. `given_back` holds what the last `give_back` was handed.
struct FakeSchemeHandlers final : platform::SchemeHandlers {
    std::string own = "vask-game-links.desktop";
    std::map<std::string, std::string> defaults; // scheme → handler
    std::set<std::string> installed;
    bool own_installed = false;
    bool own_starts_this_program = true;
    std::optional<std::string> refusal;
    std::vector<platform::SchemeReturn> given_back;

    std::optional<std::string> default_handler(std::string_view scheme) const override
    {
        auto found = defaults.find(std::string(scheme));
        return found == defaults.end() ? std::nullopt : std::optional(found->second);
    }
    bool is_own(std::string_view handler) const override { return handler == own; }
    bool own_handler_current() const override { return own_installed && own_starts_this_program; }
    bool exists(std::string_view handler) const override
    {
        return installed.contains(std::string(handler)) || (handler == own && own_installed);
    }
    std::expected<void, std::string> take(std::vector<std::string> const& schemes) override
    {
        if (refusal)
            return std::unexpected(*refusal);
        own_installed = true;
        own_starts_this_program = true;
        for (auto const& scheme : schemes)
            defaults[scheme] = own;
        return {};
    }
    std::expected<void, std::string> give_back(std::vector<platform::SchemeReturn> const& returns) override
    {
        given_back = returns;
        if (refusal)
            return std::unexpected(*refusal);
        for (auto const& given : returns) {
            if (given.handler)
                defaults[given.scheme] = *given.handler;
            else
                defaults.erase(given.scheme);
        }
        own_installed = false;
        return {};
    }
};

} // namespace test
