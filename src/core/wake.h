#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace core {

// Lets a thread that rests while it has nothing to do be called back to work by another. A wake
// that comes while the thread is not resting ends its next rest at once, so none is lost between
// the thread's last look and its wait. Any thread.
class Wake {
public:
    void wake()
    {
        {
            std::lock_guard const lock(m_mutex);
            m_woken = true;
        }
        m_signal.notify_all();
    }

    // Waits until woken or until `longest` has passed.
    void rest(std::chrono::milliseconds longest)
    {
        std::unique_lock lock(m_mutex);
        m_signal.wait_for(lock, longest, [this] { return m_woken; });
        m_woken = false;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_woken = false;
};

} // namespace core
