#pragma once

#include <mutex>
#include <string_view>

namespace core {

// Serialises load-change-save sequences on one data-folder file within this process, so that two
// commands changing "perf.json" at the same time both keep their change. Hold the lock from the
// load to the end of the save; the atomic write itself needs no lock. It comes last in the order of
// the program's locks (core/data_folder_lock.h): take no other lock while holding it.
[[nodiscard]] std::unique_lock<std::mutex> lock_record(std::string_view file_name);

} // namespace core
