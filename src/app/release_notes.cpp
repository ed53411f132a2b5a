/*
 * Answers the page's questions about the running version's notes and remembers which version's
 * notes were seen. The two commands meet in SEEN_VERSION_FILE: release_info only reads it, and its
 * "unseen" stays true until release_seen has stored the same version.
 */
#include "app/general_commands.h"

#include "core/state_files.h"

namespace app {

std::string_view const RELEASE_NOTES
    = "# Vask 0.2.0 \u2014 Preview\n"
      "\n"
      "- Vask accounts with verified email and private setup transfer.\n"
      "- Free usage protection that pauses cloud requests at conservative limits.\n"
      "- Signed updates, an installer and a repeatable release command.\n"
      "- Expanded skybox and cursor libraries.\n"
      "- Search, filtering, renaming and portable ZIP export for installed mods.\n"
      "- Safer pack imports and clearer restore failures.\n"
      "- Session recovery and single-instance launch handling.\n"
      "\n"
      "Public email signup is prepared but remains owner-only until a sending domain is "
      "verified. All local launcher features work without signing in.\n";

CommandResult release_info(std::string_view version)
{
    // A missing or unreadable file reads as the empty text, which differs from every version.
    bool const unseen = core::read_data_string(SEEN_VERSION_FILE) != version;
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    reply["version"] = std::string(version);
    reply["notes"] = std::string(RELEASE_NOTES);
    // The texts are compared for equality, not order: with "0.1.0" stored, "0.2.0" is unseen, and
    // after release_seen("0.2.0") going back to "0.1.0" is unseen again.
    reply["unseen"] = unseen;
    return reply;
}

CommandResult release_seen(std::string_view version)
{
    if (auto written = core::write_data_json(SEEN_VERSION_FILE, version); !written)
        return std::unexpected(written.error());
    // Success has nothing to tell, so the reply is JSON null.
    return nullptr;
}

} // namespace app
