#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace test {

// Makes a FIFO at `path`, its folders first.
inline void make_fifo(std::filesystem::path const& path)
{
    std::filesystem::create_directories(path.parent_path());
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0) << path;
}

// Runs `work`, which must never wait on the FIFO at `fifo`, on a thread of its own. When it has
// not ended after five seconds it is waiting on it after all: the FIFO's writing end is opened to
// let it go on, the test fails, and there is no result.
template<class Work> auto without_waiting_on(std::filesystem::path const& fifo, Work work) -> std::optional<decltype(work())>
{
    auto running = std::async(std::launch::async, std::move(work));
    if (running.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        running.wait();
        ADD_FAILURE() << "waited on the FIFO " << fifo;
        return std::nullopt;
    }
    return running.get();
}

} // namespace test
