#pragma once

#include <cstdint>
#include <string>

namespace core {

// A number as messages give it to players: 67108864 as "67,108,864".
[[nodiscard]] std::string grouped_number(std::uint64_t value);

} // namespace core
