#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

// Writing a file at a path the user chose (a mod export, a flag set). Any thread.
namespace core {

// Replaces the file whole: the bytes go to a new temporary sibling, which is then moved over the
// chosen name. A link at that name is replaced, never followed, and a file that shares its bytes
// with another name elsewhere (a hard link) keeps them there, so the write changes nothing but the
// chosen name, wherever links point. Where the folder takes no new file but the chosen file may be
// written, the file is written in place, and only when it is a regular file with no other name.
// The message is the failed step's system error text.
[[nodiscard]] std::expected<void, std::string> write_chosen_file(std::filesystem::path const&, std::string_view bytes);

} // namespace core
