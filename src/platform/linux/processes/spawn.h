#pragma once

#include "platform/process_start.h"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <spawn.h>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The one way this platform layer starts another program: posix_spawn with an argument vector,
// never a shell; a new session; the signal state reset; descriptors 3 and up closed in the child;
// the child reaped by a thread of its own, so it never lingers as a zombie. Any thread.
namespace platform::detail {

struct Spawn {
    std::filesystem::path program; // absolute, or relative to this process's folder
    std::vector<std::string> argv; // argv[0] first
    std::optional<std::filesystem::path> working_folder;
    int nice = 0; // added to ours; a value the system refuses is ignored
    StandardStreams streams = StandardStreams::Inherited;
};

// Sets `attributes` so that the child starts with no signal blocked and every signal at its
// default action (threads of this program may block or ignore signals), with `flags` besides.
// 0, or the error of the call that failed.
[[nodiscard]] int reset_child_signals(posix_spawnattr_t& attributes, short flags = 0);

// Called on the reaping thread, once, with the child's wait status when it has ended.
using ChildEnded = std::function<void(int wait_status)>;

// Returns once the child exists (or could not be created). `ended`, when given, hears how it ended.
[[nodiscard]] std::expected<void, std::error_code> spawn_detached(Spawn const&, ChildEnded ended = {});

// The executable file that running `name` would find through PATH, as a shell would; nothing
// when there is none.
[[nodiscard]] std::optional<std::filesystem::path> find_on_path(std::string_view name);

} // namespace platform::detail
