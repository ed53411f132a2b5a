/*
 * Writes the error's number after the system's text, in the exact form that io_error_in reads
 * back.
 */
#include "core/error_text.h"

#include <cstring>

namespace core {

std::string io_error_text(std::error_code error)
{
    if (error.category() == std::system_category() || error.category() == std::generic_category())
        return std::string(std::strerror(error.value())) + " (os error " + std::to_string(error.value()) + ")";
    return error.message();
}

} // namespace core
