#pragma once

#include <atomic>
#include <functional>

// The game client found again after it was away: the changes of the mods stored meanwhile reach its
// files then, without waiting for a start of the game.
namespace app {

struct ClientReturnSteps {
    // Runs the work on another thread: the status that reports the client is answered on the main
    // thread, and an apply can take seconds.
    std::function<void(std::function<void()>)> in_background;
    // Whether a change of the mods was stored while no client was installed since it was last asked:
    // a look may miss a short absence, but not what was changed meanwhile.
    std::function<bool()> take_change_stored_without_client;
    // Brings the client in line with the stored mods when a change waits for it; whether it did.
    std::function<bool()> apply_pending_change;
    // Tells the pages that the client's files were brought in line.
    std::function<void()> announce;
};

class ClientReturn {
public:
    explicit ClientReturn(ClientReturnSteps steps)
        : m_steps(std::move(steps))
    { }

    // What a look at the client found. The first look of all that finds one installed, the first
    // that does after a look found none, and the first that does after a change was stored without
    // a client start one apply in the background; the others start nothing. Applies of the launch
    // and of the Mods page wait for it, or it for them (the apply lock). Any thread.
    void seen(bool installed);

private:
    enum class Seen { Nothing, Absent, Present };
    ClientReturnSteps m_steps;
    std::atomic<Seen> m_last { Seen::Nothing };
};

// The program's: applies on a thread of its own and tells the pages through the event
// "mods-applied".
[[nodiscard]] ClientReturn& client_return();

} // namespace app
