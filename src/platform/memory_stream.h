#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string_view>

namespace platform {

struct StreamCloser {
    void operator()(std::FILE*) const;
};
using Stream = std::unique_ptr<std::FILE, StreamCloser>;

// A C stream that reads `bytes` from memory, for libraries that read from a stream and say
// nothing of how far they have come: `taken(so_far)` is told, on the reading thread, each time
// the stream takes more of the bytes into its buffer (a few KiB at a time), with all it has taken
// so far. Reads past the end find the end of the file. `bytes` must outlive the stream. Nothing
// when the stream cannot be made (no memory). Any thread.
[[nodiscard]] Stream open_memory_stream(std::string_view bytes, std::function<void(std::uint64_t so_far)> taken);

} // namespace platform
