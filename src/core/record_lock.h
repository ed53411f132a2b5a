#pragma once

#include <mutex>
#include <string_view>

namespace core {

// Serialises load-change-save sequences on one data-folder file within this process, so that two
// commands changing "perf.json" at the same time both keep their change. Hold the lock from the
// load to the end of the save; the atomic write itself needs no lock.
[[nodiscard]] std::unique_lock<std::mutex> lock_record(std::string_view file_name);

} // namespace core
