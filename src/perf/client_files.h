#pragma once

#include "platform/folder_tree.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// Reading and writing files that the program does not own: the game client's settings files and
// the flag sets the user picks. Any thread.
namespace perf {

// Far above any settings or flag file; a larger file is refused rather than read into memory.
inline constexpr std::size_t MAX_CLIENT_FILE_BYTES = 8 * 1024 * 1024;

// The whole file. Only a regular file is read, and opening never waits (a pipe placed under the
// file's name cannot hang the caller); a file over `limit` bytes fails with EFBIG. The bytes are
// not checked for UTF-8 here.
[[nodiscard]] std::expected<std::string, std::error_code> read_outside_file(
    std::filesystem::path const&, std::size_t limit = MAX_CLIENT_FILE_BYTES);

// Replaces a file of the game client whole through a temporary sibling and a move, so the client
// (or a crash) never meets a half-written file, and no link below the client's folder is followed.
// An existing file that this user may not write is refused as an in-place write would refuse it,
// so a file the user locked stays as it is. Temporaries of this file that an earlier run left are
// removed first. The message is the failed step's system error text.
[[nodiscard]] std::expected<void, std::string> replace_client_file(
    platform::TreePath const&, std::string_view bytes);

} // namespace perf
