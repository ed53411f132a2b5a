#include "app/status_push.h"

#include "client/status.h"

#include <mutex>

namespace app {

namespace {

std::mutex listener_mutex;
std::weak_ptr<shell::AppHandle> listener;

} // namespace

void push_status_to(std::weak_ptr<shell::AppHandle> app)
{
    std::lock_guard lock(listener_mutex);
    listener = std::move(app);
}

void push_status()
{
    std::shared_ptr<shell::AppHandle> app;
    {
        std::lock_guard lock(listener_mutex);
        app = listener.lock();
    }
    if (!app)
        return;
    app->post_to_main([weak = std::weak_ptr<shell::AppHandle>(app)] {
        if (auto const handle = weak.lock())
            handle->emit("status", client::status()->dump());
    });
}

} // namespace app
