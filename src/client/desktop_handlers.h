#pragma once

#include "platform/environment.h"
#include "platform/scheme_handlers.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace client {

class MimeAppsList;

// The id of this program's own handler entry.
inline constexpr std::string_view OWN_HANDLER_ENTRY = "vask-game-links.desktop";

// URI-scheme handlers on a freedesktop desktop. The handler of scheme S is the first installed
// desktop entry that a "mimeapps.list" names for "x-scheme-handler/S" under "[Default
// Applications]", the lists read in the desktop's order (the user's configuration, the system's,
// then the data folders; a desktop's own list before the common one). This program's handler is
// an entry of its own in the user's applications folder that starts this executable with "--uri"
// and the link; taking and giving back schemes edits only the user's "mimeapps.list", as a whole
// and replaced atomically, and leaves a damaged one as it is.
class DesktopSchemeHandlers final : public platform::SchemeHandlers {
public:
    DesktopSchemeHandlers(platform::Environment const&, std::filesystem::path own_exe);

    std::optional<std::string> default_handler(std::string_view scheme) const override;
    bool is_own(std::string_view handler) const override;
    bool own_handler_current() const override;
    bool exists(std::string_view handler) const override;
    std::expected<void, std::string> take(std::vector<std::string> const& schemes) override;
    std::expected<void, std::string> give_back(std::vector<platform::SchemeReturn> const&) override;

    // "mimeapps.list" in the user's configuration folder; none when there is no such folder.
    [[nodiscard]] std::optional<std::filesystem::path> user_list_file() const;
    // This program's handler entry in the user's applications folder; none without a data folder.
    [[nodiscard]] std::optional<std::filesystem::path> own_entry_file() const;

private:
    platform::Environment const& m_environment;
    std::filesystem::path m_own_exe;

    [[nodiscard]] std::optional<std::string> resolve(
        std::string_view type, std::filesystem::path const& user_list, MimeAppsList const* edited_user_list) const;
    [[nodiscard]] std::string own_exec() const;
};

// The handlers of this user's desktop, for this executable.
[[nodiscard]] platform::SchemeHandlers& user_scheme_handlers();

} // namespace client
