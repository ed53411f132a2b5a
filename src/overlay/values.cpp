/*
 * Defines the shared atomics and routes both calls below through one wake object, so a writer's
 * wake reaches the thread that rests on it.
 */
#include "overlay/values.h"

#include "core/wake.h"

namespace overlay {

std::atomic<bool> crosshair_enabled { false };
std::atomic<bool> panel_visible { false };
std::atomic<std::int64_t> preview_until { 0 };
std::atomic<bool> preview_panel { false };
std::atomic<std::uint32_t> latest_ping { 0 };
std::atomic<bool> latest_ping_direct { false };

namespace {

core::Wake overlay_wake;

} // namespace

void wake_overlay()
{
    overlay_wake.wake();
}

void rest_overlay(std::chrono::milliseconds longest)
{
    overlay_wake.rest(longest);
}

} // namespace overlay
