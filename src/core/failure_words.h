#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// The words a player reads when a step on a file or folder fails: what went wrong and what to do
// about it, for a message that has named the file before them. The system's own text is left for
// errors a player has no part in.
namespace core {

// "the disk is full. Free some space on it and try again." for ENOSPC; `io_error_text` and a full
// stop for an error without words of its own. Starts in lower case, ends with a full stop.
[[nodiscard]] std::string failure_words(std::error_code);

// The error that an `io_error_text` at the end of `message` names ("... (os error 28)"), for a
// caller that has only the message of a step it called; nothing for any other message.
[[nodiscard]] std::optional<std::error_code> io_error_in(std::string_view message);

// `message` with the error it ends with in words ("mods/a/mod.json: the disk is full. ..."), or
// `message` itself with a full stop when it names none or one without words of its own: whatever
// it names before the error stays.
[[nodiscard]] std::string failure_words(std::string_view message);

} // namespace core
