#pragma once

#include "core/file_change.h"
#include "platform/folder_tree.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace cloud {

// The system facts and moves that loading and undoing a cloud copy depend on, in one place so
// that tests can start the game client at any moment or make any one move fail. The defaults
// are the real system's.
struct SyncSteps {
    // Whether the game client runs: it holds the mods' files open and rewrites its settings.
    std::function<bool()> client_running;
    // Moves a file or folder within the data folder; every move of a load or an undo goes through it.
    core::Mover move;
    // Nanoseconds since the Unix epoch, naming the staging and backup folders.
    std::function<std::uint64_t()> nanos;
};

[[nodiscard]] SyncSteps system_sync_steps();

// The time stamp that names a load's or undo's folders, in decimal; fails when the clock reads a
// time before 1970, which would name every folder alike.
[[nodiscard]] std::expected<std::string, std::string> folder_stamp(SyncSteps const&);

// `prefix` and the stamp (digits), or the first greater number, that names nothing in `folder` yet:
// a clock that repeats an instant, or has been set back, never makes a load or an undo meet the
// folder of an earlier one.
[[nodiscard]] platform::TreePath free_stamped_place(
    platform::TreePath const& folder, std::string_view prefix, std::string const& stamp);

// The four items that make up a setup in the data folder, always handled in this order.
inline constexpr char const* SETUP_ITEMS[] = { "settings.json", "perf.json", "overlay.json", "mods" };

} // namespace cloud
