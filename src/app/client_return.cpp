#include "app/client_return.h"

#include "app/callbacks.h"
#include "app/status_push.h"
#include "mods/mod_operations.h"

namespace app {

void ClientReturn::seen(bool installed)
{
    // One exchange of each per look, so that of two looks that find the client back at the same
    // moment only one starts the apply.
    bool const returned = m_last.exchange(installed ? Seen::Present : Seen::Absent) != Seen::Present;
    if (!installed)
        return;
    bool const changed_meanwhile = m_steps.take_change_stored_without_client();
    if (!returned && !changed_meanwhile)
        return;
    m_steps.in_background([steps = m_steps] {
        if (steps.apply_pending_change())
            steps.announce();
    });
}

ClientReturn& client_return()
{
    static ClientReturn program { ClientReturnSteps {
        .in_background = start_detached_thread,
        .take_change_stored_without_client = [] { return mods::take_change_stored_without_client(); },
        .apply_pending_change = [] { return mods::apply_pending_change(); },
        .announce = push_mods_applied,
    } };
    return program;
}

} // namespace app
