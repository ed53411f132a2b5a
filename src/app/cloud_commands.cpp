#include "app/general_commands.h"

#include "cloud/cloud_config.h"
#include "cloud/pending_sign_in.h"
#include "cloud/service_origin.h"
#include "cloud/session_file.h"

namespace app {

CommandResult cloud_configure(std::string_view built_in_origin, std::string_view url)
{
    auto origin = cloud::check_service_origin(url);
    if (!origin)
        return std::unexpected(origin.error());
    // A sign-in belongs to one service: moving to another origin signs out and drops a device
    // sign-in in progress. The same origin keeps both and only rewrites the file.
    if (*origin != cloud::load_cloud_config(built_in_origin)) {
        if (auto removed = cloud::remove_session(); !removed)
            return std::unexpected(removed.error());
        auto lock = cloud::lock_pending_sign_in();
        if (lock.broken())
            return std::unexpected(cloud::SIGN_IN_BUSY_MESSAGE);
        lock.slot().reset();
    }
    if (auto saved = cloud::save_cloud_config(*origin); !saved)
        return std::unexpected(saved.error());
    return nullptr;
}

CommandResult cloud_cancel()
{
    cloud::cancel_pending_sign_in();
    return nullptr;
}

} // namespace app
