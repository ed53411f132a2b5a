#include "app/status_push.h"

#include "app/client_return.h"
#include "client/status.h"
#include "core/unfinished_changes.h"

#include <functional>
#include <mutex>

namespace app {

namespace {

std::mutex listener_mutex;
std::weak_ptr<shell::AppHandle> listener;

// Runs `send` on the main thread with the application, when one listens.
void post_to_listener(std::function<void(shell::AppHandle&)> send)
{
    std::shared_ptr<shell::AppHandle> app;
    {
        std::lock_guard lock(listener_mutex);
        app = listener.lock();
    }
    if (!app)
        return;
    app->post_to_main([weak = std::weak_ptr<shell::AppHandle>(app), send = std::move(send)] {
        if (auto const handle = weak.lock())
            send(*handle);
    });
}

} // namespace

void push_status_to(std::weak_ptr<shell::AppHandle> app)
{
    std::lock_guard lock(listener_mutex);
    listener = std::move(app);
}

std::expected<nlohmann::ordered_json, std::string> status_reply()
{
    auto reply = client::status();
    if (!reply)
        return reply;
    client_return().seen(reply->value("installed", false));
    // What a start (or a change since) could not finish in the data folder, which the window says
    // for as long as it waits: a player who starts Vask from the menu sees no standard error.
    (*reply)["dataProblems"] = core::unfinished_change_problems();
    return reply;
}

void push_status()
{
    post_to_listener([](shell::AppHandle& app) { app.emit("status", status_reply()->dump()); });
}

void push_mods_applied()
{
    post_to_listener([](shell::AppHandle& app) { app.emit("mods-applied", "null"); });
}

} // namespace app
