#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace test {

// For the life of the object, this process writes no file past `bytes`: a write that would fails
// with EFBIG ("File too large (os error 27)"), as on a full disk, rather than raising SIGXFSZ. The
// limit holds for every thread of the process: use it while no other thread writes.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &m_saved), 0);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = m_saved;
        small.rlim_cur = bytes;
        EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    FileSizeLimit(FileSizeLimit const&) = delete;
    FileSizeLimit& operator=(FileSizeLimit const&) = delete;
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }

private:
    struct rlimit m_saved {};
    void (*m_handler)(int) = SIG_DFL;
};

} // namespace test
