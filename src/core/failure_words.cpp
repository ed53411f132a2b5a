/*
 * Chooses the player's words for an error that comes as a code or as the end of a message. Both
 * failure_words overloads ask own_words first and fall back on the text they have. The message
 * form relies on the ending that io_error_text writes: io_error_in reads the number from it, and
 * the same text is then rebuilt to find where the message's own part stops.
 */
#include "core/failure_words.h"

#include "core/error_text.h"

#include <cerrno>
#include <charconv>

namespace core {

namespace {

std::optional<std::string> own_words(std::error_code error)
{
    // Other categories number their errors in their own way, so an equal value there would pick
    // the wrong words.
    if (error.category() == std::system_category() || error.category() == std::generic_category()) {
        switch (error.value()) {
        case ENOSPC:
        case EDQUOT:
            return "the disk is full. Free some space on it and try again.";
        case EROFS:
            return "the disk is read-only. Make it writable and try again.";
        case EACCES:
        case EPERM:
            return "access to it is denied. Give your user access to it and try again.";
        case ENAMETOOLONG:
            return "a name there is too long for this system.";
        case EIO:
            return "the disk reported a read or write error. Check the disk and try again.";
        case EMFILE:
        case ENFILE:
            return "too many files are open. Close some programs and try again.";
        case ELOOP:
            // Met only where Vask reaches its own folders without following links.
            return "it, or a folder on the way to it, is a link, which Vask doesn't follow there. Put the folder "
                   "that the link points to in the link's place and try again.";
        default:
            break;
        }
    }
    return std::nullopt;
}

} // namespace

std::string failure_words(std::error_code error)
{
    return own_words(error).value_or(io_error_text(error) + ".");
}

std::optional<std::error_code> io_error_in(std::string_view message)
{
    constexpr std::string_view OPENING = " (os error ";
    if (!message.ends_with(')'))
        return std::nullopt;
    // The last match counts, as the message may quote another error earlier on.
    auto const at = message.rfind(OPENING);
    if (at == std::string_view::npos)
        return std::nullopt;
    // For "x (os error 28)", 15 characters long, at is 1 and the opening takes 11, so 2 characters
    // are read from position 12: "28". The length can reach 0 but not wrap, since the opening
    // holds no closing bracket.
    auto const digits = message.substr(at + OPENING.size(), message.size() - 1 - at - OPENING.size());
    int value = 0;
    // Parsing stops at the first character that is no digit without failing, so the end is
    // compared as well: "28x" yields 28 but is turned away.
    auto const [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || failure != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return std::error_code(value, std::generic_category());
}

std::string failure_words(std::string_view message)
{
    if (auto error = io_error_in(message)) {
        if (auto words = own_words(*error)) {
            // What the message names before the error ("mods/a/mod.json: ") stays with the words.
            auto const system = io_error_text(*error);
            // "a: " followed by the system's text for 28 is cut back to "a: ", and the player's
            // words take the place of the rest.
            auto const named = message.ends_with(system) ? message.substr(0, message.size() - system.size()) : std::string_view();
            return std::string(named) + *words;
        }
    }
    return std::string(message) + (message.ends_with('.') ? "" : ".");
}

} // namespace core
