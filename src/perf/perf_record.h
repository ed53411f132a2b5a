#pragma once

#include "core/records.h"

#include <expected>
#include <functional>
#include <string>

namespace perf {

// Loads "perf.json", lets `change` edit the record and saves it whole, holding the record's lock
// throughout so that two commands changing it at once both keep their change. The message is the
// save's system error text.
[[nodiscard]] std::expected<void, std::string> update_perf(std::function<void(core::Perf&)> const& change);

} // namespace perf
