#pragma once

#include "platform/process_start.h"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The key of this build's platform in the update feed: the system and the processor
// architecture, such as "linux-x86_64".
[[nodiscard]] std::string update_platform_key();

// Starts a downloaded and verified update package as its installer, in the passive install mode
// (progress only, no questions). Exactly the given bytes run: they are written, with exclusive
// creation, into a new folder that only the current user can reach, and started from there,
// detached. Any thread.
class UpdateInstaller {
public:
    virtual ~UpdateInstaller() = default;
    // Returns once the installer has started, or with the reason it could not be.
    [[nodiscard]] virtual std::expected<void, std::string> start(std::string_view package) = 0;
};

// An installer that makes its folders under `temp_root` and starts through `starter`.
[[nodiscard]] std::unique_ptr<UpdateInstaller> make_update_installer(
    ProcessStarter& starter, std::filesystem::path temp_root);

// The system's installer start: the system's temporary folder and process starter.
[[nodiscard]] UpdateInstaller& system_update_installer();

// The system's temporary folder, where the installer's folders are made.
[[nodiscard]] std::filesystem::path system_temp_folder();

// Removes the folders that earlier installs made under `temp_root`, with what they hold, but one
// that a live copy of the program holds (it is still writing the package) or that a process runs
// from (the installer itself, while it works). Only a folder the program can tell is its own goes:
// exactly a name it makes, this user's, readable by its owner alone and holding the package and
// nothing else (or nothing). A player's folder of a similar name, folders of other users and
// anything reached through a link are left alone.
void remove_earlier_update_folders(std::filesystem::path const& temp_root);

} // namespace platform
