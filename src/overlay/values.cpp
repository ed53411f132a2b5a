#include "overlay/values.h"

#include <condition_variable>
#include <mutex>

namespace overlay {

std::atomic<bool> crosshair_enabled { false };
std::atomic<bool> panel_visible { false };
std::atomic<std::int64_t> preview_until { 0 };
std::atomic<bool> preview_panel { false };
std::atomic<std::uint32_t> latest_ping { 0 };
std::atomic<bool> latest_ping_direct { false };

namespace {

std::mutex wake_mutex;
std::condition_variable wake_signal;
bool woken = false;

} // namespace

void wake_overlay()
{
    {
        std::lock_guard const lock(wake_mutex);
        woken = true;
    }
    wake_signal.notify_all();
}

void rest_overlay(std::chrono::milliseconds longest)
{
    std::unique_lock lock(wake_mutex);
    wake_signal.wait_for(lock, longest, [] { return woken; });
    woken = false;
}

} // namespace overlay
