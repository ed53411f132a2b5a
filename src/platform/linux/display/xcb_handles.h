#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// Owners of what XCB hands out: its replies are freed with free(), its connections closed.
namespace platform::xcb {

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template<class T> using Reply = std::unique_ptr<T, FreeReply>;

struct Disconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};

} // namespace platform::xcb
