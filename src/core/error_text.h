#pragma once

#include <string>
#include <system_error>

namespace core {

// "No such file or directory (os error 2)" for a system error; the error's own text otherwise.
[[nodiscard]] std::string io_error_text(std::error_code);

} // namespace core
