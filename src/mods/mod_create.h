#pragma once

#include "mods/mod_commands.h"
#include "mods/user_file_mods.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace mods {

// Makes one new mod of the creation kind `kind` (compared exactly) and puts it into force;
// answers the apply report. A `path` left out names no file. With no client installed the kinds
// made from the client's own files ("font", "smooth") are refused before anything is made; every
// other kind is made and kept enabled, and answers "Roblox isn't installed.". `steps_done` (may be
// empty) hears how far the making has come, for the kinds that take long enough to tell: a sky from
// pictures tells its six faces.
[[nodiscard]] CommandResult mod_create(std::string_view kind, std::optional<std::string> const& preset,
    std::optional<std::string> const& path, std::optional<std::string> const& name,
    std::optional<std::map<std::string, std::string>> const& faces, StepsDone const& steps_done = {});

} // namespace mods
