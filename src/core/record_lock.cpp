/*
 * Hands out one mutex per file name, made on first use and kept from then on.
 */
#include "core/record_lock.h"

#include <map>
#include <memory>
#include <string>

namespace core {

std::unique_lock<std::mutex> lock_record(std::string_view file_name)
{
    static std::mutex table_mutex;
    static std::map<std::string, std::unique_ptr<std::mutex>, std::less<>> locks;
    std::mutex* lock;
    {
        std::lock_guard guard(table_mutex);
        auto it = locks.find(file_name);
        if (it == locks.end())
            it = locks.emplace(std::string(file_name), std::make_unique<std::mutex>()).first;
        lock = it->second.get();
    }
    // Locked after the table's guard is gone, so waiting for one file doesn't hold up others.
    return std::unique_lock(*lock);
}

} // namespace core
