#include "core/grouped_number.h"

namespace core {

std::string grouped_number(std::uint64_t value)
{
    // Built forwards: GCC 12 warns of a wild copy (-Wrestrict) in std::string::insert inlined here.
    auto const digits = std::to_string(value);
    std::string grouped;
    grouped.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped.push_back(',');
        grouped.push_back(digits[i]);
    }
    return grouped;
}

} // namespace core
