/*
 * Loads, edits and saves the performance record under one lock, held until the save returns.
 */
#include "perf/perf_record.h"

#include "core/record_lock.h"

namespace perf {

std::expected<void, std::string> update_perf(std::function<void(core::Perf&)> const& change)
{
    auto lock = core::lock_record(core::PERF_FILE);
    auto perf = core::load_perf();
    change(perf);
    return core::save_perf(perf);
}

} // namespace perf
