#include "shell/invoke.h"

#include <atomic>

namespace shell {

struct Reply::State {
    Sink sink;
    std::atomic<bool> done { false };
};

Reply::Reply(Sink sink)
    : m_state(std::make_shared<State>())
{
    m_state->sink = std::move(sink);
}

Reply::Reply(Reply&&) noexcept = default;
Reply& Reply::operator=(Reply&&) noexcept = default;

Reply::~Reply()
{
    // A request that matched a command must be answered; one dropped on a failure path still
    // answers, so that the page's promise settles.
    if (m_state && !m_state->done.exchange(true) && m_state->sink)
        m_state->sink(false, "The command ended without an answer.");
}

void Reply::resolve(std::string json_text)
{
    if (m_state && !m_state->done.exchange(true) && m_state->sink)
        m_state->sink(true, std::move(json_text));
}

void Reply::reject(std::string message)
{
    if (m_state && !m_state->done.exchange(true) && m_state->sink)
        m_state->sink(false, std::move(message));
}

void Reply::release()
{
    if (m_state)
        m_state->done.store(true);
}

bool Reply::answered() const
{
    return m_state && m_state->done.load();
}

} // namespace shell
